// WinInet handles that a stop closes from the stopping thread: closing a
// handle is how WinInet cancels a call blocked on it. Whoever closes first
// (the owner or a stop) closes for good; the other finds the handle gone and
// never uses or closes it again.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/stop_signal.h"

class InternetHandle {
  public:
    explicit InternetHandle(HINTERNET handle) : m_handle(handle) {}
    ~InternetHandle() { Close(); }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;

    // Null once closed.
    HINTERNET Get() const;
    void Close();

  private:
    mutable std::mutex m_mutex;
    HINTERNET m_handle;
};

// Closes every handle it was given when the stop is requested. Shared by a
// session and its requests, so the stop still reaches a request whose session
// is gone.
class StopCloser : public StopWaker {
  public:
    explicit StopCloser(StopSignal& stop) : m_stop(stop) { m_stop.AddWaker(this); }
    ~StopCloser() { m_stop.RemoveWaker(this); }
    StopCloser(const StopCloser&) = delete;
    StopCloser& operator=(const StopCloser&) = delete;

    // False, with the handle closed, when the stop came first.
    bool Watch(const std::shared_ptr<InternetHandle>& handle);
    bool Stopped() const { return m_stop.IsStopRequested(); }
    void Wake() override;

  private:
    StopSignal& m_stop;
    std::mutex m_mutex;
    bool m_woken = false;
    std::vector<std::weak_ptr<InternetHandle>> m_handles;
};
