// The upgrade dialog's window on GTK 3: status line above the progress bar,
// Exit to its right, always on top, centred, in the taskbar, with no close or
// minimise function and a fixed size. Texts arrive as code page 936 and are
// converted here.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "app/gtk/notification_queue.h"
#include "app/gtk/termination_signals.h"
#include "app/upgrade_view.h"

class GtkUpgradeView final : public UpgradeView {
  public:
    GtkUpgradeView() = default;
    ~GtkUpgradeView() override;
    GtkUpgradeView(const GtkUpgradeView&) = delete;
    GtkUpgradeView& operator=(const GtkUpgradeView&) = delete;

    int RunModal(ViewEvents& events) override;
    void EndDialog(int result) override;
    NotifyTarget NotifyWindow() override;

    void SetIcon(int iconId, bool big) override;
    void SetCaption(const char* text) override;
    void SetItemText(int itemId, const char* text) override;
    void EnableItem(int itemId, bool enable) override;
    void SetProgressRange(int itemId, int low, int high) override;
    void SetProgressPos(int itemId, int position) override;
    MessageBoxAnswer MessageBox(const char* text, const char* caption,
                                MessageBoxKind kind) override;

    // The window and its items while RunModal runs; null otherwise.
    GtkWindow* Window() const { return m_window ? GTK_WINDOW(m_window) : nullptr; }
    GtkWidget* Item(int itemId) const;

  private:
    void CreateWindow();
    void DestroyWindow();
    void Deliver(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void ShowProgress();

    static gboolean OnKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static gboolean OnDeleteEvent(GtkWidget* widget, GdkEvent* event, gpointer self);
    static void OnExitClicked(GtkButton* button, gpointer self);
    static void OnRealize(GtkWidget* widget, gpointer self);
    static gboolean OnTerminationSignal(gpointer self);

    ViewEvents* m_events = nullptr;
    GtkWidget* m_window = nullptr;
    GtkWidget* m_status = nullptr;
    GtkWidget* m_progress = nullptr;
    GtkWidget* m_exit = nullptr;
    GtkCssProvider* m_css = nullptr;
    GMainLoop* m_loop = nullptr;
    int m_low = 0;
    int m_high = 100;
    int m_position = 0;
    bool m_ended = false;
    int m_result = 0;
    // The message boxes now open, innermost last.
    std::vector<GtkDialog*> m_openBoxes;
    std::unique_ptr<TerminationSignals> m_signals;
    // Declared last: it goes before the widgets its handler reaches.
    std::unique_ptr<NotificationQueue> m_notifications;
};
