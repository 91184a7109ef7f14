// Carries the worker's posts to the GTK main thread. The posting thread only
// queues and wakes the main context, never waits; the main thread handles the
// posts one by one in posting order, also inside a nested loop (a message box
// opened by a handler), since each post is dispatched from a source of its own.
#pragma once

#include <glib.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/notify.h"
#include "platform/posix/notify_receiver.h"

class NotificationQueue {
  public:
    using Handler = std::function<void(uint32_t id, intptr_t value)>;

    explicit NotificationQueue(Handler handler);
    // Refuses further posts first, then drops those not yet handled.
    ~NotificationQueue();
    NotificationQueue(const NotificationQueue&) = delete;
    NotificationQueue& operator=(const NotificationQueue&) = delete;

    NotifyTarget Target() { return m_receiver->Target(); }

  private:
    bool Queue(uint32_t id, intptr_t value);
    static gboolean DispatchOne(gpointer self);

    Handler m_handler;
    std::mutex m_mutex;
    std::deque<std::pair<uint32_t, intptr_t>> m_posts;
    // The idle source that will handle the next post; 0 when none is pending.
    guint m_pendingSource = 0;
    std::unique_ptr<NotifyReceiver> m_receiver;
};
