/*
 * A background thread takes one TLS client at a time, reads its request head, and writes the bytes
 * stored for that path. Start fills in the context, the answers and the listener before it starts
 * the thread, so these need no lock; m_stopping is what both threads touch afterwards. The
 * destructor sets it and joins the thread before closing the listener.
 */
#include "support/tls_cut_server.h"

#include <openssl/ssl.h>
#include <sys/time.h>

namespace {

// No wait lasts longer, even when the client never comes or never speaks.
constexpr int kIdleLimitMs = 30 * 1000;
// How often the idle loop looks at m_stopping, and so about how long the destructor waits when no
// client is being served.
constexpr int kPollMs = 100;
constexpr size_t kMaxHeadBytes = 64 * 1024;

// The request line's path: "GET /cut HTTP/1.1" gives "/cut".
std::string RequestPath(const std::string& head) {
    const size_t start = head.find(' ');
    if (start == std::string::npos) return std::string();
    const size_t end = head.find(' ', start + 1);
    // For "GET /cut HTTP/1.1" the spaces are at 3 and 8, so 4 characters are taken. Without a
    // second space the count is npos, which takes the rest.
    return head.substr(start + 1, end == std::string::npos ? end : end - start - 1);
}

}  // namespace

struct TlsCutServer::Context {
    ~Context() { SSL_CTX_free(ssl); }
    SSL_CTX* ssl = nullptr;
};

std::unique_ptr<TlsCutServer> TlsCutServer::Start(const std::string& certFile,
                                                  const std::string& keyFile,
                                                  std::map<std::string, std::string> answers) {
    std::unique_ptr<TlsCutServer> server(new TlsCutServer());
    server->m_context = std::make_unique<Context>();
    SSL_CTX*& ssl = server->m_context->ssl;
    ssl = SSL_CTX_new(TLS_server_method());
    if (!ssl || SSL_CTX_use_certificate_chain_file(ssl, certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ssl, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        // The half-built server is destroyed here; its destructor copes with a thread never
        // started and a listener still kNoSocket.
        return nullptr;
    }
    server->m_answers = std::move(answers);
    server->m_listenFd = BindLoopback(0, &server->m_port);
    if (server->m_listenFd == kNoSocket || listen(server->m_listenFd, 8) != 0) return nullptr;
    TlsCutServer* self = server.get();
    server->m_thread = std::thread([self] { self->AcceptLoop(); });
    return server;
}

TlsCutServer::~TlsCutServer() {
    m_stopping = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_listenFd != kNoSocket) CloseSocket(m_listenFd);
}

std::string TlsCutServer::Url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(m_port) + path;
}

// One connection at a time is all the tests need.
void TlsCutServer::AcceptLoop() {
    // Counts polls rather than clock time: 300 empty ones of 100 ms end the thread. After a client
    // the step still runs, so counting resumes at 100.
    for (int waited = 0; !m_stopping && waited < kIdleLimitMs; waited += kPollMs) {
        pollfd entry{m_listenFd, POLLIN, 0};
        if (PollSockets(&entry, 1, kPollMs) <= 0) continue;
        const Socket fd = AcceptConnection(m_listenFd);
        if (fd == kNoSocket) continue;
        Serve(fd);
        CloseSocket(fd);
        waited = 0;
    }
}

void TlsCutServer::Serve(Socket fd) {
    // Blocking calls with time-outs keep the handshake and the reads bounded.
    timeval limit{kIdleLimitMs / 1000, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(m_context->ssl);
    if (ssl && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1) {
        std::string head;
        char buffer[4096];
        int n = 0;
        // Stops at the blank line, the size cap, or a read that fails, ends or times out; the path
        // is looked up in whatever arrived.
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxHeadBytes &&
               (n = SSL_read(ssl, buffer, sizeof buffer)) > 0) {
            head.append(buffer, static_cast<size_t>(n));
        }
        const auto answer = m_answers.find(RequestPath(head));
        // An unknown path gets no bytes, just the dropped connection.
        if (answer != m_answers.end()) {
            SSL_write(ssl, answer->second.data(), static_cast<int>(answer->second.size()));
        }
    }
    // No SSL_shutdown: the connection ends without a close-notify.
    SSL_free(ssl);
}
