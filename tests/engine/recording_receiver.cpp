/*
 * Turns the numeric posts of a run into named notices and keeps them in order of arrival. Record()
 * is the one way in: it names the post, copies the shown text where there is one, appends under
 * m_mutex, then wakes the waiters and calls the hook. The waiting methods test the list again on
 * each wake, and TextsReadInTurn() uses two counters to hold the poster back until its text was
 * copied. The free functions then reduce a copied list to what a test compares.
 */
#include "engine/recording_receiver.h"

#include <utility>

#include "download/notifications.h"
#include "download/status.h"
#include "platform/notify.h"
#include "platform/text_encoding.h"

namespace {

// Finds the name by registering each known one again and comparing ids, which relies on a name
// keeping its id. An unmatched id stays visible in the list as "unknown 7".
std::string NameOf(uint32_t id) {
    for (const char* name : {kMsgProcess, kMsgStatus, kMsgLock, kMsgFinish}) {
        if (RegisterNotification(name) == id) return name;
    }
    return "unknown " + std::to_string(id);
}

}  // namespace

RecordingReceiver::RecordingReceiver(Hook hook)
    : m_hook(std::move(hook)),
      m_receiver([this](uint32_t id, intptr_t value) { Record(id, value); }) {}

void RecordingReceiver::Record(uint32_t id, intptr_t value) {
    Notice notice{NameOf(id), value, {}};
    if (notice.name == kMsgStatus) {
        // The worker publishes before it posts and pauses after, so the text
        // copied here is the one this post announces.
        char text[kStatusBytes];
        CopyShownText(text);
        notice.shownText = Cp936ToUtf8(text);
    }
    {
        // The lock ends before the hook runs, so a hook may call Notices(); m_mutex is not
        // recursive.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notices.push_back(notice);
        if (notice.name == kMsgStatus) ++m_textsRead;
    }
    m_changed.notify_all();
    if (m_hook) m_hook(notice);
}

std::vector<Notice> RecordingReceiver::Notices() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_notices;
}

bool RecordingReceiver::WaitUntil(const std::function<bool(const std::vector<Notice>&)>& done,
                                  std::chrono::milliseconds limit) {
    // `done` runs with m_mutex held: it must judge the list it is given and not call Notices().
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return done(m_notices); });
}

bool RecordingReceiver::WaitForFinish(intptr_t* value, std::chrono::milliseconds limit) {
    if (!WaitUntil(HasFinish, limit)) return false;
    for (const Notice& notice : Notices()) {
        // With several finish notices the last one wins; on a timeout *value stays untouched.
        if (notice.name == kMsgFinish) *value = notice.value;
    }
    return true;
}

std::function<void(const StopSignal&)> RecordingReceiver::TextsReadInTurn() {
    return [this](const StopSignal& stop) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Each call takes the next number: the third waits until three texts were read.
        const size_t posted = ++m_textsPosted;
        const auto limit = std::chrono::steady_clock::now() + kEventLimit;
        // A stop does not wake this wait: it looks every few milliseconds.
        while (m_textsRead < posted && !stop.IsStopRequested() &&
               std::chrono::steady_clock::now() < limit) {
            m_changed.wait_for(lock, std::chrono::milliseconds(10));
        }
    };
}

namespace {

// The position 1 that starts an attempt comes right before the attempt's
// announcement; a 1 reached during a transfer does not.
bool StartsAttempt(const std::vector<Notice>& notices, size_t i) {
    // A 1 that is the last notice so far has no successor and does not count as a start.
    return notices[i].name == kMsgProcess && notices[i].value == 1 && i + 1 < notices.size() &&
           notices[i + 1].name == kMsgStatus;
}

}  // namespace

std::vector<std::string> Tokens(const std::vector<Notice>& notices) {
    std::vector<std::string> tokens;
    for (size_t i = 0; i < notices.size(); ++i) {
        const Notice& notice = notices[i];
        if (StartsAttempt(notices, i)) tokens.push_back("P1");
        if (notice.name == kMsgStatus) tokens.push_back("M:" + notice.shownText);
        if (notice.name == kMsgLock) tokens.push_back("L");
        if (notice.name == kMsgFinish) tokens.push_back("F" + std::to_string(notice.value));
    }
    return tokens;
}

// Positions before the first attempt are dropped. The posts 1, text, 5, 9, 1, text give {{5, 9},
// {}}.
std::vector<std::vector<intptr_t>> PositionsPerAttempt(const std::vector<Notice>& notices) {
    std::vector<std::vector<intptr_t>> attempts;
    for (size_t i = 0; i < notices.size(); ++i) {
        if (StartsAttempt(notices, i)) {
            attempts.emplace_back();
        } else if (notices[i].name == kMsgProcess && !attempts.empty()) {
            attempts.back().push_back(notices[i].value);
        }
    }
    return attempts;
}

bool HasFinish(const std::vector<Notice>& notices) {
    for (const Notice& notice : notices) {
        if (notice.name == kMsgFinish) return true;
    }
    return false;
}
