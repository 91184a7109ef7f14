#include "download/run_reporter.h"

#include <cstdint>
#include <utility>

#include "download/notifications.h"
#include "download/status.h"
#include "platform/stop_signal.h"

int32_t ProgressPosition(uint32_t done, uint32_t total) {
    const double percent = static_cast<double>(done) / static_cast<double>(total) * 100.0;
    // Far beyond its listed size a length-less download would leave the range of
    // the posted value (and a double outside it cannot be converted).
    return percent < static_cast<double>(INT32_MAX) ? static_cast<int32_t>(percent) : INT32_MAX;
}

RunReporter::RunReporter(NotifyTarget target, StopSignal& stop, uint32_t pauseMs,
                         std::function<void(const StopSignal&)> statusPosted)
    : m_target(target), m_stop(stop), m_pauseMs(pauseMs), m_statusPosted(std::move(statusPosted)) {}

void RunReporter::BeginAttempt() {
    m_lastPosition = 1;
    Post(kMsgProcess, m_lastPosition);
}

void RunReporter::Progress(uint32_t done, uint32_t total) {
    const int32_t position = ProgressPosition(done, total);
    if (position == m_lastPosition) return;
    m_lastPosition = position;
    Post(kMsgProcess, position);
}

bool RunReporter::ShowStatus() {
    if (m_stop.IsStopRequested()) return false;
    PublishShownText();
    if (Post(kMsgStatus, 0) && m_statusPosted) m_statusPosted(m_stop);
    return m_stop.SleepFor(m_pauseMs);
}

void RunReporter::Lock() { Post(kMsgLock, 0); }

void RunReporter::Finish(bool succeeded) { Post(kMsgFinish, succeeded ? 1 : 0); }

bool RunReporter::Post(const char* name, intptr_t value) {
    if (m_stop.IsStopRequested()) return false;
    // A refused post means the window is going away; its teardown stops this
    // worker, so there is nobody left to tell and nothing to undo.
    return PostNotification(m_target, RegisterNotification(name), value);
}
