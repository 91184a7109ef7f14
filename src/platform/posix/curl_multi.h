// The libcurl multi handle behind a session and every request opened through
// it; each holds a share, so a request may outlive its session.
#pragma once

#include <curl/curl.h>

#include <memory>

#include "platform/stop_signal.h"

class CurlMulti final : public StopWaker {
  public:
    // Null when libcurl cannot make a multi handle.
    static std::shared_ptr<CurlMulti> Create(StopSignal& stop);
    ~CurlMulti();
    CurlMulti(const CurlMulti&) = delete;
    CurlMulti& operator=(const CurlMulti&) = delete;

    CURLM* Handle() const { return m_handle; }
    StopSignal& Stop() const { return m_stop; }

    // Runs on the stopping thread: wakes a curl_multi_poll of the owning thread.
    void Wake() override;

  private:
    CurlMulti(CURLM* handle, StopSignal& stop);

    CURLM* m_handle;
    StopSignal& m_stop;
};
