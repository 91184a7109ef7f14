#include "app/win32/win32_silent_view.h"

#include <memory>

namespace {

constexpr wchar_t kClassName[] = L"UpgradeSilentRun";

}  // namespace

std::unique_ptr<UpgradeView> CreateSilentUpgradeView() {
    return std::make_unique<Win32SilentView>(GetModuleHandleW(nullptr));
}

int Win32SilentView::RunModal(ViewEvents& events) {
    m_events = &events;
    m_ended = false;
    m_result = 0;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Win32SilentView::WindowProc;
    windowClass.hInstance = m_instance;
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);
    // Top-level, so that the session's end reaches it; never made visible.
    m_hwnd = CreateWindowExW(0, kClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, m_instance,
                             this);
    // Where no window can be shown (Wine without a display) only a
    // message-only one is made: it takes the worker's notifications, and
    // there is no session whose end it would miss.
    if (!m_hwnd) {
        m_hwnd = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 m_instance, this);
    }
    Deliver(kWmInitDialog, 0, 0);
    MSG message;
    while (!m_ended && m_hwnd && GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    if (m_hwnd) DestroyWindow(m_hwnd);
    m_hwnd = nullptr;
    m_events = nullptr;
    return m_result;
}

void Win32SilentView::EndDialog(int result) {
    m_ended = true;
    m_result = result;
    // A sent message (the session's end) is handled inside GetMessageW, which
    // then waits on for a posted one: this one lets the loop see the end.
    if (m_hwnd) PostMessageW(m_hwnd, WM_NULL, 0, 0);
}

LRESULT CALLBACK Win32SilentView::WindowProc(HWND hwnd, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* view = reinterpret_cast<Win32SilentView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (view && view->m_hwnd == hwnd) return view->OnMessage(message, wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT Win32SilentView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_QUERYENDSESSION:
            // The session may end; it is never held up.
            return TRUE;
        case WM_ENDSESSION:
            if (wParam) Deliver(kWmEndSession, 0, 0);
            return 0;
        default:
            break;
    }
    // The worker's notifications are registered messages.
    if (message >= 0xC000 && message <= 0xFFFF) {
        Deliver(message, wParam, lParam);
        return 0;
    }
    return DefWindowProcW(m_hwnd, message, wParam, lParam);
}

void Win32SilentView::Deliver(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (m_events) m_events->WindowProc(message, wParam, lParam);
}
