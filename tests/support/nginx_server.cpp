/*
 * Builds an nginx setup in a scratch directory and runs it as a child process. Start() makes the
 * directories, then the certificates through the openssl command, then calls Launch(), which picks
 * three ports, writes the configuration, spawns nginx and polls until all three ports accept a
 * connection. The order matters, since nginx loads the certificate and key files as it starts. A
 * port lost to another process leads to a new try with new ports; the certificates name only the
 * address, so they serve for every try.
 */
#include "support/nginx_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/child_process.h"
#include "support/event_limit.h"
#include "support/loopback_port.h"
#include "support/test_files.h"

namespace {

constexpr const char kNginx[] = "/usr/sbin/nginx";
constexpr const char kOpenssl[] = "/usr/bin/openssl";
constexpr int kLaunchAttempts = 5;
// Given to each openssl command separately, not to the four together.
constexpr int kOpensslTimeoutMs = 30000;

// One file serves both "req -config" and "x509 -extfile"; each command picks its section with
// -extensions. "prompt = no" makes req take the name from [dn] instead of asking on a terminal.
// The subjectAltName entries matter because clients that connect to an IP address look for it
// there rather than in the CN.
constexpr const char kOpensslConfig[] = R"([req]
distinguished_name = dn
prompt = no
[dn]
CN = 127.0.0.1
[ca_ext]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[server_ext]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[self_ext]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1
)";

// Creates each level in turn, as "mkdir -p" does: "/a/b" makes "/a", then "/a/b". The search
// starts at 1 to skip the leading slash; when no slash is left, substr() yields the whole path and
// the loop ends after it.
bool MakeDirectories(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

// Makes a real TCP connection and drops it. A loopback port without a listener refuses at once, so
// the caller can poll with this.
bool AcceptsConnections(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return accepted;
}

// Options appended to a "req" command so that it makes the key together with the certificate or
// request. With -nodes the key file is not encrypted, so neither the signing step nor nginx needs
// a passphrase.
std::vector<std::string> NewKey(const std::string& dir, const std::string& name) {
    return {"-newkey",
            "ec",
            "-pkeyopt",
            "ec_paramgen_curve:prime256v1",
            "-nodes",
            "-keyout",
            dir + "/" + name + ".key"};
}

// A CA, a server certificate it signs, and a self-signed one nobody trusts;
// both server certificates name 127.0.0.1.
bool MakeCertificates(const std::string& dir, std::string* error) {
    std::string config = dir + "/openssl.cnf";
    std::string log = dir + "/openssl.log";
    if (!WriteFile(config, kOpensslConfig)) return false;
    // The -subj name replaces the one in [dn]. Without it the CA and the server certificate would
    // share one name, and the signed certificate would look self-issued.
    std::vector<std::string> ca = {kOpenssl,       "req",   "-x509",
                                   "-config",      config,  "-extensions",
                                   "ca_ext",       "-subj", "/CN=Upgrade Test CA",
                                   "-days",        "3",     "-out",
                                   dir + "/ca.pem"};
    std::vector<std::string> request = {
        kOpenssl, "req", "-new", "-config", config, "-out", dir + "/server.csr"};
    // The extensions are given at signing because the request carries none; without them the
    // certificate would lack the subjectAltName that clients check. -CAcreateserial makes the CA's
    // serial number file, which does not exist yet in a new directory.
    std::vector<std::string> sign = {kOpenssl,
                                     "x509",
                                     "-req",
                                     "-in",
                                     dir + "/server.csr",
                                     "-CA",
                                     dir + "/ca.pem",
                                     "-CAkey",
                                     dir + "/ca.key",
                                     "-CAcreateserial",
                                     "-days",
                                     "3",
                                     "-extfile",
                                     config,
                                     "-extensions",
                                     "server_ext",
                                     "-out",
                                     dir + "/server.pem"};
    std::vector<std::string> untrusted = {kOpenssl,
                                          "req",
                                          "-x509",
                                          "-config",
                                          config,
                                          "-extensions",
                                          "self_ext",
                                          "-days",
                                          "3",
                                          "-out",
                                          dir + "/untrusted.pem"};
    std::vector<std::string> caKey = NewKey(dir, "ca"), serverKey = NewKey(dir, "server"),
                             untrustedKey = NewKey(dir, "untrusted");
    ca.insert(ca.end(), caKey.begin(), caKey.end());
    request.insert(request.end(), serverKey.begin(), serverKey.end());
    untrusted.insert(untrusted.end(), untrustedKey.begin(), untrustedKey.end());
    // The order is binding: signing reads ca.pem, ca.key and server.csr, which the first two
    // commands write. The first failure ends the run.
    for (const auto& command : {ca, request, sign, untrusted}) {
        if (!RunChild(command, log, kOpensslTimeoutMs)) {
            if (error) *error = "openssl failed: " + ReadFile(log);
            return false;
        }
    }
    return true;
}

std::string NginxConfig(const std::string& dir, const std::string& docRoot, uint16_t http,
                        uint16_t https, uint16_t untrusted) {
    std::string httpPort = std::to_string(http);
    // Shared by all three servers. The alias replaces the matched prefix, so both need their
    // trailing slash: /files/a/b.txt is read from docRoot + "/a/b.txt".
    std::string files = "        location /files/ { alias " + docRoot + "/; }\n";
    // One process, without workers: the kernel ends it with the test that started it, where
    // workers would outlive a killed test. Nor does it hand anything to the user "nobody", who
    // may not enter our directory.
    std::string config = "master_process off;\npid " + dir + "/nginx.pid;\nerror_log " + dir +
                         "/error.log warn;\nevents { worker_connections 128; }\nhttp {\n"
                         "    access_log off;\n    default_type application/octet-stream;\n";
    // The built-in locations may be closed to an ordinary user, and nginx creates these
    // directories at start even when unused. It makes only the last level, so Start() creates
    // "temp" beforehand.
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
        config += std::string("    ") + kind + "_temp_path " + dir + "/temp/" + kind + ";\n";
    }
    // The "redirect" flag makes the answer a 302, and $1 carries the rest of the path:
    // /redirect/a/b.txt leads to /files/a/b.txt on this same port.
    config +=
        "    server {\n        listen 127.0.0.1:" + httpPort + ";\n" + files +
        "        location /redirect/ { rewrite ^/redirect/(.*)$ http://127.0.0.1:" + httpPort +
        "/files/$1 redirect; }\n    }\n";
    config += "    server {\n        listen 127.0.0.1:" + std::to_string(https) + " ssl;\n" +
              "        ssl_certificate " + dir + "/server.pem;\n        ssl_certificate_key " +
              dir + "/server.key;\n" + files +
              "        location /to-http/ { rewrite ^/to-http/(.*)$ http://127.0.0.1:" + httpPort +
              "/files/$1 redirect; }\n    }\n";
    config += "    server {\n        listen 127.0.0.1:" + std::to_string(untrusted) + " ssl;\n" +
              "        ssl_certificate " + dir + "/untrusted.pem;\n        ssl_certificate_key " +
              dir + "/untrusted.key;\n" + files + "    }\n}\n";
    return config;
}

}  // namespace

std::unique_ptr<NginxServer> NginxServer::Start(std::string* error) {
    std::unique_ptr<NginxServer> server(new NginxServer());
    if (server->m_scratch.Path().empty()) {
        if (error) *error = "cannot create a temporary directory";
        return nullptr;
    }
    const std::string& dir = server->m_scratch.Path();
    server->m_docRoot = dir + "/docroot";
    server->m_caFile = dir + "/ca.pem";
    if (!MakeDirectories(server->m_docRoot) || !MakeDirectories(dir + "/temp") ||
        !MakeCertificates(dir, error) || !server->Launch(error)) {
        return nullptr;
    }
    return server;
}

bool NginxServer::Launch(std::string* error) {
    const std::string& dir = m_scratch.Path();
    std::string log = dir + "/error.log";
    for (int attempt = 0; attempt < kLaunchAttempts; ++attempt) {
        m_httpPort = PickFreeLoopbackPort();
        m_httpsPort = PickFreeLoopbackPort();
        m_untrustedPort = PickFreeLoopbackPort();
        std::string config = dir + "/nginx.conf";
        ::WriteFile(config, NginxConfig(dir, m_docRoot, m_httpPort, m_httpsPort, m_untrustedPort));
        ::WriteFile(log, "");
        // "daemon off;" keeps nginx in the foreground, so m_pid stays the server itself and not a
        // parent that exits at once. -e sends errors that occur before the configuration is read
        // to the same log that is searched below.
        m_pid = SpawnChild({kNginx, "-p", dir + "/", "-c", config, "-e", log, "-g", "daemon off;"},
                           dir + "/nginx.out");
        if (m_pid < 0) break;
        // Counted anew for each attempt.
        const auto deadline = std::chrono::steady_clock::now() + kEventLimit;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            // Checked before the ports, so an nginx that gave up is noticed in this round instead
            // of at the deadline.
            if (WaitChild(m_pid, 0, &status)) {
                // Already reaped: nothing left to stop.
                m_pid = -1;
                break;
            }
            if (AcceptsConnections(m_httpPort) && AcceptsConnections(m_httpsPort) &&
                AcceptsConnections(m_untrustedPort)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Reached when nginx ended early or the deadline passed. The log was emptied before this
        // attempt, so the search below cannot find a conflict left by an earlier one; any other
        // failure would only repeat and ends the attempts.
        Stop();
        // Another process may have taken a port between picking and binding it.
        if (ReadFile(log).find("Address already in use") == std::string::npos) break;
    }
    if (error) *error = "nginx did not start: " + ReadFile(log) + ReadFile(dir + "/nginx.out");
    return false;
}

// Resetting m_pid keeps a later call, such as the destructor's after a failed Launch(), from
// signalling a process that has since been given the same number.
void NginxServer::Stop() {
    StopProcessGroup(m_pid);
    m_pid = -1;
}

// The body runs before the members are destroyed, so nginx has been stopped by the time m_scratch
// goes.
NginxServer::~NginxServer() { Stop(); }
