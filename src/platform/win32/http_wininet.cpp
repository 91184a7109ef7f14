#include <windows.h>
#include <wininet.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/http_client.h"
#include "platform/stop_signal.h"
#include "platform/text_encoding.h"
#include "platform/win32/internet_handle.h"
#include "platform/win32/wide_path.h"

namespace {

// INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_TRANSFER_BINARY:
// always from the server, never into the cache, byte for byte.
constexpr DWORD kOpenUrlFlags = 0x84000002;
constexpr DWORD_PTR kContext = 1;

void SetNumberOption(HINTERNET handle, DWORD option, DWORD value) {
    InternetSetOptionW(handle, option, &value, sizeof value);
}

bool HasHttpScheme(const std::string& url) {
    return _strnicmp(url.c_str(), "http://", 7) == 0 || _strnicmp(url.c_str(), "https://", 8) == 0;
}

// The URL as it goes out: UTF-8, '/' for '\', bytes outside printable ASCII
// percent-encoded. False when `cp936` is not valid code page 936 text.
bool ToRequestUrl(const char* cp936, std::wstring* url) {
    std::wstring wide;
    std::string utf8;
    if (!ToWide(cp936, &wide)) return false;
    utf8 = Cp936ToUtf8(cp936);
    static const char kHex[] = "0123456789ABCDEF";
    url->clear();
    for (unsigned char c : utf8) {
        if (c == '\\') {
            url->push_back(L'/');
        } else if (c > 0x20 && c < 0x7F) {
            url->push_back(static_cast<wchar_t>(c));
        } else {
            url->push_back(L'%');
            url->push_back(static_cast<wchar_t>(kHex[c >> 4]));
            url->push_back(static_cast<wchar_t>(kHex[c & 0xF]));
        }
    }
    return true;
}

class WinInetRequest : public HttpRequest {
  public:
    WinInetRequest(std::shared_ptr<StopCloser> closer, std::shared_ptr<InternetHandle> session,
                   std::shared_ptr<InternetHandle> request)
        : m_closer(std::move(closer)),
          m_session(std::move(session)),
          m_request(std::move(request)) {}

    bool QueryStatusCode(uint32_t* code) override {
        DWORD value = 0;
        if (!QueryNumber(HTTP_QUERY_STATUS_CODE, &value, sizeof value)) return false;
        *code = value;
        return true;
    }

    bool QueryContentLength(uint32_t* length) override {
        // 64 bits, so that a length 32 bits cannot hold is seen as such
        // instead of arriving cut.
        ULONGLONG value = 0;
        if (!QueryNumber(HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER64, &value,
                         sizeof value) ||
            value > UINT32_MAX) {
            return false;
        }
        *length = static_cast<uint32_t>(value);
        return true;
    }

    bool Read(void* buffer, uint32_t size, uint32_t* got) override {
        *got = 0;
        HINTERNET handle = Usable();
        DWORD read = 0;
        if (!handle || !InternetReadFile(handle, buffer, size, &read) || m_closer->Stopped()) {
            return false;
        }
        *got = read;
        return true;
    }

    bool QueryBytesAvailable(uint32_t* count) override {
        HINTERNET handle = Usable();
        DWORD available = 0;
        if (!handle || !InternetQueryDataAvailable(handle, &available, 0, 0) ||
            m_closer->Stopped()) {
            return false;
        }
        *count = available;
        return true;
    }

  private:
    // Null after a stop, so that nothing touches the handle again.
    HINTERNET Usable() const { return m_closer->Stopped() ? nullptr : m_request->Get(); }

    bool QueryNumber(DWORD query, void* value, DWORD size) {
        HINTERNET handle = Usable();
        DWORD length = size;
        return handle &&
               HttpQueryInfoW(handle, query | HTTP_QUERY_FLAG_NUMBER, value, &length, nullptr);
    }

    // Declared in the order of closing backwards: the request goes first,
    // then the session if this held it last, then the stop's hold on both.
    std::shared_ptr<StopCloser> m_closer;
    std::shared_ptr<InternetHandle> m_session;
    std::shared_ptr<InternetHandle> m_request;
};

class WinInetSession : public HttpSession {
  public:
    WinInetSession(std::shared_ptr<StopCloser> closer, std::shared_ptr<InternetHandle> session)
        : m_closer(std::move(closer)), m_session(std::move(session)) {}

    std::unique_ptr<HttpRequest> OpenUrl(const char* url, int* error) override {
        std::wstring target;
        if (!HasHttpScheme(url)) {
            *error = ERROR_INTERNET_UNRECOGNIZED_SCHEME;
            return nullptr;
        }
        if (!ToRequestUrl(url, &target)) {
            *error = ERROR_INTERNET_INVALID_URL;
            return nullptr;
        }
        HINTERNET session = m_closer->Stopped() ? nullptr : m_session->Get();
        HINTERNET opened =
            session ? InternetOpenUrlW(session, target.c_str(), nullptr, 0, kOpenUrlFlags, kContext)
                    : nullptr;
        DWORD failure = GetLastError();
        auto request = std::make_shared<InternetHandle>(opened);
        if (!opened || !m_closer->Watch(request)) {
            *error = m_closer->Stopped() ? ERROR_INTERNET_OPERATION_CANCELLED
                                         : static_cast<int>(failure);
            return nullptr;
        }
        return std::make_unique<WinInetRequest>(m_closer, m_session, std::move(request));
    }

  private:
    std::shared_ptr<StopCloser> m_closer;
    std::shared_ptr<InternetHandle> m_session;
};

}  // namespace

std::unique_ptr<HttpSession> OpenHttpSession(const HttpSessionOptions& options, StopSignal& stop) {
    std::wstring agent;
    if (!ToWide(options.userAgent.c_str(), &agent)) return nullptr;
    HINTERNET opened =
        InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!opened) return nullptr;
    auto session = std::make_shared<InternetHandle>(opened);
    SetNumberOption(opened, INTERNET_OPTION_CONNECT_TIMEOUT, options.connectTimeoutMs);
    SetNumberOption(opened, INTERNET_OPTION_CONNECT_BACKOFF, options.connectBackoffMs);
    SetNumberOption(opened, INTERNET_OPTION_CONNECT_RETRIES, options.connectRetries);
    // A server that goes silent fails the transfer at the stall limit.
    SetNumberOption(opened, INTERNET_OPTION_RECEIVE_TIMEOUT, options.stallTimeoutMs);
    SetNumberOption(opened, INTERNET_OPTION_SEND_TIMEOUT, options.stallTimeoutMs);
    auto closer = std::make_shared<StopCloser>(stop);
    if (!closer->Watch(session)) return nullptr;
    return std::make_unique<WinInetSession>(std::move(closer), std::move(session));
}

bool IsNameNotResolved(int error) { return error == ERROR_INTERNET_NAME_NOT_RESOLVED; }
