/*
 * Checks the steps around one opening of the offset map: reading the array sizes, offering the
 * positions to choose from, loading the three project files together, and checking and saving on
 * OK. The fixture tests write the files they need into a test folder and pass their paths to the
 * loader. Errors met while loading stay in the project, and checkAndSaveOffsets later uses them to
 * decide whether the map may be written. The save tests therefore look at the reported outcome as
 * well as at what the file holds afterwards.
 */
#include "offsets/OffsetProject.h"
#include "offsets/ArraySizes.h"
#include "offsets/OffsetChoices.h"

#include "FolderTest.h"
#include "ProjectBuilder.h"
#include "ProjectXml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using qs::OffsetChoices;
using qs::test::OffsetMapXml;
using qs::test::SettingsXml;
using qs::test::SlaveListXml;

class OffsetProjectTest : public qs::test::FolderTest {
protected:
    // The slave list is looked for in the folder, while the other two files are passed as full
    // paths. Nothing is created here, so a test has to write its files before loading.
    qs::OffsetProjectFiles files() const { return { folder(), path("pargen.xml"), path("DefOffset.xml") }; }
};

// ---- the array sizes ----

TEST_F(OffsetProjectTest, ArraySizesFallBackOneByOne)
{
    struct Case {
        const char* name;
        std::optional<std::string> content; // none: no file
        std::int32_t input;
        std::int32_t output;
    };
    // Each size falls back to 500 on its own, so one unusable value does not affect the other. "
    // $64" is hexadecimal with a leading blank, 6 * 16 + 4 = 100, while "7 " with a trailing blank
    // is not a number. A negative size is passed on unchanged, and neither the root name nor the
    // order of the elements matters.
    const Case cases[] = {
        { "no file", std::nullopt, 500, 500 },
        { "both given", SettingsXml({ { "Eth_NumByte_IN", "20" }, { "Eth_NumByte_OUT", "0" } }).text(), 20, 0 },
        { "number convention", "<x><Eth_NumByte_OUT> $64</Eth_NumByte_OUT><Eth_NumByte_IN>-3</Eth_NumByte_IN></x>", -3,
            100 },
        { "missing element", SettingsXml({ { "Eth_NumByte_IN", "3" } }).text(), 3, 500 },
        { "not numbers", SettingsXml({ { "Eth_NumByte_IN", "abc" }, { "Eth_NumByte_OUT", "7 " } }).text(), 500, 500 },
        { "empty and nested", "<Par_Gen><Eth_NumByte_IN/><Eth_NumByte_OUT><v>5</v></Eth_NumByte_OUT></Par_Gen>", 500,
            500 },
        { "case-sensitive names, first match wins",
            "<Par_Gen><eth_numbyte_in>1</eth_numbyte_in><Eth_NumByte_IN>8</Eth_NumByte_IN>"
            "<Eth_NumByte_IN>9</Eth_NumByte_IN></Par_Gen>",
            8, 500 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file of the case before, so that a case without content really runs without
        // a file. If there is nothing to remove, the call just returns false.
        std::filesystem::remove(path("pargen.xml"));
        if (c.content)
            write("pargen.xml", *c.content);
        const qs::ArraySizesLoad loaded = qs::loadArraySizes(path("pargen.xml"));
        // A missing file or an unusable value gives the default without a message; an error is
        // kept for a file that cannot be parsed.
        EXPECT_EQ(loaded.error, std::nullopt);
        EXPECT_EQ(loaded.sizes.input, c.input);
        EXPECT_EQ(loaded.sizes.output, c.output);
    }
}

TEST_F(OffsetProjectTest, ArraySizesOfAFileThatCannotBeParsedNameTheFile)
{
    const std::string file = write("pargen.xml", "<Par_Gen><Eth_NumByte_IN>3</Eth_NumByte_IN>");
    const qs::ArraySizesLoad loaded = qs::loadArraySizes(file);
    ASSERT_TRUE(loaded.error);
    // Searching backwards from position 0 can match just at the start, so this tests that the
    // message begins with the path.
    EXPECT_EQ(loaded.error->rfind(file + ": ", 0), 0u) << *loaded.error;
    EXPECT_NE(loaded.error->find("\nLine: 1\n"), std::string::npos) << *loaded.error;
    // The input size 3 stands complete in the file, but after a parse error both sizes must be the
    // defaults.
    EXPECT_EQ(loaded.sizes.input, 500);
    EXPECT_EQ(loaded.sizes.output, 500);
}

// ---- the choice list ----

std::vector<std::string> items(const OffsetChoices& choices)
{
    // Reads the list through count() and text(), so the tests compare the items in order, with
    // "None" at index 0.
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < choices.count(); ++i)
        texts.push_back(choices.text(i));
    return texts;
}

TEST(OffsetChoicesTest, NoneThenThePositionsFromZero)
{
    // A size of zero or less leaves "None" as the sole choice.
    EXPECT_EQ(items(OffsetChoices(0)), (std::vector<std::string> { "None" }));
    EXPECT_EQ(items(OffsetChoices(-5)), (std::vector<std::string> { "None" }));
    EXPECT_EQ(items(OffsetChoices(3)), (std::vector<std::string> { "None", "0", "1", "2" }));
    const OffsetChoices full(500);
    // "None" takes index 0, so position n stands at index n + 1: 500 positions make 501 items, and
    // the last one shows "499".
    EXPECT_EQ(full.count(), 501u);
    EXPECT_EQ(full.text(500), "499");
    // A hand-edited size no larger than the image can place does not make a
    // list of two thousand million items.
    EXPECT_EQ(OffsetChoices(2147483647).count(), OffsetChoices::kMaxPositions + 1);
}

TEST(OffsetChoicesTest, FindsOnlyTheTextsTheListShows)
{
    const OffsetChoices choices(100);
    EXPECT_EQ(choices.find("None"), 0u);
    EXPECT_EQ(choices.find("0"), 1u);
    EXPECT_EQ(choices.find("99"), 100u);
    // The search compares texts, not numbers. "007", " 7" and "$7" mean 7 in the files but are not
    // shown in the list in that form. "100" is one past the last position, and the eleven-digit
    // number must not wrap round to a valid index.
    for (const char* stray : { "100", "450", "007", " 7", "+7", "$7", "none", "", "-1", "99999999999" })
        EXPECT_EQ(choices.find(stray), std::nullopt) << stray;
}

// ---- one opening and its OK ----

TEST_F(OffsetProjectTest, LoadReadsTheThreeFiles)
{
    write("pargen.xml", SettingsXml({ { "Eth_NumByte_IN", "3" } }).text());
    write("DNET_Net.xml", SlaveListXml({ { "07", "2", "1", "Pump" } }).text());
    // Position 450 lies beyond the input size of 3 set above, and loading must keep it all the
    // same. The file has one input row for a slave with two input bytes, so the second becomes
    // "None".
    write("DefOffset.xml", OffsetMapXml().node({ "450" }, { "2" }, { "a" }).text());
    const qs::OffsetProject project = qs::loadOffsetProject(files());
    EXPECT_TRUE(project.errors.empty());
    EXPECT_EQ(project.sizes.input, 3);
    EXPECT_EQ(project.sizes.output, 500);
    ASSERT_EQ(project.rows.size(), 1u);
    EXPECT_EQ(project.rows[0], (qs::SlaveRow { "07", "2", "1", "Pump" }));
    ASSERT_EQ(project.map.size(), 1u);
    EXPECT_EQ(project.map[0].ID, 7);
    EXPECT_EQ(qs::test::texts(project.map[0].OffsetIN), (std::vector<std::string> { "450", "None" }));
    EXPECT_EQ(qs::test::texts(project.map[0].MnemonicIN), (std::vector<std::string> { "a", "" }));
    EXPECT_EQ(qs::test::texts(project.map[0].OffsetOUT), (std::vector<std::string> { "2" }));
}

TEST_F(OffsetProjectTest, EachFileThatCannotBeReadIsOneMessageNamingIt)
{
    write("pargen.xml", "<Par_Gen>");
    write("DNET_Net.xml", SlaveListXml({ { "1", "1", "0", "" }, { "2", "x", "0", "" } }).text());
    write("DefOffset.xml", "<Define_Offset>" + OffsetMapXml().node({ "4" }, {}, { "m" }).content()); // unclosed
    const qs::OffsetProject project = qs::loadOffsetProject(files());
    // The order of the messages is fixed: array sizes, slave list, offset map. One unreadable file
    // does not stop the others from being read.
    ASSERT_EQ(project.errors.size(), 3u);
    EXPECT_EQ(project.errors[0].rfind(path("pargen.xml") + ": ", 0), 0u) << project.errors[0];
    EXPECT_NE(project.errors[1].find(path("DNET_Net.xml")), std::string::npos) << project.errors[1];
    EXPECT_NE(project.errors[1].find("NB_IN"), std::string::npos) << project.errors[1];
    EXPECT_EQ(project.errors[2].rfind(path("DefOffset.xml") + ": ", 0), 0u) << project.errors[2];
    // What could be read is there: the first slave, though its offsets were
    // in the file that did not parse.
    EXPECT_EQ(project.sizes.input, 500);
    ASSERT_EQ(project.map.size(), 1u);
    EXPECT_EQ(qs::test::texts(project.map[0].OffsetIN), (std::vector<std::string> { "None" }));
    // The slave list error is also kept on its own, because saving depends on it.
    EXPECT_EQ(project.slaveListError, project.errors[1]);
}

TEST_F(OffsetProjectTest, OkChecksThenSaves)
{
    write("DNET_Net.xml", SlaveListXml({ { "1", "0", "2", "" } }).text());
    qs::OffsetProject project = qs::loadOffsetProject(files());
    ASSERT_TRUE(project.errors.empty());
    // Both output bytes are placed at position 4, which the duplicate check refuses. The message
    // is the one from the check itself, and no file may be created.
    project.map[0].OffsetOUT = qs::test::offsetList({ "4", "4" });
    qs::OffsetSave result = qs::checkAndSaveOffsets(project, path("DefOffset.xml"));
    EXPECT_EQ(result.outcome, qs::OffsetSave::Outcome::Refused);
    EXPECT_EQ(result.message, *qs::checkOutputDuplicates(project.map));
    EXPECT_FALSE(std::filesystem::exists(path("DefOffset.xml")));

    // A control character typed into a mnemonic is the user's to correct.
    project.map[0].OffsetOUT = qs::test::offsetList({ "4", "None" });
    // XML 1.0 cannot carry the character 7, not even escaped, so the text check has to refuse the
    // map before anything is written.
    project.map[0].MnemonicOUT = qs::test::sparseTexts({ "", std::string("bell\x07") });
    result = qs::checkAndSaveOffsets(project, path("DefOffset.xml"));
    EXPECT_EQ(result.outcome, qs::OffsetSave::Outcome::Refused);
    EXPECT_EQ(result.message, *qs::checkOffsetMapText(project.map));
    EXPECT_FALSE(std::filesystem::exists(path("DefOffset.xml")));
    // With the mnemonic corrected the same project can be saved, so a refusal leaves nothing
    // behind that blocks the next attempt.
    project.map[0].MnemonicOUT = qs::test::sparseTexts({ "", "" });

    result = qs::checkAndSaveOffsets(project, path("DefOffset.xml"));
    EXPECT_EQ(result.outcome, qs::OffsetSave::Outcome::Saved);
    EXPECT_EQ(read(path("DefOffset.xml")),
        "<Define_Offset><Nodo_DNET><ByteIN/><ByteOUT><row Offset=\"4\" "
        "Mnemonic=\"\"/><row Offset=\"None\" Mnemonic=\"\"/></ByteOUT>"
        "</Nodo_DNET></Define_Offset>");

    // The map passes the checks, and the failure lies in the missing folder. It is reported as
    // WriteFailed and not as Refused, with the path in the message.
    result = qs::checkAndSaveOffsets(project, path("missing/DefOffset.xml"));
    EXPECT_EQ(result.outcome, qs::OffsetSave::Outcome::WriteFailed);
    EXPECT_NE(result.message.find(path("missing/DefOffset.xml")), std::string::npos) << result.message;
}

TEST_F(OffsetProjectTest, AMapFileReadOnlyInPartIsLeftAsItIs)
{
    write("DNET_Net.xml", SlaveListXml({ { "1", "1", "0", "" } }).text());
    // Ends after the first row with its elements still open, so the file does not parse and its
    // offset 3 is not loaded.
    const std::string damaged = "<Define_Offset><Nodo_DNET><ByteIN><row Offset=\"3\" Mnemonic=\"\"/>";
    write("DefOffset.xml", damaged);
    qs::OffsetProject project = qs::loadOffsetProject(files());
    ASSERT_TRUE(project.offsetMapError);
    EXPECT_EQ(project.errors.back(), *project.offsetMapError);

    qs::OffsetSave result = qs::checkAndSaveOffsets(project, path("DefOffset.xml"));
    // Saving now would replace stored offsets that were never read. The call therefore reports
    // Unconfirmed and writes nothing, neither to the file itself nor to one with the ending
    // ".unreadable".
    EXPECT_EQ(result.outcome, qs::OffsetSave::Outcome::Unconfirmed);
    EXPECT_EQ(read(path("DefOffset.xml")), damaged);
    EXPECT_FALSE(std::filesystem::exists(path("DefOffset.xml.unreadable")));

    // The checks still come first.
    project.map[0].MnemonicIN = qs::test::sparseTexts({ std::string("bell\x07") });
    // The control character makes this Refused instead of Unconfirmed, so a map that could not be
    // written anyway is turned down first.
    result = qs::checkAndSaveOffsets(project, path("DefOffset.xml"));
    EXPECT_EQ(result.outcome, qs::OffsetSave::Outcome::Refused);
    EXPECT_EQ(read(path("DefOffset.xml")), damaged);
}

TEST_F(OffsetProjectTest, OkRefusesToSaveAMapThatLacksSlaves)
{
    // Slave 2 cannot be read: saving the map of slave 1 alone would drop the
    // stored offsets of slaves 2 and 3.
    write("DNET_Net.xml",
        SlaveListXml({ { "1", "1", "0", "" } })
            .raw("<row ID=\"2\" NB_IN=\"1\" Mnemonic=\"\"/><row ID=\"3\" NB_IN=\"1\" NB_OUT=\"0\"/>")
            .text());
    // Two nodes are stored, but reading the slave list stops at the second row, which has no
    // NB_OUT. The map holds one slave, and saving it would leave one node.
    const std::string stored = OffsetMapXml().node({ "1" }, {}).node({ "2" }, {}).text();
    write("DefOffset.xml", stored);
    const qs::OffsetProject project = qs::loadOffsetProject(files());
    ASSERT_TRUE(project.slaveListError);
    const qs::OffsetSave result = qs::checkAndSaveOffsets(project, path("DefOffset.xml"));
    EXPECT_EQ(result.outcome, qs::OffsetSave::Outcome::Refused);
    // The refusal has to repeat the slave list error, so that the message says which row must be
    // put right before saving.
    EXPECT_NE(result.message.find(*project.slaveListError), std::string::npos) << result.message;
    EXPECT_EQ(read(path("DefOffset.xml")), stored);
}

} // namespace
