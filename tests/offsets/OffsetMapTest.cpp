#include "offsets/OffsetMap.h"

#include "FolderTest.h"
#include "ProjectBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kFixtures = QS_FIXTURES_DIR;

class OffsetFilesTest : public qs::test::FolderTest { };

std::string dump(const qs::OffsetMap& map)
{
    std::ostringstream out;
    const auto list = [&out](const char* name, const auto& texts) {
        out << ' ' << name << ':';
        for (const auto& text : qs::test::texts(texts))
            out << '[' << text << ']';
    };
    for (const auto& record : map) {
        out << "ID " << int { record.ID } << " in " << record.NumByteIN << " out " << record.NumByteOUT;
        list("OffsetIN", record.OffsetIN);
        list("MnemonicIN", record.MnemonicIN);
        list("OffsetOUT", record.OffsetOUT);
        list("MnemonicOUT", record.MnemonicOUT);
        out << '\n';
    }
    return out.str();
}

qs::SlaveOffsets slave(std::uint8_t id, std::uint16_t in, std::uint16_t out)
{
    return qs::test::unplacedSlave(id, in, out);
}

std::string dnetRow(const std::string& id, const std::string& in, const std::string& out, const std::string& name)
{
    return "<row ID=\"" + id + "\" NB_IN=\"" + in + "\" NB_OUT=\"" + out + "\" Mnemonic=\"" + name + "\"/>";
}

// ---- loadSlaves ----

TEST(TSlaveDN, NewRecordIsEmpty)
{
    const qs::SlaveOffsets record;
    EXPECT_EQ(dump({ record }), "ID 0 in 0 out 0 OffsetIN: MnemonicIN: OffsetOUT: MnemonicOUT:\n");
}

TEST_F(OffsetFilesTest, LoadSlavesWithoutSlaveListGivesAnEmptyMap)
{
    const auto loaded = qs::loadSlaves(folder());
    EXPECT_FALSE(loaded.error);
    EXPECT_TRUE(loaded.map.empty());
    EXPECT_TRUE(loaded.rows.empty());
}

TEST_F(OffsetFilesTest, LoadSlavesBuildsOneRecordPerChildElement)
{
    write("DNET_Net.xml",
        "<?xml version=\"1.0\"?><!-- c --><Net>" + dnetRow("007", "2", "$1", "Pump &amp; valve")
            + "<anything ID=\" 63\" NB_IN=\"0\" NB_OUT=\"0\"/>" + dnetRow("255", "0", "3", "") + "</Net>");
    const auto loaded = qs::loadSlaves(folder());
    EXPECT_FALSE(loaded.error);
    EXPECT_EQ(dump(loaded.map), dump({ slave(7, 2, 1), slave(63, 0, 0), slave(255, 0, 3) }));
    ASSERT_EQ(loaded.rows.size(), 3u);
    EXPECT_EQ(loaded.rows[0], (qs::SlaveRow { "007", "2", "$1", "Pump & valve" }));
    EXPECT_EQ(loaded.rows[1], (qs::SlaveRow { " 63", "0", "0", "" }));
    EXPECT_EQ(loaded.rows[2], (qs::SlaveRow { "255", "0", "3", "" }));
}

TEST_F(OffsetFilesTest, LoadSlavesTakesTheFirstSixtyFourRowsAsTheSlaveListDoes)
{
    std::string rows;
    for (int i = 0; i < 70; ++i)
        rows += dnetRow(std::to_string(i % 64), "1", "1", "");
    write("DNET_Net.xml", "<DNET_Net>" + rows + "</DNET_Net>");
    const auto loaded = qs::loadSlaves(folder());
    EXPECT_FALSE(loaded.error);
    EXPECT_EQ(loaded.map.size(), 64u);
    EXPECT_EQ(loaded.rows.size(), 64u);
    EXPECT_EQ(loaded.rows.back().ID, "63");
}

TEST_F(OffsetFilesTest, LoadSlavesStopsAtARowWhoseCountIsNotAWholeNumber)
{
    struct Case {
        std::string third; // the third row
        std::string expectedEnd;
    };
    const std::vector<Case> cases = {
        { dnetRow("x", "1", "1", ""), "attribute \"ID\" holds \"x\", which is not a whole number from 0 to 255" },
        { dnetRow("3", "", "1", ""), "attribute \"NB_IN\" holds \"\", which is not a whole number from 0 to 65535" },
        { dnetRow("3", "1", "2 ", ""),
            "attribute \"NB_OUT\" holds \"2 \", which is not a whole number from 0 to 65535" },
        { dnetRow("256", "1", "1", ""), "attribute \"ID\" holds \"256\", which is not a whole number from 0 to 255" },
        { dnetRow("3", "-1", "1", ""),
            "attribute \"NB_IN\" holds \"-1\", which is not a whole number from 0 to 65535" },
        { dnetRow("3", "1", "65536", ""),
            "attribute \"NB_OUT\" holds \"65536\", which is not a whole number from 0 to 65535" },
        { "<row ID=\"3\" NB_IN=\"1\" Mnemonic=\"\"/>", "attribute \"NB_OUT\" is missing" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.third);
        const std::string file = write("DNET_Net.xml",
            "<DNET_Net>" + dnetRow("1", "1", "0", "a") + dnetRow("2", "0", "2", "b") + c.third
                + dnetRow("4", "1", "1", "d") + "</DNET_Net>");
        const auto loaded = qs::loadSlaves(folder());
        ASSERT_TRUE(loaded.error);
        EXPECT_EQ(*loaded.error, "Row 3 of \"" + file + "\": " + c.expectedEnd);
        EXPECT_EQ(dump(loaded.map), dump({ slave(1, 1, 0), slave(2, 0, 2) }));
        EXPECT_EQ(loaded.rows.size(), 2u);
    }
}

TEST_F(OffsetFilesTest, LoadSlavesPassesOnTheParseError)
{
    write("DNET_Net.xml", "<DNET_Net>" + dnetRow("1", "1", "1", "") + "\n<row ID=\"2\"");
    const auto loaded = qs::loadSlaves(folder());
    ASSERT_TRUE(loaded.error);
    EXPECT_NE(loaded.error->find("\nLine: 2\n<row ID=\"2\""), std::string::npos) << *loaded.error;
    EXPECT_TRUE(loaded.map.empty());
}

// ---- loadOffsets ----

struct OffsetsCase {
    const char* name;
    std::string content;
    qs::OffsetMap expected;
    bool problem; // a message about a damaged node or row
};

qs::SlaveOffsets slaveWith(std::uint8_t id, std::vector<std::string> offsetIn, std::vector<std::string> mnemonicIn,
    std::vector<std::string> offsetOut, std::vector<std::string> mnemonicOut)
{
    return qs::test::slaveOffsets(
        id, std::move(offsetIn), std::move(offsetOut), std::move(mnemonicIn), std::move(mnemonicOut));
}

std::string offsetRow(const std::string& offset, const std::string& mnemonic)
{
    return "<row Offset=\"" + offset + "\" Mnemonic=\"" + mnemonic + "\"/>";
}

std::string node(const std::string& in, const std::string& out)
{
    return "<Nodo_DNET><ByteIN>" + in + "</ByteIN><ByteOUT>" + out + "</ByteOUT></Nodo_DNET>";
}

TEST_F(OffsetFilesTest, LoadOffsetsMatchesByPosition)
{
    // Two slaves: ID 1 with 2 input and 1 output byte, ID 2 with 1 output byte.
    const qs::OffsetMap slaves = { slave(1, 2, 1), slave(2, 0, 1) };
    const auto root = [](const std::string& nodes) { return "<Define_Offset>" + nodes + "</Define_Offset>"; };
    const std::string fullFirst = node(offsetRow("0", "a") + offsetRow("1", ""), offsetRow("499", "o"));
    const qs::SlaveOffsets first = slaveWith(1, { "0", "1" }, { "a", "" }, { "499" }, { "o" });
    const std::vector<OffsetsCase> cases = {
        { "empty root", "<Define_Offset/>", slaves, false },
        { "both slaves", root(fullFirst + node("", offsetRow("abc", "&lt;&amp;&quot;\xC3\xA9"))),
            { first, slaveWith(2, {}, {}, { "abc" }, { "<&\"\xC3\xA9" }) }, false },
        { "surplus nodes and rows ignored",
            root(node(offsetRow("0", "a") + offsetRow("1", "") + offsetRow("2", "surplus"),
                     offsetRow("499", "o") + offsetRow("9", "surplus"))
                + node(offsetRow("5", "surplus"), offsetRow("7", "")) + node(offsetRow("8", "x"), "")),
            { first, slaveWith(2, {}, {}, { "7" }, { "" }) }, false },
        { "missing node and rows stay None", root(node(offsetRow("3", "only one"), "")),
            { slaveWith(1, { "3", "None" }, { "only one", "" }, { "None" }, { "" }), slaves[1] }, false },
        { "names not tested, comments skipped",
            "<?xml version=\"1.0\"?><!-- c --><Map><!-- n --><Slave><ByteOUT><r Offset=\"4\" Mnemonic=\"q\"/>"
            "</ByteOUT><!-- x --><ByteIN><!-- r --><r Offset=\"5\" Mnemonic=\"\"/></ByteIN></Slave></Map>",
            { slaveWith(1, { "5", "None" }, { "", "" }, { "4" }, { "q" }), slaves[1] }, false },
        { "first ByteIN wins",
            root("<Nodo_DNET><ByteIN>" + offsetRow("1", "") + "</ByteIN><ByteIN>" + offsetRow("2", "")
                + "</ByteIN><ByteOUT/></Nodo_DNET>"),
            { slaveWith(1, { "1", "None" }, { "", "" }, { "None" }, { "" }), slaves[1] }, false },
        { "node without ByteOUT",
            root("<Nodo_DNET><ByteIN>" + offsetRow("0", "a") + offsetRow("1", "") + "</ByteIN></Nodo_DNET>"
                + node("", offsetRow("6", ""))),
            { slaveWith(1, { "0", "1" }, { "a", "" }, { "None" }, { "" }), slaveWith(2, {}, {}, { "6" }, { "" }) },
            true },
        { "no ByteIN is no loss without input bytes",
            root(fullFirst + "<Nodo_DNET><ByteOUT>" + offsetRow("6", "") + "</ByteOUT></Nodo_DNET>"),
            { first, slaveWith(2, {}, {}, { "6" }, { "" }) }, false },
        { "row without Offset keeps its mnemonic",
            root(node("<row Mnemonic=\"m\"/>" + offsetRow("1", "b"), "<row Offset=\"2\"/>")),
            { slaveWith(1, { "None", "1" }, { "m", "b" }, { "2" }, { "" }), slaves[1] }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = write("DefOffset.xml", c.content);
        const qs::OffsetsLoad loaded = qs::loadOffsets(file, slaves);
        EXPECT_EQ(loaded.error.has_value(), c.problem) << loaded.error.value_or("");
        EXPECT_EQ(dump(loaded.map), dump(c.expected));
    }
}

TEST_F(OffsetFilesTest, LoadOffsetsNamesTheFileAndTheDamagedElement)
{
    const std::string file = write("DefOffset.xml",
        "<Define_Offset>" + node(offsetRow("1", ""), "") + "<Nodo_DNET><ByteIN/></Nodo_DNET>"
            + node("", "<row Offset=\"3\"/>") + "</Define_Offset>");
    const qs::OffsetsLoad damaged = qs::loadOffsets(file, { slave(1, 1, 0), slave(2, 0, 2), slave(3, 0, 1) });
    EXPECT_EQ(damaged.error,
        "The offset map \"" + file
            + "\" is damaged: element \"Nodo_DNET\" 2 has no \"ByteOUT\" element. What is missing there is shown as "
              "\"None\" with an empty mnemonic; the file stays as it is until the offsets are saved");
    // The later damage is read around all the same.
    EXPECT_EQ(damaged.map[2].OffsetOUT.text(0), "3");

    write("DefOffset.xml", "<Define_Offset>" + node("<row Offset=\"1\"/>", "") + "</Define_Offset>");
    const auto error = qs::loadOffsets(file, { slave(1, 1, 0) }).error;
    ASSERT_TRUE(error);
    EXPECT_NE(
        error->find("row 1 of \"ByteIN\" in element \"Nodo_DNET\" 1 has no \"Mnemonic\" attribute"), std::string::npos)
        << *error;
}

TEST_F(OffsetFilesTest, LoadOffsetsFollowsAGrownOrShrunkByteCount)
{
    const std::string file = path("DefOffset.xml");
    ASSERT_FALSE(qs::saveOffsets(file, { slaveWith(1, { "0", "1", "2" }, { "a", "b", "c" }, { "3" }, { "d" }) }));

    const qs::OffsetsLoad grown = qs::loadOffsets(file, { slave(1, 4, 2) });
    EXPECT_FALSE(grown.error);
    EXPECT_EQ(dump(grown.map),
        dump({ slaveWith(1, { "0", "1", "2", "None" }, { "a", "b", "c", "" }, { "3", "None" }, { "d", "" }) }));

    const qs::OffsetsLoad shrunk = qs::loadOffsets(file, { slave(1, 1, 0), slave(9, 1, 1) });
    EXPECT_FALSE(shrunk.error);
    EXPECT_EQ(dump(shrunk.map), dump({ slaveWith(1, { "0" }, { "a" }, {}, {}), slave(9, 1, 1) }));
    ASSERT_FALSE(qs::saveOffsets(file, shrunk.map));
    EXPECT_EQ(read(file),
        "<Define_Offset><Nodo_DNET><ByteIN><row Offset=\"0\" Mnemonic=\"a\"/></ByteIN><ByteOUT/></Nodo_DNET>"
        "<Nodo_DNET><ByteIN><row Offset=\"None\" Mnemonic=\"\"/></ByteIN><ByteOUT><row Offset=\"None\" "
        "Mnemonic=\"\"/></ByteOUT></Nodo_DNET></Define_Offset>");
}

TEST_F(OffsetFilesTest, LoadOffsetsReadsAnIndentedFileWithByteOrderMark)
{
    const qs::OffsetsLoad loaded = qs::loadOffsets(kFixtures + "/indented_bom.xml", { slave(5, 1, 2) });
    EXPECT_FALSE(loaded.error);
    EXPECT_EQ(dump(loaded.map), dump({ slaveWith(5, { "4" }, { "Level" }, { "None", "12" }, { "", "Start & stop" }) }));
}

TEST_F(OffsetFilesTest, LoadOffsetsWithoutFileOrWithAParseErrorLeavesTheMap)
{
    const qs::OffsetMap slaves = { slave(1, 2, 2) };
    const qs::OffsetsLoad missing = qs::loadOffsets(path("DefOffset.xml"), slaves);
    EXPECT_FALSE(missing.error);
    EXPECT_EQ(dump(missing.map), dump(slaves));

    const std::string file = write("DefOffset.xml", "<Define_Offset>\n" + node(offsetRow("1", "a"), "") + "\n<x");
    const qs::OffsetsLoad broken = qs::loadOffsets(file, slaves);
    ASSERT_TRUE(broken.error);
    EXPECT_NE(broken.error->find("\nLine: 3\n<x"), std::string::npos) << *broken.error;
    EXPECT_EQ(dump(broken.map), dump(slaves));
}

// ---- saveOffsets ----

TEST_F(OffsetFilesTest, SaveOffsetsWritesTheExactStructure)
{
    const std::string file = path("DefOffset.xml");
    const qs::OffsetMap map = {
        slaveWith(7, { "0", "None" }, { "", "<&\">\xC3\xA9" }, { "499" }, { "m" }),
        slave(3, 0, 0),
    };
    ASSERT_FALSE(qs::saveOffsets(file, map));
    EXPECT_EQ(read(file), read(kFixtures + "/expected.xml"));

    ASSERT_FALSE(qs::saveOffsets(file, {}));
    EXPECT_EQ(read(file), "<Define_Offset/>");
}

TEST_F(OffsetFilesTest, SavedMapLoadsBackAgainstTheSameSlaveList)
{
    write("DNET_Net.xml",
        "<DNET_Net>" + dnetRow("1", "3", "2", "") + dnetRow("2", "0", "0", "") + dnetRow("3", "0", "4", "")
            + "</DNET_Net>");
    auto built = qs::loadSlaves(folder());
    ASSERT_FALSE(built.error);
    qs::OffsetMap& map = built.map;
    map[0].OffsetIN = qs::test::offsetList({ "None", "499", "007" });
    map[0].MnemonicIN = qs::test::sparseTexts({ "", "a & b", "\"quoted\" <tag>" });
    map[0].OffsetOUT = qs::test::offsetList({ "600", " 7" });
    map[0].MnemonicOUT = qs::test::sparseTexts({ "\xE6\xB8\xA9\xE5\xBA\xA6", "'single'" });
    map[2].OffsetOUT = qs::test::offsetList({ "abc", "", "-1", "0" });
    map[2].MnemonicOUT = qs::test::sparseTexts({ "x", "y", "  ", "z" });

    const std::string file = path("DefOffset.xml");
    ASSERT_FALSE(qs::saveOffsets(file, map));
    auto reread = qs::loadSlaves(folder());
    const qs::OffsetsLoad loaded = qs::loadOffsets(file, reread.map);
    EXPECT_FALSE(loaded.error);
    EXPECT_EQ(dump(loaded.map), dump(map));
}

TEST_F(OffsetFilesTest, SaveOffsetsFailureReturnsTheErrorAndKeepsTheOldFile)
{
    const std::string plainFile = write("plain", "not a folder");
    const std::string old = "<Define_Offset/>";
    const std::string protectedFile = write("protected.xml", old);
    ASSERT_EQ(::chmod(protectedFile.c_str(), 0444), 0);
    const qs::OffsetMap map = { slave(1, 1, 1) };
    for (const std::string& target : { path("missing/DefOffset.xml"), plainFile + "/DefOffset.xml", protectedFile }) {
        SCOPED_TRACE(target);
        const auto error = qs::saveOffsets(target, map);
        ASSERT_TRUE(error);
        EXPECT_NE(error->find(target), std::string::npos) << *error;
    }
    EXPECT_EQ(read(protectedFile), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.path()), fs::directory_iterator()), 2);
}

// ---- checkOutputDuplicates ----

std::string conflict(int firstId, int firstByte, int secondId, int secondByte)
{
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
    const std::vector<std::string> mnemonics(offsets.size());
    return slaveWith(id, {}, {}, std::move(offsets), mnemonics);
}

TEST(checkOutputDuplicates, ReportsTheFirstConflictInRecordAndByteOrder)
{
    struct Case {
        const char* name;
        qs::OffsetMap map;
        std::optional<std::string> expected;
    };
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
    record.OffsetOUT = qs::test::offsetList({ "3" });
    EXPECT_EQ(qs::checkOutputDuplicates({ record }), std::nullopt);
}

} // namespace
