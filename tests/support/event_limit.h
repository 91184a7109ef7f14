// How long a test waits for something that comes by itself (a window, a
// worker's end, a post) before it calls it lost. Far above what a healthy run
// takes on a loaded machine, so that only a fault reaches it; a row that tests
// a time-out sets its own, short one.
#pragma once

#include <chrono>

inline constexpr std::chrono::seconds kEventLimit{90};
