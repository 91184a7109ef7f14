// The view of a silent run on POSIX: a GLib main loop, with no display opened,
// that delivers the worker's notifications and, as the session's end, the
// termination signals.
#pragma once

#include <glib.h>

#include <memory>

#include "app/gtk/notification_queue.h"
#include "app/gtk/termination_signals.h"
#include "app/silent_view.h"

class PosixSilentView final : public SilentView {
  public:
    PosixSilentView() = default;
    PosixSilentView(const PosixSilentView&) = delete;
    PosixSilentView& operator=(const PosixSilentView&) = delete;

    int RunModal(ViewEvents& events) override;
    void EndDialog(int result) override;
    NotifyTarget NotifyWindow() override;

  private:
    static gboolean OnTerminationSignal(gpointer self);
    void Deliver(uint32_t message, intptr_t lParam);

    ViewEvents* m_events = nullptr;
    GMainLoop* m_loop = nullptr;
    bool m_ended = false;
    int m_result = 0;
    std::unique_ptr<TerminationSignals> m_signals;
    // Declared last: it goes before what its handler reaches.
    std::unique_ptr<NotificationQueue> m_notifications;
};
