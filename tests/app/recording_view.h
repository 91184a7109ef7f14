// A view without a window: it records what the dialog shows, answers message
// boxes through a callback, and runs a script of user actions once the dialog
// would be on screen. Posts from a real worker wait in a queue until Pump.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/upgrade_view.h"
#include "platform/posix/notify_receiver.h"
#include "support/event_limit.h"

struct BoxRecord {
    std::string text;
    std::string caption;
    MessageBoxKind kind;
    bool windowShown;  // whether the dialog was on screen when the box opened
};

class RecordingView : public UpgradeView {
  public:
    // RunModal's result when the script ended with the dialog still open.
    static constexpr int kStillOpen = -1;

    using Step = std::function<void(ViewEvents& events)>;
    // Called for each box with its index (in opening order); may deliver
    // messages before it answers, as a user's world goes on while a box is open.
    using BoxHandler = std::function<MessageBoxAnswer(size_t index, ViewEvents& events)>;

    std::vector<Step> script;
    BoxHandler onBox;

    int RunModal(ViewEvents& events) override;
    void EndDialog(int result) override;
    NotifyTarget NotifyWindow() override;
    void SetIcon(int iconId, bool big) override;
    void SetCaption(const char* text) override;
    void SetItemText(int itemId, const char* text) override;
    void EnableItem(int itemId, bool enable) override;
    void SetProgressRange(int itemId, int low, int high) override;
    void SetProgressPos(int itemId, int position) override;
    MessageBoxAnswer MessageBox(const char* text, const char* caption,
                                MessageBoxKind kind) override;

    // Delivers queued posts of the worker until `done` holds or `timeout` has
    // passed; returns whether `done` holds.
    bool Pump(ViewEvents& events, const std::function<bool()>& done,
              std::chrono::milliseconds timeout = kEventLimit);

    bool shown = false;
    bool ended = false;
    int result = kStillOpen;
    std::vector<std::pair<int, bool>> icons;  // (icon, big) in the order set
    std::vector<std::string> captions;        // every caption set, in order
    std::string status;
    std::vector<std::string> statusHistory;  // every status text pushed, in order
    int progressLow = -1;
    int progressHigh = -1;
    std::vector<int> progress;  // every position set, in order
    bool exitEnabled = true;
    std::vector<bool> exitHistory;  // every enable (true) / disable (false), in order
    std::vector<BoxRecord> boxes;

  private:
    bool QueuePost(uint32_t id, intptr_t value);

    ViewEvents* m_events = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<std::pair<uint32_t, intptr_t>> m_posts;
    std::unique_ptr<NotifyReceiver> m_receiver;
};
