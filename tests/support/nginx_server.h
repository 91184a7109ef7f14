// A real nginx on loopback ports, serving a directory the test fills, over
// HTTP, over HTTPS with a certificate from a test CA, and over HTTPS with a
// certificate nobody trusts.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "support/temp_dirs.h"

class NginxServer {
  public:
    // Null when nginx or openssl cannot be run; *error (if given) says why.
    // Returns once every port accepts connections.
    static std::unique_ptr<NginxServer> Start(std::string* error = nullptr);

    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;
    // Stops nginx (SIGTERM, then SIGKILL after a bounded wait) and removes its directory.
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

    // The PEM file of the test CA, for HttpSessionOptions::extraCaFile.
    const std::string& CaFile() const { return m_caFile; }

    uint16_t HttpPort() const { return m_httpPort; }
    uint16_t HttpsPort() const { return m_httpsPort; }
    uint16_t UntrustedHttpsPort() const { return m_untrustedPort; }

  private:
    NginxServer() = default;
    bool Launch(std::string* error);
    void Stop();

    ScratchDir m_scratch{"nginx-fixture-"};
    std::string m_docRoot;
    std::string m_caFile;
    uint16_t m_httpPort = 0;
    uint16_t m_httpsPort = 0;
    uint16_t m_untrustedPort = 0;
    pid_t m_pid = -1;
};
