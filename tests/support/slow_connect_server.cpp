/*
 * Plays an HTTP server whose accept queue is full for a set time, so a client's first connection
 * attempt stalls. Start() fills the queue with a connection of its own; a thread waits out the
 * time, accepts that filler to make room, then answers a single client and ends. The destructor
 * sets m_stopping, which the thread's waits check, and joins the thread before closing the sockets
 * it uses.
 */
#include "support/slow_connect_server.h"

#include <chrono>
#include <string>

namespace {

// Far beyond the client's second try, yet short of a hang.
constexpr int kWaitLimitMs = 20000;
constexpr int kPollStepMs = 50;

}  // namespace

std::unique_ptr<SlowConnectServer> SlowConnectServer::Start(std::string reply, uint32_t fullForMs) {
    std::unique_ptr<SlowConnectServer> server(new SlowConnectServer());
    server->m_reply = std::move(reply);
    server->m_fullForMs = fullForMs;
    server->m_listener = BindLoopback(0, &server->m_port);
    // A backlog of 0 holds one connection that nobody has accepted: the filler's.
    if (server->m_listener == kNoSocket || listen(server->m_listener, 0) != 0) return nullptr;
    // Must connect before a caller can learn the port, or a client could take the only place.
    server->m_filler = ConnectLoopback(server->m_port);
    if (server->m_filler == kNoSocket) return nullptr;
    // Started last, so the failures above leave no thread to join. The raw pointer stays valid
    // because the destructor joins.
    server->m_thread = std::thread([raw = server.get()] { raw->Serve(); });
    return server;
}

SlowConnectServer::~SlowConnectServer() {
    m_stopping = true;
    if (m_thread.joinable()) m_thread.join();
    for (Socket fd : {m_filler, m_listener}) {
        if (fd != kNoSocket) CloseSocket(fd);
    }
}

std::string SlowConnectServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

// Polls in short steps so that m_stopping is seen soon; a limit of 20000 ms means at most 400
// polls.
bool SlowConnectServer::WaitReadable(Socket fd, int limitMs) {
    for (int waited = 0; waited < limitMs && !m_stopping; waited += kPollStepMs) {
        pollfd entry{fd, POLLIN, 0};
        if (PollSockets(&entry, 1, kPollStepMs) > 0) return true;
    }
    return false;
}

void SlowConnectServer::Serve() {
    const auto freeAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_fullForMs);
    while (!m_stopping && std::chrono::steady_clock::now() < freeAt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollStepMs));
    }
    // Room in the queue again: the filler goes first, the client's next try gets in.
    const Socket filler = AcceptConnection(m_listener);
    if (filler != kNoSocket) CloseSocket(filler);
    // A listener turns readable when a connection is waiting, so the accept below has one to take.
    if (!WaitReadable(m_listener, kWaitLimitMs)) return;
    const Socket client = AcceptConnection(m_listener);
    if (client == kNoSocket) return;
    std::string head;
    char buffer[4096];
    // The request head may arrive in pieces, so the blank line is looked for in all the text
    // gathered so far.
    while (head.find("\r\n\r\n") == std::string::npos && WaitReadable(client, kWaitLimitMs)) {
        const long got = ReceiveSome(client, buffer, sizeof buffer);
        if (got <= 0) break;
        head.append(buffer, static_cast<size_t>(got));
    }
    // A reply this small fits the socket's buffer at once.
    size_t sent = 0;
    // The count of tries bounds the loop should sends keep taking 0 bytes.
    for (int tries = 0; sent < m_reply.size() && tries < 100; ++tries) {
        const long n = SendSome(client, m_reply.data() + sent, m_reply.size() - sent);
        if (n < 0) break;
        sent += static_cast<size_t>(n);
    }
    ShutdownSending(client);
    CloseSocket(client);
}
