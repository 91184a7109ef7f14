/*
 * Runs the dialog's logic without a window: RunModal delivers kWmInitDialog, then turns a GLib
 * loop in which the worker's posts and termination signals reach the ViewEvents through Deliver,
 * until EndDialog quits it.
 */
#include "app/gtk/silent_view_posix.h"

std::unique_ptr<UpgradeView> CreateSilentUpgradeView() {
    return std::make_unique<PosixSilentView>();
}

int PosixSilentView::RunModal(ViewEvents& events) {
    // Kept after the run, so later signals are still caught; Deliver drops them once m_events is
    // null.
    if (!m_signals) {
        m_signals =
            std::make_unique<TerminationSignals>(&PosixSilentView::OnTerminationSignal, this);
    }
    m_events = &events;
    m_ended = false;
    m_result = 0;
    m_notifications = std::make_unique<NotificationQueue>(
        [this](uint32_t id, intptr_t value) { Deliver(id, value); });
    Deliver(kWmInitDialog, 0);
    // An EndDialog during kWmInitDialog had no loop to quit, so none may start now.
    if (!m_ended) {
        m_loop = g_main_loop_new(nullptr, FALSE);
        g_main_loop_run(m_loop);
        g_main_loop_unref(m_loop);
        m_loop = nullptr;
    }
    // No post may reach the dialog once its run has ended.
    m_notifications.reset();
    m_events = nullptr;
    return m_result;
}

void PosixSilentView::EndDialog(int result) {
    m_ended = true;
    m_result = result;
    if (m_loop) g_main_loop_quit(m_loop);
}

NotifyTarget PosixSilentView::NotifyWindow() {
    return m_notifications ? m_notifications->Target() : nullptr;
}

gboolean PosixSilentView::OnTerminationSignal(gpointer self) {
    static_cast<PosixSilentView*>(self)->Deliver(kWmEndSession, 0);
    return G_SOURCE_CONTINUE;
}

void PosixSilentView::Deliver(uint32_t message, intptr_t lParam) {
    if (m_events) m_events->WindowProc(message, 0, lParam);
}
