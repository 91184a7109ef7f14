/*
 * Opens HTTP sessions on libcurl and starts a CurlTransfer for each request. Opening a session
 * initialises libcurl, assembles the CA bundle and creates the multi handle with the stop signal;
 * if one of these fails there is no session. Each request's URL is then converted to UTF-8,
 * encoded and checked for its scheme before the transfer gets it, along with the session's multi
 * handle, options and bundle.
 */
#include <curl/curl.h>

#include <fstream>
#include <sstream>

#include "platform/http_client.h"
#include "platform/posix/curl_multi.h"
#include "platform/posix/curl_transfer.h"
#include "platform/posix/native_path.h"
#include "platform/request_url.h"

namespace {

constexpr const char kSystemCaBundle[] = "/etc/ssl/certs/ca-certificates.crt";

bool ReadWholeFile(const std::string& path, std::string* contents) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream text;
    // An empty file sets the fail bit on `text`, not on `file`, so it still counts as read, with
    // empty contents.
    text << file.rdbuf();
    *contents = text.str();
    return !file.bad();
}

// libcurl takes one CA bundle; trusting an extra authority besides the
// system's means handing it both in one.
bool BuildCaBundle(const std::string& extraCaFile, std::string* bundle) {
    bundle->clear();
    if (extraCaFile.empty()) return true;
    std::string extra;
    if (!ReadWholeFile(extraCaFile, &extra)) return false;
    // The result is not checked: where this file cannot be opened, the bundle holds the extra
    // authorities alone. The newline added next keeps the two texts apart when the first lacks a
    // final one.
    ReadWholeFile(kSystemCaBundle, bundle);
    *bundle += "\n" + extra;
    return true;
}

// False when `cp936` is not code page 936 text: a cut conversion could ask
// for another file.
bool ToRequestUrl(const char* cp936, std::string* url) {
    std::string utf8;
    if (!ToUtf8Text(cp936, &utf8)) return false;
    *url = EncodeRequestUrl(utf8);
    return true;
}

class CurlSession : public HttpSession {
  public:
    CurlSession(std::shared_ptr<CurlMulti> multi, const HttpSessionOptions& options,
                std::string caBundle)
        : m_multi(std::move(multi)), m_options(options), m_caBundle(std::move(caBundle)) {}

    std::unique_ptr<HttpRequest> OpenUrlFrom(const char* url, uint32_t firstByte,
                                             int* error) override {
        std::string target;
        if (!ToRequestUrl(url, &target)) {
            *error = CURLE_URL_MALFORMAT;
            return nullptr;
        }
        // libcurl would guess a scheme for a root that names none.
        if (!IsHttpUrl(target)) {
            *error = CURLE_UNSUPPORTED_PROTOCOL;
            return nullptr;
        }
        // The transfer keeps its own share of the multi handle, which therefore lives on if the
        // session goes first.
        return CurlTransfer::Open(m_multi, m_options, m_caBundle, target, firstByte, error);
    }

  private:
    std::shared_ptr<CurlMulti> m_multi;
    HttpSessionOptions m_options;
    std::string m_caBundle;
};

bool CurlReady() {
    // The static runs the initialisation once, even when threads arrive together, and a failure is
    // remembered, not retried.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

}  // namespace

std::unique_ptr<HttpSession> OpenHttpSession(const HttpSessionOptions& options, StopSignal& stop) {
    std::string caBundle;
    if (!CurlReady() || !BuildCaBundle(options.extraCaFile, &caBundle)) return nullptr;
    std::shared_ptr<CurlMulti> multi = CurlMulti::Create(stop);
    if (!multi) return nullptr;
    return std::make_unique<CurlSession>(std::move(multi), options, std::move(caBundle));
}

bool IsNameNotResolved(int error) { return error == CURLE_COULDNT_RESOLVE_HOST; }
