// On POSIX platforms a NotifyTarget is a NotifyReceiver: it stays alive (for
// IsNotifyTargetAlive) from its construction until its destruction, and takes
// each post on the posting thread through its sink.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/notify.h"

class NotifyReceiver {
  public:
    // Runs on the posting thread, under the registry's lock: it must only
    // queue the post for the receiving thread and return, never wait for it.
    // False refuses the post.
    using Sink = std::function<bool(uint32_t id, intptr_t value)>;

    explicit NotifyReceiver(Sink sink);
    // After this returns, no post reaches the sink. Declare a receiver after
    // everything its sink uses, so that it goes first.
    ~NotifyReceiver();
    NotifyReceiver(const NotifyReceiver&) = delete;
    NotifyReceiver& operator=(const NotifyReceiver&) = delete;

    NotifyTarget Target() { return this; }

  private:
    friend bool PostNotification(NotifyTarget target, uint32_t id, intptr_t value);
    Sink m_sink;
};
