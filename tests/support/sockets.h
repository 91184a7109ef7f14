// The few socket calls the test servers make, on POSIX sockets and on Winsock
// alike, so the same servers run beside the native tests and inside the
// Windows tests under Wine.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#include <sys/socket.h>
#endif

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
#endif

// A TCP socket bound to 127.0.0.1:`port` (0: any free port), not inherited
// by child processes; kNoSocket on failure. *bound receives the port.
Socket BindLoopback(uint16_t port, uint16_t* bound);
// Accepts a connection, not inherited by child processes; kNoSocket on failure.
Socket AcceptConnection(Socket listener);
// A blocking connection to 127.0.0.1:`port`, not inherited; kNoSocket on failure.
Socket ConnectLoopback(uint16_t port);
void CloseSocket(Socket socket);

// Two connected ends: after Wake(pair[1]) the first stays readable.
bool OpenWakePair(Socket (&pair)[2]);
void Wake(Socket end);

// Waits for `events` on the entries; the result of poll(), retried when interrupted.
int PollSockets(pollfd* entries, size_t count, int timeoutMs);

// Received bytes, 0 at the peer's end, < 0 on error.
long ReceiveSome(Socket socket, char* buffer, size_t size);
// Sends without blocking: bytes sent, 0 when the socket cannot take more now, < 0 on error.
long SendSome(Socket socket, const char* data, size_t size);

void ShutdownSending(Socket socket);
// Makes the coming close send a reset instead of an orderly end.
void ResetOnClose(Socket socket);
