/*
 * Tests the parser for candump logs: which forms of line it accepts, what frame it makes of them,
 * and what it says about the first line it refuses. Accepted text becomes a list of CAN frames,
 * while a refusal gives an error with the line number, to which readCandumpFile adds the path.
 */
#include "netcheck/CandumpLog.h"

#include "TempDir.h"

#include <gtest/gtest.h>

using namespace qs;
using namespace qs::netcheck;
using namespace qs::test;

namespace {

struct LineCase {
    const char* line;
    // Seconds and fraction joined into one whole number: (1.500000) is 1500000.
    std::int64_t microseconds;
    std::uint32_t id;
    // Follows from the number of identifier digits: false for 3, true for 8.
    bool extended;
    // Set by an R directly after the '#'. A separate R at the end of the line is not part of the
    // data and leaves this false.
    bool remote;
    std::vector<std::uint8_t> data;
};

TEST(CandumpLog, ReadsEveryFormOfFrameCandumpWrites)
{
    const LineCase cases[] = {
        { "(1436509052.249713) can0 41C#0102", 1436509052249713, 0x41C, false, false, { 1, 2 } },
        { "(1436509052.249713) can0 41C#", 1436509052249713, 0x41C, false, false, {} },
        { "(0.000001) vcan1 7ff#0011223344556677", 1, 0x7FF, false, false,
            { 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77 } },
        { "(1.500000) can0 3C5#de.ad.BE.ef", 1500000, 0x3C5, false, false, { 0xDE, 0xAD, 0xBE, 0xEF } },
        { "(2.000000) can0 12345678#AA", 2000000, 0x12345678, true, false, { 0xAA } },
        { "(2.000000) can0 123#R", 2000000, 0x123, false, true, {} },
        { "(2.000000) can0 123#01 R", 2000000, 0x123, false, false, { 1 } },
        { "(2.000000)\tcan0  123#01\r", 2000000, 0x123, false, false, { 1 } },
    };
    for (const LineCase& c : cases) {
        const auto frames = parseCandump(c.line);
        // The streamed message is evaluated only if the assertion fails, so error() is not called
        // on a successful parse.
        ASSERT_TRUE(frames) << c.line << ": " << frames.error();
        ASSERT_EQ(frames->size(), 1u) << c.line;
        const CanFrame& frame = frames->front();
        EXPECT_EQ(frame.microseconds, c.microseconds) << c.line;
        EXPECT_EQ(frame.id, c.id) << c.line;
        EXPECT_EQ(frame.extended, c.extended) << c.line;
        EXPECT_EQ(frame.remote, c.remote) << c.line;
        // Only the first size bytes of the buffer belong to the frame; comparing just those checks
        // the length as well.
        EXPECT_EQ(std::vector<std::uint8_t>(frame.data.begin(), frame.data.begin() + frame.size), c.data) << c.line;
    }
}

TEST(CandumpLog, RefusesTheFirstBadLineByNumber)
{
    const std::pair<const char*, const char*> cases[] = {
        { "can0 41C#0102", "line 2: not \"(time) interface identifier#data\"" },
        { "(1436509052.24971) can0 41C#01", "line 2: time \"(1436509052.24971)\" is not (seconds.microseconds)" },
        { "(14365x9052.249713) can0 41C#01", "line 2: time \"(14365x9052.249713)\" is not (seconds.microseconds)" },
        { "(1.000000) can0 41C0102", "line 2: no '#' between identifier and data" },
        { "(1.000000) can0 41C##10102", "line 2: a CAN FD frame; DeviceNet carries classic frames only" },
        { "(1.000000) can0 41#01", "line 2: identifier \"41\" is neither 3 nor 8 hex digits" },
        { "(1.000000) can0 4G1#01", "line 2: identifier \"4G1\" is not hexadecimal" },
        { "(1.000000) can0 800#01", "line 2: identifier \"800\" is out of range" },
        { "(1.000000) can0 41C#010", "line 2: data \"010\" is not whole hex bytes" },
        { "(1.000000) can0 41C#000102030405060708", "line 2: data \"000102030405060708\" is more than 8 bytes" },
        { "(1.000000) can0 41C#R9", "line 2: remote frame \"R9\" is not R or R0 to R8" },
        { "(1.000000) can0 41C#01 X", "line 2: more after the frame than R or T" },
    };
    for (const auto& [line, message] : cases) {
        const auto frames = parseCandump(std::string("(0.000000) can0 000#\n") + line + "\n(2.000000) can0 %%%\n");
        ASSERT_FALSE(frames) << line;
        EXPECT_EQ(frames.error(), message);
    }
}

TEST(CandumpLog, FileErrorsNameThePath)
{
    TempDir dir;
    // Blank lines are skipped but still counted, which makes the bad line number 4.
    writeFile(dir / "bus.log", "\n(1.000000) can0 41C#01\n\nnonsense\n");
    const auto frames = readCandumpFile(dir / "bus.log");
    ASSERT_FALSE(frames);
    EXPECT_EQ(frames.error(), dir / "bus.log" + ": line 4: not \"(time) interface identifier#data\"");
    EXPECT_FALSE(readCandumpFile(dir / "missing.log"));
}

} // namespace
