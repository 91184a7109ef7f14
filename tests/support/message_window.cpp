#include "support/message_window.h"

namespace {

constexpr wchar_t kClassName[] = L"UpgradeTestMessageWindow";
constexpr UINT kFirstRegisteredMessage = 0xC000;

}  // namespace

MessageWindow::MessageWindow(Sink sink, bool pumping) : m_sink(std::move(sink)) {
    m_quit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_thread = std::thread(&MessageWindow::Run, this, pumping, ready);
    // The thread signals whether or not it made the window, however long a
    // busy Wine takes to make its first one.
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
}

MessageWindow::~MessageWindow() {
    SetEvent(m_quit);
    m_thread.join();
    CloseHandle(m_quit);
}

LRESULT CALLBACK MessageWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && message >= kFirstRegisteredMessage && message <= 0xFFFF) {
        self->m_sink(message, static_cast<intptr_t>(lParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void MessageWindow::Run(bool pumping, HANDLE ready) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &MessageWindow::Procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    RegisterClassW(&windowClass);  // fails harmlessly when registered before
    HWND window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  windowClass.hInstance, nullptr);
    if (window) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_window = window;
    SetEvent(ready);
    if (!window) return;
    // Bounded by the owner's end: the quit event ends the loop.
    while (MsgWaitForMultipleObjects(1, &m_quit, FALSE, INFINITE, pumping ? QS_ALLINPUT : 0) !=
           WAIT_OBJECT_0) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    DestroyWindow(window);
}
