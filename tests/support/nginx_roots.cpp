// What NginxServer serves and where, the same whichever side started nginx.
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "support/nginx_server.h"
#include "support/test_files.h"

// Returns false both when a directory cannot be made and when the write fails. Directories that
// already exist are no error, so several files can share one.
bool NginxServer::WriteFile(const std::string& relativePath, const std::string& content) const {
    const std::filesystem::path path = m_docRoot + "/" + relativePath;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    // The leading :: picks the free function; without it the name would find this member, whose
    // parameters also fit, and the call would recurse.
    return !error && ::WriteFile(path.string(), content);
}

std::string NginxServer::HttpRoot() const {
    return "http://127.0.0.1:" + std::to_string(m_httpPort) + "/files/";
}

std::string NginxServer::HttpsRoot() const {
    return "https://127.0.0.1:" + std::to_string(m_httpsPort) + "/files/";
}

std::string NginxServer::UntrustedHttpsRoot() const {
    return "https://127.0.0.1:" + std::to_string(m_untrustedPort) + "/files/";
}

std::string NginxServer::RedirectRoot() const {
    return "http://127.0.0.1:" + std::to_string(m_httpPort) + "/redirect/";
}

std::string NginxServer::HttpsToHttpRedirectRoot() const {
    return "https://127.0.0.1:" + std::to_string(m_httpsPort) + "/to-http/";
}

// One "key value" line each; the served directory is a Unix path.
bool NginxServer::WriteDescription(const std::string& path) const {
    // The four keys must match those ReadDescription() compares against. The CA file is not passed
    // on, so m_caFile stays empty on the reading side.
    return ::WriteFile(path, "http " + std::to_string(m_httpPort) + "\nhttps " +
                                 std::to_string(m_httpsPort) + "\nuntrusted " +
                                 std::to_string(m_untrustedPort) + "\ndocroot " + m_docRoot + "\n");
}

#ifdef _WIN32
namespace {

std::string s_description;

// Gives 0 for text without a leading number and for values above 65535, so "70000" becomes 0 and
// not the truncated 4464. ReadDescription() takes 0 as a missing port.
uint16_t Port(const std::string& text) {
    const unsigned long port = std::strtoul(text.c_str(), nullptr, 10);
    return port <= 0xFFFF ? static_cast<uint16_t>(port) : 0;
}

// Wine's drive Z: is the Unix root.
std::string FromUnixPath(const std::string& path) { return "Z:" + path; }

}  // namespace

void NginxServer::UseDescription(const std::string& path) { s_description = path; }

std::unique_ptr<NginxServer> NginxServer::Start(std::string* error) {
    std::unique_ptr<NginxServer> server(new NginxServer());
    if (s_description.empty()) {
        if (error) *error = "no --nginx=FILE: run the test through tests/nginx_host";
        return nullptr;
    }
    if (server->ReadDescription(FromUnixPath(s_description))) return server;
    if (error) *error = "no description of a running nginx in " + s_description;
    return nullptr;
}

bool NginxServer::ReadDescription(const std::string& path) {
    std::istringstream lines(ReadFile(path));
    std::string line;
    while (std::getline(lines, line)) {
        // Splits at the first space only, so a docroot containing spaces stays whole: "http 8080"
        // gives "http" and "8080". A line without a space becomes a key with an empty value, and
        // unknown keys are ignored.
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "http") m_httpPort = Port(value);
        if (key == "https") m_httpsPort = Port(value);
        if (key == "untrusted") m_untrustedPort = Port(value);
        if (key == "docroot") m_docRoot = FromUnixPath(value);
    }
    // A key that never appeared leaves its member at 0 or empty, so an incomplete description is
    // refused here and Start() returns null.
    return m_httpPort && m_httpsPort && m_untrustedPort && !m_docRoot.empty();
}

NginxServer::~NginxServer() = default;
#endif
