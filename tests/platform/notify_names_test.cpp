/*
 * Checks that four threads registering the same names at once get the same number for each name,
 * and different numbers for different names.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "platform/notify.h"

namespace {

TEST(NotifyTest, SameNameSameNumberFromEveryThread) {
    const char* names[] = {"DownMsg_Process", "DownMsg_Msg", "DownMsg_Lock", "DownMsg_Finish"};
    std::vector<std::vector<uint32_t>> seen(4);
    std::vector<std::thread> threads;
    for (auto& numbers : seen) {
        // Each thread fills its own vector, made before the threads start, so no lock is needed as
        // long as the results are read after the joins.
        threads.emplace_back([&numbers, &names] {
            for (const char* name : names) numbers.push_back(RegisterNotification(name));
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const auto& numbers : seen) EXPECT_EQ(numbers, seen[0]);
    std::set<uint32_t> distinct(seen[0].begin(), seen[0].end());
    EXPECT_EQ(distinct.size(), 4u);
    for (uint32_t number : distinct) EXPECT_GE(number, 0xC000u);
}

}  // namespace
