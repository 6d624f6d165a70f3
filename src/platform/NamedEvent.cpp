#include "platform/NamedEvent.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace qs {
namespace {

// The abstract-namespace address of `name`: a leading zero byte, then the
// name without a terminator. Its length is part of the address.
socklen_t abstractAddress(const std::string& name, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    const std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.data(), length);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

int openDatagramSocket()
{
    // Close-on-exec: a launched program must not keep the name alive.
    return ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

} // namespace

NamedEvent::NamedEvent(std::string name)
    : m_name(std::move(name))
{
    claimName();
}

NamedEvent::~NamedEvent()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

bool NamedEvent::claimName()
{
    const int fd = openDatagramSocket();
    if (fd < 0)
        return false;
    sockaddr_un address;
    const socklen_t length = abstractAddress(m_name, address);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        ::close(fd);
        return false;
    }
    m_socket = fd;
    return true;
}

void NamedEvent::drain()
{
    char ignored[64];
    while (::recv(m_socket, ignored, sizeof ignored, 0) >= 0) {
    }
}

void NamedEvent::reset()
{
    if (holdsName())
        drain();
}

bool NamedEvent::waitFor(std::chrono::milliseconds timeout)
{
    if (!holdsName() && !claimName()) {
        std::this_thread::sleep_for(timeout);
        return false;
    }
    pollfd ready{m_socket, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int polled = ::poll(&ready, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (polled > 0) {
            drain(); // auto-reset: any number of signals wakes one wait
            return true;
        }
        if (polled == 0 || errno != EINTR)
            return false;
    }
}

bool NamedEvent::signal(const std::string& name)
{
    const int fd = openDatagramSocket();
    if (fd < 0)
        return false;
    sockaddr_un address;
    const socklen_t length = abstractAddress(name, address);
    const char signal = 1;
    const bool sent = ::sendto(fd, &signal, 1, 0, reinterpret_cast<const sockaddr*>(&address), length) == 1;
    ::close(fd);
    return sent;
}

} // namespace qs
