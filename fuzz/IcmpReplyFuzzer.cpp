// The matching of received ICMP packets to our echo request, on bytes alone
// (no socket is opened, nothing is sent). The input is the request's
// identifier and sequence number (two bytes each), the type of a queued
// error (one byte), then a received message. Nothing crashes; a verdict is
// an answer of the message's size, an error, or a pass, never two of them;
// a message too short for its header is an error; the same message in an
// IPv4 datagram gets the same verdict, and in one of another protocol is
// passed over; and the request built from the input's data is answered by
// its own reply, by an error quoting it, and by the queued error, while a
// request with another identifier is not.
#include "FuzzSupport.h"

#include "platform/IcmpEcho.h"

namespace {

using qs::EchoAnswer;
using qs::icmp::PacketVerdict;
using qs::icmp::RequestId;

constexpr std::size_t kIcmpHeaderSize = 8;
constexpr std::size_t kIpHeaderSize = 20;

// An answer names its size and carries no error; an error is no answer; a
// pass is neither.
void requireShape(const PacketVerdict& verdict, std::size_t answerSize)
{
    if (verdict.error) {
        qs::fuzz::require(verdict.answer == EchoAnswer::None && verdict.bytes == 0, "an error is no answer");
        qs::fuzz::require(!verdict.error->empty(), "an error says what is wrong");
    } else if (verdict.answer == EchoAnswer::None) {
        qs::fuzz::require(verdict.bytes == 0, "a packet passed over has no size");
    } else {
        qs::fuzz::require(verdict.bytes == answerSize, "an answer names its size");
    }
}

bool sameVerdict(const PacketVerdict& a, const PacketVerdict& b)
{
    return a.answer == b.answer && a.bytes == b.bytes && a.error == b.error;
}

// A minimal IPv4 header (no options) of that protocol in front of `payload`.
std::string ipDatagram(std::uint8_t protocol, std::string_view payload)
{
    std::string datagram(kIpHeaderSize, '\0');
    datagram[0] = 0x45;
    const std::size_t total = kIpHeaderSize + payload.size();
    datagram[2] = static_cast<char>(total >> 8 & 0xFF);
    datagram[3] = static_cast<char>(total & 0xFF);
    datagram[8] = 64;
    datagram[9] = static_cast<char>(protocol);
    datagram.append(payload);
    return datagram;
}

// The ones' complement sum over the message, which a correct checksum makes 0xFFFF.
std::uint16_t onesComplementSum(std::string_view bytes)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const auto high = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 8;
        sum += high | (i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0u);
    }
    while (sum > 0xFFFF)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(sum);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5)
        return 0;
    const RequestId request { static_cast<std::uint16_t>(data[0] << 8 | data[1]),
        static_cast<std::uint16_t>(data[2] << 8 | data[3]) };
    const std::uint8_t errorType = data[4];
    const std::string_view message(reinterpret_cast<const char*>(data + 5), size - 5);

    const PacketVerdict verdict = qs::icmp::matchIcmpMessage(message, request);
    requireShape(verdict, message.size());
    if (message.size() < kIcmpHeaderSize)
        qs::fuzz::require(verdict.error.has_value(), "a message shorter than its header is an error");
    if (message.size() >= kIcmpHeaderSize && static_cast<std::uint8_t>(message[0]) == 8)
        qs::fuzz::require(!verdict.error && verdict.answer == EchoAnswer::None, "an echo request is passed over");
    const PacketVerdict wrapped = qs::icmp::matchIpDatagram(ipDatagram(1, message), request);
    qs::fuzz::require(sameVerdict(wrapped, verdict), "the message in a datagram gets the same verdict");
    const PacketVerdict other = qs::icmp::matchIpDatagram(ipDatagram(6, message), request);
    qs::fuzz::require(!other.error && other.answer == EchoAnswer::None, "another protocol is passed over");
    const PacketVerdict raw = qs::icmp::matchIpDatagram(message, request);
    requireShape(raw, raw.bytes);
    qs::fuzz::require(raw.answer == EchoAnswer::None || raw.bytes + kIpHeaderSize <= message.size(),
        "an answer in a datagram is no larger than the datagram after its header");
    const PacketVerdict queued = qs::icmp::matchQueuedError(errorType, message, request);
    requireShape(queued, kIcmpHeaderSize + kIpHeaderSize + message.size());

    // Our own request, with the message as its data.
    const std::string ours = qs::icmp::echoRequestMessage(request, message);
    qs::fuzz::require(ours.size() == kIcmpHeaderSize + message.size(), "the request is its header and its data");
    qs::fuzz::require(onesComplementSum(ours) == 0xFFFF, "the request's checksum is right");
    const PacketVerdict itself = qs::icmp::matchIcmpMessage(ours, request);
    qs::fuzz::require(!itself.error && itself.answer == EchoAnswer::None, "our own request is passed over");
    std::string reply = ours;
    reply[0] = 0;
    const PacketVerdict replied = qs::icmp::matchIcmpMessage(reply, request);
    qs::fuzz::require(replied.answer == EchoAnswer::EchoReply && replied.bytes == reply.size() && !replied.error,
        "the request's reply answers it");
    std::string unreachable(kIcmpHeaderSize, '\0');
    unreachable[0] = 3;
    unreachable += ipDatagram(1, ours);
    const PacketVerdict refused = qs::icmp::matchIcmpMessage(unreachable, request);
    qs::fuzz::require(refused.answer == EchoAnswer::Unreachable && refused.bytes == unreachable.size(),
        "an unreachable error quoting the request answers it");
    const PacketVerdict expired = qs::icmp::matchQueuedError(11, ours, request);
    qs::fuzz::require(
        expired.answer == EchoAnswer::TimeExceeded && expired.bytes == kIcmpHeaderSize + kIpHeaderSize + ours.size(),
        "a queued time-exceeded error quoting the request answers it");
    const RequestId another { static_cast<std::uint16_t>(request.identifier + 1), request.sequence };
    qs::fuzz::require(qs::icmp::matchIcmpMessage(reply, another).answer == EchoAnswer::None
            && qs::icmp::matchIcmpMessage(unreachable, another).answer == EchoAnswer::None
            && qs::icmp::matchQueuedError(11, ours, another).answer == EchoAnswer::None,
        "a request with another identifier is not answered");
    return 0;
}
