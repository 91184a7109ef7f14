/*
 * Stands in for the window by calling the dialog's WindowProc directly: RunModal sends the init
 * message and then plays the script, and a script step can call Pump to hand over queued worker
 * posts on its own thread. The mutex guards the queue alone; the recorded fields have no lock.
 */
#include "recording_view.h"

#include "app/resource.h"

int RecordingView::RunModal(ViewEvents& events) {
    m_events = &events;
    // Must exist before the init message goes out: a run started there needs NotifyWindow(), which
    // is null without a receiver.
    m_receiver = std::make_unique<NotifyReceiver>(
        [this](uint32_t id, intptr_t value) { return QueuePost(id, value); });
    events.WindowProc(kWmInitDialog, 0, 0);
    // A dialog that ends itself during init never counts as shown, and its script is not played.
    if (!ended) {
        shown = true;
        for (const Step& step : script) {
            if (ended) break;
            step(events);
        }
    }
    m_receiver.reset();
    m_events = nullptr;
    return ended ? result : kStillOpen;
}

void RecordingView::EndDialog(int endResult) {
    ended = true;
    result = endResult;
}

NotifyTarget RecordingView::NotifyWindow() { return m_receiver ? m_receiver->Target() : nullptr; }

void RecordingView::SetIcon(int iconId, bool big) { icons.emplace_back(iconId, big); }

void RecordingView::SetCaption(const char* text) { captions.emplace_back(text); }

void RecordingView::SetItemText(int itemId, const char* text) {
    if (itemId != IDC_UPGRADE_STATUS) return;
    status = text;
    statusHistory.push_back(status);
}

void RecordingView::EnableItem(int itemId, bool enable) {
    if (itemId != IDC_UPGRADE_EXIT) return;
    exitEnabled = enable;
    exitHistory.push_back(enable);
}

void RecordingView::SetProgressRange(int itemId, int low, int high) {
    if (itemId != IDC_UPGRADE_PROGRESS) return;
    progressLow = low;
    progressHigh = high;
}

void RecordingView::SetProgressPos(int itemId, int position) {
    if (itemId == IDC_UPGRADE_PROGRESS) progress.push_back(position);
}

MessageBoxAnswer RecordingView::MessageBox(const char* text, const char* caption,
                                           MessageBoxKind kind) {
    const size_t index = boxes.size();
    // Recorded before onBox runs, so a box opened from inside the handler gets the next index.
    boxes.push_back(BoxRecord{text, caption, kind, shown});
    if (onBox) return onBox(index, *m_events);
    return kind == MessageBoxKind::kQuestionYesNo ? MessageBoxAnswer::kYes : MessageBoxAnswer::kOk;
}

bool RecordingView::Pump(ViewEvents& events, const std::function<bool()>& done,
                         std::chrono::milliseconds timeout) {
    // Fixed once for the whole call, so arriving posts do not extend it; posts already queued are
    // still delivered after it.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        std::pair<uint32_t, intptr_t> post;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_posted.wait_until(lock, deadline, [this] { return !m_posts.empty(); })) {
                return false;
            }
            post = m_posts.front();
            m_posts.pop_front();
        }
        // Called with the mutex released, so the handler may pump again and the worker may post
        // meanwhile.
        events.WindowProc(post.first, 0, post.second);
    }
    return true;
}

bool RecordingView::QueuePost(uint32_t id, intptr_t value) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_posts.emplace_back(id, value);
    }
    m_posted.notify_one();
    return true;
}
