#include "offsets/PlacementCsv.h"
#include "common/Error.h"
#include "offsets/OffsetProject.h"

#include "FolderTest.h"
#include "ProjectBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const std::string kProject = QS_FIXTURES_DIR "/placement";

// Splits on CR LF only, so a line feed inside a quoted field stays in its line.
std::vector<std::string> csvLines(const std::string& csv)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = csv.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(csv.substr(start, end - start));
    if (start < csv.size())
        lines.push_back(csv.substr(start) + " <- no CR LF at the end");
    return lines;
}

// The fixture holds an input overlap (position 5), an output collision
// (position 2), a hexadecimal offset, one beyond the array size, a text that
// is no position, and mnemonics that need quoting.
TEST(PlacementCsvTest, SmallProjectLineForLine)
{
    const qs::OffsetProject project
        = qs::loadOffsetProject({ kProject, kProject + "/pargen.xml", kProject + "/DefOffset.xml" });
    ASSERT_TRUE(project.errors.empty());
    const std::vector<std::string> expected = {
        "Direction,Position,Slave ID,Slave mnemonic,Byte,Byte mnemonic",
        "IN,0,3,\"Pump, left\",0,Run",
        "IN,5,3,\"Pump, left\",1,Speed low",
        "IN,5,12,\"Valve \"\"V2\"\"\",0,Open",
        "IN,10,12,\"Valve \"\"V2\"\"\",1,Closed",
        "IN,12,1,F\xc3\xbcllstand,0,\"line1\nline2\"",
        "OUT,2,3,\"Pump, left\",1,Stop",
        "OUT,2,12,\"Valve \"\"V2\"\"\",0,Cmd",
        "OUT,7,3,\"Pump, left\",0,Start",
        "OUT,450,12,\"Valve \"\"V2\"\"\",2,beyond",
    };
    const std::vector<std::string> lines = csvLines(qs::placementCsv(project.map, project.rows));
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
}

TEST(PlacementCsvTest, FieldsQuotedAsRfc4180Has)
{
    const std::pair<std::string, std::string> cases[] = {
        { "", "" },
        { "plain text", "plain text" },
        { " spaces kept ", " spaces kept " },
        { "a,b", "\"a,b\"" },
        { "say \"hi\"", "\"say \"\"hi\"\"\"" },
        { "\"", "\"\"\"\"" },
        { "two\nlines", "\"two\nlines\"" },
        { "cr\r", "\"cr\r\"" },
    };
    for (const auto& [text, field] : cases)
        EXPECT_EQ(qs::csvField(text), field) << text;
}

// Mnemonics a spreadsheet would evaluate when the PLC programmer opens the
// file: a leading ' keeps each one text.
TEST(PlacementCsvTest, FormulaFieldsAreNeutralised)
{
    const std::pair<std::string, std::string> cases[] = {
        { "=1+2", "'=1+2" },
        { "+41", "'+41" },
        { "-2", "'-2" },
        { "@SUM(A1:A9)", "'@SUM(A1:A9)" },
        { "\t=1", "'\t=1" },
        { "\r=1", "\"'\r=1\"" },
        { "=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0" },
        { "=HYPERLINK(\"http://127.0.0.1/\",\"x\")", "\"'=HYPERLINK(\"\"http://127.0.0.1/\"\",\"\"x\"\")\"" },
        { "a=b", "a=b" },
        { "Pump -1", "Pump -1" },
        { "'quoted", "'quoted" },
    };
    for (const auto& [text, field] : cases)
        EXPECT_EQ(qs::csvField(text), field) << text;
}

// A hand-edited file may hold bytes in another encoding or control
// characters: the field is valid UTF-8 with them as U+FFFD, line breaks and
// tab kept, and still neutralised where it begins like a formula.
TEST(PlacementCsvTest, FieldsAreValidUtf8WithoutControlCharacters)
{
    const std::pair<std::string, std::string> cases[] = {
        { "Ger\xE4t", "Ger\xEF\xBF\xBDt" },
        { "M\xC3\xBCller", "M\xC3\xBCller" },
        { "\x1B[2J", "\xEF\xBF\xBD[2J" },
        { "CSI \xC2\x9B"
          "2J",
            "CSI \xEF\xBF\xBD"
            "2J" },
        { "bell\x07\x7F", "bell\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "=\xE4", "'=\xEF\xBF\xBD" },
        { "\t=\x01", "'\t=\xEF\xBF\xBD" },
        { "a,\xE4", "\"a,\xEF\xBF\xBD\"" },
    };
    for (const auto& [text, field] : cases)
        EXPECT_EQ(qs::csvField(text), field) << text;
}

class PlacementCsvFileTest : public qs::test::FolderTest { };

TEST_F(PlacementCsvFileTest, SavedAtomicallyAndAFailedWriteKeepsTheOldFile)
{
    qs::SlaveOffsets slave;
    slave.ID = 7;
    slave.NumByteOUT = 1;
    slave.OffsetOUT = qs::test::offsetList({ "4" });
    slave.MnemonicOUT = qs::test::sparseTexts({ "Out" });
    const qs::OffsetMap map = { slave };
    const std::vector<qs::SlaveRow> rows = { { "7", "0", "1", "Drive" } };
    const std::string file = write("placement.csv", "old");
    EXPECT_EQ(qs::savePlacementCsv(folder(), file, map, rows), std::nullopt);
    EXPECT_EQ(read(file), "Direction,Position,Slave ID,Slave mnemonic,Byte,Byte mnemonic\r\nOUT,4,7,Drive,0,Out\r\n");

    ::chmod(file.c_str(), 0444);
    const qs::ErrorText error = qs::savePlacementCsv(folder(), file, {}, {});
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(file), std::string::npos) << *error;
    EXPECT_EQ(read(file), "Direction,Position,Slave ID,Slave mnemonic,Byte,Byte mnemonic\r\nOUT,4,7,Drive,0,Out\r\n");
}

// The export is named by the user, by default in the project: it never lands
// on one of the project's files, and a link in the project leading out of it
// is replaced, never written through.
TEST_F(PlacementCsvFileTest, NeverLandsOnAProjectFileNorLeavesTheProjectThroughALink)
{
    const std::string project = path("P");
    const std::string kept = "<Par_Gen/>\n";
    write("P/pargen.xml", kept);
    write("P/DefOffset.xml", kept);
    write("outside/victim", kept);
    struct Case {
        const char* name;
        std::string file; // below the project
        std::string linkTo; // empty: no link
        bool refused;
    };
    const Case cases[] = {
        { "onto DefOffset.xml", "DefOffset.xml", "", true },
        { "through a link onto pargen.xml", "map.csv", "pargen.xml", true },
        { "through a link out of the project", "map.csv", path("outside/victim"), false },
        { "a new file in the project", "map.csv", "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = project + "/" + c.file;
        if (c.file == "map.csv")
            std::filesystem::remove(file);
        if (!c.linkTo.empty())
            std::filesystem::create_symlink(c.linkTo, file);
        const qs::ErrorText error = qs::savePlacementCsv(project, file, {}, {});
        EXPECT_EQ(error.has_value(), c.refused);
        if (error) {
            EXPECT_NE(error->find(qs::quoted(file)), std::string::npos) << *error;
        } else {
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
            EXPECT_EQ(read(file).rfind("Direction,", 0), 0u);
        }
        for (const char* name : { "P/pargen.xml", "P/DefOffset.xml", "outside/victim" })
            EXPECT_EQ(read(path(name)), kept) << name;
    }
}

} // namespace
