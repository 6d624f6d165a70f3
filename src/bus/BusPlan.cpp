/*
 * Estimates how long one scan of a DeviceNet bus takes and checks cable lengths against the limits
 * of a baud rate. planBus cuts each slave's output and input bytes into frames, gives each frame a
 * fewest and a most bit count, and adds these up per slave and for the whole plan; busTimeNote
 * then judges the larger total. The plan stores bits rather than times, so summary and timeAt can
 * show the same plan at another rate. The cable functions share only the baud rate with this:
 * checkCables holds the given lengths against cableLimits.
 */
#include "bus/BusPlan.h"

#include <cstdio>
#include <numeric>

namespace qs::bus {
namespace {

constexpr std::uint32_t kFrameData = 8;
// A fragment gives one of its 8 bytes to the fragmentation header, which leaves 7 for data.
constexpr std::uint32_t kFragmentData = 7;

// Bit time in microseconds.
double bitMicroseconds(BaudRate rate)
{
    // At 125 kbit/s a bit takes 8 microseconds, at 500 kbit/s 2.
    return 1000.0 / kilobitsPerSecond(rate);
}

// Milliseconds to a tenth.
std::string tenths(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Metres and factors as given, without trailing zeros.
std::string plain(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

std::string metres(double value)
{
    return plain(value) + " m";
}

std::string msRange(const BitRange& bits, BaudRate rate)
{
    return tenths(milliseconds(bits.fewest, rate)) + "\xE2\x80\x93" + tenths(milliseconds(bits.most, rate)) + " ms";
}

std::string frameWord(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " frame" : " frames");
}

} // namespace

BaudRate baudRateOf(std::int32_t baudIndex)
{
    switch (baudIndex) {
    case 0:
        return BaudRate::Rate125k;
    case 1:
        return BaudRate::Rate250k;
    // Any index but 0 and 1, negative ones included, means 500 kbit/s.
    default:
        return BaudRate::Rate500k;
    }
}

int kilobitsPerSecond(BaudRate rate)
{
    switch (rate) {
    case BaudRate::Rate125k:
        return 125;
    case BaudRate::Rate250k:
        return 250;
    case BaudRate::Rate500k:
        break;
    }
    return 500;
}

std::uint32_t bitsPerSecond(BaudRate rate)
{
    return static_cast<std::uint32_t>(kilobitsPerSecond(rate)) * 1000;
}

BaudRate baudRateOfBitsPerSecond(std::uint32_t bits)
{
    for (const BaudRate rate : kBaudRates) {
        if (bitsPerSecond(rate) == bits)
            return rate;
    }
    // A speed that matches no rate also gives 500 kbit/s, so the result alone does not tell the
    // two cases apart.
    return BaudRate::Rate500k;
}

std::string rateName(BaudRate rate)
{
    return std::to_string(kilobitsPerSecond(rate)) + " kbit/s";
}

std::vector<std::uint32_t> frameSizes(std::uint32_t bytes)
{
    // Zero bytes still give one frame, an empty one, so a slave without data in a direction adds a
    // frame and its bits to the plan.
    if (bytes <= kFrameData)
        return { bytes };
    std::vector<std::uint32_t> frames;
    frames.reserve((bytes + kFragmentData - 1) / kFragmentData);
    for (std::uint32_t left = bytes; left > 0;) {
        const std::uint32_t data = std::min(left, kFragmentData);
        // The size includes the header byte: 20 bytes split into 7, 7 and 6 and give frames of 8,
        // 8 and 7.
        frames.push_back(data + 1);
        left -= data;
    }
    return frames;
}

BitRange frameBits(std::uint32_t dataBytes)
{
    // The upper figure leaves room for CAN's stuff bits: a frame of 8 bytes takes 111 to 135 bits.
    // The count is widened to 64 bits before it is multiplied.
    return { 47 + 8 * std::uint64_t { dataBytes }, 55 + 10 * std::uint64_t { dataBytes } };
}

double milliseconds(std::uint64_t bits, BaudRate rate)
{
    return static_cast<double>(bits) * bitMicroseconds(rate) / 1000.0;
}

bool BusPlan::hasProblem() const
{
    // Notes on fragmented data or a merely slow scan are information and do not count here.
    for (const BusNote& note : notes) {
        if (note.problem)
            return true;
    }
    return false;
}

std::string BusPlan::summary() const
{
    std::string text = "Bus time per scan: " + msRange(bits, rate) + " at " + rateName(rate) + " (";
    bool first = true;
    for (const BaudRate other : kBaudRates) {
        if (other == rate)
            continue;
        text += (first ? "" : ", ") + rateName(other) + ": " + msRange(bits, other);
        first = false;
    }
    return text + ")";
}

BusPlan planBus(const std::vector<BusSlave>& slaves, BaudRate rate)
{
    BusPlan plan;
    plan.rate = rate;
    plan.slaves.reserve(slaves.size());
    for (const BusSlave& slave : slaves) {
        SlaveFrames frames;
        frames.slave = slave;
        frames.outputFrames = frameSizes(slave.outputBytes);
        frames.inputFrames = frameSizes(slave.inputBytes);
        for (const auto* list : { &frames.outputFrames, &frames.inputFrames }) {
            for (const std::uint32_t data : *list) {
                const BitRange bits = frameBits(data);
                frames.bits.fewest += bits.fewest;
                frames.bits.most += bits.most;
            }
        }
        const std::string who = "slave " + std::to_string(slave.id) + " (row " + std::to_string(slave.row) + "): ";
        if (frames.outputFrames.size() > 1)
            plan.notes.push_back(
                { who + std::to_string(slave.outputBytes) + " output bytes in " + frameWord(frames.outputFrames.size()),
                    false });
        if (frames.inputFrames.size() > 1)
            plan.notes.push_back(
                { who + std::to_string(slave.inputBytes) + " input bytes in " + frameWord(frames.inputFrames.size()),
                    false });
        // The totals are taken before the move below, which leaves the frame lists unusable.
        plan.frames += frames.outputFrames.size() + frames.inputFrames.size();
        plan.bits.fewest += frames.bits.fewest;
        plan.bits.most += frames.bits.most;
        plan.slaves.push_back(std::move(frames));
    }
    // busTimeNote returns only the verdict; the worst time and the rate are put in front of it
    // here. The note comes last, after those on single slaves.
    if (std::optional<BusNote> note = busTimeNote(plan.bits, rate)) {
        const std::string worst = tenths(milliseconds(plan.bits.most, rate));
        note->text = "Bus time per scan up to " + worst + " ms at " + rateName(rate) + ": " + note->text;
        plan.notes.push_back(std::move(*note));
    }
    return plan;
}

std::optional<BusNote> busTimeNote(const BitRange& bits, BaudRate rate)
{
    const double worst = milliseconds(bits.most, rate);
    // The graver limit is tested first, or a scan slow enough to lose connections would be
    // reported as merely slow. A time exactly at a limit does not exceed it.
    if (worst > kConnectionLossMs)
        return BusNote { "slaves drop their connection after four expected packet rates", true };
    if (worst > kExpectedPacketRateMs)
        return BusNote { "slower than the default expected packet rate of DeviceNet I/O connections, 75 ms", false };
    return std::nullopt;
}

std::string BusPlan::timeAt(BaudRate at) const
{
    return msRange(bits, at);
}

CableLimits cableLimits(BaudRate rate)
{
    // The second and third figures are the same at each rate; the others shrink as the rate rises.
    switch (rate) {
    case BaudRate::Rate125k:
        return { 500, 100, 6, 156, 5 };
    case BaudRate::Rate250k:
        return { 250, 100, 6, 78, 2.5 };
    case BaudRate::Rate500k:
        break;
    }
    return { 100, 100, 6, 39, 1 };
}

std::string cableLimitsText(BaudRate rate)
{
    const CableLimits limits = cableLimits(rate);
    const std::string weight = limits.thinWeight == 1 ? "" : plain(limits.thinWeight) + " \xC3\x97 ";
    return "thick trunk " + metres(limits.thickTrunk) + ", thin trunk " + metres(limits.thinTrunk) + ", each drop "
        + metres(limits.drop) + ", all drops " + metres(limits.allDrops) + ", thick + " + weight + "thin "
        + metres(limits.thickTrunk);
}

std::vector<CableCheck> checkCables(BaudRate rate, const CableLengths& lengths)
{
    const CableLimits limits = cableLimits(rate);
    std::vector<CableCheck> checks;
    // A length exactly at its limit passes. Lengths that were not given produce no check at all,
    // so the result may be empty.
    const auto atMost = [&checks](std::string rule, double limit, double found) {
        checks.push_back({ std::move(rule) + " at most " + metres(limit), metres(found), found <= limit });
    };
    if (lengths.thick)
        atMost("thick trunk", limits.thickTrunk, *lengths.thick);
    if (lengths.thin)
        atMost("thin trunk", limits.thinTrunk, *lengths.thin);
    for (std::size_t i = 0; i < lengths.drops.size(); ++i)
        atMost("drop " + std::to_string(i + 1), limits.drop, lengths.drops[i]);
    // Drops can pass one by one and fail together: at 500 kbit/s seven drops of 6 m make 42 m,
    // over the 39 m allowed. The 0.0 keeps the sum a double; an int start would cut off fractions.
    if (!lengths.drops.empty())
        atMost("all drops", limits.allDrops, std::accumulate(lengths.drops.begin(), lengths.drops.end(), 0.0));
    if (lengths.thick && lengths.thin) {
        const std::string weight = limits.thinWeight == 1 ? "" : plain(limits.thinWeight) + " \xC3\x97 ";
        // Thin cable is weighted so that a mixed trunk can be held to the thick limit: with weight
        // 5 and limit 500 m, 200 m thick and 50 m thin count as 450 m and pass.
        atMost("thick + " + weight + "thin", limits.thickTrunk, *lengths.thick + limits.thinWeight * *lengths.thin);
    }
    return checks;
}

} // namespace qs::bus
