/*
 * Checks the CSV export of a byte placement and the import that reads it back. The export tests
 * compare whole lines, which pins the column order, the row order and the CR LF line ends, while
 * separate tables cover how a single field is quoted, guarded and cleaned. The file tests save
 * into the fixture's folder and read back both the export and the files that must stay as they
 * were. The import tests write a project, load it, and give the loaded map, rows and sizes to
 * importPlacementCsv, which changes the map it is handed.
 */
#include "offsets/PlacementCsv.h"
#include "common/Error.h"
#include "offsets/OffsetProject.h"
#include "offsets/PlacementIndex.h"

#include "FolderTest.h"
#include "ProjectBuilder.h"
#include "ProjectXml.h"
#include "TextCheck.h"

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
    // The search resumes two characters after each hit, past both CR and LF, so start ends at the
    // first character that belongs to no complete line.
    for (std::size_t end; (end = csv.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(csv.substr(start, end - start));
    // A rest without CR LF is kept with a marker, so that a missing last line end shows as a
    // mismatch with the expected line. Text that ends in CR LF leaves start equal to the size and
    // adds nothing.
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
    // The overlap, the collision and the offset beyond the array are no load errors, so a fixture
    // with all of them still has to load cleanly.
    ASSERT_TRUE(project.errors.empty());
    // Inputs come before outputs, and positions are ordered as numbers: 5 stands before 10 and 12,
    // which an order by text would not give. At a shared position, slave 3 comes before slave 12.
    // Position 450 is exported although it is beyond the array, while the text that is no position
    // gets no line.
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
    // The sizes are asserted first because the loop reads both vectors with one index; with fewer
    // expected lines it would run past their end.
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
}

TEST(PlacementCsvTest, FieldsQuotedAsRfc4180Has)
{
    // A comma, a double quote, a line feed or a carriage return calls for quotes, spaces at either
    // end do not. A quote inside is doubled, so a lone " becomes four: the opening one, the
    // doubled one and the closing one.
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
    // The guard goes in before the quoting: "\r=1" first gets its ' and is then quoted for the
    // carriage return, so the ' stands inside the quotes. What counts is how the text begins;
    // "a=b" and "Pump -1" stay as they are. "''" looks guarded and grows to "'''", while a lone '
    // or "'quoted" does not and is left alone.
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
        // Texts that begin as a guarded field does are guarded too, so that
        // reading the file back takes off only the ' written.
        { "'=1+2", "''=1+2" },
        { "''", "'''" },
        { "'\t", "''\t" },
        { "'", "'" },
    };
    for (const auto& [text, field] : cases)
        EXPECT_EQ(qs::csvField(text), field) << text;
}

// A hand-edited file may hold bytes in another encoding or control
// characters: the field is valid UTF-8 with them as U+FFFD, line breaks and
// tab kept, and still neutralised where it begins like a formula.
TEST(PlacementCsvTest, FieldsAreValidUtf8WithoutControlCharacters)
{
    // Each stray byte gets a replacement of its own, so \x07\x7F turns into two U+FFFD. C2 9B is
    // valid UTF-8 for one control character, U+009B, and so becomes a single U+FFFD. Its literal
    // is split before "2J" because a hexadecimal escape would otherwise take the 2 as a further
    // digit.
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

// A suite of its own is needed because GoogleTest does not let TEST and TEST_F share one suite
// name.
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
    // The file exists beforehand with other content, so the first save also shows that an older
    // file is replaced as a whole.
    const std::string file = write("placement.csv", "old");
    EXPECT_EQ(qs::savePlacementCsv(folder(), file, map, rows), std::nullopt);
    EXPECT_EQ(read(file), "Direction,Position,Slave ID,Slave mnemonic,Byte,Byte mnemonic\r\nOUT,4,7,Drive,0,Out\r\n");

    ::chmod(file.c_str(), 0444);
    // The mode 0444 binds the file and not its folder, and a plain rename over the file needs
    // rights in the folder only. The save therefore has to heed the mode of the old file itself.
    // An empty map is passed so that a save that did go through would show as a lost data line.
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
    // The three files that must survive hold the same text, so one comparison value serves for all
    // of them after each case.
    const std::string project = path("P");
    const std::string kept = "<Par_Gen/>\n";
    write("P/pargen.xml", kept);
    write("P/DefOffset.xml", kept);
    write("outside/victim", kept);
    struct Case {
        const char* name;
        std::string file; // below the project
        std::string linkTo; // empty: no link
        // True where the save must return an error. Where it is false, a regular file with the
        // export must stand at the path afterwards.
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
        // Three cases share map.csv, and create_symlink throws when the name is taken. remove
        // deletes a link itself and not its target, and does nothing where no file exists.
        // DefOffset.xml has to stay, as it is the very target of the first case.
        if (c.file == "map.csv")
            std::filesystem::remove(file);
        // A relative target is resolved from the folder that holds the link, so "pargen.xml" leads
        // to the project's own file, while the victim lies beside the project.
        if (!c.linkTo.empty())
            std::filesystem::create_symlink(c.linkTo, file);
        const qs::ErrorText error = qs::savePlacementCsv(project, file, {}, {});
        EXPECT_EQ(error.has_value(), c.refused);
        if (error) {
            // The message names the path that was asked for, also where the target of a link is
            // the reason for the refusal.
            EXPECT_NE(error->find(qs::quoted(file)), std::string::npos) << *error;
        } else {
            // symlink_status does not follow links, so a link left in place would fail here even
            // though its target is a regular file.
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
            // With 0 as the start, rfind can match only at the very beginning, which makes this a
            // test for the prefix.
            EXPECT_EQ(read(file).rfind("Direction,", 0), 0u);
        }
        // The files are checked after the accepted cases too, since writing through the link would
        // show only as a changed victim.
        for (const char* name : { "P/pargen.xml", "P/DefOffset.xml", "outside/victim" })
            EXPECT_EQ(read(path(name)), kept) << name;
    }
}

// A project whose placement is sound: mnemonics that need quoting, that
// begin like a formula or like a guarded one, a shared input position, an
// offset spelled "$A", a text that is no position, unplaced bytes with
// mnemonics.
class PlacementImportTest : public qs::test::FolderTest {
protected:
    // Writes a project from the map and the rows and loads it again, so that a test gets the map
    // as the reader yields it. The array sizes are fixed here: 16 input and 8 output bytes make 0
    // to 15 and 0 to 7 the valid positions. Each call uses the same paths, so a second one
    // replaces the project of the first on disk.
    qs::OffsetProject project(const qs::OffsetMap& map, const std::vector<qs::SlaveRow>& rows)
    {
        write("P/pargen.xml", qs::test::SettingsXml({ { "Eth_NumByte_IN", "16" }, { "Eth_NumByte_OUT", "8" } }).text());
        write("P/DNET_Net.xml", qs::test::SlaveListXml(rows).text());
        // ASSERT_EQ works only in a function returning void, so a failed save is recorded here and
        // loading still goes ahead.
        EXPECT_EQ(qs::saveOffsets(offsetMapFile(), map), std::nullopt);
        return qs::loadOffsetProject({ path("P"), path("P/pargen.xml"), offsetMapFile() });
    }
    std::string offsetMapFile() { return path("P/DefOffset.xml"); }
};

TEST_F(PlacementImportTest, ExportThenImportGivesTheSameFile)
{
    using qs::test::slaveOffsets;
    struct Fixture {
        const char* name;
        qs::OffsetMap map;
        std::vector<qs::SlaveRow> rows;
    };
    // Slaves 3 and 12 both have input byte 0 at position 0, which inputs may share, while the
    // output positions 7, 2 and 0 differ. The counts in the slave rows agree with the lengths of
    // the offset lists. The last two fixtures have no byte at a position, so nothing is left to
    // list but the header.
    const Fixture fixtures[] = {
        { "mnemonics of every kind",
            { slaveOffsets(3, { "0", "$A", "None", "abc" }, { "7", "None", "2" }, { "'=SUM(A1)", "''", "'", "'plain" },
                  { "=1+2", "-3", "two\nlines" }),
                slaveOffsets(12, { "0", "5" }, { "None", "0" }, { "\tlead", "\r=1" }, { "a,b", "say \"hi\"" }),
                slaveOffsets(1, { "15" }, {}, { "F\xc3\xbcllstand" }) },
            { { "3", "4", "3", "Pump, left" }, { "12", "2", "2", "'=x" }, { "1", "1", "0", "=cmd" } } },
        { "nothing placed", { slaveOffsets(7, { "None" }, { "None" }, { "m" }) }, { { "7", "1", "1", "" } } },
        { "no slaves", {}, {} },
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        qs::OffsetProject loaded = project(f.map, f.rows);
        // The text after << is evaluated only when the assertion fails, so front() is not called
        // on an empty list.
        ASSERT_TRUE(loaded.errors.empty()) << loaded.errors.front();
        // Read before the loop, because each round saves over this same file.
        const std::string written = read(offsetMapFile());
        const std::string csv = qs::placementCsv(loaded.map, loaded.rows);
        // Imported into the map as read, and into one with every byte "None".
        for (const bool cleared : { false, true }) {
            // Each round needs a fresh copy, since the import changes the map in place.
            qs::OffsetMap map = loaded.map;
            if (cleared) {
                for (qs::SlaveOffsets& record : map) {
                    // Only the offsets are cleared. The import sets mnemonics for listed bytes
                    // alone, so that of an unplaced byte, such as "m" of slave 7, could not come
                    // back from the CSV if it were dropped here.
                    record.OffsetIN = qs::OffsetList(record.NumByteIN);
                    record.OffsetOUT = qs::OffsetList(record.NumByteOUT);
                }
            }
            const auto imported = qs::importPlacementCsv(csv, map, loaded.rows, loaded.sizes);
            ASSERT_TRUE(imported) << imported.error();
            ASSERT_EQ(qs::saveOffsets(offsetMapFile(), map), std::nullopt);
            if (!cleared) {
                // Importing into the map the CSV came from must not change one byte of the saved
                // file, so "$A" and "abc" keep their spelling although the CSV does not carry it.
                // No byte counts as unset either, which shows that bytes without a position
                // beforehand are not counted.
                EXPECT_EQ(read(offsetMapFile()), written);
                EXPECT_EQ(imported->unset, 0u);
                continue;
            }
            // The same positions and mnemonics; only a spelling ("$A") or a
            // text that is no position ("abc") is not in the file.
            ASSERT_EQ(map.size(), loaded.map.size());
            for (std::size_t s = 0; s < map.size(); ++s) {
                for (const qs::ByteDirection direction : qs::kByteDirections) {
                    // Positions are compared and not texts, so "$A" equals the same position
                    // written in decimal, and "abc" equals "None".
                    EXPECT_EQ(qs::offsetPositions(map[s], direction), qs::offsetPositions(loaded.map[s], direction));
                    EXPECT_EQ(qs::mnemonicTexts(map[s], direction), qs::mnemonicTexts(loaded.map[s], direction));
                }
            }
        }
    }
}

TEST_F(PlacementImportTest, UnlistedBytesBecomeNoneAndListedOnesTakeTheFilesMnemonic)
{
    const std::vector<qs::SlaveRow> rows = { { "3", "2", "1", "Pump" } };
    qs::OffsetProject loaded
        = project({ qs::test::slaveOffsets(3, { "0", "1" }, { "4" }, { "a", "b" }, { "c" }) }, rows);
    const std::string header = "Direction,Position,Slave ID,Slave mnemonic,Byte,Byte mnemonic";
    // LF line endings, a byte order mark, no line end at the last line; the
    // guard taken off, a ' that is no guard kept.
    const auto imported = qs::importPlacementCsv(
        "\xEF\xBB\xBF" + header + "\nIN,9,3,Pump,1,'=b\nOUT,0,3,Pump,0,'x", loaded.map, loaded.rows, loaded.sizes);
    ASSERT_TRUE(imported) << imported.error();
    // The two listed bytes count as placed, although output byte 0 merely moves from 4 to 0. Input
    // byte 0 was at position 0 and is not listed, so it is the one unset byte.
    EXPECT_EQ(imported->placed, 2u);
    EXPECT_EQ(imported->unset, 1u);
    EXPECT_EQ(qs::test::texts(loaded.map[0].OffsetIN), (qs::test::Texts { "None", "9" }));
    // The unlisted byte 0 loses its position but keeps its mnemonic "a". Byte 1 gets "=b", because
    // the ' before a formula sign is the guard; in "'x" the ' belongs to the text.
    EXPECT_EQ(qs::test::texts(loaded.map[0].MnemonicIN), (qs::test::Texts { "a", "=b" }));
    EXPECT_EQ(qs::test::texts(loaded.map[0].OffsetOUT), (qs::test::Texts { "0" }));
    EXPECT_EQ(qs::test::texts(loaded.map[0].MnemonicOUT), (qs::test::Texts { "'x" }));
}

TEST_F(PlacementImportTest, ARefusedLineIsNamedAndNothingIsApplied)
{
    const std::vector<qs::SlaveRow> rows = { { "3", "2", "2", "Pump" }, { "12", "1", "1", "Valve \"V2\"" } };
    const qs::OffsetProject loaded = project(
        { qs::test::slaveOffsets(3, { "0", "None" }, { "1", "None" }), qs::test::slaveOffsets(12, { "4" }, { "3" }) },
        rows);
    const std::string header = "Direction,Position,Slave ID,Slave mnemonic,Byte,Byte mnemonic\r\n";
    // The project's mnemonic as a CSV field, with its quotes doubled and quotes around the whole.
    // The import compares the decoded text, and the messages show it without the doubling.
    const std::string valve = "\"Valve \"\"V2\"\"\"";
    const std::pair<std::string, std::string> cases[] = {
        { "",
            "line 1: the file is empty; a placement begins with the line \"" + header.substr(0, header.size() - 2)
                + "\"." },
        { "Direction,Position\r\nIN,0,3,Pump,0,\r\n", "line 1: not the header line" },
        { header + "IN,0,3,Pump,0,a\r\nIN,1,3,Pump,0,b\r\n",
            "line 3: input byte 0 of slave 3 is listed again; line 2 lists it first." },
        { header + "IN,0,3,Pump,0,\"two\nlines\"\r\nIN,1,3,Pump,0,\r\n",
            "line 4: input byte 0 of slave 3 is listed again; line 2 lists it first." },
        { header + "OUT,1,3,Pump,0,\r\nOUT,1,12," + valve + ",0,\r\n",
            "line 3: output position 1 is taken twice: line 2 puts output byte 0 of slave 3 there." },
        { header + "IN,16,3,Pump,0,\r\n",
            "line 2: position 16 lies outside the EtherNet/IP input array (positions 0 to 15)." },
        { header + "IN,0,3,Pump,0,\r\nOUT,8,3,Pump,0,\r\n",
            "line 3: position 8 lies outside the EtherNet/IP output array (positions 0 to 7)." },
        { header + "IN,0,4,Pump,0,\r\n", "line 2: the project has no slave with ID 4." },
        { header + "IN,0,3,Pumpe,0,\r\n", "line 2: the slave with ID 3 is \"Pump\" in the project, not \"Pumpe\"." },
        { header + "IN,0,12,Valve,0,\r\n", "line 2: the slave with ID 12 is \"Valve \"V2\"\" in the project" },
        { header + "IN,0,3,Pump,2,\r\n", "line 2: slave 3 has no input byte 2: it has 2 input bytes." },
        { header + "OUT,0,12," + valve + ",1,\r\n", "line 2: slave 12 has no output byte 1: it has 1 output byte." },
        { header + "IN,0,3,Pump,0\r\n", "line 2: the line has 5 fields, not the 6 of the header." },
        { header + "IN,0,3,Pump,0,,\r\n", "line 2: the line has 7 fields, not the 6 of the header." },
        { header + "\r\nIN,0,3,Pump,0,\r\n", "line 2: the line is empty." },
        { header + "In,0,3,Pump,0,\r\n", "line 2: the direction \"In\" is neither IN nor OUT." },
        { header + "IN,-1,3,Pump,0,\r\n", "line 2: the position \"-1\" is not a whole number of decimal digits." },
        { header + "IN, 1,3,Pump,0,\r\n", "line 2: the position \" 1\" is not a whole number of decimal digits." },
        { header + "IN,1,300,Pump,0,\r\n", "line 2: the slave ID \"300\" is not a whole number from 0 to 255." },
        { header + "IN,1,3,Pump,x,\r\n", "line 2: the byte \"x\" is not a whole number of decimal digits." },
        { header + "IN,1,3,Pump,0,\"open\r\nIN,2,3,Pump,1,\r\n", "line 2: a quoted field is not closed." },
        { header + "IN,1,3,Pump,0,\"a\"b\r\n", "line 2: a quoted field goes on after its closing quote." },
        { header + "IN,1,3,Pu\"mp,0,\r\n", "line 2: a double quote stands in a field that is not in double quotes." },
        { header + "IN,1,3,Pump,0,a\rb\r\n", "line 2: a carriage return stands without a line feed after it." },
        { header + "IN,1,3,Pump,0,Ger\xE4t\r\n",
            "line 2: the byte mnemonic holds bytes that are not UTF-8 or a control character." },
        { header + "IN,1,3,Pump\x1B[2J,0,\r\n",
            "line 2: the slave mnemonic holds bytes that are not UTF-8 or a control character." },
    };
    for (const auto& [csv, error] : cases) {
        SCOPED_TRACE(csv);
        qs::OffsetMap map = loaded.map;
        const auto imported = qs::importPlacementCsv(csv, map, loaded.rows, loaded.sizes);
        ASSERT_FALSE(imported);
        // The message has to begin with the expected text, so a case may leave out how it goes on.
        EXPECT_EQ(imported.error().rfind(error, 0), 0u) << imported.error();
        // An empty result is required for each message, also for those about \xE4 and \x1B, so
        // these bytes must not be passed on raw.
        EXPECT_EQ(qs::test::unshowableAt(imported.error()), "") << imported.error();
        EXPECT_EQ(map, loaded.map);
    }
}

} // namespace
