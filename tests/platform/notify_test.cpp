/*
 * Posts notifications to a receiver that is alive, refusing, gone, or being destroyed meanwhile. A
 * target is taken from the receiver and may outlive it; posting to it then must return false
 * without calling the sink. While the receiver lives, the sink's own return value is the result of
 * the post.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/notify.h"
#include "platform/posix/notify_receiver.h"

namespace {

TEST(NotifyTest, PostReachesALiveReceiverAndNotOneThatIsGone) {
    std::vector<std::pair<uint32_t, intptr_t>> received;
    auto receiver = std::make_unique<NotifyReceiver>([&received](uint32_t id, intptr_t value) {
        received.emplace_back(id, value);
        return true;
    });
    NotifyTarget target = receiver->Target();
    EXPECT_TRUE(IsNotifyTargetAlive(target));
    EXPECT_TRUE(PostNotification(target, 0xC001, 42));
    receiver.reset();
    EXPECT_FALSE(IsNotifyTargetAlive(target));
    EXPECT_FALSE(PostNotification(target, 0xC001, 43));
    // Read with no wait, so the post of 42 must have reached the sink by the time reset()
    // returned; the refused 43 leaves no entry.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], std::make_pair(0xC001u, intptr_t{42}));
}

TEST(NotifyTest, RefusedPostIsReported) {
    NotifyReceiver receiver([](uint32_t, intptr_t) { return false; });
    EXPECT_FALSE(PostNotification(receiver.Target(), 0xC000, 1));
    EXPECT_FALSE(IsNotifyTargetAlive(nullptr));
    EXPECT_FALSE(PostNotification(nullptr, 0xC000, 1));
}

TEST(NotifyTest, ReceiverGoesAwayWhilePostsArrive) {
    // The sink writes into state that dies right after the receiver; a post
    // that slipped past the receiver's end would touch freed memory.
    for (int round = 0; round < 50; ++round) {
        auto count = std::make_unique<int>(0);
        auto receiver = std::make_unique<NotifyReceiver>([&count](uint32_t, intptr_t) {
            ++*count;
            return true;
        });
        NotifyTarget target = receiver->Target();
        std::atomic<bool> go{false};
        std::thread poster([target, &go] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < 1000 && PostNotification(target, 0xC000, i); ++i) {
            }
        });
        go = true;
        std::this_thread::yield();
        // reset() has to wait for a sink call under way and refuse later ones, since the next line
        // frees the int that the sink increments.
        receiver.reset();
        count.reset();
        poster.join();
    }
}

}  // namespace
