// The HTTP client the engine fetches through: one session per attempt, one GET
// per opened URL. Every blocking call returns at once when the StopSignal the
// session was opened with is stopped (as a client error).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class StopSignal;

struct HttpSessionOptions {
    std::string userAgent;
    uint32_t connectTimeoutMs = 20000;
    uint32_t connectBackoffMs = 1000;
    uint32_t connectRetries = 3;
    // A transfer that receives nothing for this long fails as a client error.
    uint32_t stallTimeoutMs = 60000;
    // The final response's whole header block must arrive within this long of
    // the connection; connecting has its own limits above.
    uint32_t headerTimeoutMs = 60000;
    // A body that delivers fewer than lowSpeedBytes in any lowSpeedWindowMs fails
    // as a client error, so a trickle cannot hold an attempt for ever.
    uint32_t lowSpeedBytes = 1024;
    uint32_t lowSpeedWindowMs = 60000;
    // A file of certificate authorities trusted besides the system's; empty for none.
    std::string extraCaFile;
};

// An opened URL: the GET was sent and the final response's headers received.
class HttpRequest {
  public:
    virtual ~HttpRequest() = default;
    // False when the header is missing or cannot be read as a number.
    virtual bool QueryStatusCode(uint32_t* code) = 0;
    virtual bool QueryContentLength(uint32_t* length) = 0;
    // The Content-Range header's value as the answer gives it, spaces around
    // it trimmed; false when the answer has none.
    virtual bool QueryContentRange(std::string* value) = 0;
    // Reads up to `size` body bytes; *got is 0 once the body has ended.
    // Returns as soon as some bytes are there, never waiting for all of
    // `size`: the engine asks for everything it still misses, so that a client
    // can put the bytes straight in their place. False on a client error
    // (reset, stall, trickle, stop).
    virtual bool Read(void* buffer, uint32_t size, uint32_t* got) = 0;
    // Waits until body bytes are ready or the body has ended, and counts the
    // bytes ready now (0 at the end). False on a client error.
    virtual bool QueryBytesAvailable(uint32_t* count) = 0;
    // The client's own error code for the failure of the first Read or
    // QueryBytesAvailable that failed; 0 while none has.
    virtual int FailureCode() const = 0;
};

class HttpSession {
  public:
    virtual ~HttpSession() = default;
    // Null on failure, with *error set to the client's own error code.
    // A request may outlive its session.
    std::unique_ptr<HttpRequest> OpenUrl(const char* url, int* error) {
        return OpenUrlFrom(url, 0, error);
    }
    // The same, asking for the body from byte `firstByte` on ("Range:
    // bytes=firstByte-") when it is not 0. The server may still answer whole.
    virtual std::unique_ptr<HttpRequest> OpenUrlFrom(const char* url, uint32_t firstByte,
                                                     int* error) = 0;
};

// Null when the client cannot open a session.
std::unique_ptr<HttpSession> OpenHttpSession(const HttpSessionOptions& options, StopSignal& stop);

// True for the client's error code meaning "the host name could not be resolved".
bool IsNameNotResolved(int error);
