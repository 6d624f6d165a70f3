/*
 * Sends one ICMP echo request to an IPv4 address and waits until it is answered, something fails
 * or the time runs out. sendEchoRequest parses the address, opens a ping or a raw socket, settles
 * the identifier, sends, and then loops over poll. What arrives goes through a match function that
 * works on bytes alone. Its verdict is an answer, an error text, or neither, which means other
 * traffic and keeps the loop waiting. The identifier and the sequence number tie an answer to its
 * request; the sequence counter is shared by the whole process.
 */
#include "platform/IcmpEcho.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <optional>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace qs {
namespace icmp {
namespace {

constexpr std::size_t kIcmpHeaderSize = 8;
constexpr std::size_t kMinIpHeaderSize = 20;
constexpr std::uint8_t kProtocolIcmp = 1;

// The cast matters where char is signed: 0xC0 would otherwise read as -64. Nothing here checks the
// index, so callers test the length first.
std::uint8_t byteAt(std::string_view bytes, std::size_t at)
{
    return static_cast<std::uint8_t>(bytes[at]);
}

// Network order, high byte first: 0x12 0x34 reads as 0x1234.
std::uint16_t u16At(std::string_view bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(byteAt(bytes, at) << 8 | byteAt(bytes, at + 1));
}

// Needs at least 8 bytes, the fixed part of an echo header.
bool carriesRequestId(std::string_view message, RequestId request)
{
    return u16At(message, 4) == request.identifier && u16At(message, 6) == request.sequence;
}

// The IP header's length, or 0 when the bytes cannot hold the header they announce.
std::size_t ipHeaderSize(std::string_view datagram)
{
    if (datagram.size() < kMinIpHeaderSize)
        return 0;
    // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes. A first byte of 0x44
    // would give 16, less than the smallest header, and is refused below.
    const std::size_t size = static_cast<std::size_t>(byteAt(datagram, 0) & 0x0F) * 4;
    return size >= kMinIpHeaderSize && size <= datagram.size() ? size : 0;
}

// True when an ICMP error message quotes this very request: the quoted
// datagram is ICMP and its first eight bytes are our echo request's header.
bool quotesRequest(std::string_view quoted, RequestId request)
{
    const std::size_t header = ipHeaderSize(quoted);
    // The zero test comes first, since it also proves that byte 9 exists. With a plain 20-byte
    // header, the quote must hold at least 28 bytes.
    if (header == 0 || byteAt(quoted, 9) != kProtocolIcmp || quoted.size() < header + kIcmpHeaderSize)
        return false;
    const std::string_view echo = quoted.substr(header);
    return byteAt(echo, 0) == ICMP_ECHO && carriesRequestId(echo, request);
}

// These types quote the datagram that caused them instead of carrying an identifier of their own,
// so they are matched through quotesRequest.
bool isErrorMessage(std::uint8_t type)
{
    return type == ICMP_DEST_UNREACH || type == ICMP_SOURCE_QUENCH || type == ICMP_REDIRECT
        || type == ICMP_TIME_EXCEEDED || type == ICMP_PARAMETERPROB;
}

// The query messages that carry an identifier and a sequence number like an echo.
bool isQueryMessage(std::uint8_t type)
{
    // A range test works because these types are numbered without a gap, from 13 to 18.
    return type >= ICMP_TIMESTAMP && type <= ICMP_ADDRESSREPLY;
}

// Carries an error text, so sendEchoRequest stops waiting when it gets this verdict.
PacketVerdict tooShort(std::size_t size)
{
    return { EchoAnswer::None, 0, "The answer to the echo request is too short (" + std::to_string(size) + " bytes)" };
}

// Expects a type already matched to the request. A redirect that quotes it, for example, ends here
// as an error text and not as an answer.
PacketVerdict answerToRequest(std::uint8_t type, std::size_t bytes)
{
    if (type == ICMP_ECHOREPLY)
        return { EchoAnswer::EchoReply, bytes, {} };
    if (type == ICMP_DEST_UNREACH)
        return { EchoAnswer::Unreachable, bytes, {} };
    if (type == ICMP_TIME_EXCEEDED)
        return { EchoAnswer::TimeExceeded, bytes, {} };
    return { EchoAnswer::None, 0,
        "The answer to the echo request is an ICMP message of another type (" + std::to_string(type) + ")" };
}

// The one's complement sum of 16-bit words, inverted. A last odd byte counts as the high half of a
// word padded with zero.
std::uint16_t checksum(std::string_view bytes)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        sum += u16At(bytes, i);
    if (bytes.size() % 2 != 0)
        sum += static_cast<std::uint32_t>(byteAt(bytes, bytes.size() - 1)) << 8;
    // One fold may not be enough: 0x1FFFE folds to 0x10000, which still has a carry and folds
    // again to 1.
    while (sum > 0xFFFF)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

} // namespace

PacketVerdict matchIcmpMessage(std::string_view message, RequestId request)
{
    if (message.size() < kIcmpHeaderSize)
        return tooShort(message.size());
    const std::uint8_t type = byteAt(message, 0);
    if (type == ICMP_ECHO)
        return {}; // a request, ours as loopback shows it to a raw socket, or another program's
    bool answersRequest = false;
    // Bytes 4 to 7 of an error message are not our numbers; those stand in the datagram quoted
    // after its 8-byte header.
    if (isErrorMessage(type))
        answersRequest = quotesRequest(message.substr(kIcmpHeaderSize), request);
    else if (type == ICMP_ECHOREPLY || isQueryMessage(type))
        answersRequest = carriesRequestId(message, request);
    // Anything else is other traffic a raw socket sees, passed over.
    return answersRequest ? answerToRequest(type, message.size()) : PacketVerdict {};
}

// For raw sockets, which deliver the IP header too. It is stripped here, and the rest is judged
// just like a ping socket's message.
PacketVerdict matchIpDatagram(std::string_view datagram, RequestId request)
{
    const std::size_t header = ipHeaderSize(datagram);
    if (header == 0)
        return tooShort(datagram.size());
    if (byteAt(datagram, 9) != kProtocolIcmp)
        return {};
    return matchIcmpMessage(datagram.substr(header), request);
}

// Rebuilds the size the error message had on the wire: for a request with 32 data bytes, 40 bytes
// are quoted and 8 + 20 + 40 = 68 are reported.
PacketVerdict matchQueuedError(std::uint8_t errorType, std::string_view quotedRequest, RequestId request)
{
    if (quotedRequest.size() < kIcmpHeaderSize || byteAt(quotedRequest, 0) != ICMP_ECHO
        || !carriesRequestId(quotedRequest, request))
        return {}; // an earlier request of this socket
    // The kernel hands over only the quoted request: the error message's own
    // header and the quoted IP header (20 bytes without options) came first.
    return answerToRequest(errorType, kIcmpHeaderSize + kMinIpHeaderSize + quotedRequest.size());
}

std::string echoRequestMessage(RequestId request, std::string_view data)
{
    std::string message(kIcmpHeaderSize, '\0');
    message[0] = static_cast<char>(ICMP_ECHO);
    message[4] = static_cast<char>(request.identifier >> 8);
    message[5] = static_cast<char>(request.identifier & 0xFF);
    message[6] = static_cast<char>(request.sequence >> 8);
    message[7] = static_cast<char>(request.sequence & 0xFF);
    message.append(data);
    // The sum must be taken while bytes 2 and 3 are still zero, and over the data as well, so it
    // comes after everything else is in place.
    const std::uint16_t sum = checksum(message);
    message[2] = static_cast<char>(sum >> 8);
    message[3] = static_cast<char>(sum & 0xFF);
    return message;
}

std::optional<std::uint32_t> parseIpv4Address(const std::string& text)
{
    std::uint32_t address = 0;
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.')
                return std::nullopt;
            ++at;
        }
        std::uint32_t value = 0;
        std::size_t digits = 0;
        // Reading up to four digits lets a part such as "1234" be seen as too long below, while
        // the value stays far from overflowing.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 4) {
            value = value * 10 + static_cast<std::uint32_t>(text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return std::nullopt;
        address = address << 8 | value;
    }
    // Refuses whatever follows the fourth part, such as a space or a fifth part.
    if (at != text.size())
        return std::nullopt;
    return htonl(address);
}

} // namespace icmp

namespace {

using Clock = std::chrono::steady_clock;

// Owns the descriptor and closes it on each way out of sendEchoRequest. It cannot be copied, as
// two owners would close the same number twice.
class Socket {
public:
    explicit Socket(int fd)
        : m_fd(fd)
    {
    }
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

std::string systemError(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

// The descriptor is not owned here; the caller has to wrap it in a Socket.
struct OpenedSocket {
    int fd = -1;
    bool ping = false; // a ping socket: the kernel owns the identifier and strips the IP header
    ErrorText error;
};

int openPingSocket()
{
    // SOCK_CLOEXEC keeps the socket from being inherited by programs this process starts.
    return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
}

int openRawSocket()
{
    return ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
}

// Tries a ping socket first unless Raw is asked for. A refusal is final for Ping; a kind that is
// neither Ping nor Raw goes on to a raw socket, and if that fails too, the text names both
// reasons.
OpenedSocket openSocket(IcmpSocketKind kind)
{
    int pingError = 0;
    if (kind != IcmpSocketKind::Raw) {
        const int fd = openPingSocket();
        if (fd >= 0)
            return { fd, true, {} };
        // Saved at once, because opening the raw socket may overwrite errno.
        pingError = errno;
        if (kind == IcmpSocketKind::Ping)
            return { -1, true,
                systemError("Cannot open a ping socket", pingError)
                    + " (this user's group must lie in the sysctl net.ipv4.ping_group_range)" };
    }
    const int fd = openRawSocket();
    if (fd >= 0)
        return { fd, false, {} };
    const int rawError = errno;
    if (kind == IcmpSocketKind::Raw)
        return { -1, false, systemError("Cannot open a raw ICMP socket", rawError) };
    return { -1, false,
        "Cannot send an ICMP echo request: the system refused a ping socket (" + std::string(std::strerror(pingError))
            + ") and a raw socket, which needs the CAP_NET_RAW capability (" + std::strerror(rawError)
            + "). Allow ping sockets for this user's group with the sysctl net.ipv4.ping_group_range, for example "
              "sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"" };
}

std::uint16_t rawIdentifier()
{
    // One identifier per process, so that two copies of the program running
    // side by side tell their answers apart.
    static const std::uint16_t identifier = [] {
        std::random_device seed;
        return static_cast<std::uint16_t>(seed() ^ static_cast<unsigned>(::getpid()));
    }();
    return identifier;
}

// Atomic, so that requests sent from several threads get different numbers. It starts at 1 and
// wraps from 65535 to 0.
std::uint16_t nextSequence()
{
    static std::atomic<std::uint16_t> sequence { 0 };
    return ++sequence;
}

// Reads one ICMP error that the kernel queued on a ping socket (it matched
// the quoted request to this socket by identifier); none when none was queued.
std::optional<icmp::PacketVerdict> readErrorQueue(int fd, icmp::RequestId request)
{
    char payload[2048];
    char control[512];
    iovec io { payload, sizeof payload };
    msghdr message {};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // Does not block. A failure, such as an empty queue, returns nothing, and the caller then
    // tries an ordinary receive.
    const ssize_t received = ::recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (received < 0)
        return std::nullopt;
    icmp::PacketVerdict verdict;
    for (cmsghdr* item = CMSG_FIRSTHDR(&message); item != nullptr; item = CMSG_NXTHDR(&message, item)) {
        if (item->cmsg_level != SOL_IP || item->cmsg_type != IP_RECVERR)
            continue;
        sock_extended_err error {};
        // Copied out because the control buffer is a plain char array and need not be aligned for
        // the struct.
        std::memcpy(&error, CMSG_DATA(item), sizeof error);
        // An ICMP origin means a host or router on the way reported it, and the type tells what
        // happened. Other origins, such as a local failure, have just an errno to show.
        if (error.ee_origin == SO_EE_ORIGIN_ICMP)
            verdict = icmp::matchQueuedError(
                error.ee_type, std::string_view(payload, static_cast<std::size_t>(received)), request);
        else
            verdict.error = systemError("The echo request failed", static_cast<int>(error.ee_errno));
    }
    return verdict;
}

} // namespace

// Blocks for up to options.timeout. When time runs out, the result comes back as it was made, with
// neither an answer nor an error set.
EchoResult sendEchoRequest(const std::string& host, std::string_view data, const EchoOptions& options)
{
    EchoResult result;
    sockaddr_in target {};
    target.sin_family = AF_INET;
    const std::optional<std::uint32_t> address = icmp::parseIpv4Address(host);
    if (!address) {
        result.error = "Cannot resolve the address \"" + host + "\"";
        return result;
    }
    target.sin_addr.s_addr = *address;

    const OpenedSocket opened = openSocket(options.socketKind);
    if (opened.error) {
        result.error = opened.error;
        return result;
    }
    const Socket socket(opened.fd);

    icmp::RequestId request { rawIdentifier(), nextSequence() };
    if (opened.ping) {
        // The kernel puts the socket's port in the identifier field and hands
        // this socket only the echo replies that carry it.
        const int on = 1;
        sockaddr_in local {};
        local.sin_family = AF_INET;
        socklen_t length = sizeof local;
        // The order counts: error queueing must be on before the request leaves, and bind with
        // port 0 makes the kernel pick the number that getsockname then reads.
        if (::setsockopt(socket.fd(), SOL_IP, IP_RECVERR, &on, sizeof on) != 0
            || ::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0
            || ::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
            result.error = systemError("Cannot prepare the ping socket", errno);
            return result;
        }
        // Without this the match functions would compare replies with rawIdentifier() and pass
        // over the right one.
        request.identifier = ntohs(local.sin_port);
    }

    const std::string message = icmp::echoRequestMessage(request, data);
    if (::sendto(
            socket.fd(), message.data(), message.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target)
        < 0) {
        result.error = systemError("Cannot send the echo request to " + host, errno);
        return result;
    }

    const auto deadline = Clock::now() + options.timeout;
    // Larger than the longest IPv4 datagram of 65535 bytes, so no packet is cut short.
    std::string buffer(65536, '\0');
    for (;;) {
        // Measured against a fixed deadline, so unrelated packets do not prolong the wait.
        // Rounding up makes 0.4 ms a wait of 1 ms; rounding down would give up early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return result; // no answer in time
        // POLLERR is reported without being asked for, so POLLIN is enough here.
        pollfd ready { socket.fd(), POLLIN, 0 };
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0) {
            if (errno == EINTR)
                continue;
            result.error = systemError("Cannot wait for the echo reply", errno);
            return result;
        }
        if (polled == 0)
            return result;

        std::optional<icmp::PacketVerdict> queued;
        // Ping sockets deliver ICMP errors through the error queue; a raw socket receives them as
        // ordinary packets.
        if (opened.ping && (ready.revents & POLLERR) != 0)
            queued = readErrorQueue(socket.fd(), request);
        icmp::PacketVerdict verdict = queued.value_or(icmp::PacketVerdict());
        if (!queued) {
            const ssize_t received = ::recv(socket.fd(), buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (received < 0) {
                // Nothing to read after all, or a signal came: wait on with the time that is left.
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                    continue;
                result.error = systemError("Cannot receive the echo reply", errno);
                return result;
            }
            const std::string_view packet(buffer.data(), static_cast<std::size_t>(received));
            verdict = opened.ping ? icmp::matchIcmpMessage(packet, request) : icmp::matchIpDatagram(packet, request);
        }
        // A verdict with neither is someone else's packet or an earlier request's answer, so the
        // loop goes on.
        if (verdict.error || verdict.answer != EchoAnswer::None) {
            result.answer = verdict.answer;
            result.bytesReceived = verdict.bytes;
            result.error = verdict.error;
            return result;
        }
    }
}

} // namespace qs
