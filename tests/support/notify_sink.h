// A notification target for tests. Every post reaches the sink: on POSIX on
// the posting thread as it is posted, on Windows on the thread of a window of
// its own, in posting order, as a dialog would take it.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/notify.h"

#ifdef _WIN32
#include "support/message_window.h"
#else
#include "platform/posix/notify_receiver.h"
#endif

class NotifySink {
  public:
    using Sink = std::function<void(uint32_t id, intptr_t value)>;

#ifdef _WIN32
    explicit NotifySink(Sink sink) : m_window(std::move(sink)) {}
    NotifyTarget Target() { return m_window.Handle(); }
#else
    explicit NotifySink(Sink sink)
        : m_receiver([sink = std::move(sink)](uint32_t id, intptr_t value) {
              sink(id, value);
              return true;
          }) {}
    NotifyTarget Target() { return m_receiver.Target(); }
#endif

    // True where the sink runs on the posting thread, before the post returns.
    static constexpr bool kOnPostingThread =
#ifdef _WIN32
        false;
#else
        true;
#endif

  private:
#ifdef _WIN32
    MessageWindow m_window;
#else
    NotifyReceiver m_receiver;
#endif
};
