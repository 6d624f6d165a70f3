/*
 * Checks ICMP echo requests on two levels. Crafted packets go straight into the matching
 * functions, which must tell an answer to one given request from foreign or malformed traffic;
 * their builders nest, an error message holding an IP datagram that holds a request. The live
 * tests send to loopback through the kinds of socket this process may open. Where a test depends
 * on kernel settings, it starts a copy of itself in a private network, and the copy does the
 * actual checking.
 */
#include "platform/IcmpEcho.h"

#include "PrivateNetwork.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using qs::EchoAnswer;
using qs::IcmpSocketKind;
namespace icmp = qs::icmp;

// The request all crafted packets are matched against. The cases that must not match change one
// number or both, such as sequence 6 for an earlier request.
constexpr icmp::RequestId kOurs { 0x1234, 7 };

// The values are int so that bytes above 127 and computed ones fit in braces without a narrowing
// error; the cast keeps the low eight bits.
std::string bytes(std::initializer_list<int> values)
{
    std::string result;
    for (int value : values)
        result += static_cast<char>(value);
    return result;
}

// A minimal IPv4 header for `protocol` in front of `payload`.
std::string ipDatagram(std::string_view payload, int protocol = 1)
{
    // 0x45 means version 4 and a header of five 32-bit words, hence 20 bytes. Total length and
    // checksum stay zero, so the matcher has to go by the size of the string. The default protocol
    // 1 is ICMP.
    return bytes({ 0x45, 0, 0, 0, 0, 0, 0, 0, 64, protocol, 0, 0, 127, 0, 0, 1, 127, 0, 0, 1 }) + std::string(payload);
}

// Writes the type, the code and a zero checksum. An ICMP header has eight bytes, so `rest` must
// begin with the other four.
std::string icmpMessage(int type, int code, std::string_view rest)
{
    return bytes({ type, code, 0, 0 }) + std::string(rest);
}

std::string idAndSequence(icmp::RequestId id)
{
    // High byte first, as on the wire: 0x1234 and 7 become 12 34 00 07.
    return bytes({ id.identifier >> 8, id.identifier & 0xFF, id.sequence >> 8, id.sequence & 0xFF });
}

// An ICMP error message quoting an echo request with `quoted` identifiers.
std::string errorQuoting(int type, icmp::RequestId quoted)
{
    // The four zero bytes fill up the ICMP header, so the quoted IP datagram begins at byte 8. The
    // numbers that decide the match are those of the request inside it, not any in the outer
    // header.
    return icmpMessage(type, 1, bytes({ 0, 0, 0, 0 }) + ipDatagram(icmp::echoRequestMessage(quoted, "")));
}

TEST(IcmpEcho, MatchesAnswersByIdentifierAndSequenceAndPassesOverTheRest)
{
    struct Case {
        const char* name;
        std::string datagram;
        EchoAnswer answer;
        // Tells a packet that has to be reported from one that is merely passed over; the answer
        // is None in both cases.
        bool error;
    };
    // Traffic with other numbers, a quoted request of someone else and other protocols are passed
    // over without an error. An error is due when a packet carries our numbers in a type that is
    // no known answer, or is too short to be judged. The timestamp replies show the difference:
    // with our numbers it is an error, with 1 and 1 it is not.
    const Case cases[] = {
        { "our echo reply", ipDatagram(icmpMessage(0, 0, idAndSequence(kOurs) + "127.0.0.1")), EchoAnswer::EchoReply,
            false },
        { "a reply to another program", ipDatagram(icmpMessage(0, 0, idAndSequence({ 0x4321, 7 }))), EchoAnswer::None,
            false },
        { "a reply to an earlier request", ipDatagram(icmpMessage(0, 0, idAndSequence({ 0x1234, 6 }))),
            EchoAnswer::None, false },
        { "our own request seen on loopback", ipDatagram(icmp::echoRequestMessage(kOurs, "x")), EchoAnswer::None,
            false },
        { "unreachable quoting our request", ipDatagram(errorQuoting(3, kOurs)), EchoAnswer::Unreachable, false },
        { "time exceeded quoting our request", ipDatagram(errorQuoting(11, kOurs)), EchoAnswer::TimeExceeded, false },
        { "unreachable quoting another request", ipDatagram(errorQuoting(3, { 0x1234, 8 })), EchoAnswer::None, false },
        { "unreachable quoting a UDP datagram",
            ipDatagram(icmpMessage(3, 3, bytes({ 0, 0, 0, 0 }) + ipDatagram(idAndSequence(kOurs) + "xxxx", 17))),
            EchoAnswer::None, false },
        { "a non-ICMP datagram", ipDatagram(icmpMessage(0, 0, idAndSequence(kOurs)), 17), EchoAnswer::None, false },
        { "parameter problem quoting our request", ipDatagram(errorQuoting(12, kOurs)), EchoAnswer::None, true },
        { "timestamp reply carrying our numbers", ipDatagram(icmpMessage(14, 0, idAndSequence(kOurs))),
            EchoAnswer::None, true },
        { "timestamp reply to another program", ipDatagram(icmpMessage(14, 0, idAndSequence({ 1, 1 }))),
            EchoAnswer::None, false },
        { "an ICMP message shorter than its header", ipDatagram(bytes({ 0, 0, 0, 0, 0x12 })), EchoAnswer::None, true },
        { "a datagram shorter than its IP header", bytes({ 0x45, 0, 0 }), EchoAnswer::None, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const icmp::PacketVerdict verdict = icmp::matchIpDatagram(c.datagram, kOurs);
        EXPECT_EQ(verdict.answer, c.answer);
        EXPECT_EQ(verdict.error.has_value(), c.error) << verdict.error.value_or("");
        // The count covers the ICMP message without the 20 bytes of IP header. For our echo reply
        // that is 8 bytes of header and 9 of data, 17 in all.
        EXPECT_EQ(verdict.bytes, c.answer == EchoAnswer::None ? 0u : c.datagram.size() - 20);
    }
}

TEST(IcmpEcho, MatchesErrorsQueuedOnAPingSocket)
{
    // Here the ICMP type comes as a number of its own and the quoted request has no IP header, so
    // the request is passed bare and not nested as above.
    const std::string ours = icmp::echoRequestMessage(kOurs, "data");
    EXPECT_EQ(icmp::matchQueuedError(3, ours, kOurs).answer, EchoAnswer::Unreachable);
    EXPECT_EQ(icmp::matchQueuedError(11, ours, kOurs).answer, EchoAnswer::TimeExceeded);
    // The count must exceed the quoted request, because the error message has headers in front of
    // it.
    EXPECT_GT(icmp::matchQueuedError(11, ours, kOurs).bytes, ours.size());
    EXPECT_TRUE(icmp::matchQueuedError(5, ours, kOurs).error.has_value()); // a redirect: another type
    const icmp::PacketVerdict earlier = icmp::matchQueuedError(3, icmp::echoRequestMessage({ 0x1234, 6 }, ""), kOurs);
    EXPECT_EQ(earlier.answer, EchoAnswer::None);
    EXPECT_FALSE(earlier.error.has_value());
}

TEST(IcmpEcho, ReadsOnlyDottedDecimalAddresses)
{
    // Leading zeros do not make a part octal: 010 is read as 10, where inet_aton would take it as
    // 8.
    const std::pair<const char*, const char*> good[]
        = { { "127.0.0.1", "127.0.0.1" }, { "010.001.000.009", "10.1.0.9" }, { "255.255.255.255", "255.255.255.255" } };
    for (const auto& [text, address] : good) {
        const std::optional<std::uint32_t> parsed = icmp::parseIpv4Address(text);
        ASSERT_TRUE(parsed) << text;
        // inet_ntop expects network byte order, so the comparison also pins the byte order of the
        // parsed value.
        char shown[INET_ADDRSTRLEN];
        ::inet_ntop(AF_INET, &*parsed, shown, sizeof shown);
        EXPECT_STREQ(shown, address);
    }
    for (const char* text : { "", "127.0.0", "127.0.0.1.5", "127.0.0.256", "127..0.1", " 127.0.0.1", "127.0.0.1 ",
             "0x7f.0.0.1", "localhost", "1270.0.0.1", "127.0.0.-1", "127.0.0.1\"x" }) {
        EXPECT_FALSE(icmp::parseIpv4Address(text)) << text;
    }
    // The top-level name "invalid" is reserved for names that do not exist.
    const qs::EchoResult result = qs::sendEchoRequest("no.such.host.invalid", "x");
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(*result.error, "Cannot resolve the address \"no.such.host.invalid\"");
}

// The kinds of socket this process may open, in the order tried.
std::vector<IcmpSocketKind> availableKinds()
{
    // Whether a kind is permitted is found out by opening a socket and closing it at once. The
    // result is empty where neither may be opened, so callers must check before using front() or
    // back().
    std::vector<IcmpSocketKind> kinds;
    for (auto [kind, type] :
        { std::pair { IcmpSocketKind::Ping, SOCK_DGRAM }, std::pair { IcmpSocketKind::Raw, SOCK_RAW } }) {
        const int fd = ::socket(AF_INET, type, IPPROTO_ICMP);
        if (fd >= 0) {
            kinds.push_back(kind);
            ::close(fd);
        }
    }
    return kinds;
}

const char* kindName(IcmpSocketKind kind)
{
    return kind == IcmpSocketKind::Ping ? "ping socket" : kind == IcmpSocketKind::Raw ? "raw socket" : "automatic";
}

TEST(IcmpEcho, LoopbackAnswersWithTheDataSent)
{
    const auto kinds = availableKinds();
    if (kinds.empty())
        GTEST_SKIP() << "neither a ping socket nor a raw socket may be opened here";
    const std::string data = "127.0.0.1";
    // With one kind available, front() and back() are the same and it is simply tried twice.
    for (IcmpSocketKind kind : { IcmpSocketKind::Automatic, kinds.front(), kinds.back() }) {
        SCOPED_TRACE(kindName(kind));
        const qs::EchoResult result = qs::sendEchoRequest("127.0.0.1", data, { 2000ms, kind });
        ASSERT_FALSE(result.error.has_value()) << *result.error;
        EXPECT_EQ(result.answer, EchoAnswer::EchoReply);
        // The count is the same for both kinds of socket: 8 bytes of ICMP header and the 9 of the
        // data, without an IP header.
        EXPECT_EQ(result.bytesReceived, 8 + data.size());
    }
}

// Sends crafted echo replies and timestamp replies of other programs to
// loopback, where every raw ICMP socket sees them, until `stop`.
void sendOtherProgramsTraffic(const std::atomic<bool>& stop)
{
    const int fd = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    // A fatal assertion leaves only this function, so the thread ends while the test itself goes
    // on.
    ASSERT_GE(fd, 0);
    sockaddr_in loopback {};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::uint16_t sequence = 0;
    while (!stop) {
        for (int type : { 0, 14 }) {
            // The message is built as an echo request and then given another type in its first
            // byte: 0 is an echo reply, 14 a timestamp reply.
            std::string message = icmp::echoRequestMessage({ 0xBEEF, ++sequence }, "noise");
            message[0] = static_cast<char>(type);
            ::sendto(
                fd, message.data(), message.size(), 0, reinterpret_cast<const sockaddr*>(&loopback), sizeof loopback);
        }
        std::this_thread::sleep_for(5ms);
    }
    ::close(fd);
}

// Nothing answers in the namespace; the raw socket still sees its own
// request and other programs' traffic, and passes over all of it.
TEST(IcmpEcho, NoAnswerWithinTheTimeOut)
{
    // The outer run only starts the copy and returns. In the private network the kernel ignores
    // echo requests, and the range "0 0" lets group 0 open ping sockets.
    if (!qs::test::insidePrivateNetwork()) {
        qs::test::expectPassesInPrivateNetwork({ { "icmp_echo_ignore_all", "1" }, { "ping_group_range", "0 0" } });
        return;
    }
    // std::thread copies its arguments and an atomic cannot be copied, hence std::cref; the thread
    // reads this very flag.
    std::atomic<bool> stop { false };
    std::thread noise(sendOtherProgramsTraffic, std::cref(stop));
    for (IcmpSocketKind kind : availableKinds()) {
        SCOPED_TRACE(kindName(kind));
        const auto start = Clock::now();
        const qs::EchoResult result = qs::sendEchoRequest("127.0.0.1", "127.0.0.1", { 400ms, kind });
        // A packet that is passed over must not end the wait early, so at least the full 400 ms
        // have to go by on the steady clock, which clock changes do not move.
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 400);
        ASSERT_FALSE(result.error.has_value()) << *result.error;
        // Running out of time is a normal result: no error, no answer and no bytes.
        EXPECT_EQ(result.answer, EchoAnswer::None);
        EXPECT_EQ(result.bytesReceived, 0u);
    }
    // The flag must be set before join(), which would otherwise wait for a loop that does not end.
    stop = true;
    noise.join();
}

TEST(IcmpEcho, SaysWhatToChangeWhenNoSocketMayBeOpened)
{
    // Run as the user nobody where ping sockets are off; a user without
    // root rights who may open neither socket is that case already.
    if (!qs::test::insidePrivateNetwork() && !(::geteuid() != 0 && availableKinds().empty())) {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to run a copy as the user nobody";
        // In the range "1 0" the lower bound is above the upper one, so it takes in no group and
        // ping sockets are off; the user nobody may not open a raw socket either.
        qs::test::expectPassesInPrivateNetwork({ { "ping_group_range", "1 0" } }, /*asNobody=*/true);
        return;
    }
    const qs::EchoResult result = qs::sendEchoRequest("127.0.0.1", "x");
    ASSERT_TRUE(result.error.has_value());
    // The message must name both remedies, the kernel setting for ping sockets and the capability
    // for raw ones.
    EXPECT_NE(result.error->find("net.ipv4.ping_group_range"), std::string::npos) << *result.error;
    EXPECT_NE(result.error->find("CAP_NET_RAW"), std::string::npos) << *result.error;
}

} // namespace
