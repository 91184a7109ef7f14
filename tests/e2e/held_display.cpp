/*
 * Poses as an X display by listening on an abstract Unix socket, then accepts one connection and
 * keeps it open without reading or replying. Start has to succeed before WaitForConnection can be
 * used, as it provides the listener. The destructor closes both descriptors, which releases the
 * held program.
 */
#include "held_display.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

std::unique_ptr<HeldDisplay> HeldDisplay::Start() {
    std::unique_ptr<HeldDisplay> held(new HeldDisplay);
    for (int number = 500; number < 600 && held->m_listener < 0; ++number) {
        // The abstract socket libxcb tries first for the display ":N".
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
        // Byte 0 of sun_path stays zero, which marks the name as abstract. The length must end
        // with the name: for X500 it is 2 + 1 + 19 = 22.
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return nullptr;
        if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
            listen(fd, 8) == 0) {
            held->m_listener = fd;
            held->m_name = ":" + std::to_string(number);
        } else {
            close(fd);
        }
    }
    return held->m_listener >= 0 ? std::move(held) : nullptr;
}

HeldDisplay::~HeldDisplay() {
    if (m_held >= 0) close(m_held);
    close(m_listener);
}

bool HeldDisplay::WaitForConnection(int timeoutMs) {
    pollfd entry{m_listener, POLLIN, 0};
    if (poll(&entry, 1, timeoutMs) != 1) return false;
    m_held = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    return m_held >= 0;
}
