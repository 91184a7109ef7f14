// One GET through libcurl's multi interface, read by the caller's thread as
// the engine asks for bytes. A read's buffer takes the body straight from
// libcurl; what arrives while no read waits, or beyond a read's size, is
// buffered up to a bound, beyond which the transfer is paused until the caller
// has read some.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/http_client.h"
#include "platform/low_speed_window.h"
#include "platform/posix/curl_multi.h"

class CurlTransfer : public HttpRequest {
  public:
    // Null with *error set to a CURLcode when the transfer fails before the
    // final response's headers arrive. `caBundle` empty: the system's store.
    // `firstByte` not 0 asks for the body from there on.
    static std::unique_ptr<CurlTransfer> Open(std::shared_ptr<CurlMulti> multi,
                                              const HttpSessionOptions& options,
                                              const std::string& caBundle, const std::string& url,
                                              uint32_t firstByte, int* error);
    ~CurlTransfer() override;
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    bool QueryStatusCode(uint32_t* code) override;
    bool QueryContentLength(uint32_t* length) override;
    bool QueryContentRange(std::string* value) override;
    bool Read(void* buffer, uint32_t size, uint32_t* got) override;
    bool QueryBytesAvailable(uint32_t* count) override;
    int FailureCode() const override;

  private:
    using Clock = LowSpeedWindow::Clock;
    enum class WaitResult { kReady, kStopped, kStalled, kFailed };

    CurlTransfer(std::shared_ptr<CurlMulti> multi, CURL* easy, const HttpSessionOptions& options);
    CURLcode Configure(const HttpSessionOptions& options, const std::string& caBundle,
                       const std::string& url, uint32_t firstByte);
    // The code of a wait that did not end ready, or of an open that failed.
    int OpenError(WaitResult waited) const;
    // The body can be read no further; `code` tells why, unless it failed before.
    void Fail(int code);

    // Drives the multi handle until `ready` holds, a stop is requested, or it
    // is given up as stalled: nothing arrives for the stall limit, `giveUpAt`
    // passes, or the body has become a trickle.
    WaitResult WaitUntil(bool (CurlTransfer::*ready)() const, Clock::time_point giveUpAt);
    void CollectFinished();
    bool HeadersKnown() const { return m_finalHeaders || m_done; }
    bool ConnectedOrDone() const;
    bool BodyReady() const { return Pending() > 0 || m_targetFilled > 0 || m_done; }
    // Waits for body bytes; false on a client error, true with none at the body's end.
    bool WaitForBody();
    bool BodyEndedCleanly() const;
    // The Content-Length, when there is one that 32 bits can hold.
    bool ReportedLength(uint32_t* length) const;
    size_t Pending() const { return m_body.size() - m_bodyOffset; }
    void ResumeIfRoom();

    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    // Keeps body bytes for a later read; false when there is no memory for them.
    bool HoldBack(const char* data, size_t n);
    // False when the line makes the response one to refuse.
    bool TakeHeaderLine(const std::string& line);
    // Takes a Content-Length's value(s); false when one differs from another
    // of the same response.
    bool TakeLengths(const std::string& values);

    std::shared_ptr<CurlMulti> m_multi;
    CURL* m_easy;
    curl_slist* m_headers = nullptr;
    uint32_t m_stallTimeoutMs;
    LowSpeedWindow m_lowSpeed;
    bool m_bodyStarted = false;

    // The caller's buffer while a read waits, its size and how much of it is filled.
    unsigned char* m_target = nullptr;
    size_t m_targetRoom = 0;
    size_t m_targetFilled = 0;
    // Body bytes no read has taken yet, from m_bodyOffset on.
    std::string m_body;
    size_t m_bodyOffset = 0;
    bool m_paused = false;
    uint64_t m_received = 0;

    bool m_location = false;
    std::string m_length;  // the response's Content-Length without leading zeros; empty: none yet
    bool m_hasRange = false;
    std::string m_range;  // the response's Content-Range, trimmed; several joined by ", "
    std::string m_firstRange;
    bool m_finalHeaders = false;
    bool m_done = false;
    bool m_failed = false;
    int m_failure = CURLE_OK;  // why the body failed first
    CURLcode m_result = CURLE_OK;
    CURLcode m_refusal = CURLE_OK;  // why the response was refused, when it was
};
