// The window behind the dialog's logic. Each platform puts its own toolkit
// behind this interface: one modal dialog with the three controls of template
// IDD_UPGRADE_DIALOG, and message boxes over it. Every text is code page 936.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/notify.h"

// Messages a view delivers besides the worker's notifications.
constexpr uint32_t kWmInitDialog = 0x0110;
constexpr uint32_t kWmCommand = 0x0111;  // wParam: the command's id
// The session ends, or the process is asked to terminate (SIGTERM, SIGHUP,
// SIGINT): the dialog ends, as an abandoned run, and the program exits.
constexpr uint32_t kWmEndSession = 0x0016;

// Commands besides the controls' own ids: Enter, and Escape or a close request.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

enum class MessageBoxKind { kErrorOk, kQuestionYesNo };
enum class MessageBoxAnswer { kOk, kYes, kNo };

// The receiver of everything a view delivers, always on the thread that runs the view.
class ViewEvents {
  public:
    virtual intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;

  protected:
    ~ViewEvents() = default;
};

class UpgradeView {
  public:
    virtual ~UpgradeView() = default;

    // Creates the window hidden and delivers kWmInitDialog. Unless EndDialog
    // was called meanwhile, shows the window centred and delivers commands and
    // notifications, in the order they arrive, until EndDialog. Returns the
    // result given to EndDialog.
    virtual int RunModal(ViewEvents& events) = 0;
    // Hides the window; RunModal returns once the handler that called this has returned.
    virtual void EndDialog(int result) = 0;
    // Where notifications for this window are posted; alive only while RunModal runs.
    virtual NotifyTarget NotifyWindow() = 0;

    virtual void SetIcon(int iconId, bool big) = 0;
    virtual void SetCaption(const char* text) = 0;
    virtual void SetItemText(int itemId, const char* text) = 0;
    virtual void EnableItem(int itemId, bool enable) = 0;
    virtual void SetProgressRange(int itemId, int low, int high) = 0;
    // The bar clamps the position to its range.
    virtual void SetProgressPos(int itemId, int position) = 0;

    // Modal over the window, also before the window is first shown. Commands
    // and notifications keep being delivered while the box is open.
    virtual MessageBoxAnswer MessageBox(const char* text, const char* caption,
                                        MessageBoxKind kind) = 0;
};

// The platform's view, for one run of the dialog.
std::unique_ptr<UpgradeView> CreateUpgradeView();
// The view of a silent run: no window on the screen and no message box (a
// box is answered at once as closed), only the delivery of notifications and
// of the session's end.
std::unique_ptr<UpgradeView> CreateSilentUpgradeView();
