/*
 * Runs the upgrade dialog as a modal Win32 dialog box and translates between window messages and a
 * ViewEvents receiver. RunModal blocks while the box is open; DialogProc finds the object through
 * the window's DWLP_USER slot, and OnMessage passes clicks, registered messages and the session's
 * end to the receiver through Deliver. In the other direction, the setters act on the window in
 * m_hwnd and do nothing while it is null. m_ended lets a receiver end the dialog during its
 * initialisation, before it is placed on the screen.
 */
#include "app/win32/win32_upgrade_view.h"

#include <commctrl.h>

#include <string>

#include "app/resource.h"
#include "platform/text_encoding.h"

namespace {

// wchar_t is 16 bits wide on Windows, so the UTF-16 units carry over one for one, surrogate pairs
// included.
std::wstring Wide(const char* text) {
    const std::u16string utf16 = Cp936ToUtf16(text);
    return std::wstring(utf16.begin(), utf16.end());
}

constexpr UINT_PTR kExitSubclassId = 1;

// A focused push button normally answers Enter as if clicked. Exit never does:
// Enter stays the dialog's OK, which the dialog ignores.
LRESULT CALLBACK ExitButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                DWORD_PTR) {
    // A subclass has to come off before its window is gone, and WM_NCDESTROY is the last message
    // the button gets.
    if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, &ExitButtonProc, kExitSubclassId);
    LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
    // The dialog manager asks the focused control for this code when Enter is pressed. Only the
    // default-button bit is swapped; the rest of the button's answer stands.
    if (message == WM_GETDLGCODE && (result & DLGC_DEFPUSHBUTTON)) {
        result = (result & ~DLGC_DEFPUSHBUTTON) | DLGC_UNDEFPUSHBUTTON;
    }
    return result;
}

// Answers a message box that `owner` owns as No, or as closed.
BOOL CALLBACK EndOwnedBox(HWND window, LPARAM owner) {
    // IDNO serves both kinds of box: MessageBox turns it into kNo for a question and into kOk for
    // an error. Returning TRUE below keeps the enumeration going to the thread's other windows.
    if (GetWindow(window, GW_OWNER) == reinterpret_cast<HWND>(owner)) ::EndDialog(window, IDNO);
    return TRUE;
}

}  // namespace

std::unique_ptr<UpgradeView> CreateUpgradeView() {
    return std::make_unique<Win32UpgradeView>(GetModuleHandleW(nullptr));
}

// The result comes from m_result, not from DialogBoxParamW, so a box that cannot be created gives
// 0.
int Win32UpgradeView::RunModal(ViewEvents& events) {
    m_events = &events;
    m_ended = false;
    m_result = 0;
    DialogBoxParamW(m_instance, MAKEINTRESOURCEW(IDD_UPGRADE_DIALOG), nullptr,
                    &Win32UpgradeView::DialogProc, reinterpret_cast<LPARAM>(this));
    // From here the setters do nothing and Deliver returns 0, so no call reaches a destroyed
    // window or a finished receiver.
    m_hwnd = nullptr;
    m_events = nullptr;
    return m_result;
}

void Win32UpgradeView::EndDialog(int result) {
    // Set before the window is touched, because OnInitDialog reads it once the receiver returns.
    // The system call only marks the box as ending; the box goes after the current handler
    // returns.
    m_ended = true;
    m_result = result;
    if (m_hwnd) ::EndDialog(m_hwnd, result);
}

INT_PTR CALLBACK Win32UpgradeView::DialogProc(HWND hwnd, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    // lParam is the object RunModal passed. Both links are set before OnMessage runs, since
    // OnInitDialog needs m_hwnd. Messages that arrive earlier, such as WM_SETFONT, find an empty
    // slot and get the default handling.
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        reinterpret_cast<Win32UpgradeView*>(lParam)->m_hwnd = hwnd;
    }
    auto* view = reinterpret_cast<Win32UpgradeView*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    return view ? view->OnMessage(message, wParam, lParam) : FALSE;
}

INT_PTR Win32UpgradeView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog();
        case WM_COMMAND:
            // Clicks, and Enter (IDOK), Escape and close requests (IDCANCEL).
            if (HIWORD(wParam) == BN_CLICKED) Deliver(kWmCommand, LOWORD(wParam), 0);
            return TRUE;
        case WM_PAINT:
            return PaintMinimised();
        // The icon is returned directly, as Windows expects from a dialog procedure for this
        // message; the answer to WM_QUERYENDSESSION has to go through DWLP_MSGRESULT instead.
        case WM_QUERYDRAGICON:
            return reinterpret_cast<INT_PTR>(m_icon);
        case WM_QUERYENDSESSION:
            // The session may end; it is never held up. Another program may
            // still cancel the end, so nothing is abandoned yet.
            SetWindowLongPtrW(m_hwnd, DWLP_MSGRESULT, TRUE);
            return TRUE;
        case WM_ENDSESSION:
            // The session ends: the run stops, as by Exit and Yes, and
            // teardown settles an installation that has begun.
            if (wParam) OnSessionEnd();
            return TRUE;
        default:
            break;
    }
    // The worker's notifications are registered messages.
    if (message >= 0xC000 && message <= 0xFFFF) {
        Deliver(message, wParam, lParam);
        return TRUE;
    }
    return FALSE;
}

INT_PTR Win32UpgradeView::OnInitDialog() {
    SetWindowSubclass(GetDlgItem(m_hwnd, IDC_UPGRADE_EXIT), &ExitButtonProc, kExitSubclassId, 0);
    // The receiver may call EndDialog in here. Its result answers WM_INITDIALOG, where nonzero
    // lets the system set the initial focus.
    const INT_PTR result = Deliver(kWmInitDialog, 0, 0);
    // An ended dialog is never shown; a running one appears centred.
    if (!m_ended) CenterOnMonitor();
    return result;
}

void Win32UpgradeView::CenterOnMonitor() {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    RECT window;
    if (!GetMonitorInfoW(MonitorFromWindow(m_hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor) ||
        !GetWindowRect(m_hwnd, &window)) {
        return;
    }
    // The work area leaves out the taskbar and need not start at 0: with left 1920, right 3840 and
    // a window 400 wide, x is 1920 + (1920 - 400) / 2 = 2680.
    const RECT& work = monitor.rcWork;
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    SetWindowPos(m_hwnd, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool Win32UpgradeView::PaintMinimised() {
    // False leaves the painting of a normal window to the dialog manager.
    if (!IsIconic(m_hwnd)) return false;
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_hwnd, &paint);
    SendMessageW(m_hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    GetClientRect(m_hwnd, &client);
    // Adding 1 rounds the halved margin up: a client width of 37 and an icon of 32 give 6 / 2 = 3.
    const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    if (m_icon) DrawIcon(dc, x, y, m_icon);
    EndPaint(m_hwnd, &paint);
    return true;
}

// A box runs its own message loop on this thread, so this can run inside an open MessageBox call,
// whose caller resumes only after the receiver has handled the end.
void Win32UpgradeView::OnSessionEnd() {
    // Open boxes return first, answered as closed; each returns once this handler has.
    EnumThreadWindows(GetCurrentThreadId(), &EndOwnedBox, reinterpret_cast<LPARAM>(m_hwnd));
    Deliver(kWmEndSession, 0, 0);
}

intptr_t Win32UpgradeView::Deliver(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return m_events ? m_events->WindowProc(message, wParam, lParam) : 0;
}

void Win32UpgradeView::SetIcon(int iconId, bool big) {
    if (!m_hwnd) return;
    const int size = GetSystemMetrics(big ? SM_CXICON : SM_CXSMICON);
    auto* icon = static_cast<HICON>(
        LoadImageW(m_instance, MAKEINTRESOURCEW(iconId), IMAGE_ICON, size, size, LR_SHARED));
    // The large icon is kept for PaintMinimised and WM_QUERYDRAGICON. LR_SHARED leaves ownership
    // with the system, so it must not be destroyed here.
    if (big) m_icon = icon;
    SendMessageW(m_hwnd, WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

void Win32UpgradeView::SetCaption(const char* text) {
    if (m_hwnd) SetWindowTextW(m_hwnd, Wide(text).c_str());
}

void Win32UpgradeView::SetItemText(int itemId, const char* text) {
    if (m_hwnd) SetDlgItemTextW(m_hwnd, itemId, Wide(text).c_str());
}

void Win32UpgradeView::EnableItem(int itemId, bool enable) {
    if (m_hwnd) EnableWindow(GetDlgItem(m_hwnd, itemId), enable);
}

void Win32UpgradeView::SetProgressRange(int itemId, int low, int high) {
    // Both bounds travel in one LPARAM, 16 bits each: 0 and 100 become 0x00640000. Neither may
    // exceed 65535.
    if (m_hwnd) SendDlgItemMessageW(m_hwnd, itemId, PBM_SETRANGE, 0, MAKELPARAM(low, high));
}

void Win32UpgradeView::SetProgressPos(int itemId, int position) {
    if (m_hwnd) SendDlgItemMessageW(m_hwnd, itemId, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

MessageBoxAnswer Win32UpgradeView::MessageBox(const char* text, const char* caption,
                                              MessageBoxKind kind) {
    const bool question = kind == MessageBoxKind::kQuestionYesNo;
    // Owning the box by the dialog disables the dialog meanwhile and lets EndOwnedBox find the
    // box. For a question, whatever is not IDYES counts as No, a box that failed to open included.
    const int answer = ::MessageBoxW(m_hwnd, Wide(text).c_str(), Wide(caption).c_str(),
                                     question ? MB_YESNO | MB_ICONQUESTION : MB_OK | MB_ICONERROR);
    if (!question) return MessageBoxAnswer::kOk;
    return answer == IDYES ? MessageBoxAnswer::kYes : MessageBoxAnswer::kNo;
}
