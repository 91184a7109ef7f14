/*
 * Passes posts through a mutex-guarded deque to idle sources on the main context, with at most one
 * source scheduled at a time and each source taking a single post.
 */
#include "app/gtk/notification_queue.h"

NotificationQueue::NotificationQueue(Handler handler)
    : m_handler(std::move(handler)),
      m_receiver(std::make_unique<NotifyReceiver>(
          [this](uint32_t id, intptr_t value) { return Queue(id, value); })) {}

NotificationQueue::~NotificationQueue() {
    // Done outside the lock, which a post still inside Queue needs in order to finish.
    m_receiver.reset();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pendingSource != 0) g_source_remove(m_pendingSource);
}

bool NotificationQueue::Queue(uint32_t id, intptr_t value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_posts.emplace_back(id, value);
    if (m_pendingSource == 0) m_pendingSource = g_idle_add(&NotificationQueue::DispatchOne, this);
    return true;
}

gboolean NotificationQueue::DispatchOne(gpointer self) {
    auto* queue = static_cast<NotificationQueue*>(self);
    std::pair<uint32_t, intptr_t> post;
    {
        std::lock_guard<std::mutex> lock(queue->m_mutex);
        post = queue->m_posts.front();
        queue->m_posts.pop_front();
        // Scheduled before handling, so that a nested loop the handler runs
        // handles the posts behind this one.
        queue->m_pendingSource =
            queue->m_posts.empty() ? 0 : g_idle_add(&NotificationQueue::DispatchOne, self);
    }
    // Called without the lock: the handler may run a nested loop whose dispatches take the same,
    // non-recursive mutex.
    queue->m_handler(post.first, post.second);
    return G_SOURCE_REMOVE;
}
