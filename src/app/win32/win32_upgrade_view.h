// The upgrade dialog's window on Win32: the modal dialog of template
// IDD_UPGRADE_DIALOG, centred on its monitor, and message boxes owned by it.
// Texts arrive as code page 936 and cross into Windows as UTF-16.
#pragma once

#include <windows.h>
// The interface's MessageBox is not the system's narrow-or-wide macro.
#undef MessageBox

#include "app/upgrade_view.h"

class Win32UpgradeView final : public UpgradeView {
  public:
    explicit Win32UpgradeView(HINSTANCE instance) : m_instance(instance) {}
    Win32UpgradeView(const Win32UpgradeView&) = delete;
    Win32UpgradeView& operator=(const Win32UpgradeView&) = delete;

    int RunModal(ViewEvents& events) override;
    void EndDialog(int result) override;
    NotifyTarget NotifyWindow() override { return m_hwnd; }

    void SetIcon(int iconId, bool big) override;
    void SetCaption(const char* text) override;
    void SetItemText(int itemId, const char* text) override;
    void EnableItem(int itemId, bool enable) override;
    void SetProgressRange(int itemId, int low, int high) override;
    void SetProgressPos(int itemId, int position) override;
    MessageBoxAnswer MessageBox(const char* text, const char* caption,
                                MessageBoxKind kind) override;

  private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnInitDialog();
    bool PaintMinimised();
    void CenterOnMonitor();
    void OnSessionEnd();
    intptr_t Deliver(uint32_t message, uintptr_t wParam, intptr_t lParam);

    HINSTANCE m_instance;
    ViewEvents* m_events = nullptr;
    // The dialog's window while RunModal runs.
    HWND m_hwnd = nullptr;
    // Shared icons, owned by the system.
    HICON m_icon = nullptr;
    bool m_ended = false;
    int m_result = 0;
};
