#pragma once

#include "common/Error.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qs {

// How long one echo request waits for its answer.
inline constexpr std::chrono::milliseconds kEchoTimeout { 5000 };

// What came back for an echo request.
enum class EchoAnswer {
    None, // nothing that answers the request within the time-out
    EchoReply, // the host itself answered
    Unreachable, // a destination-unreachable message quoting the request
    TimeExceeded, // a time-exceeded message quoting the request
};

enum class IcmpSocketKind {
    Automatic, // an unprivileged ping socket where the system allows it, else a raw socket
    Ping, // SOCK_DGRAM / IPPROTO_ICMP only
    Raw, // SOCK_RAW / IPPROTO_ICMP only (needs CAP_NET_RAW)
};

struct EchoOptions {
    std::chrono::milliseconds timeout = kEchoTimeout;
    IcmpSocketKind socketKind = IcmpSocketKind::Automatic;
};

struct EchoResult {
    EchoAnswer answer = EchoAnswer::None;
    // Size of the answer's ICMP message (header and data, without the IP
    // header); more than 0 for every answer, 0 with EchoAnswer::None.
    std::size_t bytesReceived = 0;
    ErrorText error; // when set, nothing else counts
};

// Sends one ICMP echo request carrying `data` to `host` and blocks until the
// first answer that matches it by identifier and sequence number, or until the
// time-out. Every packet that does not answer this request (other programs'
// traffic, the request itself as a raw socket sees it on loopback) is passed
// over. `host` is a dotted IPv4 address of four decimal parts ("010" reads as
// ten, not as octal); no name is looked up, so nothing but the echo request
// leaves the machine. Errors: an address that is not one, a socket that
// cannot be opened (naming net.ipv4.ping_group_range), a failed send or
// receive, an answer too short to be read, or an ICMP message of another type
// that answers this request.
EchoResult sendEchoRequest(const std::string& host, std::string_view data, const EchoOptions& options = {});

// The parts of the matching, apart from the sockets so that tests can feed
// crafted packets.
namespace icmp {

struct RequestId {
    std::uint16_t identifier = 0;
    std::uint16_t sequence = 0;
};

// A verdict on one received packet: an answer to the request, an error, or
// (answer None without an error) a packet to pass over.
struct PacketVerdict {
    EchoAnswer answer = EchoAnswer::None;
    std::size_t bytes = 0; // size of the answer's ICMP message
    ErrorText error;
};

// `message` is an ICMP message as a ping socket delivers it (no IP header).
PacketVerdict matchIcmpMessage(std::string_view message, RequestId request);

// `datagram` is an IPv4 datagram as a raw socket delivers it.
PacketVerdict matchIpDatagram(std::string_view datagram, RequestId request);

// An ICMP error of `errorType` as a ping socket's error queue reports it:
// `quotedRequest` is the echo request it quotes, without its IP header.
PacketVerdict matchQueuedError(std::uint8_t errorType, std::string_view quotedRequest, RequestId request);

// The echo request as it goes on the wire: header with checksum, then data.
std::string echoRequestMessage(RequestId request, std::string_view data);

// Reads a dotted IPv4 address of four decimal parts 0 to 255, in network
// byte order; nothing for anything else.
std::optional<std::uint32_t> parseIpv4Address(const std::string& text);

} // namespace icmp

} // namespace qs
