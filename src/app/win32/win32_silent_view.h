// The view of a silent run on Win32: a top-level window that is never shown,
// there to take the worker's notifications and, as every top-level window
// does, the session's end.
#pragma once

#include <windows.h>
#undef MessageBox

#include "app/silent_view.h"

class Win32SilentView final : public SilentView {
  public:
    explicit Win32SilentView(HINSTANCE instance) : m_instance(instance) {}
    Win32SilentView(const Win32SilentView&) = delete;
    Win32SilentView& operator=(const Win32SilentView&) = delete;

    int RunModal(ViewEvents& events) override;
    void EndDialog(int result) override;
    NotifyTarget NotifyWindow() override { return m_hwnd; }

  private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Deliver(uint32_t message, uintptr_t wParam, intptr_t lParam);

    HINSTANCE m_instance;
    ViewEvents* m_events = nullptr;
    HWND m_hwnd = nullptr;
    bool m_ended = false;
    int m_result = 0;
};
