/*
 * Lets the system choose a loopback port by binding one briefly.
 */
#include "support/loopback_port.h"

#include "support/sockets.h"

uint16_t PickFreeLoopbackPort() {
    uint16_t port = 0;
    Socket fd = BindLoopback(0, &port);
    if (fd == kNoSocket) return 0;
    CloseSocket(fd);
    return port;
}
