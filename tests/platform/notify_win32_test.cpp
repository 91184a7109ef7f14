#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/notify.h"
#include "support/event_limit.h"
#include "support/message_window.h"
#include "support/under_wine.h"

namespace {

using Post = std::pair<uint32_t, intptr_t>;

class Received {
  public:
    void Add(uint32_t id, intptr_t value) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_posts.emplace_back(id, value);
        m_changed.notify_all();
    }
    // The posts once `count` have arrived (or after kEventLimit).
    std::vector<Post> WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, kEventLimit, [&] { return m_posts.size() >= count; });
        return m_posts;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Post> m_posts;
};

TEST(NotifyTest, PostsReachALiveWindowInOrderAndNotOneThatIsGone) {
    Received received;
    auto window = std::make_unique<MessageWindow>(
        [&received](uint32_t id, intptr_t value) { received.Add(id, value); });
    NotifyTarget target = window->Handle();
    ASSERT_TRUE(target);
    const uint32_t process = RegisterNotification("DownMsg_Process");
    const uint32_t finish = RegisterNotification("DownMsg_Finish");
    EXPECT_TRUE(IsNotifyTargetAlive(target));
    EXPECT_TRUE(PostNotification(target, process, 42));
    EXPECT_TRUE(PostNotification(target, finish, 1));
    EXPECT_EQ(received.WaitFor(2), (std::vector<Post>{{process, 42}, {finish, 1}}));
    window.reset();
    EXPECT_FALSE(IsNotifyTargetAlive(target));
    EXPECT_FALSE(PostNotification(target, process, 43));
    EXPECT_FALSE(IsNotifyTargetAlive(nullptr));
}

TEST(NotifyTest, PostThatTheQueueRefusesIsReported) {
    // A window whose thread never takes its messages: its queue fills up
    // (Windows keeps at most 10000), and the post that does not fit fails.
    // Wine's queues have no such limit, so there every post is taken.
    MessageWindow stuck([](uint32_t, intptr_t) {}, false);
    ASSERT_TRUE(stuck.Handle());
    const uint32_t process = RegisterNotification("DownMsg_Process");
    bool refused = false;
    for (int i = 0; i < 20000 && !refused; ++i) {
        refused = !PostNotification(stuck.Handle(), process, i);
    }
    EXPECT_EQ(refused, !UnderWine());
    // No registered message has the number 0.
    EXPECT_FALSE(PostNotification(stuck.Handle(), 0, 1));
}

}  // namespace
