/*
 * Checks how a map of slaves is built from the slave list, filled with stored offsets, written
 * back and searched for output positions used twice. The fixture tests write XML into a test
 * folder, call the loader or saver on it and compare the result. Maps are compared as text through
 * dump, against records built by slave (bytes not yet placed) or slaveWith (offsets and mnemonics
 * given). The order matters: loadSlaves fixes the records and byte counts, and loadOffsets then
 * fits the offset file to them by position. The duplicate checks need no files and work on maps
 * built in memory.
 */
#include "offsets/OffsetMap.h"

#include "FolderTest.h"
#include "ProjectBuilder.h"
#include "ProjectXml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using qs::test::OffsetMapXml;
using qs::test::SlaveListXml;

const std::string kFixtures = QS_FIXTURES_DIR;

class OffsetFilesTest : public qs::test::FolderTest { };

// Turns a map into text, one line per record, so that a single EXPECT_EQ compares whole maps and a
// failure prints both sides. Every text stands in brackets: a list holding one empty text shows as
// "[]", while an empty list shows nothing after its colon.
std::string dump(const qs::OffsetMap& map)
{
    std::ostringstream out;
    // The parameter hides the helper of the same name, so the call inside has to stay fully
    // qualified.
    const auto list = [&out](const char* name, const auto& texts) {
        out << ' ' << name << ':';
        for (const auto& text : qs::test::texts(texts))
            out << '[' << text << ']';
    };
    for (const auto& record : map) {
        // An 8-bit integer would be streamed as a character, so the ID is widened to int to print
        // as digits.
        out << "ID " << int { record.ID } << " in " << record.NumByteIN << " out " << record.NumByteOUT;
        list("OffsetIN", record.OffsetIN);
        list("MnemonicIN", record.MnemonicIN);
        list("OffsetOUT", record.OffsetOUT);
        list("MnemonicOUT", record.MnemonicOUT);
        out << '\n';
    }
    return out.str();
}

// A record with its byte counts set but no byte placed, which is what loadSlaves is expected to
// deliver and what loadOffsets takes as its starting point.
qs::SlaveOffsets slave(std::uint8_t id, std::uint16_t in, std::uint16_t out)
{
    return qs::test::unplacedSlave(id, in, out);
}

// ---- loadSlaves ----

TEST(TSlaveDN, NewRecordIsEmpty)
{
    // Counts and ID must start at zero rather than undefined, and the four lists must hold nothing
    // at all, not even an empty text.
    const qs::SlaveOffsets record;
    EXPECT_EQ(dump({ record }), "ID 0 in 0 out 0 OffsetIN: MnemonicIN: OffsetOUT: MnemonicOUT:\n");
}

// A folder without a slave list is a valid state: the result is empty and no error is reported.
TEST_F(OffsetFilesTest, LoadSlavesWithoutSlaveListGivesAnEmptyMap)
{
    const auto loaded = qs::loadSlaves(folder());
    EXPECT_FALSE(loaded.error);
    EXPECT_TRUE(loaded.map.empty());
    EXPECT_TRUE(loaded.rows.empty());
}

TEST_F(OffsetFilesTest, LoadSlavesBuildsOneRecordPerChildElement)
{
    // The names of the root and of the row elements are not tested, so "Net" and "anything" serve
    // as well as the usual ones. The numbers come in several forms: "007" is 7, "$1" is
    // hexadecimal 1, and a leading blank as in " 63" is accepted.
    write("DNET_Net.xml",
        "<?xml version=\"1.0\"?><!-- c --><Net>"
            + SlaveListXml()
                  .row({ "007", "2", "$1", "Pump & valve" })
                  .raw("<anything ID=\" 63\" NB_IN=\"0\" NB_OUT=\"0\"/>")
                  .row({ "255", "0", "3", "" })
                  .content()
            + "</Net>");
    const auto loaded = qs::loadSlaves(folder());
    EXPECT_FALSE(loaded.error);
    EXPECT_EQ(dump(loaded.map), dump({ slave(7, 2, 1), slave(63, 0, 0), slave(255, 0, 3) }));
    ASSERT_EQ(loaded.rows.size(), 3u);
    // The rows keep the texts exactly as they stand in the file, while the map holds the numbers
    // read from them. A missing Mnemonic attribute, as in the second row, becomes an empty text
    // and is no error.
    EXPECT_EQ(loaded.rows[0], (qs::SlaveRow { "007", "2", "$1", "Pump & valve" }));
    EXPECT_EQ(loaded.rows[1], (qs::SlaveRow { " 63", "0", "0", "" }));
    EXPECT_EQ(loaded.rows[2], (qs::SlaveRow { "255", "0", "3", "" }));
}

TEST_F(OffsetFilesTest, LoadSlavesTakesTheFirstSixtyFourRowsAsTheSlaveListDoes)
{
    SlaveListXml rows;
    // The IDs restart at 0 after 63, so rows 65 to 70 carry IDs 0 to 5. If the last 64 rows were
    // kept instead of the first, the final ID would be 5 and not 63.
    for (int i = 0; i < 70; ++i)
        rows.row({ std::to_string(i % 64), "1", "1", "" });
    write("DNET_Net.xml", rows.text());
    const auto loaded = qs::loadSlaves(folder());
    EXPECT_FALSE(loaded.error);
    EXPECT_EQ(loaded.map.size(), 64u);
    EXPECT_EQ(loaded.rows.size(), 64u);
    EXPECT_EQ(loaded.rows.back().ID, "63");
}

// Reading ends at the first unusable row. The rows before it are kept, and the valid fourth row
// must not appear, because offsets are matched by position and a skipped row would move every
// later slave up by one.
TEST_F(OffsetFilesTest, LoadSlavesStopsAtARowWhoseCountIsNotAWholeNumber)
{
    struct Case {
        std::string third; // the third row, as it stands in the file
        std::string expectedEnd;
    };
    // The values 256, 65536 and -1 lie just outside the permitted ranges. A trailing blank as in
    // "2 " is refused, unlike the leading blank accepted above. An attribute that is absent gets a
    // different message from one that is present but empty.
    const std::vector<Case> cases = {
        { SlaveListXml().row({ "x", "1", "1", "" }).content(),
            "attribute \"ID\" holds \"x\", which is not a whole number from 0 to 255" },
        { SlaveListXml().row({ "3", "", "1", "" }).content(),
            "attribute \"NB_IN\" holds \"\", which is not a whole number from 0 to 65535" },
        { SlaveListXml().row({ "3", "1", "2 ", "" }).content(),
            "attribute \"NB_OUT\" holds \"2 \", which is not a whole number from 0 to 65535" },
        { SlaveListXml().row({ "256", "1", "1", "" }).content(),
            "attribute \"ID\" holds \"256\", which is not a whole number from 0 to 255" },
        { SlaveListXml().row({ "3", "-1", "1", "" }).content(),
            "attribute \"NB_IN\" holds \"-1\", which is not a whole number from 0 to 65535" },
        { SlaveListXml().row({ "3", "1", "65536", "" }).content(),
            "attribute \"NB_OUT\" holds \"65536\", which is not a whole number from 0 to 65535" },
        { "<row ID=\"3\" NB_IN=\"1\" Mnemonic=\"\"/>", "attribute \"NB_OUT\" is missing" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.third);
        // The path returned by write is part of the expected message. Two good rows come first, so
        // the row under test is number 3, counted from 1.
        const std::string file = write("DNET_Net.xml",
            SlaveListXml({ { "1", "1", "0", "a" }, { "2", "0", "2", "b" } })
                .raw(c.third)
                .row({ "4", "1", "1", "d" })
                .text());
        const auto loaded = qs::loadSlaves(folder());
        // This has to be an ASSERT, since the next line dereferences the optional.
        ASSERT_TRUE(loaded.error);
        EXPECT_EQ(*loaded.error, "Row 3 of \"" + file + "\": " + c.expectedEnd);
        EXPECT_EQ(dump(loaded.map), dump({ slave(1, 1, 0), slave(2, 0, 2) }));
        EXPECT_EQ(loaded.rows.size(), 2u);
    }
}

TEST_F(OffsetFilesTest, LoadSlavesPassesOnTheParseError)
{
    write("DNET_Net.xml", "<DNET_Net>" + SlaveListXml({ { "1", "1", "1", "" } }).content() + "\n<row ID=\"2\"");
    const auto loaded = qs::loadSlaves(folder());
    ASSERT_TRUE(loaded.error);
    EXPECT_NE(loaded.error->find("\nLine: 2\n<row ID=\"2\""), std::string::npos) << *loaded.error;
    EXPECT_TRUE(loaded.map.empty());
}

// ---- loadOffsets ----

struct OffsetsCase {
    const char* name;
    std::string content;
    // The whole map after loading, including slaves for which the file holds nothing.
    qs::OffsetMap expected;
    bool problem; // a message about a damaged node or row
};

// Takes the lists as input pair, then output pair, and derives the byte counts from their lengths.
// The helper it calls expects both offset lists before both mnemonic lists. As all four have the
// same type, the compiler would not notice a swap.
qs::SlaveOffsets slaveWith(std::uint8_t id, std::vector<std::string> offsetIn, std::vector<std::string> mnemonicIn,
    std::vector<std::string> offsetOut, std::vector<std::string> mnemonicOut)
{
    return qs::test::slaveOffsets(
        id, std::move(offsetIn), std::move(offsetOut), std::move(mnemonicIn), std::move(mnemonicOut));
}

// The offset file holds no slave IDs: the first node belongs to the first slave, the second to the
// second, and rows are matched to bytes in the same way.
TEST_F(OffsetFilesTest, LoadOffsetsMatchesByPosition)
{
    // Two slaves: ID 1 with 2 input and 1 output byte, ID 2 with 1 output byte.
    const qs::OffsetMap slaves = { slave(1, 2, 1), slave(2, 0, 1) };
    const OffsetMapXml fullFirst = OffsetMapXml().node({ "0", "1" }, { "499" }, { "a", "" }, { "o" });
    const qs::SlaveOffsets first = slaveWith(1, { "0", "1" }, { "a", "" }, { "499" }, { "o" });
    // Too few nodes or rows is not damage; the bytes left over read "None" with an empty mnemonic.
    // In the surplus case slave 1 has 2 inputs and 1 output, so its third input row and second
    // output row are dropped. Slave 2 has no inputs, so "5" is ignored and "7" kept, and the third
    // node has no slave. A missing ByteIN or ByteOUT or a row lacking an attribute is reported,
    // but a missing ByteIN does not matter to a slave without input bytes.
    const std::vector<OffsetsCase> cases = {
        { "empty root", "<Define_Offset/>", slaves, false },
        { "both slaves", OffsetMapXml(fullFirst).node({}, { "abc" }, {}, { "<&\"\xC3\xA9" }).text(),
            { first, slaveWith(2, {}, {}, { "abc" }, { "<&\"\xC3\xA9" }) }, false },
        { "surplus nodes and rows ignored",
            OffsetMapXml()
                .node({ "0", "1", "2" }, { "499", "9" }, { "a", "", "surplus" }, { "o", "surplus" })
                .node({ "5" }, { "7" }, { "surplus" })
                .node({ "8" }, {}, { "x" })
                .text(),
            { first, slaveWith(2, {}, {}, { "7" }, { "" }) }, false },
        { "missing node and rows stay None", OffsetMapXml().node({ "3" }, {}, { "only one" }).text(),
            { slaveWith(1, { "3", "None" }, { "only one", "" }, { "None" }, { "" }), slaves[1] }, false },
        { "names not tested, comments skipped",
            "<?xml version=\"1.0\"?><!-- c --><Map><!-- n --><Slave><ByteOUT><r Offset=\"4\" Mnemonic=\"q\"/>"
            "</ByteOUT><!-- x --><ByteIN><!-- r --><r Offset=\"5\" Mnemonic=\"\"/></ByteIN></Slave></Map>",
            { slaveWith(1, { "5", "None" }, { "", "" }, { "4" }, { "q" }), slaves[1] }, false },
        { "first ByteIN wins",
            OffsetMapXml()
                .raw("<Nodo_DNET><ByteIN><row Offset=\"1\" Mnemonic=\"\"/></ByteIN><ByteIN><row Offset=\"2\" "
                     "Mnemonic=\"\"/></ByteIN><ByteOUT/></Nodo_DNET>")
                .text(),
            { slaveWith(1, { "1", "None" }, { "", "" }, { "None" }, { "" }), slaves[1] }, false },
        { "node without ByteOUT",
            OffsetMapXml()
                .raw("<Nodo_DNET><ByteIN><row Offset=\"0\" Mnemonic=\"a\"/><row Offset=\"1\" Mnemonic=\"\"/></ByteIN>"
                     "</Nodo_DNET>")
                .node({}, { "6" })
                .text(),
            { slaveWith(1, { "0", "1" }, { "a", "" }, { "None" }, { "" }), slaveWith(2, {}, {}, { "6" }, { "" }) },
            true },
        { "no ByteIN is no loss without input bytes",
            OffsetMapXml(fullFirst)
                .raw("<Nodo_DNET><ByteOUT><row Offset=\"6\" Mnemonic=\"\"/></ByteOUT></Nodo_DNET>")
                .text(),
            { first, slaveWith(2, {}, {}, { "6" }, { "" }) }, false },
        { "row without Offset keeps its mnemonic",
            OffsetMapXml()
                .raw("<Nodo_DNET><ByteIN><row Mnemonic=\"m\"/><row Offset=\"1\" Mnemonic=\"b\"/></ByteIN><ByteOUT><row "
                     "Offset=\"2\"/></ByteOUT></Nodo_DNET>")
                .text(),
            { slaveWith(1, { "None", "1" }, { "m", "b" }, { "2" }, { "" }), slaves[1] }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = write("DefOffset.xml", c.content);
        const qs::OffsetsLoad loaded = qs::loadOffsets(file, slaves);
        // Even when a problem is reported the map is compared as well, because whatever could be
        // read must still be delivered.
        EXPECT_EQ(loaded.error.has_value(), c.problem) << loaded.error.value_or("");
        EXPECT_EQ(dump(loaded.map), dump(c.expected));
    }
}

TEST_F(OffsetFilesTest, LoadOffsetsNamesTheFileAndTheDamagedElement)
{
    // Two nodes are damaged: the second lacks ByteOUT although slave 2 has two output bytes, and
    // the third has a row without Mnemonic. The message names just the first damage, counting
    // nodes from 1.
    const std::string file = write("DefOffset.xml",
        OffsetMapXml()
            .node({ "1" }, {})
            .raw("<Nodo_DNET><ByteIN/></Nodo_DNET><Nodo_DNET><ByteIN/><ByteOUT><row "
                 "Offset=\"3\"/></ByteOUT></Nodo_DNET>")
            .text());
    const qs::OffsetsLoad damaged = qs::loadOffsets(file, { slave(1, 1, 0), slave(2, 0, 2), slave(3, 0, 1) });
    EXPECT_EQ(damaged.error,
        "The offset map \"" + file
            + "\" is damaged: element \"Nodo_DNET\" 2 has no \"ByteOUT\" element. What is missing there is shown as "
              "\"None\" with an empty mnemonic; the file stays as it is until the offsets are saved");
    // The later damage is read around all the same.
    EXPECT_EQ(damaged.map[2].OffsetOUT.text(0), "3");

    write("DefOffset.xml",
        OffsetMapXml().raw("<Nodo_DNET><ByteIN><row Offset=\"1\"/></ByteIN><ByteOUT/></Nodo_DNET>").text());
    // The message for a damaged row gives the row, its list and the node, with rows and nodes both
    // counted from 1.
    const auto error = qs::loadOffsets(file, { slave(1, 1, 0) }).error;
    ASSERT_TRUE(error);
    EXPECT_NE(
        error->find("row 1 of \"ByteIN\" in element \"Nodo_DNET\" 1 has no \"Mnemonic\" attribute"), std::string::npos)
        << *error;
}

TEST_F(OffsetFilesTest, LoadOffsetsFollowsAGrownOrShrunkByteCount)
{
    const std::string file = path("DefOffset.xml");
    // An empty result means success, so ASSERT_FALSE stops the test if writing failed. The file
    // now holds three input bytes and one output byte for the first slave.
    ASSERT_FALSE(qs::saveOffsets(file, { slaveWith(1, { "0", "1", "2" }, { "a", "b", "c" }, { "3" }, { "d" }) }));

    // One more byte in each direction than the file holds: the stored bytes keep their places and
    // the new ones are appended as "None".
    const qs::OffsetsLoad grown = qs::loadOffsets(file, { slave(1, 4, 2) });
    EXPECT_FALSE(grown.error);
    EXPECT_EQ(dump(grown.map),
        dump({ slaveWith(1, { "0", "1", "2", "None" }, { "a", "b", "c", "" }, { "3", "None" }, { "d", "" }) }));

    // The first slave now has one input and no output, so "1", "2" and "3" from the file are
    // dropped. Slave 9 has no node in the file and stays unplaced. Neither counts as an error.
    const qs::OffsetsLoad shrunk = qs::loadOffsets(file, { slave(1, 1, 0), slave(9, 1, 1) });
    EXPECT_FALSE(shrunk.error);
    EXPECT_EQ(dump(shrunk.map), dump({ slaveWith(1, { "0" }, { "a" }, {}, {}), slave(9, 1, 1) }));
    ASSERT_FALSE(qs::saveOffsets(file, shrunk.map));
    // After saving, the dropped bytes are gone from the file as well. ByteOUT is written even when
    // empty, and the unplaced slave gets a node with "None" rows, so that positions still match on
    // the next load.
    EXPECT_EQ(read(file),
        "<Define_Offset><Nodo_DNET><ByteIN><row Offset=\"0\" Mnemonic=\"a\"/></ByteIN><ByteOUT/></Nodo_DNET>"
        "<Nodo_DNET><ByteIN><row Offset=\"None\" Mnemonic=\"\"/></ByteIN><ByteOUT><row Offset=\"None\" "
        "Mnemonic=\"\"/></ByteOUT></Nodo_DNET></Define_Offset>");
}

TEST_F(OffsetFilesTest, LoadOffsetsReadsAnIndentedFileWithByteOrderMark)
{
    // In an indented file there is white space between the elements. If it counted as a child,
    // nodes and rows would be matched at the wrong positions.
    const qs::OffsetsLoad loaded = qs::loadOffsets(kFixtures + "/indented_bom.xml", { slave(5, 1, 2) });
    EXPECT_FALSE(loaded.error);
    EXPECT_EQ(dump(loaded.map), dump({ slaveWith(5, { "4" }, { "Level" }, { "None", "12" }, { "", "Start & stop" }) }));
}

TEST_F(OffsetFilesTest, LoadOffsetsWithoutFileOrWithAParseErrorLeavesTheMap)
{
    const qs::OffsetMap slaves = { slave(1, 2, 2) };
    // A project whose offsets were never saved has no such file, so this is not an error and the
    // slaves come back unplaced.
    const qs::OffsetsLoad missing = qs::loadOffsets(path("DefOffset.xml"), slaves);
    EXPECT_FALSE(missing.error);
    EXPECT_EQ(dump(missing.map), dump(slaves));

    const std::string file
        = write("DefOffset.xml", "<Define_Offset>\n" + OffsetMapXml().node({ "1" }, {}, { "a" }).content() + "\n<x");
    const qs::OffsetsLoad broken = qs::loadOffsets(file, slaves);
    ASSERT_TRUE(broken.error);
    EXPECT_NE(broken.error->find("\nLine: 3\n<x"), std::string::npos) << *broken.error;
    EXPECT_EQ(dump(broken.map), dump(slaves));
}

// ---- saveOffsets ----

TEST_F(OffsetFilesTest, SaveOffsetsWritesTheExactStructure)
{
    const std::string file = path("DefOffset.xml");
    // Covers characters that XML has to escape, a letter outside ASCII, an unplaced byte and a
    // slave without any bytes. The IDs are not in ascending order, and the nodes must follow the
    // order of the map.
    const qs::OffsetMap map = {
        slaveWith(7, { "0", "None" }, { "", "<&\">\xC3\xA9" }, { "499" }, { "m" }),
        slave(3, 0, 0),
    };
    ASSERT_FALSE(qs::saveOffsets(file, map));
    EXPECT_EQ(read(file), read(kFixtures + "/expected.xml"));

    // Saving over an existing file replaces its contents; an empty map leaves just the root
    // element.
    ASSERT_FALSE(qs::saveOffsets(file, {}));
    EXPECT_EQ(read(file), "<Define_Offset/>");
}

TEST_F(OffsetFilesTest, SavedMapLoadsBackAgainstTheSameSlaveList)
{
    write("DNET_Net.xml", SlaveListXml({ { "1", "3", "2", "" }, { "2", "0", "0", "" }, { "3", "0", "4", "" } }).text());
    auto built = qs::loadSlaves(folder());
    ASSERT_FALSE(built.error);
    qs::OffsetMap& map = built.map;
    // The lists have to be as long as the counts from the slave list, here 3 inputs and 2 outputs.
    // The odd texts, such as "007", " 7", "abc" and the empty one, must come back letter for
    // letter and not as normalised numbers.
    map[0].OffsetIN = qs::test::offsetList({ "None", "499", "007" });
    map[0].MnemonicIN = qs::test::sparseTexts({ "", "a & b", "\"quoted\" <tag>" });
    map[0].OffsetOUT = qs::test::offsetList({ "600", " 7" });
    map[0].MnemonicOUT = qs::test::sparseTexts({ "\xE6\xB8\xA9\xE5\xBA\xA6", "'single'" });
    map[2].OffsetOUT = qs::test::offsetList({ "abc", "", "-1", "0" });
    map[2].MnemonicOUT = qs::test::sparseTexts({ "x", "y", "  ", "z" });

    const std::string file = path("DefOffset.xml");
    ASSERT_FALSE(qs::saveOffsets(file, map));
    // The slaves are read afresh so that they carry no offsets. Loading into the map just saved
    // would pass even if the file had lost values.
    auto reread = qs::loadSlaves(folder());
    const qs::OffsetsLoad loaded = qs::loadOffsets(file, reread.map);
    EXPECT_FALSE(loaded.error);
    EXPECT_EQ(dump(loaded.map), dump(map));
}

TEST_F(OffsetFilesTest, SaveOffsetsFailureReturnsTheErrorAndKeepsTheOldFile)
{
    // A plain file used as if it were a folder makes the second target below impossible to create.
    const std::string plainFile = write("plain", "not a folder");
    const std::string old = OffsetMapXml().text();
    const std::string protectedFile = write("protected.xml", old);
    ASSERT_EQ(::chmod(protectedFile.c_str(), 0444), 0);
    const qs::OffsetMap map = { slave(1, 1, 1) };
    // Three ways to fail: the folder does not exist, a part of the path is not a folder, and the
    // target exists but is read-only. The error has to contain the target path in each case.
    for (const std::string& target : { path("missing/DefOffset.xml"), plainFile + "/DefOffset.xml", protectedFile }) {
        SCOPED_TRACE(target);
        const auto error = qs::saveOffsets(target, map);
        ASSERT_TRUE(error);
        EXPECT_NE(error->find(target), std::string::npos) << *error;
    }
    EXPECT_EQ(read(protectedFile), old);
    // The two entries are "plain" and "protected.xml". A third would be a partial or temporary
    // file left behind by a failed save.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.path()), fs::directory_iterator()), 2);
}

// ---- checkOutputDuplicates ----

std::string conflict(int firstId, int firstByte, int secondId, int secondByte)
{
    // The comparison is exact, including the line break, which is "\n\r" in that order. Bytes are
    // counted from 0 within their slave.
    return "Error in ByteOUT! The same byte of EtherNet/IP is used in two bytes DeviceNet.\n\r(First ID = "
        + std::to_string(firstId) + " Byte = " + std::to_string(firstByte) + ", Second ID = " + std::to_string(secondId)
        + " Byte = " + std::to_string(secondByte) + ")";
}

// An output byte placed beyond the positions the check covers.
std::string beyond(std::int64_t position, int id, int byte)
{
    return "Error in ByteOUT! The EtherNet/IP array has no byte " + std::to_string(position)
        + ": its bytes are numbered 0 to 499.\n(ID = " + std::to_string(id) + " Byte = " + std::to_string(byte) + ")";
}

qs::SlaveOffsets withOutputs(std::uint8_t id, std::vector<std::string> offsets)
{
    // One empty mnemonic per offset, so that both output lists have the same length.
    const std::vector<std::string> mnemonics(offsets.size());
    return slaveWith(id, {}, {}, std::move(offsets), mnemonics);
}

TEST(checkOutputDuplicates, ReportsTheFirstConflictInRecordAndByteOrder)
{
    struct Case {
        const char* name;
        qs::OffsetMap map;
        // No value means that the map passes the check.
        std::optional<std::string> expected;
    };
    // Records are walked in map order, not by ID, and the first finding ends the walk. With { 1, 2
    // } and { 2, 1 }, byte 0 of the second slave meets position 2 first, held by byte 1 of the
    // first slave, so the clash at 1 is not reported. Positions are compared as numbers: "$1F3" is
    // 256 + 240 + 3 = 499, "007" equals " 7" and "-0" equals 0. Texts that are no number and
    // negative ones are passed over, so two bytes at "-1" do not clash.
    const std::vector<Case> cases = {
        { "empty map", {}, std::nullopt },
        { "all different", { withOutputs(1, { "0", "1" }), withOutputs(2, { "2", "499" }) }, std::nullopt },
        { "same slave", { withOutputs(7, { "None", "0", "4", "1", "2", "4" }) }, conflict(7, 2, 7, 5) },
        { "two slaves in record order",
            { withOutputs(3, { "9", "8", "7", "6", "5" }), withOutputs(1, { "0", "1", "2", "3", "9" }) },
            conflict(3, 0, 1, 4) },
        { "only the first conflict", { withOutputs(1, { "1", "2" }), withOutputs(2, { "2", "1" }) },
            conflict(1, 1, 2, 0) },
        { "input duplicates accepted",
            { slaveWith(1, { "5", "5" }, { "", "" }, { "5" }, { "" }), slaveWith(2, { "5" }, { "" }, { "6" }, { "" }) },
            std::nullopt },
        { "hexadecimal position", { withOutputs(1, { "$1F3" }), withOutputs(2, { "499" }) }, conflict(1, 0, 2, 0) },
        { "position 500 on its own", { withOutputs(4, { "None", "500" }), withOutputs(5, { "600" }) },
            beyond(500, 4, 1) },
        { "largest position", { withOutputs(1, { "2147483647" }) }, beyond(2147483647, 1, 0) },
        { "a conflict met before a position beyond", { withOutputs(1, { "3", "3", "600" }) }, conflict(1, 0, 1, 1) },
        { "a position beyond met before a conflict", { withOutputs(1, { "600", "3", "3" }) }, beyond(600, 1, 0) },
        { "same position in other forms", { withOutputs(1, { "007" }), withOutputs(2, { " 7" }) },
            conflict(1, 0, 2, 0) },
        { "texts and negatives are not passed",
            { withOutputs(1, { "None", "", "abc", "-1", "7 ", "-0x10" }),
                withOutputs(2, { "None", "", "abc", "-1", "7 " }) },
            std::nullopt },
        { "-0 is position 0", { withOutputs(1, { "0" }), withOutputs(2, { "-0" }) }, conflict(1, 0, 2, 0) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qs::checkOutputDuplicates(c.map), c.expected);
    }
}

TEST(checkOutputDuplicates, LooksOnlyAtTheCountedBytes)
{
    // A record whose lists were shortened below its count is read as "None"
    // beyond them, never past their end.
    qs::SlaveOffsets record = withOutputs(1, { "3", "3" });
    // The count is still 2, taken from the two texts above. With the second "3" gone, byte 1 reads
    // as "None" and there is no clash left to report.
    record.OffsetOUT = qs::test::offsetList({ "3" });
    EXPECT_EQ(qs::checkOutputDuplicates({ record }), std::nullopt);
}

} // namespace
