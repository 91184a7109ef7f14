// A TLS server on loopback that answers each request with bytes given per
// path and then drops the connection without a close-notify, as anyone on the
// path could. POSIX only, beside nginx.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "support/sockets.h"

class TlsCutServer {
  public:
    // `answers` maps a request path to the raw bytes sent back. Null when the
    // PEM files cannot be loaded or no loopback port can be had.
    static std::unique_ptr<TlsCutServer> Start(const std::string& certFile,
                                               const std::string& keyFile,
                                               std::map<std::string, std::string> answers);
    ~TlsCutServer();
    TlsCutServer(const TlsCutServer&) = delete;
    TlsCutServer& operator=(const TlsCutServer&) = delete;

    // https://127.0.0.1:<port> followed by `path`, which starts with '/'.
    std::string Url(const std::string& path) const;

  private:
    struct Context;

    TlsCutServer() = default;
    void AcceptLoop();
    void Serve(Socket fd);

    std::unique_ptr<Context> m_context;
    std::map<std::string, std::string> m_answers;
    Socket m_listenFd = kNoSocket;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};
