#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The DeviceNet side of a slave list in the physics of CAN 2.0A frames: the
// frames of each scan, the bus time they take at each baud rate, and the
// cable limits of a rate. The gateway polls every slave once per scan: one
// poll command carrying the slave's output bytes, one poll response carrying
// its input bytes.
namespace qs::bus {

enum class BaudRate { Rate125k, Rate250k, Rate500k };
inline constexpr std::array<BaudRate, 3> kBaudRates = { BaudRate::Rate125k, BaudRate::Rate250k, BaudRate::Rate500k };

// The rate the configuration image gives the gateway for pargen.xml's
// DNET_BAUD: 0 is 125 kbit/s, 1 is 250 kbit/s, anything else 500 kbit/s.
BaudRate baudRateOf(std::int32_t baudIndex);
int kilobitsPerSecond(BaudRate rate);
std::uint32_t bitsPerSecond(BaudRate rate);
// The rate of a configuration image's bit/s field: 125000 and 250000 as they
// stand, anything else 500 kbit/s, as the composer falls back.
BaudRate baudRateOfBitsPerSecond(std::uint32_t bits);
// "125 kbit/s"
std::string rateName(BaudRate rate);

// The data bytes of each frame of a message of `bytes` bytes: one frame of
// up to 8 bytes; a longer message in fragments of one fragmentation byte and
// up to 7 data bytes each (10 bytes: 8 and 4).
std::vector<std::uint32_t> frameSizes(std::uint32_t bytes);

// Bit times of frames: 47 + 8d without stuffing (44 frame bits and 3 of
// intermission), 55 + 10d with the worst stuffing.
struct BitRange {
    std::uint64_t fewest = 0;
    std::uint64_t most = 0;
};
BitRange frameBits(std::uint32_t dataBytes);

struct BusSlave {
    std::size_t row = 0; // from 1
    std::uint32_t id = 0;
    std::uint32_t inputBytes = 0; // the poll response
    std::uint32_t outputBytes = 0; // the poll command
};

struct SlaveFrames {
    BusSlave slave;
    std::vector<std::uint32_t> outputFrames; // data bytes per frame of the poll command
    std::vector<std::uint32_t> inputFrames; // of the poll response
    BitRange bits;
};

struct BusNote {
    std::string text;
    bool problem = false; // beyond warning: the list does not work at this rate
};

// Milliseconds of `bits` bit times at `rate`.
double milliseconds(std::uint64_t bits, BaudRate rate);

struct BusPlan {
    BaudRate rate = BaudRate::Rate500k; // the one the gateway uses
    std::vector<SlaveFrames> slaves;
    std::size_t frames = 0;
    BitRange bits; // per scan
    std::vector<BusNote> notes; // fragmented messages, then the bus time at the chosen rate

    bool hasProblem() const;
    // "12.6–15.2 ms"
    std::string timeAt(BaudRate at) const;
    // "Bus time per scan: 12.6–15.2 ms at 125 kbit/s (250 kbit/s: 6.3–7.6 ms, 500 kbit/s: 3.2–3.8 ms)"
    std::string summary() const;
};

// Bus time above this at the chosen rate, in the worst case, is a warning:
// slower than the default expected packet rate of DeviceNet I/O connections.
inline constexpr double kExpectedPacketRateMs = 75;
// ... and above four expected packet rates a problem: slaves drop their connection.
inline constexpr double kConnectionLossMs = 4 * kExpectedPacketRateMs;

BusPlan planBus(const std::vector<BusSlave>& slaves, BaudRate rate);

// The warning (or problem) of a scan of `bits` at `rate`, if any: "slower
// than the default expected packet rate of DeviceNet I/O connections, 75 ms".
std::optional<BusNote> busTimeNote(const BitRange& bits, BaudRate rate);

// The field's published cable figures for a rate, in metres.
struct CableLimits {
    double thickTrunk = 0;
    double thinTrunk = 100;
    double drop = 6;
    double allDrops = 0;
    double thinWeight = 0; // a trunk of both cables holds when thick + thinWeight × thin <= thickTrunk
};
CableLimits cableLimits(BaudRate rate);
// "thick trunk 500 m, thin trunk 100 m, each drop 6 m, all drops 156 m, thick + 5 × thin 500 m"
std::string cableLimitsText(BaudRate rate);

struct CableLengths {
    std::optional<double> thick;
    std::optional<double> thin;
    std::vector<double> drops;
};

struct CableCheck {
    std::string rule; // "thick trunk at most 500 m"
    std::string found; // "520 m"
    bool holds = false;
};
// Each rule the lengths given touch, in the order of cableLimitsText.
std::vector<CableCheck> checkCables(BaudRate rate, const CableLengths& lengths);

} // namespace qs::bus
