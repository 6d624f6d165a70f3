/*
 * Tests the bus-check command, which compares a candump log of a DeviceNet bus with a project's
 * slave list and prints one line per finding, then a summary. The fixture writes a small project
 * and a log into its temporary folder, runs the command in process through runImageTool and hands
 * back the status, the output lines and the error text. Findings give kToolFailure, input that
 * cannot be used gives kToolUsage. Rows and log are built from the same numbers where they must
 * agree, so a finding comes from a difference the test put in.
 */
#include "CandumpText.h"
#include "ProjectXml.h"
#include "TempDir.h"

#include "cli/ImageTool.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace qs;
using namespace qs::test;

namespace {

struct BusCheckRun {
    int status = -1;
    std::vector<std::string> lines; // of standard output
    std::string err;
};

// getline drops the newline that ends a line, so a text of two complete lines gives two entries
// and no empty third, and an empty text gives none.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class BusCheckTest : public ::testing::Test {
protected:
    // A project whose gateway is MAC ID 0, and the log beside it.
    BusCheckRun check(const std::vector<SlaveRow>& rows, const std::string& log, std::vector<std::string> options = {})
    {
        // Each call writes the same three files anew, so a test may call check several times and a
        // run sees only its own rows and log. No DefOffset.xml is written; the command does
        // without it.
        writeFile(m_dir / "project/DNET_Net.xml", SlaveListXml(rows).text());
        writeFile(m_dir / "project/pargen.xml", SettingsXml({ { "DNET_DEV_ID", "0" }, { "DNET_BAUD", "0" } }).text());
        writeFile(m_dir / "bus.log", log);
        std::vector<std::string> args { "bus-check", m_dir / "project", m_dir / "bus.log" };
        args.insert(args.end(), options.begin(), options.end());
        std::ostringstream out;
        std::ostringstream err;
        BusCheckRun run;
        run.status = runImageTool(args, out, err);
        run.lines = linesOf(out.str());
        run.err = err.str();
        return run;
    }

    TempDir m_dir;
};

SlaveRow row(int id, int in, int out, const char* mnemonic = "")
{
    return { std::to_string(id), std::to_string(in), std::to_string(out), mnemonic };
}

// Slaves 1 to 63 of sizes from 0 to 20 bytes, and the gateway's own check.
std::vector<SlaveRow> fullRows()
{
    // The two sizes vary independently: ID 20 gets 20 input and 10 output bytes, ID 21 gets 0 and
    // 4, ID 13 has no output at all. fullScan repeats the same formulas, so both must change
    // together.
    std::vector<SlaveRow> rows;
    for (int id = 1; id < 64; ++id)
        rows.push_back(row(id, id % 21, (id * 7) % 13));
    return rows;
}
CandumpText fullScan()
{
    CandumpText log;
    // MAC ID 0 is the gateway and stands in no row; its own check must not be reported as an
    // unknown node.
    log.duplicateMacCheck(0, 1, 1);
    for (int id = 1; id < 64; ++id)
        log.poll(
            static_cast<std::uint32_t>(id), static_cast<std::size_t>((id * 7) % 13), static_cast<std::size_t>(id % 21));
    return log;
}

TEST_F(BusCheckTest, EachLogGivesItsFindings)
{
    struct Case {
        const char* what;
        std::vector<SlaveRow> rows;
        std::string log;
        int status;
        std::vector<std::string> lines; // the findings, then the summary
    };
    // In the second case 15 shifted left by 6 with MAC ID 9 gives identifier 0x3C9, the poll
    // response of node 9. Each of its two frames leads with one byte that is not data, so 7 and 3
    // bytes make the row's 10. Further down, a poll command alone does not count as hearing node
    // 7, while duplicate MAC checks alone do count as node 5 answering.
    const std::vector<Case> cases = {
        { "a 64-node scan that matches", fullRows(), fullScan().text(), kToolSuccess, { "63 of 63 slaves answer" } },
        { "a 10-byte poll response in frames of 8 and 4", { row(9, 10, 2) },
            CandumpText()
                .pollCommand(9, 2)
                .frame(15u << 6 | 9, { 0x00, 0, 1, 2, 3, 4, 5, 6 })
                .frame(15u << 6 | 9, { 0x81, 7, 8, 9 })
                .text(),
            kToolSuccess, { "1 of 1 slave answers" } },
        { "a slave that never answers", { row(1, 2, 2), row(7, 1, 1) },
            CandumpText().poll(1, 2, 2).pollCommand(7, 1).text(), kToolFailure,
            { "node 7: never heard (row 2)", "1 of 2 slaves answer" } },
        { "a wrong size each way", { row(12, 2, 4), row(20, 12, 3) },
            CandumpText().poll(12, 4, 4).poll(20, 1, 12).text(), kToolFailure,
            { "node 12: 4 input bytes on the bus, 2 in row 1", "node 20: 1 output byte on the bus, 3 in row 2",
                "2 of 2 slaves answer; node 12: 4 input bytes on the bus, 2 in row 1 (1 more)" } },
        { "a node in no row", { row(1, 1, 1) }, CandumpText().poll(1, 1, 1).pollResponse(33, 2).text(), kToolFailure,
            { "node 33: answers on the bus but is in no row",
                "1 of 1 slave answers; node 33: answers on the bus but is in no row" } },
        { "a duplicate MAC ID", { row(5, 1, 1) },
            CandumpText()
                .duplicateMacCheck(5, 90, 0x1234)
                .duplicateMacCheck(5, 90, 0x1234)
                .duplicateMacCheck(5, 90, 0xBEEF)
                .text(),
            kToolFailure,
            { "node 5: two devices check this MAC ID, serial numbers 0x00001234 and 0x0000BEEF",
                "1 of 1 slave answers; node 5: two devices check this MAC ID, serial numbers 0x00001234 and "
                "0x0000BEEF" } },
    };
    for (const Case& c : cases) {
        const BusCheckRun run = check(c.rows, c.log);
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.err;
        EXPECT_EQ(run.lines, c.lines) << c.what;
        EXPECT_EQ(run.err, "") << c.what;
    }
}

TEST_F(BusCheckTest, UnreadableInputIsTrouble)
{
    // poll logs a command and a response, so the bad line is the third.
    const BusCheckRun malformed
        = check({ row(1, 1, 1) }, CandumpText().poll(1, 1, 1).raw("(1.000000) can0 41C#0").text());
    EXPECT_EQ(malformed.status, kToolUsage);
    EXPECT_EQ(malformed.lines, std::vector<std::string> {});
    EXPECT_EQ(malformed.err, "qs20418-image: " + m_dir / "bus.log" + ": line 3: data \"0\" is not whole hex bytes\n");

    for (const std::vector<std::string>& options :
        { std::vector<std::string> { "--window", "0" }, { "--window", "two" }, { "--window=" }, { "extra" } }) {
        const BusCheckRun run = check({ row(1, 1, 1) }, CandumpText().poll(1, 1, 1).text(), options);
        EXPECT_EQ(run.status, kToolUsage) << options.front();
        EXPECT_NE(run.err.find("Try \"qs20418-image bus-check --help\"."), std::string::npos) << run.err;
    }
}

TEST_F(BusCheckTest, TheWindowDecidesSilence)
{
    const std::string log = CandumpText().poll(1, 1, 1).poll(2, 1, 1).wait(5000000).poll(1, 1, 1).text();
    EXPECT_EQ(check({ row(1, 1, 1), row(2, 1, 1) }, log).lines.front(), "node 2: not heard for 5002 ms (row 2)");
    // The silence of 5002 ms is longer than the default window but shorter than 5.5 seconds, so
    // the same log now has no finding.
    EXPECT_EQ(check({ row(1, 1, 1), row(2, 1, 1) }, log, { "--window", "5.5" }).status, kToolSuccess);
}

TEST_F(BusCheckTest, JsonCarriesNodesAndFindings)
{
    const BusCheckRun run
        = check({ row(12, 2, 1) }, CandumpText().poll(12, 1, 4).duplicateMacCheck(12, 90, 7).text(), { "--json" });
    EXPECT_EQ(run.status, kToolFailure);
    std::string text;
    for (const std::string& line : run.lines)
        text += line + "\n";
    // The three frames are the poll command, the poll response and the MAC check that brings
    // vendor 90 and serial number 7.
    EXPECT_NE(text.find("{\"node\": 12, \"frames\": 3, \"pollCommandBytes\": 1, \"pollResponseBytes\": 4, "
                        "\"strobeResponse\": false, \"changeOfState\": false, \"vendorId\": 90, \"serialNumber\": 7}"),
        std::string::npos)
        << text;
    EXPECT_NE(
        text.find("{\"kind\": \"inputBytes\", \"node\": 12, \"row\": 1, \"text\": \"node 12: 4 input bytes on the "
                  "bus, 2 in row 1\"}"),
        std::string::npos)
        << text;
}

} // namespace
