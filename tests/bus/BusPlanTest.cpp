/*
 * Checks the bus planner against figures worked out by hand: how messages split into frames, how
 * long a scan takes, which notes a plan carries and where the cable rules begin to fail. The tests
 * are mostly tables of cases run through one loop, with two helpers that build uniform slave lists
 * and flatten notes into strings. Expected texts are compared in full, so wording, order and
 * rounding are all part of what is checked.
 */
#include "bus/BusPlan.h"

#include <gtest/gtest.h>

namespace {

using namespace qs::bus;

std::vector<BusSlave> sameSlaves(std::size_t count, std::uint32_t in, std::uint32_t out)
{
    std::vector<BusSlave> slaves;
    // Row and address both count from 1, so slave 1 is in row 1; the notes print both numbers.
    for (std::size_t i = 0; i < count; ++i)
        slaves.push_back({ i + 1, static_cast<std::uint32_t>(i + 1), in, out });
    return slaves;
}

std::vector<std::string> noteTexts(const BusPlan& plan)
{
    std::vector<std::string> texts;
    for (const BusNote& note : plan.notes)
        texts.push_back(note.text + (note.problem ? " [problem]" : ""));
    return texts;
}

TEST(BusPlan, MessagesLongerThanEightBytesAreFragmentedIntoSevenDataBytesEach)
{
    // Up to 8 bytes fit one frame, and an empty message still takes one. Beyond that each frame
    // gives one byte to the fragment header: 9 bytes become 7 + 1 and 2 + 1, hence frames of 8 and
    // 3.
    const struct {
        std::uint32_t bytes;
        std::vector<std::uint32_t> frames;
    } cases[] = {
        { 0, { 0 } },
        { 1, { 1 } },
        { 8, { 8 } },
        { 9, { 8, 3 } },
        { 10, { 8, 4 } },
        { 14, { 8, 8 } },
        { 15, { 8, 8, 2 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(frameSizes(c.bytes), c.frames) << c.bytes;
    // 9362 full fragments carry 65534 bytes; the one byte left needs frame 9363, which holds it
    // and its header.
    const std::vector<std::uint32_t> largest = frameSizes(65535);
    EXPECT_EQ(largest.size(), 9363u);
    EXPECT_EQ(largest.back(), 2u);
}

// Ten slaves of four bytes each way: 20 frames of 79 to 95 bits.
TEST(BusPlan, TheWorkedExampleAtEachRate)
{
    const BusPlan plan = planBus(sameSlaves(10, 4, 4), BaudRate::Rate125k);
    EXPECT_EQ(plan.frames, 20u);
    EXPECT_EQ(plan.bits.fewest, 20u * 79);
    EXPECT_EQ(plan.bits.most, 20u * 95);
    // 20 x 79 = 1580 bits at 125 bits per millisecond take 12.64 ms, and 20 x 95 = 1900 bits take
    // 15.2 ms.
    EXPECT_DOUBLE_EQ(milliseconds(plan.bits.fewest, BaudRate::Rate125k), 12.64);
    EXPECT_DOUBLE_EQ(milliseconds(plan.bits.most, BaudRate::Rate125k), 15.2);
    // The literals are split after the dash because a hex escape runs on through any hex digits
    // that follow: "\x93" and "15.2" in one literal would be read as a single escape.
    EXPECT_EQ(plan.summary(),
        "Bus time per scan: 12.6\xE2\x80\x93"
        "15.2 ms at 125 kbit/s (250 kbit/s: 6.3\xE2\x80\x93"
        "7.6 ms, 500 kbit/s: 3.2\xE2\x80\x93"
        "3.8 ms)");
    EXPECT_TRUE(plan.notes.empty());
    // The chosen rate moves to the front and the other two follow in ascending order.
    EXPECT_EQ(planBus(sameSlaves(10, 4, 4), BaudRate::Rate500k).summary(),
        "Bus time per scan: 3.2\xE2\x80\x93"
        "3.8 ms at 500 kbit/s (125 kbit/s: 12.6\xE2\x80\x93"
        "15.2 ms, 250 kbit/s: 6.3\xE2\x80\x93"
        "7.6 ms)");
}

TEST(BusPlan, WarningsForFragmentsAndForSlowScans)
{
    // A full 8-byte frame takes at most 135 bits, so 128 of them are 17280 bits: 138.2 ms at 125
    // kbit/s, over the 75 ms limit, but 69.1 ms at 250 kbit/s, which earns no note. In the last
    // case each slave needs seven full frames and an empty one, 7 x 135 + 55 = 1000 bits; 64
    // slaves take 512 ms, beyond 4 x 75 = 300 ms, and the note becomes a problem.
    const struct {
        const char* what;
        std::vector<BusSlave> slaves;
        BaudRate rate;
        std::size_t frames;
        std::vector<std::string> notes;
    } cases[] = {
        { "an empty list", {}, BaudRate::Rate125k, 0, {} },
        { "0-byte messages are one frame each", { { 1, 9, 0, 0 } }, BaudRate::Rate500k, 2, {} },
        { "a fragmented slave", { { 1, 3, 8, 8 }, { 2, 5, 9, 10 } }, BaudRate::Rate500k, 6,
            { "slave 5 (row 2): 10 output bytes in 2 frames", "slave 5 (row 2): 9 input bytes in 2 frames" } },
        { "64 slaves of 8 bytes at 500 kbit/s", sameSlaves(64, 8, 8), BaudRate::Rate500k, 128, {} },
        { "64 slaves of 8 bytes at 250 kbit/s", sameSlaves(64, 8, 8), BaudRate::Rate250k, 128, {} },
        { "64 slaves of 8 bytes at 125 kbit/s", sameSlaves(64, 8, 8), BaudRate::Rate125k, 128,
            { "Bus time per scan up to 138.2 ms at 125 kbit/s: slower than the default expected packet rate of "
              "DeviceNet I/O connections, 75 ms" } },
        { "64 slaves of 7 fragments at 125 kbit/s", sameSlaves(64, 0, 49), BaudRate::Rate125k, 64 * 8,
            [] {
                std::vector<std::string> notes;
                for (std::size_t i = 1; i <= 64; ++i)
                    notes.push_back(
                        "slave " + std::to_string(i) + " (row " + std::to_string(i) + "): 49 output bytes in 7 frames");
                notes.push_back("Bus time per scan up to 512.0 ms at 125 kbit/s: slaves drop their connection after "
                                "four expected packet rates [problem]");
                return notes;
            }() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const BusPlan plan = planBus(c.slaves, c.rate);
        EXPECT_EQ(plan.frames, c.frames);
        EXPECT_EQ(noteTexts(plan), c.notes);
        // In this table a problem note comes last, so looking at the final note is enough; the
        // test for an empty list must come first, as back() needs an element.
        EXPECT_EQ(plan.hasProblem(), !c.notes.empty() && c.notes.back().find("[problem]") != std::string::npos);
    }
    // Both 0-byte frames: 47 to 55 bits each.
    const BusPlan empty = planBus({ { 1, 9, 0, 0 } }, BaudRate::Rate500k);
    EXPECT_EQ(empty.bits.fewest, 94u);
    EXPECT_EQ(empty.bits.most, 110u);
}

// Each rule just inside and just beyond its limit, at each rate.
TEST(BusPlan, CableRulesAtTheirLimits)
{
    const struct {
        BaudRate rate;
        double thick, thin, drop, allDrops, weight;
    } limits[] = {
        { BaudRate::Rate125k, 500, 100, 6, 156, 5 },
        { BaudRate::Rate250k, 250, 100, 6, 78, 2.5 },
        { BaudRate::Rate500k, 100, 100, 6, 39, 1 },
    };
    for (const auto& l : limits) {
        SCOPED_TRACE(rateName(l.rate));
        for (const double beyond : { 0.0, 0.5 }) {
            const auto holds = [&](const CableLengths& lengths) {
                const std::vector<CableCheck> checks = checkCables(l.rate, lengths);
                // With no checks at all `all` would stay true and the limits would seem to hold.
                EXPECT_FALSE(checks.empty());
                bool all = true;
                for (const CableCheck& check : checks)
                    all = all && check.holds;
                return all;
            };
            const bool inside = beyond == 0;
            EXPECT_EQ(holds({ l.thick + beyond, std::nullopt, {} }), inside);
            EXPECT_EQ(holds({ std::nullopt, l.thin + beyond, {} }), inside);
            // The two drops add up to 7.5 m at most, far below the limit for all drops, so only
            // the rule for a single drop can fail.
            EXPECT_EQ(holds({ std::nullopt, std::nullopt, { 1, l.drop + beyond } }), inside);
            // Drops of 3 m up to the sum, then the last one a little longer.
            std::vector<double> drops(static_cast<std::size_t>(l.allDrops / 3) - 1, 3.0);
            // At 125 kbit/s there are 156 / 3 - 1 = 51 drops before this one, making 156 m or
            // 156.5 m in all, while the longest drop stays at 3.5 m, within its own limit of 6 m.
            drops.push_back(3.0 + beyond);
            EXPECT_EQ(holds({ std::nullopt, std::nullopt, drops }), inside);
            // Both cables: thick + weight x thin against the thick trunk's limit.
            const double thin = 20;
            // At 250 kbit/s this is 250 - 2.5 x 20 = 200 m of thick cable, plus `beyond`. Each
            // cable alone is within its limit, so the combined rule decides.
            EXPECT_EQ(holds({ l.thick - l.weight * thin + beyond, thin, {} }), inside);
        }
    }
    const std::vector<CableCheck> failed = checkCables(BaudRate::Rate250k, { 200, 30, { 7 } }); // 200 + 2.5 x 30 = 275
    std::vector<std::string> told;
    for (const CableCheck& check : failed)
        told.push_back(check.rule + ": " + check.found + (check.holds ? "" : " [fails]"));
    // Rules that hold are listed along with those that fail, in a fixed order: the 7 m drop breaks
    // its own limit but not the one for all drops.
    EXPECT_EQ(told,
        (std::vector<std::string> { "thick trunk at most 250 m: 200 m", "thin trunk at most 100 m: 30 m",
            "drop 1 at most 6 m: 7 m [fails]", "all drops at most 78 m: 7 m",
            "thick + 2.5 \xC3\x97 thin at most 250 m: 275 m [fails]" }));
    EXPECT_EQ(cableLimitsText(BaudRate::Rate125k),
        "thick trunk 500 m, thin trunk 100 m, each drop 6 m, all drops 156 m, thick + 5 \xC3\x97 thin 500 m");
}

} // namespace
