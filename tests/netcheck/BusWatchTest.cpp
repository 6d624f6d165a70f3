/*
 * Feeds made-up bus traffic to BusWatch and checks what it records for each node and how that
 * compares with the slave rows of a project. CandumpText writes the traffic as a candump log,
 * watched() parses it and adds the frames in log order, and compare() turns the records into
 * findings and a summary. Passing lastFrameTime() as the current time keeps the results
 * independent of the real clock. Two helpers concerned with the bit rate are tested as well.
 */
#include "netcheck/BusWatch.h"
#include "netcheck/CandumpLog.h"

#include "CandumpText.h"

#include <gtest/gtest.h>

using namespace qs;
using namespace qs::netcheck;
using namespace qs::test;

namespace {

// Fills the first rows and leaves the others as BusProject sets them. std::copy does not grow its
// target, so rows must not be longer than project.rows. Findings count rows from 1, so the first
// one given here is row 1.
BusProject projectOf(const std::vector<SlaveRow>& rows, std::uint32_t gateway = 0)
{
    BusProject project;
    std::copy(rows.begin(), rows.end(), project.rows.begin());
    project.gatewayMacId = gateway;
    return project;
}

BusWatch watched(const BusProject& project, const CandumpText& log)
{
    BusWatch watch(project);
    const auto frames = parseCandump(log.text());
    EXPECT_TRUE(frames) << frames.error();
    // Log order matters, since whether a fragment fits depends on the one before it.
    for (const CanFrame& frame : *frames)
        watch.add(frame);
    return watch;
}

std::vector<std::string> findingTexts(const BusComparison& comparison)
{
    std::vector<std::string> texts;
    for (const Finding& finding : comparison.findings)
        texts.push_back(finding.text);
    return texts;
}

TEST(BusWatch, ReassemblesFragmentsWhereTheRowIsLongerThanEightBytes)
{
    // Row 1 says 10 bytes each way (fragmented); row 2 says 8 (one frame,
    // whose first byte is data, however it looks).
    const BusProject project = projectOf({ { "5", "10", "20", "" }, { "6", "8", "8", "" } });
    CandumpText log;
    // A fragment holds one control byte and up to 7 data bytes, so the 20-byte command takes 3
    // frames (7 + 7 + 6) and the 10-byte response 2 (7 + 3). The 8-byte command to node 6 starts
    // with 0x80, which read as a control byte would be a last fragment without a first; the row's
    // size of 8 keeps it from being read that way.
    log.poll(5, 20, 10).frame(0x400 | 6 << 3 | 5, { 0x80, 1, 2, 3, 4, 5, 6, 7 }).pollResponse(6, 8);
    const BusWatch watch = watched(project, log);
    EXPECT_EQ(watch.nodes()[5].pollResponseBytes, 10u);
    EXPECT_EQ(watch.nodes()[5].pollCommandBytes, 20u);
    EXPECT_EQ(watch.nodes()[5].frames, 5u); // 3 + 2 fragments
    EXPECT_EQ(watch.nodes()[6].pollCommandBytes, 8u);
    EXPECT_EQ(watch.nodes()[6].brokenFragments, 0u);
    EXPECT_TRUE(watch.compare(watch.lastFrameTime()).matches());
}

TEST(BusWatch, DropsFragmentsOutOfSequence)
{
    const BusProject project = projectOf({ { "5", "10", "0", "" } });
    // The message ID, 15 for a poll response, stands above the 6-bit node ID, which gives 0x3C5.
    const std::uint32_t response = 15u << 6 | 5;
    struct Case {
        const char* what;
        std::vector<std::vector<std::uint8_t>> frames;
        // Empty if no complete response could be put together.
        std::optional<std::uint32_t> bytes;
        std::size_t broken;
    };
    // The upper two bits of the first byte give the kind (0x00 first, 0x40 middle, 0x80 last), the
    // lower six the count. After count 0 comes 1, so 0x82 breaks the sequence. A second first
    // fragment drops the 2 bytes collected so far, counts as one break and starts over: 7 + 3 =
    // 10. The last case gives 7 + 1 + 1 = 9, the size seen on the bus and not the 10 of the row.
    const Case cases[] = {
        { "last without first", { { 0x81, 7, 8, 9 } }, std::nullopt, 1 },
        { "count skipped", { { 0x00, 0, 1, 2, 3, 4, 5, 6 }, { 0x82, 7, 8, 9 } }, std::nullopt, 1 },
        { "first again restarts", { { 0x00, 0, 1 }, { 0x00, 0, 1, 2, 3, 4, 5, 6 }, { 0x81, 7, 8, 9 } }, 10u, 1 },
        { "an empty frame", { { 0x00, 0, 1, 2, 3, 4, 5, 6 }, {} }, std::nullopt, 1 },
        { "middle then last", { { 0x00, 0, 1, 2, 3, 4, 5, 6 }, { 0x41, 7 }, { 0x82, 8 } }, 9u, 0 },
    };
    for (const Case& c : cases) {
        CandumpText log;
        for (const auto& data : c.frames)
            log.frame(response, data);
        const BusWatch watch = watched(project, log);
        EXPECT_EQ(watch.nodes()[5].pollResponseBytes, c.bytes) << c.what;
        EXPECT_EQ(watch.nodes()[5].brokenFragments, c.broken) << c.what;
    }
}

TEST(BusWatch, TellsMessageKindsAndWhoSentThem)
{
    const BusProject project = projectOf({ { "3", "1", "1", "" } });
    CandumpText log;
    // The responses carry the node ID of their sender, but identifiers of the form 0x400 | node <<
    // 3 | message with message 4 or 5 carry that of the receiver. So 0x44D, a poll command to node
    // 9, is recorded under node 9 without marking it as heard.
    log.frame(14u << 6 | 3, { 1 }) // strobe response
        .frame(13u << 6 | 3, { 1 }) // change of state
        .frame(0x400 | 9 << 3 | 5, { 1 }) // a poll command to 9: the master speaks, 9 does not
        .frame(0x400 | 9 << 3 | 4, { 1 }) // an explicit request to 9
        .frame(0x600, {}) // group 3
        .frame(0x7C0, {}) // group 4
        .frame(0x7F0, {})
        .raw("(1436509053.000000) can0 12345678#01")
        .duplicateMacCheck(3, 0x1234, 0xA1B2C3D4);
    const BusWatch watch = watched(project, log);
    const NodeSeen& three = watch.nodes()[3];
    EXPECT_TRUE(three.strobeResponse);
    EXPECT_TRUE(three.changeOfState);
    EXPECT_EQ(three.vendorId, 0x1234u);
    EXPECT_EQ(three.serialNumber, 0xA1B2C3D4u);
    EXPECT_FALSE(three.pollResponseBytes);
    EXPECT_FALSE(watch.nodes()[9].heard);
    EXPECT_TRUE(watch.nodes()[9].explicitMessages);
    EXPECT_EQ(watch.nodes()[9].pollCommandBytes, 1u);
    EXPECT_EQ(watch.group3Frames(), 1u);
    EXPECT_EQ(watch.group4Frames(), 1u);
    // These are 0x7F0, which lies above the group 4 identifiers, and the frame with the 8-digit
    // extended identifier.
    EXPECT_EQ(watch.otherFrames(), 2u);
    EXPECT_EQ(watch.frames(), 9u);
    // 9 was spoken to, not heard: it is in no row, but that is no finding.
    EXPECT_TRUE(watch.compare(watch.lastFrameTime()).matches());
}

TEST(BusWatch, SilenceIsCountedWithinTheWindowBeforeNow)
{
    const BusProject project = projectOf({ { "1", "1", "1", "" }, { "2", "1", "1", "" } });
    CandumpText log;
    // Node 2 last speaks before the 3000 ms wait, and the two frames of the final poll add 2 ms,
    // which makes 3002 ms. That is outside the default window but inside the 4000 ms one used
    // below. Node 1 is heard again after the wait.
    log.poll(1, 1, 1).poll(2, 1, 1).wait(3000000).poll(1, 1, 1);
    const BusWatch watch = watched(project, log);
    const BusComparison late = watch.compare(watch.lastFrameTime());
    EXPECT_EQ(findingTexts(late), std::vector<std::string> { "node 2: not heard for 3002 ms (row 2)" });
    EXPECT_EQ(late.summary(), "1 of 2 slaves answer");
    EXPECT_TRUE(watch.compare(watch.lastFrameTime(), 4000000).matches());
}

TEST(BusWatch, TheGatewayNeedsNoRow)
{
    CandumpText log;
    // Neither node has a row; 63 is excused because it is the project's gatewayMacId.
    log.duplicateMacCheck(63, 1, 1).duplicateMacCheck(62, 1, 1);
    const BusWatch watch = watched(projectOf({}, 63), log);
    EXPECT_EQ(findingTexts(watch.compare(watch.lastFrameTime())),
        std::vector<std::string> { "node 62: answers on the bus but is in no row" });
}

TEST(BusWatch, VendorIdIsCheckedAgainstTheCatalogueDeviceOfTheMnemonic)
{
    eds::Catalogue catalogue;
    eds::CatalogueEntry entry;
    entry.identity.ProdName = "DN-IO 8/8";
    entry.identity.VendCode = 90;
    catalogue.entries.push_back(entry);
    entry.identity.VendCode = 91; // the same name under a second maker
    catalogue.entries.push_back(entry);
    // Nodes 1 and 2 each match one of the two makers, so a vendor ID passes if any catalogue entry
    // of that name has it. Node 3 matches neither, and the message quotes the first entry's 90.
    // The mnemonic of node 4 is not in the catalogue, so its vendor ID has nothing to be checked
    // against.
    const BusProject project = projectOf({ { "1", "1", "1", "DN-IO 8/8" }, { "2", "1", "1", "DN-IO 8/8" },
        { "3", "1", "1", "DN-IO 8/8" }, { "4", "1", "1", "other" } });
    CandumpText log;
    log.duplicateMacCheck(1, 90, 1).duplicateMacCheck(2, 91, 2).duplicateMacCheck(3, 44, 3).duplicateMacCheck(4, 44, 4);
    const BusWatch watch = watched(project, log);
    EXPECT_EQ(findingTexts(watch.compare(watch.lastFrameTime(), kDefaultWindowMicroseconds, &catalogue)),
        std::vector<std::string> { "node 3: vendor ID 44 on the bus, 90 for \"DN-IO 8/8\" in the catalogue" });
    // Without a catalogue no vendor ID is compared, so even node 3 gives no finding.
    EXPECT_TRUE(watch.compare(watch.lastFrameTime()).matches());
}

TEST(BusWatch, SaysHowToListenAtTheProjectsRate)
{
    const std::tuple<bus::BaudRate, const char*> rates[] = {
        { bus::BaudRate::Rate125k, "ip link set can1 type can bitrate 125000 listen-only on" },
        { bus::BaudRate::Rate250k, "ip link set can1 type can bitrate 250000 listen-only on" },
        { bus::BaudRate::Rate500k, "ip link set can1 type can bitrate 500000 listen-only on" },
    };
    for (const auto& [rate, command] : rates)
        EXPECT_EQ(listenOnlyCommand("can1", rate), command);
    // An empty result means that the two rates agree.
    EXPECT_EQ(bitRateMismatch("can0", 125000, bus::BaudRate::Rate125k), std::nullopt);
    EXPECT_EQ(bitRateMismatch("can0", 250000, bus::BaudRate::Rate125k),
        "can0 runs at 250000 bit/s; the project's DNET_BAUD gives 125 kbit/s");
}

TEST(BusWatch, SummaryNamesTheFirstMismatchAndCountsTheRest)
{
    const BusProject project = projectOf({ { "1", "1", "1", "" }, { "12", "2", "1", "" }, { "13", "1", "1", "" } });
    CandumpText log;
    // The command size comes before the response size. Node 12 sends 4 input bytes where its row
    // says 2, and node 13 is sent 3 output bytes where its row says 1. Both still count as
    // answering; the summary spells out the first mismatch and counts the second as "1 more".
    log.poll(1, 1, 1).poll(12, 1, 4).poll(13, 3, 1);
    const BusWatch watch = watched(project, log);
    const BusComparison comparison = watch.compare(watch.lastFrameTime());
    EXPECT_EQ(comparison.summary(), "3 of 3 slaves answer; node 12: 4 input bytes on the bus, 2 in row 2 (1 more)");
}

} // namespace
