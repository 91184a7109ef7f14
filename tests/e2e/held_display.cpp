#include "held_display.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

// The abstract socket libxcb tries first for the display ":N".
sockaddr_un DisplayAddress(const std::string& number, socklen_t* length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "/tmp/.X11-unix/X" + number;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return address;
}

int ConnectTo(const std::string& number) {
    socklen_t length = 0;
    const sockaddr_un address = DisplayAddress(number, &length);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        return fd;
    }
    if (fd >= 0) close(fd);
    return -1;
}

// Copies what is there; false at the end of either side.
bool Pass(int from, int to) {
    char buffer[65536];
    const ssize_t n = read(from, buffer, sizeof buffer);
    if (n <= 0) return false;
    for (ssize_t done = 0; done < n;) {
        const ssize_t written = write(to, buffer + done, static_cast<size_t>(n - done));
        if (written <= 0) return false;
        done += written;
    }
    return true;
}

}  // namespace

std::unique_ptr<HeldDisplay> HeldDisplay::Start(const std::string& display) {
    std::unique_ptr<HeldDisplay> held(new HeldDisplay);
    held->m_realSocket = display.substr(display.find(':') + 1);
    for (int number = 500; number < 600 && held->m_listener < 0; ++number) {
        socklen_t length = 0;
        const sockaddr_un address = DisplayAddress(std::to_string(number), &length);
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
    m_stop = true;
    if (m_relay.joinable()) m_relay.join();
    if (m_held >= 0) close(m_held);
    close(m_listener);
}

bool HeldDisplay::WaitForConnection(int timeoutMs) {
    pollfd entry{m_listener, POLLIN, 0};
    if (poll(&entry, 1, timeoutMs) != 1) return false;
    m_held = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    return m_held >= 0;
}

void HeldDisplay::Release() { m_relay = std::thread(&HeldDisplay::Relay, this); }

// Each client with its server connection; ends when the test does.
void HeldDisplay::Relay() {
    std::vector<std::pair<int, int>> pairs;
    if (m_held >= 0) {
        pairs.emplace_back(m_held, ConnectTo(m_realSocket));
        m_held = -1;
    }
    while (!m_stop) {
        std::vector<pollfd> entries{{m_listener, POLLIN, 0}};
        for (const auto& [client, server] : pairs) {
            entries.push_back({client, POLLIN, 0});
            entries.push_back({server, POLLIN, 0});
        }
        if (poll(entries.data(), entries.size(), 100) <= 0) continue;
        if (entries[0].revents & POLLIN) {
            const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) pairs.emplace_back(client, ConnectTo(m_realSocket));
        }
        const size_t polled = (entries.size() - 1) / 2;
        for (size_t i = 0; i < polled; ++i) {
            auto& [client, server] = pairs[i];
            const bool open = client >= 0 && server >= 0 &&
                              (!entries[1 + 2 * i].revents || Pass(client, server)) &&
                              (!entries[2 + 2 * i].revents || Pass(server, client));
            if (!open && client >= 0) {
                close(client);
                if (server >= 0) close(server);
                client = server = -1;
            }
        }
    }
    for (const auto& [client, server] : pairs) {
        if (client >= 0) close(client);
        if (server >= 0) close(server);
    }
}
