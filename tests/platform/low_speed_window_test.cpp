/*
 * Replays timed arrivals into a LowSpeedWindow and asks once, at a chosen moment, whether the
 * transfer is too slow; the times are made up, so no case has to wait.
 */
#include "platform/low_speed_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

namespace {

using Clock = LowSpeedWindow::Clock;
using std::chrono::milliseconds;

struct PaceCase {
    const char* name;
    // Arrivals as (ms after the start, bytes), in time order.
    std::vector<std::pair<int, int>> arrivals;
    // Asked at 6000 ms, the window reaches back to 2800 ms: a million bytes at 100 ms no longer
    // help, while the steady case still has 500 + 500 there, which is just enough.
    int askedAtMs;
    bool tooSlow;
};

TEST(LowSpeedWindowTest, JudgesTheLastWindowAfterAWholeWindowHasPassed) {
    // At least 1000 bytes in any 3200 ms; slots of 100 ms.
    const PaceCase cases[] = {
        {"nothing yet, window not over", {}, 3000, false},
        {"nothing in a whole window", {}, 3200, true},
        {"enough in the first window", {{100, 1000}}, 3200, false},
        {"enough once, then a window of trickle",
         {{100, 1000000}, {2000, 1}, {4000, 1}},
         6000,
         true},
        {"steady at the minimum", {{0, 500}, {1600, 500}, {3200, 500}, {4800, 500}}, 6000, false},
        {"short of the minimum in the last window", {{0, 999}, {3300, 999}}, 6600, true},
    };
    for (const PaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Clock::time_point start{};
        LowSpeedWindow window(1000, 3200);
        window.Start(start, 42);
        uint64_t received = 42;
        for (const auto& [at, bytes] : c.arrivals) {
            // Record and TooSlow take the running total, which begins at the 42 given to Start,
            // not the size of one arrival.
            received += bytes;
            window.Record(start + milliseconds(at), received);
        }
        EXPECT_EQ(window.TooSlow(start + milliseconds(c.askedAtMs), received), c.tooSlow);
    }
}

}  // namespace
