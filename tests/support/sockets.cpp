/*
 * Wraps the TCP, pipe and poll calls so that callers meet one behaviour on POSIX sockets and on
 * Winsock. Sockets are made in NewTcpSocket or taken in AcceptConnection, and a failed bind or
 * connect closes its socket before kNoSocket goes back. BindLoopback does not listen, so its
 * caller must call listen() before AcceptConnection. A wake pair is a pipe on POSIX but a loopback
 * connection on Windows, where WSAPoll takes only sockets.
 */
#include "support/sockets.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

#ifdef _WIN32
bool StartWinsock() {
    // A function-local static runs WSAStartup once, at the first socket, even when threads race;
    // later calls reuse its result.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

Socket NewTcpSocket() {
    if (!StartWinsock()) return kNoSocket;
    return WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}

bool WouldBlock() { return WSAGetLastError() == WSAEWOULDBLOCK; }
#else
Socket NewTcpSocket() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
// An interrupted send counts as "no room now", so SendSome returns 0 and the caller tries again
// later.
bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }
#endif

sockaddr_in LoopbackAddress(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

}  // namespace

Socket BindLoopback(uint16_t port, uint16_t* bound) {
    Socket fd = NewTcpSocket();
    if (fd == kNoSocket) return kNoSocket;
    sockaddr_in address = LoopbackAddress(port);
    socklen_t length = sizeof address;
    // With port 0 the system picks the port during bind, so only getsockname can tell which one it
    // was.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        CloseSocket(fd);
        return kNoSocket;
    }
    *bound = ntohs(address.sin_port);
    return fd;
}

Socket AcceptConnection(Socket listener) {
#ifdef _WIN32
    Socket fd = accept(listener, nullptr, nullptr);
    if (fd == kNoSocket) return kNoSocket;
    SetHandleInformation(reinterpret_cast<HANDLE>(fd), HANDLE_FLAG_INHERIT, 0);
    // Winsock has no per-call flag for a send that must not block.
    u_long nonBlocking = 1;
    // An accepted socket therefore also fails a receive when no data has come yet, so poll it
    // before ReceiveSome.
    ioctlsocket(fd, FIONBIO, &nonBlocking);
    return fd;
#else
    return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
#endif
}

Socket ConnectLoopback(uint16_t port) {
    Socket fd = NewTcpSocket();
    if (fd == kNoSocket) return kNoSocket;
    sockaddr_in address = LoopbackAddress(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        CloseSocket(fd);
        return kNoSocket;
    }
    return fd;
}

void CloseSocket(Socket socket) {
#ifdef _WIN32
    closesocket(socket);
#else
    close(socket);
#endif
}

bool OpenWakePair(Socket (&pair)[2]) {
#ifdef _WIN32
    uint16_t port = 0;
    Socket listener = BindLoopback(0, &port);
    if (listener == kNoSocket) return false;
    const bool ok = listen(listener, 1) == 0;
    // The system completes the connection into the listen backlog, so this blocking connect
    // returns before accept is called and one thread can make both ends.
    pair[1] = ok ? ConnectLoopback(port) : kNoSocket;
    pair[0] = pair[1] != kNoSocket ? AcceptConnection(listener) : kNoSocket;
    CloseSocket(listener);
    return pair[0] != kNoSocket;
#else
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    pair[0] = fds[0];
    pair[1] = fds[1];
    return true;
#endif
}

void Wake(Socket end) {
#ifdef _WIN32
    send(end, "x", 1, 0);
#else
    [[maybe_unused]] ssize_t written = write(end, "x", 1);
#endif
}

int PollSockets(pollfd* entries, size_t count, int timeoutMs) {
#ifdef _WIN32
    return WSAPoll(entries, static_cast<ULONG>(count), timeoutMs);
#else
    int ready;
    do {
        // Each retry waits the full timeoutMs again, so signals can stretch the total wait.
        ready = poll(entries, count, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready;
#endif
}

long ReceiveSome(Socket socket, char* buffer, size_t size) {
#ifdef _WIN32
    return recv(socket, buffer, static_cast<int>(size), 0);
#else
    long n;
    do {
        n = recv(socket, buffer, size, 0);
    } while (n < 0 && errno == EINTR);
    return n;
#endif
}

long SendSome(Socket socket, const char* data, size_t size) {
#ifdef _WIN32
    // Accepted sockets do not block (see AcceptConnection).
    long n = send(socket, data, static_cast<int>(size), 0);
#else
    // MSG_NOSIGNAL makes a vanished peer an error return instead of a SIGPIPE that would end the
    // process. MSG_DONTWAIT covers this call only, so ReceiveSome still blocks on the same socket.
    long n = send(socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
#endif
    if (n < 0 && WouldBlock()) return 0;
    return n;
}

void ShutdownSending(Socket socket) {
#ifdef _WIN32
    shutdown(socket, SD_SEND);
#else
    shutdown(socket, SHUT_WR);
#endif
}

void ResetOnClose(Socket socket) {
    // Lingering on with a time of 0 makes close drop unsent data and send a reset.
    linger abort{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
}
