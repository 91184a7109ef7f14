// A real nginx on loopback ports, serving a directory the test fills, over
// HTTP, over HTTPS with a certificate from a test CA, and over HTTPS with a
// certificate nobody trusts.
//
// A Windows test under Wine cannot start nginx itself: the Linux side does
// (tests/nginx_host), hands the test a description of the running server,
// and stops nginx when the test ends.
#pragma once

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <cstdint>
#include <memory>
#include <string>

#include "support/temp_dirs.h"

class NginxServer {
  public:
    // Null when nginx or openssl cannot be run; *error (if given) says why.
    // Returns once every port accepts connections. On Windows, the server
    // described by the file that UseDescription() named.
    static std::unique_ptr<NginxServer> Start(std::string* error = nullptr);

    // Writes where this server listens and what it serves, for Start() on the
    // Windows side to read.
    bool WriteDescription(const std::string& path) const;
#ifdef _WIN32
    static void UseDescription(const std::string& path);
#endif

    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;
    // Stops nginx (SIGTERM, then SIGKILL after a bounded wait) and removes its
    // directory; on Windows, the side that started nginx does that.
    ~NginxServer();

    // The served directory; a file at DocRoot()/a/b.txt is HttpRoot() + "a/b.txt".
    const std::string& DocRoot() const { return m_docRoot; }
    // Writes `content` to DocRoot()/relativePath, creating directories on the way.
    bool WriteFile(const std::string& relativePath, const std::string& content) const;

    // Each ends in '/'; append a relative path of the docroot.
    // http://127.0.0.1:<port>/files/
    std::string HttpRoot() const;
    // https://127.0.0.1:<port>/files/, its certificate signed by CaFile().
    std::string HttpsRoot() const;
    // https://127.0.0.1:<port>/files/, a self-signed certificate no CA vouches for.
    std::string UntrustedHttpsRoot() const;
    // http://127.0.0.1:<port>/redirect/<x> answers 302 to HttpRoot() + <x>.
    std::string RedirectRoot() const;
    // https://127.0.0.1:<port>/to-http/<x> (the trusted HTTPS server) answers 302
    // to HttpRoot() + <x>: a redirect from https down to http.
    std::string HttpsToHttpRedirectRoot() const;

    // The PEM file of the test CA, for HttpSessionOptions::extraCaFile. Empty
    // on Windows, where WinInet trusts the system's store alone.
    const std::string& CaFile() const { return m_caFile; }

    uint16_t HttpPort() const { return m_httpPort; }
    uint16_t HttpsPort() const { return m_httpsPort; }
    uint16_t UntrustedHttpsPort() const { return m_untrustedPort; }

  private:
    NginxServer() = default;
#ifdef _WIN32
    bool ReadDescription(const std::string& path);
#else
    bool Launch(std::string* error);
    void Stop();

    ScratchDir m_scratch{"nginx-fixture-"};
    pid_t m_pid = -1;
#endif
    std::string m_docRoot;
    std::string m_caFile;
    uint16_t m_httpPort = 0;
    uint16_t m_httpsPort = 0;
    uint16_t m_untrustedPort = 0;
};
