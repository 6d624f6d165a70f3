/*
 * Checks loading, saving and validating the 64-row slave list. Load tests put XML text or a
 * fixture file in front of the loader and compare the rows it leaves, through dump, with a list
 * built by listOf, also when an error comes back. Save tests look at the text of the written file,
 * and some load it again to see that nothing changed on the way. The validation tests work on
 * lists in memory and compare the whole message, row number included.
 */
#include "dnet/SlaveList.h"

#include "FolderTest.h"
#include "ProjectXml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using qs::test::SlaveListXml;

const std::string kFixtures = QS_FIXTURES_DIR;

class SlaveListFileTest : public qs::test::FolderTest { };

// Rows equal to a default one are left out, so an untouched list gives "". The one-based row
// number keeps gaps visible: a list with only list[2] set to 9, 0, 4, m gives "3: [9][0][4][m]".
std::string dump(const qs::SlaveList& list)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& row = list[i];
        if (row != qs::SlaveRow())
            out << i + 1 << ": [" << row.ID << "][" << row.NB_IN << "][" << row.NB_OUT << "][" << row.Mnemonic << "]\n";
    }
    return out.str();
}

// Fills the list from the front and leaves the remaining rows at their default. The loop does not
// check the count, so pass at most 64 rows.
qs::SlaveList listOf(const std::vector<qs::SlaveRow>& rows)
{
    qs::SlaveList list;
    for (std::size_t i = 0; i < rows.size(); ++i)
        list[i] = rows[i];
    return list;
}

// IDs wrap to stay within 0 to 63: row 64 gets "0" and row 65 gets "1". The Mnemonic carries the
// unwrapped number, so "s65" still identifies a row past the limit. No ID is empty, which would
// end the list early on saving.
std::vector<qs::SlaveRow> numberedRows(std::size_t count)
{
    std::vector<qs::SlaveRow> rows;
    for (std::size_t i = 1; i <= count; ++i)
        rows.push_back({ std::to_string(i % 64), "1", "2", "s" + std::to_string(i) });
    return rows;
}

TEST_F(SlaveListFileTest, MissingFileGivesEmptyRowsWithoutError)
{
    const auto loaded = qs::loadSlaveList(path("DNET_Net.xml"));
    EXPECT_FALSE(loaded.error);
    EXPECT_EQ(dump(loaded.rows), "");
}

// The rows are those expected in the list even when error is set, because a load that stops keeps
// what it had read.
struct ReadCase {
    const char* name;
    std::string content;
    std::vector<qs::SlaveRow> rows;
    qs::ErrorText error;
};

TEST_F(SlaveListFileTest, ReadsChildrenByPosition)
{
    const std::string missing = qs::kMsgAttributeMissing;
    const std::string notElement = qs::kMsgNotAnElement;
    // Attributes are taken in the order ID, NB_IN, NB_OUT, Mnemonic, and reading stops at the
    // first one missing. So the third row without NB_OUT keeps "3" and "4" but not its Mnemonic
    // "m", and a row without ID stays empty. A child that is no element also ends the reading: of
    // the three rows in the comment case only the one before the comment arrives.
    const std::vector<ReadCase> cases = {
        { "empty root", "<DNET_Net/>", {}, std::nullopt },
        { "two rows", SlaveListXml({ { "1", "2", "3", "a" }, { "4", "5", "6", "" } }).text(),
            { { "1", "2", "3", "a" }, { "4", "5", "6", "" } }, std::nullopt },
        { "names of root and children ignored",
            "<Net><slave ID=\"1\" NB_IN=\"2\" NB_OUT=\"3\" Mnemonic=\"a\"/><x NB_OUT=\"6\" Mnemonic=\"b\" ID=\"4\" "
            "NB_IN=\"5\" Other=\"z\"><y/></x></Net>",
            { { "1", "2", "3", "a" }, { "4", "5", "6", "b" } }, std::nullopt },
        { "declaration and comment before the root",
            "<?xml version=\"1.0\"?><!-- c --><?pi x?><DNET_Net><row ID=\"9\" NB_IN=\"\" NB_OUT=\"\" "
            "Mnemonic=\"\"/></DNET_Net>",
            { { "9", "", "", "" } }, std::nullopt },
        { "texts unchanged and unescaped",
            "<DNET_Net><row ID=\" 7\" NB_IN=\"007\" NB_OUT=\"abc\" Mnemonic=\"&lt;&amp;&quot;&#233;\"/></DNET_Net>",
            { { " 7", "007", "abc", "<&\"\xC3\xA9" } }, std::nullopt },
        { "third row without NB_OUT",
            SlaveListXml(numberedRows(2))
                .raw("<row ID=\"3\" NB_IN=\"4\" Mnemonic=\"m\"/>")
                .rows(numberedRows(1))
                .text(),
            { numberedRows(2)[0], numberedRows(2)[1], { "3", "4", "", "" } }, missing },
        { "row without Mnemonic", "<DNET_Net><row ID=\"1\" NB_IN=\"2\" NB_OUT=\"3\"/></DNET_Net>",
            { { "1", "2", "3", "" } }, missing },
        { "row without ID", "<DNET_Net><row NB_IN=\"2\" NB_OUT=\"3\" Mnemonic=\"a\"/></DNET_Net>", {}, missing },
        { "comment child", SlaveListXml(numberedRows(1)).raw("<!-- removed -->").rows(numberedRows(2)).text(),
            numberedRows(1), notElement },
        { "text child", SlaveListXml(numberedRows(1)).raw("stray").text(), numberedRows(1), notElement },
        // Read in part: a save would lose the rows after the 64th.
        { "70 rows", SlaveListXml(numberedRows(70)).text(), numberedRows(64), qs::kMsgMoreThanListHolds },
        { "anything after the 64th row", SlaveListXml(numberedRows(64)).raw("<!-- c --><row/>").text(),
            numberedRows(64), qs::kMsgMoreThanListHolds },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto loaded = qs::loadSlaveList(write("DNET_Net.xml", c.content));
        EXPECT_EQ(loaded.error, c.error);
        EXPECT_EQ(dump(loaded.rows), dump(listOf(c.rows)));
    }
}

// Loading does not convert numbers: " 7" keeps its space and "$10" stays text.
TEST_F(SlaveListFileTest, ReadsAnIndentedFileWithByteOrderMark)
{
    const auto loaded = qs::loadSlaveList(kFixtures + "/indented_bom.xml");
    EXPECT_FALSE(loaded.error);
    EXPECT_EQ(dump(loaded.rows), dump(listOf({ { "1", "4", "2", "Valve & pump" }, { " 7", "$10", "0", "" } })));
}

TEST_F(SlaveListFileTest, UnparsableFileGivesEmptyRowsAndTheParseError)
{
    const auto broken = qs::loadSlaveList(write("DNET_Net.xml", "<DNET_Net>\n<row ID=\"1\" NB_IN=\"2\">\n"));
    ASSERT_TRUE(broken.error);
    EXPECT_NE(broken.error->find("\nLine: "), std::string::npos) << *broken.error;
    EXPECT_EQ(dump(broken.rows), "");

    // A failed load must leave nothing behind that disturbs the next one.
    const auto good = qs::loadSlaveList(kFixtures + "/indented_bom.xml");
    EXPECT_FALSE(good.error);
    EXPECT_EQ(good.rows[0].ID, "1");
}

// The fourth row has an empty ID and ends the output, so the fifth is dropped too although its ID
// is "5". Saving does not validate: "007" and "x" are written as they stand.
TEST_F(SlaveListFileTest, WritesRowsUpToTheFirstEmptyId)
{
    const auto list = listOf({
        { "1", "4", "2", "<Valve> & \"pump\"" },
        { "007", " 7", "x", "" },
        { "63", "", "", "F\xC3\xBCller" },
        { "", "1", "1", "dropped" },
        { "5", "1", "1", "after the gap" },
    });
    const std::string file = path("DNET_Net.xml");
    ASSERT_FALSE(qs::saveSlaveList(file, list));
    EXPECT_EQ(read(file), read(kFixtures + "/expected.xml"));

    const auto loaded = qs::loadSlaveList(file);
    EXPECT_FALSE(loaded.error);
    EXPECT_EQ(dump(loaded.rows), dump(listOf({ list[0], list[1], list[2] })));
}

TEST_F(SlaveListFileTest, ListWithoutRowsIsAnEmptyRoot)
{
    const std::string file = path("DNET_Net.xml");
    ASSERT_FALSE(qs::saveSlaveList(file, listOf({ { "", "1", "2", "x" }, { "2", "1", "2", "x" } })));
    EXPECT_EQ(read(file), "<DNET_Net/>");
}

// The rows of a load that reported too many are still usable. Saving them writes 64 rows, so the
// second load has no error.
TEST_F(SlaveListFileTest, FullListRoundTripsAndSeventyRowsShrinkToSixtyFour)
{
    const std::string file = write("DNET_Net.xml", SlaveListXml(numberedRows(70)).text());
    auto loaded = qs::loadSlaveList(file);
    loaded.rows[10].Mnemonic = "a\"b'c<d>e&f \xE2\x82\xAC";
    ASSERT_FALSE(qs::saveSlaveList(file, loaded.rows));
    EXPECT_EQ(read(file).find("s65"), std::string::npos);
    const auto reloaded = qs::loadSlaveList(file);
    EXPECT_FALSE(reloaded.error);
    EXPECT_EQ(dump(reloaded.rows), dump(loaded.rows));
}

TEST_F(SlaveListFileTest, SavingAfterAFailedLoadReplacesTheBrokenFile)
{
    const std::string file = write("DNET_Net.xml", "<DNET_Net><row");
    auto loaded = qs::loadSlaveList(file);
    ASSERT_TRUE(loaded.error);
    // Saving builds the file from the list alone, so nothing of the broken text survives. The
    // second row has no ID, which ends the output after this one.
    loaded.rows[0] = { "1", "2", "3", "" };
    ASSERT_FALSE(qs::saveSlaveList(file, loaded.rows));
    EXPECT_EQ(read(file), "<DNET_Net><row ID=\"1\" NB_IN=\"2\" NB_OUT=\"3\" Mnemonic=\"\"/></DNET_Net>");
}

TEST_F(SlaveListFileTest, FailedWriteReturnsTheErrorAndKeepsTheOldFile)
{
    const std::string plainFile = write("plain", "not a folder");
    const std::string old = SlaveListXml({ { "1", "2", "3", "" } }).text();
    const std::string protectedFile = write("protected.xml", old);
    ASSERT_EQ(::chmod(protectedFile.c_str(), 0444), 0);
    const auto list = listOf({ { "9", "9", "9", "new" } });
    for (const std::string& target : { path("missing/DNET_Net.xml"), plainFile + "/DNET_Net.xml", protectedFile }) {
        SCOPED_TRACE(target);
        const auto error = qs::saveSlaveList(target, list);
        ASSERT_TRUE(error);
        EXPECT_NE(error->find(target), std::string::npos) << *error;
    }
    // Replacing a read-only file by renaming needs write permission only on its folder, so the old
    // content is checked as well as the error.
    EXPECT_EQ(read(protectedFile), old);
    // Only "plain" and "protected.xml" may be there: a failed save leaves no temporary file and
    // does not create the folder "missing".
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.path()), fs::directory_iterator()), 2);
}

// ---- checks ----

std::string rowError(int row, const char* rest)
{
    return "Error in row " + std::to_string(row) + rest;
}

TEST(ValidateSlaveList, EachCheckAtRowsOneFiveAndSixtyFour)
{
    constexpr const char* kId = "!! ID must be 0 or 63. ";
    constexpr const char* kIn = "!! Number Byte IN must be 0 or 65535. ";
    constexpr const char* kOut = "!! Number Byte OUT must be 0 or 65535. ";
    struct Case {
        qs::SlaveRow row;
        const char* rest; // nullptr: passes
    };
    // A leading space, a sign and the hexadecimal prefixes "$" and "x" are accepted, so "x3F"
    // passes as 63, while the trailing space in "7 " is refused. An ID of " " is not empty and
    // therefore counts as a bad ID, not as the end of the list. The last case has three bad fields
    // and reports only the ID, which is checked first.
    const std::vector<Case> cases = {
        { { "0", "0", "0", "" }, nullptr },
        { { "63", "65535", "65535", "any <text>" }, nullptr },
        { { " 7", "$FFFF", "-0", "" }, nullptr },
        { { "x3F", " 1", "+2", "" }, nullptr },
        { { "64", "1", "1", "" }, kId },
        { { "70", "1", "1", "" }, kId },
        { { "-1", "1", "1", "" }, kId },
        { { "7 ", "1", "1", "" }, kId },
        { { "a", "1", "1", "" }, kId },
        { { " ", "1", "1", "" }, kId },
        { { "5", "", "1", "" }, kIn },
        { { "5", "65536", "1", "" }, kIn },
        { { "5", "-1", "1", "" }, kIn },
        { { "5", "1", "", "" }, kOut },
        { { "5", "1", "65536", "" }, kOut },
        { { "5", "1", "2147483648", "" }, kOut },
        { { "64", "", "", "" }, kId },
    };
    for (const int rowNumber : { 1, 5, 64 }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(
                "row " + std::to_string(rowNumber) + " [" + c.row.ID + "][" + c.row.NB_IN + "][" + c.row.NB_OUT + "]");
            qs::SlaveList list;
            // The rows before the tested one need valid IDs, since an empty one would end the
            // check before reaching it.
            for (int r = 1; r < rowNumber; ++r)
                list[static_cast<std::size_t>(r - 1)] = { "1", "1", "1", "" };
            list[static_cast<std::size_t>(rowNumber - 1)] = c.row;
            const qs::ErrorText expected = c.rest ? qs::ErrorText(rowError(rowNumber, c.rest)) : std::nullopt;
            EXPECT_EQ(qs::validateSlaveList(list), expected);
        }
    }
}

// Rows from the first empty ID on are not looked at, whatever they hold. A bad row ahead of the
// gap is still reported, here as row 3.
TEST(ValidateSlaveList, StopsAtTheFirstEmptyId)
{
    const qs::SlaveRow bad = { "99", "x", "x", "" };
    const qs::SlaveRow good = { "1", "1", "1", "" };
    EXPECT_EQ(qs::validateSlaveList(qs::SlaveList()), std::nullopt);
    EXPECT_EQ(qs::validateSlaveList(listOf({ { "", "x", "x", "" }, bad, bad })), std::nullopt);
    EXPECT_EQ(qs::validateSlaveList(listOf({ good, good, {}, bad })), std::nullopt);
    EXPECT_EQ(qs::validateSlaveList(listOf({ good, good, bad, {} })), rowError(3, "!! ID must be 0 or 63. "));
    // Duplicate IDs are allowed.
    EXPECT_EQ(qs::validateSlaveList(listOf({ good, good })), std::nullopt);
}

} // namespace
