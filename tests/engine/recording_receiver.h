// A notification target for engine tests: records every post with the text
// shown at that moment, and lets a test wait (bounded) for what it expects.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/stop_signal.h"
#include "support/event_limit.h"
#include "support/notify_sink.h"

struct Notice {
    std::string name;  // "DownMsg_Process", ...
    intptr_t value = 0;
    std::string shownText;  // for "DownMsg_Msg": the shown text, as UTF-8
};

class RecordingReceiver {
  public:
    using Hook = std::function<void(const Notice&)>;

    // `hook` runs where the posts arrive (see NotifySink) for every post,
    // after it is recorded.
    explicit RecordingReceiver(Hook hook = nullptr);

    NotifyTarget Target() { return m_receiver.Target(); }
    std::vector<Notice> Notices() const;

    // Waits until `done` holds for the notices so far; false after `limit`.
    bool WaitUntil(const std::function<bool(const std::vector<Notice>&)>& done,
                   std::chrono::milliseconds limit = kEventLimit);
    // The value of "DownMsg_Finish"; false when none came within `limit`.
    bool WaitForFinish(intptr_t* value, std::chrono::milliseconds limit = kEventLimit);

    // For RunOptions::statusPosted: waits until this receiver has read every
    // shown text posted so far, or the run is stopped. The receiver must
    // outlive the run.
    std::function<void(const StopSignal&)> TextsReadInTurn();

  private:
    void Record(uint32_t id, intptr_t value);

    Hook m_hook;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Notice> m_notices;
    size_t m_textsPosted = 0;
    size_t m_textsRead = 0;
    NotifySink m_receiver;
};

// The notices as tokens: "P1" (the position 1 that starts an attempt),
// "M:<text>", "L", "F0"/"F1". Positions posted during a transfer are left out.
std::vector<std::string> Tokens(const std::vector<Notice>& notices);

// The positions posted during each attempt's transfer, one list per attempt.
std::vector<std::vector<intptr_t>> PositionsPerAttempt(const std::vector<Notice>& notices);

bool HasFinish(const std::vector<Notice>& notices);
