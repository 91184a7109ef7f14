// A server that is slow to take a connection: its accept queue stays full for
// a while, so the system drops a client's request to connect, and the
// connection is only made when the client asks again (a second after its
// first try, on Linux). Once connected, the one request gets its reply at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "support/sockets.h"

class SlowConnectServer {
  public:
    // Null when no loopback port can be had.
    static std::unique_ptr<SlowConnectServer> Start(std::string reply, uint32_t fullForMs);
    ~SlowConnectServer();
    SlowConnectServer(const SlowConnectServer&) = delete;
    SlowConnectServer& operator=(const SlowConnectServer&) = delete;

    // http://127.0.0.1:<port><path>
    std::string Url(const std::string& path) const;

  private:
    SlowConnectServer() = default;
    void Serve();
    // Waits until `fd` is readable; false after `limitMs` or once stopping.
    bool WaitReadable(Socket fd, int limitMs);

    Socket m_listener = kNoSocket;
    // The connection that fills the accept queue.
    Socket m_filler = kNoSocket;
    uint16_t m_port = 0;
    std::string m_reply;
    uint32_t m_fullForMs = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};
