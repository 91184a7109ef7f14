#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http_client.h"
#include "platform/low_speed_window.h"
#include "platform/request_url.h"
#include "platform/stop_signal.h"
#include "platform/text_encoding.h"
#include "platform/win32/call_runner.h"
#include "platform/win32/internet_handle.h"
#include "platform/win32/read_ring.h"
#include "platform/win32/ring_fill.h"
#include "platform/win32/wide_path.h"

namespace {

// INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_TRANSFER_BINARY:
// always from the server, never into the cache, byte for byte.
constexpr DWORD kOpenUrlFlags = 0x84000002;
constexpr DWORD_PTR kContext = 1;
constexpr int kMaxRedirects = 10;
// The ring a body passes through on its way from the call thread. Large
// enough that storing what has arrived (a first touch of fresh memory, a
// write to disk) rarely makes the call wait for room.
constexpr uint32_t kRingBytes = 8u << 20;
// While the body trickles, what has arrived is handed out this often, so
// that it is never held back for long; a fast body wakes the caller itself.
constexpr uint32_t kHandOutMs = 20;
// Enough Content-Range fields to tell that an answer has more than one.
constexpr int kMaxRangeFields = 4;
// Caches, a proxy's included, stay out of the way: every byte comes from the server itself.
constexpr wchar_t kNoCacheHeaders[] = L"Cache-Control: no-cache\r\nPragma: no-cache\r\n";

struct OpenResult;
// The open running on this thread, and the redirects it has followed.
thread_local OpenResult* t_open = nullptr;
thread_local int t_redirects = 0;

void ReportTooManyRedirects(OpenResult* result);
void StartHeadClock(OpenResult* result);

// WinInet follows redirects itself. Windows gives up after a few; Wine's
// WinInet never does, and nothing short of returning from here stops it:
// past the limit the open is reported failed and its thread parked, so that
// it sends no further request.
void CALLBACK OnStatus(HINTERNET, DWORD_PTR, DWORD status, void*, DWORD) {
    if (!t_open) return;
    if (status == INTERNET_STATUS_CONNECTED_TO_SERVER) StartHeadClock(t_open);
    if (status != INTERNET_STATUS_REDIRECT || ++t_redirects <= kMaxRedirects) return;
    ReportTooManyRedirects(t_open);
    CallRunner::ReleaseCaller();
    Sleep(INFINITE);
}

void SetNumberOption(HINTERNET handle, DWORD option, DWORD value) {
    InternetSetOptionW(handle, option, &value, sizeof value);
}

// False when `cp936` is not code page 936 text: a cut conversion could ask
// for another file.
bool ToRequestUrl(const char* cp936, std::wstring* url) {
    std::wstring wide;
    if (!ToWide(cp936, &wide)) return false;
    const std::string encoded = EncodeRequestUrl(Cp936ToUtf8(cp936));
    url->assign(encoded.begin(), encoded.end());
    return true;
}

// What one session and its requests share: the stop, the handles it closes,
// the thread their blocking calls run on, and the limits of the session.
struct Attempt {
    Attempt(StopSignal& stopSignal, const HttpSessionOptions& sessionOptions)
        : stop(stopSignal), closer(stopSignal), options(sessionOptions) {}

    // False when the call did not return within `limitMs`, or a stop came.
    bool Call(std::function<void()> call, uint32_t limitMs) {
        return runner.Run(std::move(call), stop, limitMs) == CallRunner::Outcome::kDone &&
               !stop.IsStopRequested();
    }

    StopSignal& stop;
    StopCloser closer;
    CallRunner runner;
    HttpSessionOptions options;
};

// The outcome of an open. When the caller gives up first, the call closes the
// handle it may still get, since nobody else will.
struct OpenResult {
    std::mutex mutex;
    HINTERNET handle = nullptr;
    DWORD error = 0;
    bool tooManyRedirects = false;
    bool abandoned = false;
    // Touched by the open's own thread only.
    uint32_t headLimitMs = 0;
    bool connected = false;
};

void ReportTooManyRedirects(OpenResult* result) {
    std::lock_guard<std::mutex> lock(result->mutex);
    result->tooManyRedirects = true;
}

// The head's limit counts from the first connection: WinInet's connection
// attempts before it (each with its time-out, then a back-off) are no slow head.
void StartHeadClock(OpenResult* result) {
    if (result->connected) return;
    result->connected = true;
    CallRunner::RestartLimit(result->headLimitMs);
}

// Until connected, an open may take WinInet's whole connection budget (every
// attempt's time-out and back-off) on top of the head's limit.
uint32_t OpenLimitMs(const HttpSessionOptions& options, uint32_t headLimitMs) {
    const uint64_t connectMs = uint64_t{options.connectRetries} *
                               (uint64_t{options.connectTimeoutMs} + options.connectBackoffMs);
    return static_cast<uint32_t>(std::min<uint64_t>(connectMs + headLimitMs, UINT32_MAX));
}

// Digits only, as a length must be; false for anything else or beyond 32 bits.
bool ParseLength(const std::wstring& text, uint32_t* value) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t number = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        number = number * 10 + static_cast<uint64_t>(c - L'0');
    }
    if (number > UINT32_MAX) return false;
    *value = static_cast<uint32_t>(number);
    return true;
}

// WinInet takes a head that the connection's end cuts for a whole one (Wine's
// does, and Windows documents no error for it): it keeps the fields it has
// read, drops a field cut in two, and reports a body that ends before it
// begins. Without a length that is what a whole answer with an empty body
// looks like, as its body runs to the connection's end; so such an answer must
// bring a body byte, or it is taken for a head cut short. With a length the
// shortfall tells, except for a length of 0. Returns the error to fail the
// open with, or 0.
DWORD HeadCutError(HINTERNET request) {
    // Only an answer that brings the file can pass for one cut short; any
    // other status fails the attempt anyway, and says more than a cut would.
    DWORD status = 0;
    DWORD statusSize = sizeof status;
    if (HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                       &statusSize, nullptr) &&
        status != 200 && status != 206) {
        return 0;
    }
    wchar_t length[32];
    DWORD size = sizeof length;
    if (HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH, length, &size, nullptr) ||
        GetLastError() != ERROR_HTTP_HEADER_NOT_FOUND) {
        return 0;
    }
    DWORD available = 0;
    if (!InternetQueryDataAvailable(request, &available, 0, 0)) return GetLastError();
    return available > 0 ? 0 : ERROR_HTTP_INVALID_SERVER_RESPONSE;
}

// Every Content-Length the response carries, and every value in a list, must
// be the same: a server that names two lengths has told at least one lie.
bool LengthsAgree(HINTERNET request) {
    std::wstring first;
    for (DWORD index = 0; index < 100;) {
        wchar_t buffer[256];
        DWORD length = sizeof buffer;
        if (!HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH, buffer, &length, &index)) {
            return GetLastError() == ERROR_HTTP_HEADER_NOT_FOUND;
        }
        std::wstring values(buffer, length / sizeof(wchar_t));
        for (size_t start = 0; start <= values.size();) {
            size_t comma = std::min(values.find(L',', start), values.size());
            std::wstring value = values.substr(start, comma - start);
            value.erase(0, value.find_first_not_of(L" \t"));
            value.erase(value.find_last_not_of(L" \t") + 1);
            if (first.empty()) first = value;
            if (value != first) return false;
            start = comma + 1;
        }
    }
    return false;
}

class WinInetRequest : public HttpRequest {
  public:
    WinInetRequest(std::shared_ptr<Attempt> attempt, std::shared_ptr<InternetHandle> session,
                   std::shared_ptr<InternetHandle> request)
        : m_attempt(std::move(attempt)),
          m_session(std::move(session)),
          m_request(std::move(request)),
          m_ring(std::make_shared<ReadRing>(kRingBytes)),
          m_lowSpeed(m_attempt->options.lowSpeedBytes, m_attempt->options.lowSpeedWindowMs) {
        m_lowSpeed.Start(LowSpeedWindow::Clock::now(), 0);
    }

    // The reading call holds the handle too: closed here, it touches it no more.
    ~WinInetRequest() override {
        m_ring->Abandon();
        m_request->Close();
    }

    bool QueryStatusCode(uint32_t* code) override {
        DWORD value = 0;
        if (!HasStatusLine() || !QueryNumber(HTTP_QUERY_STATUS_CODE, &value)) return false;
        *code = value;
        return true;
    }

    bool QueryContentLength(uint32_t* length) override {
        // The number query cuts a length 32 bits cannot hold; its text tells.
        DWORD value = 0;
        std::wstring text;
        uint32_t parsed = 0;
        if (!QueryNumber(HTTP_QUERY_CONTENT_LENGTH, &value) ||
            !QueryText(HTTP_QUERY_CONTENT_LENGTH, &text) || !ParseLength(text, &parsed) ||
            parsed != value) {
            return false;
        }
        *length = value;
        return true;
    }

    // A second Content-Range that differs from the first is joined to it,
    // as HTTP joins fields of one name: no range reads so, and neither can be
    // trusted. WinInet hands out one field per index.
    bool QueryContentRange(std::string* value) override {
        std::wstring first;
        std::wstring joined;
        DWORD index = 0;
        for (int field = 0; field < kMaxRangeFields; ++field) {
            std::wstring text;
            if (!QueryText(HTTP_QUERY_CONTENT_RANGE, &text, &index)) break;
            text.erase(0, text.find_first_not_of(L" \t"));
            text.erase(text.find_last_not_of(L" \t") + 1);
            if (field == 0) {
                first = joined = text;
            } else if (text != first) {
                joined += L", " + text;
            }
        }
        if (index == 0) return false;
        // A range is ASCII; anything else reads as a character no range has.
        value->clear();
        for (wchar_t c : joined) value->push_back(c < 0x80 ? static_cast<char>(c) : '?');
        return true;
    }

    bool Read(void* buffer, uint32_t size, uint32_t* got) override {
        *got = 0;
        if (!ReadAvailable()) return false;
        *got = m_ring->Take(buffer, size);
        return Received(*got);
    }

    bool QueryBytesAvailable(uint32_t* count) override {
        if (!ReadAvailable()) return false;
        *count = m_ring->Staged();
        return Received(0);
    }

    int FailureCode() const override { return static_cast<int>(m_failure); }

  private:
    // Waits until body bytes are staged or the body has ended. The first
    // wait starts the call that reads the whole body: that call returns only
    // at the body's end, on a failure, or once this request has failed.
    bool ReadAvailable() {
        if (!Usable()) return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
        ReadRing& ring = *m_ring;
        while (ring.Staged() == 0) {
            if (m_attempt->runner.Idle()) {
                if (ring.Ended()) return true;
                if (ring.Failed()) return Fail(ring.Error());
                if (!StartReading()) return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
            }
            const CallRunner::Outcome outcome =
                m_attempt->runner.Wait(m_attempt->stop, m_attempt->options.stallTimeoutMs,
                                       kHandOutMs, [&ring] { return ring.Staged() > 0; });
            if (outcome == CallRunner::Outcome::kTimedOut) return Fail(ERROR_INTERNET_TIMEOUT);
            if (outcome == CallRunner::Outcome::kStopped || m_attempt->stop.IsStopRequested()) {
                return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
            }
        }
        return true;
    }

    bool StartReading() {
        std::shared_ptr<InternetHandle> request = m_request;
        std::shared_ptr<ReadRing> ring = m_ring;
        return Usable() && m_attempt->runner.Start([request, ring] { FillRing(request, *ring); },
                                                   m_attempt->stop);
    }

    // Records why the body can be read no further, unless it failed before.
    bool Fail(DWORD error) {
        if (!m_failed) m_failure = error;
        m_failed = true;
        m_ring->Abandon();
        return false;
    }

    // Counts what a read handed out: a trickle fails like a stall, however
    // steady it is.
    bool Received(uint32_t got) {
        const auto now = LowSpeedWindow::Clock::now();
        m_received += got;
        m_lowSpeed.Record(now, m_received);
        if (m_lowSpeed.TooSlow(now, m_received)) return Fail(ERROR_INTERNET_TIMEOUT);
        // A body announced longer than 32 bits can count has not arrived
        // whole, whatever its end looks like.
        if (got == 0 && m_ring->Staged() == 0 && LengthIsUnreportable()) {
            return Fail(ERROR_INTERNET_CONNECTION_ABORTED);
        }
        return true;
    }

    bool LengthIsUnreportable() {
        std::wstring text;
        uint32_t length = 0;
        return QueryText(HTTP_QUERY_CONTENT_LENGTH, &text) && !ParseLength(text, &length);
    }

    // Null once a call failed to return or a stop came, so that nothing
    // touches the handle again.
    HINTERNET Usable() const {
        return m_failed || m_attempt->stop.IsStopRequested() ? nullptr : m_request->Get();
    }

    bool QueryNumber(DWORD query, DWORD* value) {
        HINTERNET handle = Usable();
        DWORD length = sizeof *value;
        return handle &&
               HttpQueryInfoW(handle, query | HTTP_QUERY_FLAG_NUMBER, value, &length, nullptr);
    }

    // Wine's WinInet takes an answer without a status line for an HTTP/0.9
    // one: it makes up "HTTP/1.0 200 OK" for it, with no header field, and
    // swallows the answer's first line. Only a status line it has read gets
    // the "Status" entry among the headers. A real status line with no field
    // after it ("HTTP/1.0 200 OK", blank line, body) is a valid answer.
    bool HasStatusLine() {
        HINTERNET handle = Usable();
        if (!handle) return false;
        if (HasHeaderFields(handle)) return true;
        wchar_t buffer[64] = L"Status";
        DWORD length = sizeof buffer;
        return HttpQueryInfoW(handle, HTTP_QUERY_CUSTOM, buffer, &length, nullptr) ||
               GetLastError() == ERROR_INSUFFICIENT_BUFFER;
    }

    static bool HasHeaderFields(HINTERNET handle) {
        wchar_t buffer[2048];
        DWORD length = sizeof buffer;
        if (!HttpQueryInfoW(handle, HTTP_QUERY_RAW_HEADERS_CRLF, buffer, &length, nullptr)) {
            // Too long for the buffer: a head that long has fields.
            return GetLastError() == ERROR_INSUFFICIENT_BUFFER;
        }
        std::wstring head(buffer, length / sizeof(wchar_t));
        size_t statusLineEnd = head.find(L"\r\n");
        // The status line, then at least one field before the blank line.
        return statusLineEnd != std::wstring::npos && head.size() > statusLineEnd + 4;
    }

    // `index`, when not null, picks which of the fields of that name, and
    // moves on to the next one.
    bool QueryText(DWORD query, std::wstring* text, DWORD* index = nullptr) {
        HINTERNET handle = Usable();
        wchar_t buffer[64];
        DWORD length = sizeof buffer;
        if (!handle || !HttpQueryInfoW(handle, query, buffer, &length, index)) return false;
        text->assign(buffer, length / sizeof(wchar_t));
        return true;
    }

    // Closed backwards: the request, then the session if this held it last,
    // then what the attempt shares.
    std::shared_ptr<Attempt> m_attempt;
    std::shared_ptr<InternetHandle> m_session;
    std::shared_ptr<InternetHandle> m_request;
    std::shared_ptr<ReadRing> m_ring;
    LowSpeedWindow m_lowSpeed;
    uint64_t m_received = 0;
    bool m_failed = false;
    DWORD m_failure = 0;
};

class WinInetSession : public HttpSession {
  public:
    WinInetSession(std::shared_ptr<Attempt> attempt, std::shared_ptr<InternetHandle> session)
        : m_attempt(std::move(attempt)), m_session(std::move(session)) {}

    std::unique_ptr<HttpRequest> OpenUrlFrom(const char* url, uint32_t firstByte,
                                             int* error) override {
        std::wstring target;
        if (!IsHttpUrl(url)) {
            *error = ERROR_INTERNET_UNRECOGNIZED_SCHEME;
            return nullptr;
        }
        if (!ToRequestUrl(url, &target)) {
            *error = ERROR_INTERNET_INVALID_URL;
            return nullptr;
        }
        std::wstring headers = kNoCacheHeaders;
        if (firstByte > 0) headers += L"Range: bytes=" + std::to_wstring(firstByte) + L"-\r\n";
        HINTERNET opened = Open(target, headers, error);
        if (!opened) return nullptr;
        auto request = std::make_shared<InternetHandle>(opened);
        if (!m_attempt->closer.Watch(request)) {
            *error = ERROR_INTERNET_OPERATION_CANCELLED;
            return nullptr;
        }
        if (!LengthsAgree(opened)) {
            *error = ERROR_HTTP_INVALID_SERVER_RESPONSE;
            return nullptr;
        }
        return std::make_unique<WinInetRequest>(m_attempt, m_session, std::move(request));
    }

  private:
    HINTERNET Open(const std::wstring& target, const std::wstring& headers, int* error) {
        HINTERNET session = m_session->Get();
        auto result = std::make_shared<OpenResult>();
        result->headLimitMs =
            std::min(m_attempt->options.headerTimeoutMs, m_attempt->options.stallTimeoutMs);
        auto open = [session, target, headers, result] {
            t_open = result.get();
            t_redirects = 0;
            HINTERNET handle = InternetOpenUrlW(session, target.c_str(), headers.c_str(),
                                                static_cast<DWORD>(-1), kOpenUrlFlags, kContext);
            DWORD failure = handle ? HeadCutError(handle) : GetLastError();
            if (handle && failure != 0) {
                InternetCloseHandle(handle);
                handle = nullptr;
            }
            t_open = nullptr;
            std::lock_guard<std::mutex> lock(result->mutex);
            result->error = handle ? 0 : failure;
            if (handle && result->abandoned) {
                InternetCloseHandle(handle);
            } else {
                result->handle = handle;
            }
        };
        const uint32_t limitMs = OpenLimitMs(m_attempt->options, result->headLimitMs);
        bool returned = session && m_attempt->Call(std::move(open), limitMs);
        std::lock_guard<std::mutex> lock(result->mutex);
        if (returned && result->handle && !result->tooManyRedirects) return result->handle;
        result->abandoned = true;
        if (result->handle) InternetCloseHandle(result->handle);
        if (m_attempt->stop.IsStopRequested() || !session) {
            *error = ERROR_INTERNET_OPERATION_CANCELLED;
        } else if (!returned) {
            *error = ERROR_INTERNET_TIMEOUT;
        } else {
            *error = result->tooManyRedirects ? ERROR_HTTP_REDIRECT_FAILED
                                              : static_cast<int>(result->error);
        }
        return nullptr;
    }

    std::shared_ptr<Attempt> m_attempt;
    std::shared_ptr<InternetHandle> m_session;
};

}  // namespace

std::unique_ptr<HttpSession> OpenHttpSession(const HttpSessionOptions& options, StopSignal& stop) {
    std::wstring agent;
    // WinInet trusts the system's certificate store and nothing besides it.
    if (!options.extraCaFile.empty() || !ToWide(options.userAgent.c_str(), &agent)) return nullptr;
    HINTERNET opened =
        InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!opened) return nullptr;
    auto session = std::make_shared<InternetHandle>(opened);
    SetNumberOption(opened, INTERNET_OPTION_CONNECT_TIMEOUT, options.connectTimeoutMs);
    SetNumberOption(opened, INTERNET_OPTION_CONNECT_BACKOFF, options.connectBackoffMs);
    SetNumberOption(opened, INTERNET_OPTION_CONNECT_RETRIES, options.connectRetries);
    InternetSetStatusCallbackW(opened, &OnStatus);
    auto attempt = std::make_shared<Attempt>(stop, options);
    // After a stop the session is closed at once, and every open fails.
    attempt->closer.Watch(session);
    return std::make_unique<WinInetSession>(std::move(attempt), std::move(session));
}

bool IsNameNotResolved(int error) { return error == ERROR_INTERNET_NAME_NOT_RESOLVED; }
