#include "support/fault_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "support/loopback_port.h"

namespace {

constexpr size_t kMaxConnections = 64;
constexpr size_t kMaxHeadBytes = 64 * 1024;
constexpr int kMaxRequestsPerConnection = 1000;
// No wait of the server lasts longer, even when nobody stops it.
constexpr int kIdleLimitMs = 120 * 1000;
constexpr uint32_t kSilenceLimitMs = 300 * 1000;

const char* ReasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

std::string ResponseHead(const FaultReply& reply, const std::string& framing) {
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                       ReasonPhrase(reply.status) + "\r\n" + framing;
    for (const std::string& line : reply.headers) head += line + "\r\n";
    return head + "\r\n";
}

std::string ContentLength(uint64_t length) {
    return "Content-Length: " + std::to_string(length) + "\r\n";
}

std::string RequestPath(const std::string& head) {
    size_t start = head.find(' ');
    if (start == std::string::npos) return std::string();
    size_t end = head.find(' ', start + 1);
    return head.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

std::string HexLength(size_t length) {
    char text[32];
    snprintf(text, sizeof text, "%zx", length);
    return text;
}

}  // namespace

FaultReply FaultReply::Normal(std::string body, int status) {
    FaultReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

FaultReply FaultReply::ShortBody(std::string body, size_t sendBytes) {
    FaultReply reply = Normal(std::move(body));
    reply.kind = Kind::kShortBody;
    reply.sendBytes = sendBytes;
    return reply;
}

FaultReply FaultReply::Reset(std::string body, size_t sendBytes) {
    FaultReply reply = ShortBody(std::move(body), sendBytes);
    reply.kind = Kind::kReset;
    return reply;
}

FaultReply FaultReply::CloseDelimited(std::string body) {
    FaultReply reply = Normal(std::move(body));
    reply.kind = Kind::kCloseDelimited;
    return reply;
}

FaultReply FaultReply::ChunkedCut(std::string body, size_t sendBytes) {
    FaultReply reply = ShortBody(std::move(body), sendBytes);
    reply.kind = Kind::kChunkedCut;
    return reply;
}

FaultReply FaultReply::NeverAnswer() {
    FaultReply reply;
    reply.kind = Kind::kNeverAnswer;
    return reply;
}

FaultReply FaultReply::Drip(std::string body, size_t dripBytes, uint32_t dripIntervalMs) {
    FaultReply reply = Normal(std::move(body));
    reply.kind = Kind::kDrip;
    reply.dripBytes = std::max<size_t>(dripBytes, 1);
    reply.dripIntervalMs = dripIntervalMs;
    return reply;
}

FaultReply FaultReply::AnnounceOnly(uint64_t announcedLength) {
    FaultReply reply;
    reply.kind = Kind::kAnnounceOnly;
    reply.announcedLength = announcedLength;
    return reply;
}

FaultReply FaultReply::Redirect(const std::string& location, int status) {
    FaultReply reply = Normal(std::string(), status);
    reply.headers.push_back("Location: " + location);
    return reply;
}

FaultReply FaultReply::Raw(std::string bytes) {
    FaultReply reply = Normal(std::move(bytes));
    reply.kind = Kind::kRaw;
    return reply;
}

FaultReply FaultReply::HeaderDrip(std::string body, size_t fillerLines, uint32_t dripIntervalMs) {
    FaultReply reply = Normal(std::move(body));
    reply.kind = Kind::kHeaderDrip;
    reply.dripIntervalMs = dripIntervalMs;
    for (size_t i = 0; i < fillerLines; ++i) {
        reply.headers.push_back("X-Filler-" + std::to_string(i) + ": x");
    }
    return reply;
}

struct FaultServer::TlsContext {
    ~TlsContext() { SSL_CTX_free(context); }
    SSL_CTX* context = nullptr;
};

std::unique_ptr<FaultServer> FaultServer::StartTls(const std::string& certFile,
                                                   const std::string& keyFile) {
    auto tls = std::make_unique<TlsContext>();
    tls->context = SSL_CTX_new(TLS_server_method());
    if (!tls->context || SSL_CTX_use_certificate_chain_file(tls->context, certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(tls->context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        return nullptr;
    }
    std::unique_ptr<FaultServer> server(new FaultServer());
    server->m_tls = std::move(tls);
    if (!server->Listen()) return nullptr;
    FaultServer* self = server.get();
    server->m_acceptThread = std::thread([self] { self->AcceptLoop(); });
    return server;
}

std::unique_ptr<FaultServer> FaultServer::Start() {
    std::unique_ptr<FaultServer> server(new FaultServer());
    if (!server->Listen()) return nullptr;
    FaultServer* self = server.get();
    server->m_acceptThread = std::thread([self] { self->AcceptLoop(); });
    return server;
}

bool FaultServer::Listen() {
    if (pipe2(m_wakePipe, O_CLOEXEC) != 0) return false;
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        listen(m_listenFd, 64) != 0) {
        return false;
    }
    m_port = ntohs(address.sin_port);
    return true;
}

FaultServer::~FaultServer() {
    m_stopping = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wake.notify_all();
    }
    // Never read, so it stays readable and wakes every poll from now on.
    if (m_wakePipe[1] >= 0) {
        ssize_t ignored = write(m_wakePipe[1], "x", 1);
        (void)ignored;
    }
    if (m_acceptThread.joinable()) m_acceptThread.join();
    for (Connection& connection : m_connections) connection.thread.join();
    for (int fd : {m_listenFd, m_wakePipe[0], m_wakePipe[1]}) {
        if (fd >= 0) close(fd);
    }
}

std::string FaultServer::Root() const {
    return (m_tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_port) + "/";
}

std::string FaultServer::Url(const std::string& path) const { return Root() + path.substr(1); }

void FaultServer::Script(const std::string& path, FaultReply reply) {
    ScriptSequence(path, {std::move(reply)});
}

void FaultServer::ScriptSequence(const std::string& path, std::vector<FaultReply> replies) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paths[path].replies = std::move(replies);
}

int FaultServer::RequestCount(const std::string& path) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_paths.find(path);
    return found == m_paths.end() ? 0 : found->second.count;
}

int FaultServer::TotalRequests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_total;
}

std::string FaultServer::LastRequestHead(const std::string& path) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_paths.find(path);
    return found == m_paths.end() ? std::string() : found->second.lastHead;
}

void FaultServer::AcceptLoop() {
    while (WaitReady(m_listenFd, POLLIN)) {
        int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ReapFinished();
        if (m_connections.size() >= kMaxConnections) {
            close(fd);
            continue;
        }
        auto finished = std::make_shared<std::atomic<bool>>(false);
        std::thread thread([this, fd, finished] {
            if (m_tls) {
                ServeTls(fd);
            } else {
                Serve(fd);
            }
            *finished = true;
        });
        m_connections.push_back({std::move(thread), finished});
    }
}

void FaultServer::ReapFinished() {
    auto done = std::partition(m_connections.begin(), m_connections.end(),
                               [](const Connection& c) { return !*c.finished; });
    for (auto it = done; it != m_connections.end(); ++it) it->thread.join();
    m_connections.erase(done, m_connections.end());
}

void FaultServer::Serve(int fd) {
    std::string pending;
    std::string head;
    for (int served = 0; served < kMaxRequestsPerConnection; ++served) {
        if (!ReadHead(fd, &pending, &head) || !Answer(fd, NextReply(head))) break;
    }
    close(fd);
}

void FaultServer::ServeTls(int fd) {
    // Blocking calls with time-outs keep the handshake and the reads bounded.
    timeval limit{kIdleLimitMs / 1000, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(m_tls->context);
    if (ssl && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1) {
        std::string pending;
        char buffer[4096];
        int n = 0;
        while (pending.find("\r\n\r\n") == std::string::npos && pending.size() < kMaxHeadBytes &&
               (n = SSL_read(ssl, buffer, sizeof buffer)) > 0) {
            pending.append(buffer, static_cast<size_t>(n));
        }
        const size_t end = pending.find("\r\n\r\n");
        if (end != std::string::npos) {
            const FaultReply reply = NextReply(pending.substr(0, end));
            const std::string answer =
                reply.kind == FaultReply::Kind::kRaw
                    ? reply.body
                    : ResponseHead(reply, ContentLength(reply.body.size())) + reply.body;
            SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
        }
    }
    // No SSL_shutdown: the connection ends without a close-notify.
    SSL_free(ssl);
    close(fd);
}

bool FaultServer::ReadHead(int fd, std::string* pending, std::string* head) {
    for (;;) {
        size_t end = pending->find("\r\n\r\n");
        if (end != std::string::npos) {
            *head = pending->substr(0, end);
            pending->erase(0, end + 4);
            return !RequestPath(*head).empty();
        }
        if (pending->size() > kMaxHeadBytes || !WaitReady(fd, POLLIN)) return false;
        char buffer[4096];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        pending->append(buffer, static_cast<size_t>(n));
    }
}

FaultReply FaultServer::NextReply(const std::string& head) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_total;
    PathState& state = m_paths[RequestPath(head)];
    ++state.count;
    state.lastHead = head;
    if (state.replies.empty()) return FaultReply::Normal("not found", 404);
    size_t index = std::min<size_t>(static_cast<size_t>(state.count) - 1, state.replies.size() - 1);
    return state.replies[index];
}

bool FaultServer::Answer(int fd, const FaultReply& reply) {
    using Kind = FaultReply::Kind;
    const std::string& body = reply.body;
    std::string part = body.substr(0, std::min(reply.sendBytes, body.size()));
    switch (reply.kind) {
        case Kind::kNormal:
            return SendAll(fd, ResponseHead(reply, ContentLength(body.size())) + body);
        case Kind::kShortBody:
            SendAll(fd, ResponseHead(reply, ContentLength(body.size())) + part);
            shutdown(fd, SHUT_WR);
            return false;
        case Kind::kReset: {
            SendAll(fd, ResponseHead(reply, ContentLength(body.size())) + part);
            // Closing with a zero linger time sends a reset instead of a FIN.
            linger abort{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            return false;
        }
        case Kind::kCloseDelimited:
            SendAll(fd, ResponseHead(reply, "Connection: close\r\n") + body);
            shutdown(fd, SHUT_WR);
            return false;
        case Kind::kChunkedCut:
            SendAll(fd, ResponseHead(reply, "Transfer-Encoding: chunked\r\n") +
                            HexLength(body.size()) + "\r\n" + part);
            shutdown(fd, SHUT_WR);
            return false;
        case Kind::kNeverAnswer:
            WaitForStop();
            return false;
        case Kind::kDrip:
            if (!SendAll(fd, ResponseHead(reply, ContentLength(body.size())))) return false;
            for (size_t sent = 0; sent < body.size(); sent += reply.dripBytes) {
                if (!WaitFor(reply.dripIntervalMs) ||
                    !SendAll(fd, body.substr(sent, reply.dripBytes))) {
                    return false;
                }
            }
            return true;
        case Kind::kAnnounceOnly:
            SendAll(fd, ResponseHead(reply, ContentLength(reply.announcedLength)));
            WaitForStop();
            return false;
        case Kind::kRaw:
            SendAll(fd, body);
            shutdown(fd, SHUT_WR);
            return false;
        case Kind::kHeaderDrip:
            return DripLines(fd, ResponseHead(reply, ContentLength(body.size())),
                             reply.dripIntervalMs) &&
                   SendAll(fd, body);
    }
    return false;
}

bool FaultServer::SendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        if (!WaitReady(fd, POLLOUT)) return false;
        ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool FaultServer::DripLines(int fd, const std::string& head, uint32_t intervalMs) {
    for (size_t start = 0; start < head.size();) {
        size_t end = head.find("\r\n", start) + 2;
        if ((start > 0 && !WaitFor(intervalMs)) || !SendAll(fd, head.substr(start, end - start))) {
            return false;
        }
        start = end;
    }
    return true;
}

bool FaultServer::WaitReady(int fd, short events) {
    pollfd entries[2] = {{fd, events, 0}, {m_wakePipe[0], POLLIN, 0}};
    for (;;) {
        if (m_stopping) return false;
        int ready = poll(entries, 2, kIdleLimitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || entries[1].revents != 0) return false;
        return entries[0].revents != 0;
    }
}

bool FaultServer::WaitFor(uint32_t ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return !m_wake.wait_for(lock, std::chrono::milliseconds(ms),
                            [this] { return m_stopping.load(); });
}

void FaultServer::WaitForStop() { WaitFor(kSilenceLimitMs); }
