// What the worker tells the window: progress, shown texts, the installation's
// start and the run's outcome, each as a posted notification.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/notify.h"

class StopSignal;

// The progress position of `done` out of `total` in percent, truncated:
// 29 of 100 gives 28, as 0.29 * 100.0 lies just below 29. A length-less
// download may pass its listed size, so the position may exceed 100.
int32_t ProgressPosition(uint32_t done, uint32_t total);

class RunReporter {
  public:
    // Nothing is posted once `stop` is requested: a stopped run stays silent.
    // `statusPosted`, when set, runs after each shown text's post.
    RunReporter(NotifyTarget target, StopSignal& stop, uint32_t pauseMs,
                std::function<void(const StopSignal&)> statusPosted = nullptr);

    // Posts the position 1 that starts every attempt.
    void BeginAttempt();
    // Posts the position of `done` out of `total` when it differs from the
    // last one posted in this attempt, so a fast transfer does not flood the window.
    void Progress(uint32_t done, uint32_t total);
    // Hands g_szStatus to the window and pauses so that it can be read.
    // False when a stop cut the pause short.
    bool ShowStatus();
    void Lock();
    void Finish(bool succeeded);

  private:
    // False when nothing was posted.
    bool Post(const char* name, intptr_t value);

    NotifyTarget m_target;
    StopSignal& m_stop;
    uint32_t m_pauseMs;
    std::function<void(const StopSignal&)> m_statusPosted;
    int32_t m_lastPosition = 0;
};
