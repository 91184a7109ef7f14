#include "platform/posix/curl_transfer.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "platform/request_url.h"

namespace {

using Clock = std::chrono::steady_clock;

// libcurl hands over at most this much per callback.
constexpr long kReceiveBufferBytes = 128 * 1024;
// Beyond this much unread body the transfer pauses, so memory stays bounded.
constexpr size_t kBodyBufferLimit = 4 * kReceiveBufferBytes;
constexpr long kMaxRedirects = 10;

template <typename Value>
void SetOption(CURL* easy, CURLoption option, Value value, CURLcode* result) {
    if (*result == CURLE_OK) *result = curl_easy_setopt(easy, option, value);
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

}  // namespace

std::unique_ptr<CurlTransfer> CurlTransfer::Open(std::shared_ptr<CurlMulti> multi,
                                                 const HttpSessionOptions& options,
                                                 const std::string& caBundle,
                                                 const std::string& url, uint32_t firstByte,
                                                 int* error) {
    CURL* easy = curl_easy_init();
    if (!easy) {
        *error = CURLE_OUT_OF_MEMORY;
        return nullptr;
    }
    std::unique_ptr<CurlTransfer> transfer(new CurlTransfer(std::move(multi), easy, options));
    CURLcode configured = transfer->Configure(options, caBundle, url, firstByte);
    if (configured != CURLE_OK) {
        *error = configured;
        return nullptr;
    }
    if (curl_multi_add_handle(transfer->m_multi->Handle(), easy) != CURLM_OK) {
        *error = CURLE_FAILED_INIT;
        return nullptr;
    }
    // The head's limit counts from the connection, which has its own time-out.
    const auto headLimit = std::chrono::milliseconds(options.headerTimeoutMs);
    WaitResult waited = transfer->WaitUntil(
        &CurlTransfer::ConnectedOrDone,
        Clock::now() + std::chrono::milliseconds(options.connectTimeoutMs) + headLimit);
    if (waited == WaitResult::kReady) {
        waited = transfer->WaitUntil(&CurlTransfer::HeadersKnown, Clock::now() + headLimit);
    }
    // libcurl counts a connection closed inside the header block as an empty
    // response; it is no answer at all.
    if (waited != WaitResult::kReady || !transfer->m_finalHeaders) {
        *error = transfer->OpenError(waited);
        return nullptr;
    }
    transfer->m_bodyStarted = true;
    transfer->m_lowSpeed.Start(Clock::now(), transfer->m_received);
    return transfer;
}

CurlTransfer::CurlTransfer(std::shared_ptr<CurlMulti> multi, CURL* easy,
                           const HttpSessionOptions& options)
    : m_multi(std::move(multi)),
      m_easy(easy),
      m_stallTimeoutMs(options.stallTimeoutMs),
      m_lowSpeed(options.lowSpeedBytes, options.lowSpeedWindowMs) {}

CurlTransfer::~CurlTransfer() {
    // Removing a handle that was never added is harmless.
    curl_multi_remove_handle(m_multi->Handle(), m_easy);
    curl_easy_cleanup(m_easy);
    curl_slist_free_all(m_headers);
}

CURLcode CurlTransfer::Configure(const HttpSessionOptions& options, const std::string& caBundle,
                                 const std::string& url, uint32_t firstByte) {
    // Caches stay out of the way: every byte comes from the server itself.
    m_headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    if (!m_headers || !curl_slist_append(m_headers, "Pragma: no-cache")) return CURLE_OUT_OF_MEMORY;
    if (firstByte > 0) {
        const std::string range = "Range: bytes=" + std::to_string(firstByte) + "-";
        if (!curl_slist_append(m_headers, range.c_str())) return CURLE_OUT_OF_MEMORY;
    }
    CURLcode result = CURLE_OK;
    SetOption(m_easy, CURLOPT_URL, url.c_str(), &result);
    SetOption(m_easy, CURLOPT_PRIVATE, this, &result);
    SetOption(m_easy, CURLOPT_NOSIGNAL, 1L, &result);
    // A stop must not wait for a host name lookup to finish.
    SetOption(m_easy, CURLOPT_QUICK_EXIT, 1L, &result);
    SetOption(m_easy, CURLOPT_HEADERFUNCTION, &CurlTransfer::OnHeader, &result);
    SetOption(m_easy, CURLOPT_HEADERDATA, this, &result);
    SetOption(m_easy, CURLOPT_WRITEFUNCTION, &CurlTransfer::OnBody, &result);
    SetOption(m_easy, CURLOPT_WRITEDATA, this, &result);
    SetOption(m_easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes, &result);
    SetOption(m_easy, CURLOPT_HTTPHEADER, m_headers, &result);
    SetOption(m_easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L, &result);
    SetOption(m_easy, CURLOPT_PROTOCOLS_STR, "http,https", &result);
    SetOption(m_easy, CURLOPT_FOLLOWLOCATION, 1L, &result);
    SetOption(m_easy, CURLOPT_MAXREDIRS, kMaxRedirects, &result);
    // An https download never continues over plain http.
    SetOption(m_easy, CURLOPT_REDIR_PROTOCOLS_STR, IsHttpsUrl(url) ? "https" : "http,https",
              &result);
    SetOption(m_easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeoutMs),
              &result);
    if (!options.userAgent.empty()) {
        SetOption(m_easy, CURLOPT_USERAGENT, options.userAgent.c_str(), &result);
    }
    if (!caBundle.empty()) {
        curl_blob blob{const_cast<char*>(caBundle.data()), caBundle.size(), CURL_BLOB_COPY};
        SetOption(m_easy, CURLOPT_CAINFO_BLOB, &blob, &result);
    }
    return result;
}

int CurlTransfer::OpenError(WaitResult waited) const {
    switch (waited) {
        case WaitResult::kStopped:
            return CURLE_ABORTED_BY_CALLBACK;
        case WaitResult::kStalled:
            return CURLE_OPERATION_TIMEDOUT;
        case WaitResult::kFailed:
            return CURLE_FAILED_INIT;
        case WaitResult::kReady:
            break;
    }
    if (m_refusal != CURLE_OK) return m_refusal;
    // A head cut short is what a reset there would be.
    return m_result == CURLE_OK ? CURLE_RECV_ERROR : m_result;
}

bool CurlTransfer::ConnectedOrDone() const {
    curl_off_t connectedAfter = 0;
    return HeadersKnown() ||
           (curl_easy_getinfo(m_easy, CURLINFO_CONNECT_TIME_T, &connectedAfter) == CURLE_OK &&
            connectedAfter > 0);
}

CurlTransfer::WaitResult CurlTransfer::WaitUntil(bool (CurlTransfer::*ready)() const,
                                                 Clock::time_point giveUpAt) {
    const auto stallLimit = std::chrono::milliseconds(m_stallTimeoutMs);
    auto stallAt = Clock::now() + stallLimit;
    uint64_t seen = m_received;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(m_multi->Handle(), &running) != CURLM_OK) return WaitResult::kFailed;
        CollectFinished();
        if ((this->*ready)()) return WaitResult::kReady;
        if (m_multi->Stop().IsStopRequested()) return WaitResult::kStopped;
        auto now = Clock::now();
        if (m_received != seen) {
            seen = m_received;
            stallAt = now + stallLimit;
        }
        auto wakeAt = std::min(stallAt, giveUpAt);
        if (now >= wakeAt) return WaitResult::kStalled;
        if (m_bodyStarted) {
            if (m_lowSpeed.TooSlow(now, m_received)) return WaitResult::kStalled;
            wakeAt = std::min(wakeAt, now + m_lowSpeed.CheckInterval());
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - now).count();
        // A stop wakes the poll through the multi handle's waker.
        int timeout = static_cast<int>(std::min<int64_t>(left + 1, INT32_MAX));
        if (curl_multi_poll(m_multi->Handle(), nullptr, 0, timeout, nullptr) != CURLM_OK) {
            return WaitResult::kFailed;
        }
    }
}

void CurlTransfer::CollectFinished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi->Handle(), &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        char* owner = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
        auto* transfer = reinterpret_cast<CurlTransfer*>(owner);
        transfer->m_done = true;
        transfer->m_result = message->data.result;
    }
}

bool CurlTransfer::QueryStatusCode(uint32_t* code) {
    long status = 0;
    if (curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status <= 0) {
        return false;
    }
    *code = static_cast<uint32_t>(status);
    return true;
}

bool CurlTransfer::QueryContentLength(uint32_t* length) { return ReportedLength(length); }

bool CurlTransfer::QueryContentRange(std::string* value) {
    if (!m_hasRange) return false;
    *value = m_range;
    return true;
}

bool CurlTransfer::ReportedLength(uint32_t* length) const {
    curl_off_t announced = -1;
    if (curl_easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK) {
        return false;
    }
    // A length that 32 bits cannot hold is no length this client can report.
    if (announced < 0 || announced > static_cast<curl_off_t>(UINT32_MAX)) return false;
    *length = static_cast<uint32_t>(announced);
    return true;
}

bool CurlTransfer::Read(void* buffer, uint32_t size, uint32_t* got) {
    *got = 0;
    if (size == 0) return !m_failed;
    if (Pending() == 0) {
        // While nothing is held back, libcurl delivers into the caller's
        // buffer itself: each byte is copied once.
        m_target = static_cast<unsigned char*>(buffer);
        m_targetRoom = size;
        m_targetFilled = 0;
        const bool failed = !WaitForBody();
        *got = static_cast<uint32_t>(m_targetFilled);
        m_target = nullptr;
        m_targetRoom = 0;
        m_targetFilled = 0;
        // Bytes that came before a failure are handed over; the next read reports it.
        if (*got > 0 || failed) return *got > 0;
    }
    if (!WaitForBody()) return false;
    size_t n = std::min<size_t>(size, Pending());
    std::memcpy(buffer, m_body.data() + m_bodyOffset, n);
    m_bodyOffset += n;
    if (m_bodyOffset == m_body.size()) {
        m_body.clear();
        m_bodyOffset = 0;
    }
    *got = static_cast<uint32_t>(n);
    ResumeIfRoom();
    return true;
}

bool CurlTransfer::QueryBytesAvailable(uint32_t* count) {
    if (!WaitForBody()) return false;
    *count = static_cast<uint32_t>(std::min<size_t>(Pending(), UINT32_MAX));
    return true;
}

bool CurlTransfer::WaitForBody() {
    if (Pending() > 0) return true;
    if (!m_failed) {
        const WaitResult waited = WaitUntil(&CurlTransfer::BodyReady, Clock::time_point::max());
        if (waited != WaitResult::kReady) Fail(OpenError(waited));
    }
    if (!m_failed && Pending() == 0 && m_targetFilled == 0 && !BodyEndedCleanly()) Fail(m_result);
    return !m_failed;
}

int CurlTransfer::FailureCode() const { return m_failure; }

void CurlTransfer::Fail(int code) {
    if (!m_failed) m_failure = code;
    m_failed = true;
}

bool CurlTransfer::BodyEndedCleanly() const {
    // A connection closed before a reported Content-Length was reached ends
    // the body early, and the caller sees the shortfall against that length.
    // Without a reported length (none, one too large, or chunked) nothing
    // could tell a cut body from a whole one, so a cut is an error.
    uint32_t length = 0;
    return m_result == CURLE_OK || (m_result == CURLE_PARTIAL_FILE && ReportedLength(&length));
}

void CurlTransfer::ResumeIfRoom() {
    // libcurl re-offers its whole held-back chunk; resuming without room for
    // it would only pause again at once.
    if (!m_paused || Pending() + kReceiveBufferBytes > kBodyBufferLimit) return;
    m_paused = false;
    // May deliver the held-back data at once, through OnBody.
    const CURLcode resumed = curl_easy_pause(m_easy, CURLPAUSE_CONT);
    if (resumed != CURLE_OK) Fail(resumed);
}

// No exception may unwind through libcurl: a failure here aborts the transfer
// (libcurl then ends it with a write error).
size_t CurlTransfer::OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    transfer->m_received += size * count;
    try {
        if (!transfer->TakeHeaderLine(std::string(data, size * count))) return 0;
    } catch (...) {
        return 0;
    }
    return size * count;
}

bool CurlTransfer::TakeHeaderLine(const std::string& line) {
    if (StartsWithNoCase(line, "HTTP/")) {
        m_location = false;
        m_length.clear();
        m_hasRange = false;
        m_range.clear();
    } else if (StartsWithNoCase(line, "Content-Range:")) {
        const size_t first = line.find_first_not_of(" \t", 14);
        const size_t last = line.find_last_not_of(" \t\r\n");
        const std::string range = first == std::string::npos || last < first
                                      ? std::string()
                                      : line.substr(first, last - first + 1);
        // A second range that differs is joined to the first, as HTTP joins
        // fields of one name: no range reads so, and neither can be trusted.
        if (!m_hasRange) {
            m_range = m_firstRange = range;
        } else if (range != m_firstRange) {
            m_range += ", " + range;
        }
        m_hasRange = true;
    } else if (StartsWithNoCase(line, "Content-Length:")) {
        // HTTP has a message with two different lengths refused: which one
        // frames the body is anybody's guess.
        if (!TakeLengths(line.substr(15))) {
            m_refusal = CURLE_WEIRD_SERVER_REPLY;
            return false;
        }
    } else if (line == "\r\n" || line == "\n") {
        long status = 0;
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
        // libcurl follows a 3xx that names a Location itself; the headers of
        // the response it ends on are the ones the caller waits for.
        bool followed = status >= 300 && status < 400 && m_location;
        if (status >= 200 && !followed) m_finalHeaders = true;
    } else if (StartsWithNoCase(line, "Location:")) {
        m_location = line.find_first_not_of(" \t\r\n", 9) != std::string::npos;
    }
    return true;
}

bool CurlTransfer::TakeLengths(const std::string& values) {
    size_t start = 0;
    while (start <= values.size()) {
        size_t end = std::min(values.find(',', start), values.size());
        std::string value = values.substr(start, end - start);
        size_t first = value.find_first_not_of(" \t\r\n0");
        size_t last = value.find_last_not_of(" \t\r\n");
        value = first == std::string::npos || last < first ? "0"
                                                           : value.substr(first, last - first + 1);
        if (!m_length.empty() && value != m_length) return false;
        m_length = value;
        start = end + 1;
    }
    return true;
}

size_t CurlTransfer::OnBody(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    size_t n = size * count;
    transfer->m_finalHeaders = true;
    if (transfer->Pending() > 0 && transfer->Pending() + n > kBodyBufferLimit) {
        transfer->m_paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    transfer->m_received += n;
    transfer->m_lowSpeed.Record(Clock::now(), transfer->m_received);
    // Only what the caller's buffer cannot take is held back.
    const size_t direct = std::min(n, transfer->m_targetRoom - transfer->m_targetFilled);
    if (direct > 0) {
        std::memcpy(transfer->m_target + transfer->m_targetFilled, data, direct);
        transfer->m_targetFilled += direct;
        if (direct == n) return n;
    }
    return transfer->HoldBack(data + direct, n - direct) ? n : 0;
}

bool CurlTransfer::HoldBack(const char* data, size_t n) {
    // Dropping what was read moves what was not; doing it only once the read
    // part is the larger keeps each byte from being moved more than once.
    if (m_bodyOffset > 0 && m_bodyOffset >= Pending()) {
        m_body.erase(0, m_bodyOffset);
        m_bodyOffset = 0;
    }
    try {
        m_body.append(data, n);
    } catch (...) {
        return false;
    }
    return true;
}
