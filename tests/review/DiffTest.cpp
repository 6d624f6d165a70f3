/*
 * Checks the texts that describe how two configurations differ, with each side read from a project
 * folder or from an image composed of one. A table case copies the example project twice, edits
 * the copies, composes images where asked, loads both sides and compares the change texts in
 * order. An empty list must go together with equal() and an empty diffText. Two further tests
 * cover an image byte that no project field describes and two slaves with the same ID.
 */
#include "ImageTestSupport.h"
#include "ProjectXml.h"

#include "image/ImageComposer.h"
#include "review/Configuration.h"
#include "review/ConfigurationDiff.h"

#include <functional>
#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

// Replaces the first `from` in the file with `to`.
void edit(const std::string& path, const std::string& from, const std::string& to)
{
    std::string text = readFile(path);
    const std::size_t at = text.find(from);
    // An edit that finds nothing fails the test, so that a case does not quietly compare unedited
    // projects. The assertion leaves only this function; the case itself still runs on.
    ASSERT_NE(at, std::string::npos) << from << " in " << path;
    writeFile(path, text.replace(at, from.size(), to));
}

// Composes the project into an image, writes it to `file` and returns that path, which can then go
// to loadConfiguration just as a project folder can.
std::string composeTo(const std::string& project, const std::string& file)
{
    auto composer = std::make_unique<ImageComposer>();
    // composeImage gives a value that tests as false on success. EXPECT is used because ASSERT
    // cannot stand in a function that returns a value.
    EXPECT_FALSE(composer->composeImage(project));
    writeFile(file, asBytes(composer->image()));
    return file;
}

// Says in which form one side is loaded: as the project folder, or as an image composed from that
// folder.
enum class Side { Project, Image };

struct DiffCase {
    const char* name;
    Side a;
    Side b;
    std::function<void(const std::string& a, const std::string& b)> change; // on the two project folders
    // The order counts as well, since the whole list is compared with the texts of the diff.
    std::vector<std::string> expected;
};

// The example project: slaves 7 (3 in, 2 out), 3 (4 in, 1 out) and 5 (1 in).
TEST(ConfigurationDiff, CasesInTheFieldsTerms)
{
    const auto none = [](const std::string&, const std::string&) {};
    const DiffCase cases[] = {
        { "identical", Side::Project, Side::Project, none, {} },
        { "setting changed", Side::Project, Side::Project,
            [](const std::string&, const std::string& b) {
                // The tags are part of the search text, so a bare 5 elsewhere in the file cannot
                // be hit. One changed octet is reported as the whole address.
                edit(b + "/pargen.xml", "<Eth_IP4>5<", "<Eth_IP4>7<");
                edit(b + "/pargen.xml", "<DNET_BAUD>2<", "<DNET_BAUD>0<");
                // Only the switch is changed and not the address, yet the gateway must be reported
                // as no longer in use.
                edit(b + "/pargen.xml", "<Eth_EN_GAT>1<", "<Eth_EN_GAT>0<");
            },
            { "IP address 192.168.0.5 \u2192 192.168.0.7", "Default gateway 192.168.0.1 \u2192 not in use",
                "DeviceNet baud rate 500 kbit/s \u2192 125 kbit/s" } },
        { "slave added at the end", Side::Project, Side::Project,
            [](const std::string&, const std::string& b) {
                // Inserting before the closing tag makes slave 9 the last row. The offset map gets
                // its node at the end too, because the two files are matched by row.
                edit(b + "/DNET_Net.xml", "</DNET_Net>",
                    SlaveListXml({ { "9", "2", "1", "Drive" } }).content() + "</DNET_Net>");
                // Input byte 1 of the new slave is "None", so the expected list has a line for
                // input byte 0 only.
                edit(b + "/DefOffset.xml", "</Define_Offset>",
                    OffsetMapXml().node({ "6", "None" }, { "5" }).content() + "</Define_Offset>");
            },
            { "slave 9 added at row 4 (2 input bytes, 1 output byte, \"Drive\")", "slave 9 input byte 0: placed at 6",
                "slave 9 output byte 0: placed at 5" } },
        { "slave removed from the middle", Side::Project, Side::Project,
            [](const std::string&, const std::string& b) {
                // Only the slave list loses its row; the offset map stays as it is. Slave 5 moves
                // up from row 3 to 2 and meets the node of slave 3, so its one input byte goes
                // from None to position 1. The slave's own former node is left without a row.
                edit(b + "/DNET_Net.xml", "<row ID=\"3\" NB_IN=\"4\" NB_OUT=\"1\" Mnemonic=\"\"/>", "");
            },
            { "slave 3 removed from row 2 (4 input bytes, 1 output byte): the slaves after it move up a row, and the "
              "offset map, matched by row, does not move with them",
                "slave 5: row 3 \u2192 2", "slave 3 input byte 0: was placed at 1",
                "slave 3 input byte 2: was placed at 2", "slave 3 input byte 3: was placed at 3",
                "slave 3 output byte 0: was placed at 2",
                "slave 5, now at row 2, has the placements stored for row 2, which were slave 3's: the offset map is "
                "matched to the slave list by row, not by slave",
                "slave 5 input byte 0: None \u2192 placed at 1" } },
        { "byte moved", Side::Project, Side::Project,
            [](const std::string&, const std::string& b) {
                edit(b + "/DefOffset.xml", "Offset=\"4\"", "Offset=\"12\"");
            },
            { "slave 7 input byte 0: position 4 \u2192 12" } },
        { "byte unplaced", Side::Project, Side::Project,
            [](const std::string&, const std::string& b) {
                // Slave 3 has an input byte at position 2 as well, so the search text runs on to
                // the closing ByteOUT tag to hit the output row.
                edit(b + "/DefOffset.xml", "<row Offset=\"2\" Mnemonic=\"\"/>\n    </ByteOUT>",
                    "<row Offset=\"None\" Mnemonic=\"\"/></ByteOUT>");
            },
            { "slave 3 output byte 0: placed at 2 \u2192 None" } },
        { "mnemonics between projects", Side::Project, Side::Project,
            [](const std::string&, const std::string& b) {
                edit(b + "/DefOffset.xml", "Mnemonic=\"status\"", "Mnemonic=\"state\"");
                edit(b + "/DNET_Net.xml", "Mnemonic=\"Sensor\"", "Mnemonic=\"Level\"");
            },
            { "slave 5: mnemonic \"Sensor\" \u2192 \"Level\"",
                "slave 7 input byte 0: mnemonic \"status\" \u2192 \"state\"" } },
        { "two images", Side::Image, Side::Image,
            [](const std::string&, const std::string& b) {
                edit(b + "/DefOffset.xml", "Offset=\"4\"", "Offset=\"12\"");
                edit(b + "/DNET_Net.xml", "ID=\"5\" NB_IN=\"1\"", "ID=\"5\" NB_IN=\"2\"");
            },
            { "slave 5: input bytes 1 \u2192 2", "slave 7 input byte 0: position 4 \u2192 12" } },
        { "project against its own composed image", Side::Project, Side::Image, none, {} },
        { "mnemonics against an image are left out", Side::Image, Side::Project,
            [](const std::string&, const std::string& b) {
                // Neither this edit nor the port below may produce a line when the other side is
                // an image; the expected list is empty.
                edit(b + "/DefOffset.xml", "Mnemonic=\"status\"", "Mnemonic=\"state\"");
                edit(b + "/pargen.xml", "<Eth_PORT>2222<", "<Eth_PORT>2223<");
            },
            {} },
    };

    for (const DiffCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets new folders, so that its edits cannot reach the next one, and the images
        // lie outside both projects.
        TempDir a;
        TempDir b;
        TempDir images;
        // Without options, fs::copy takes the files directly in the folder and leaves out what
        // lies in subfolders.
        fs::copy(QS_IMAGE_FIXTURES_DIR "/example", a.path());
        fs::copy(QS_IMAGE_FIXTURES_DIR "/example", b.path());
        // The change must come before composeTo, which reads the folder; an image composed earlier
        // would not contain the edits.
        c.change(a.path(), b.path());
        const std::string pathA = c.a == Side::Image ? composeTo(a.path(), images / "a.bin") : a.path();
        const std::string pathB = c.b == Side::Image ? composeTo(b.path(), images / "b.bin") : b.path();

        const ConfigurationLoad loadA = loadConfiguration(pathA);
        const ConfigurationLoad loadB = loadConfiguration(pathB);
        // A failed load ends the test here, before a configuration that was not read is compared.
        ASSERT_FALSE(loadA.error || loadB.error);
        const ConfigurationDiff diff = diffConfigurations(loadA.configuration, loadB.configuration);
        std::vector<std::string> texts;
        for (const ConfigurationChange& change : diff.changes)
            texts.push_back(change.text);
        EXPECT_EQ(texts, c.expected);
        EXPECT_EQ(diff.equal(), c.expected.empty());
        EXPECT_EQ(diffText(loadA.configuration, loadB.configuration, diff).empty(), diff.equal());
    }
}

TEST(ConfigurationDiff, ImagesThatDifferOutsideTheFieldsTermsAreNotEqual)
{
    TempDir scratch;
    const std::string good = composeTo(QS_IMAGE_FIXTURES_DIR "/example", scratch / "good.bin");
    std::string bytes = readFile(good);
    bytes[1500] = 1; // the reserved area
    writeFile(scratch / "bad.bin", bytes);

    const ConfigurationDiff diff = diffConfigurations(
        loadConfiguration(good).configuration, loadConfiguration(scratch / "bad.bin").configuration);
    // A byte outside all fields must still count as a change, or two different images would pass
    // as equal. It is reported by its byte number, and "B:" names the second argument as the side
    // concerned.
    ASSERT_EQ(diff.changes.size(), 1u);
    EXPECT_EQ(diff.changes[0].area, ConfigurationChange::Area::Image);
    EXPECT_EQ(diff.changes[0].text.rfind("B: Byte 1500 in the reserved area", 0), 0u) << diff.changes[0].text;
}

TEST(ConfigurationDiff, DuplicateIdsAreNamedWithTheirRow)
{
    TempDir a;
    TempDir b;
    writeFile(a / "DNET_Net.xml", SlaveListXml({ { "4", "1", "0", "" }, { "4", "1", "0", "" } }).text());
    writeFile(a / "DefOffset.xml", OffsetMapXml().node({ "0" }, {}).node({ "1" }, {}).text());
    // The slave list is copied, so the sides differ in one offset only: the second node has 1 on
    // one side and 2 on the other. Both slaves have ID 4, so the text needs the row to tell which
    // one is meant.
    fs::copy(a / "DNET_Net.xml", b / "DNET_Net.xml");
    writeFile(b / "DefOffset.xml", OffsetMapXml().node({ "0" }, {}).node({ "2" }, {}).text());
    const ConfigurationDiff diff
        = diffConfigurations(loadConfiguration(a.path()).configuration, loadConfiguration(b.path()).configuration);
    ASSERT_EQ(diff.changes.size(), 1u);
    EXPECT_EQ(diff.changes[0].text, "slave 4 (row 2) input byte 0: position 1 \u2192 2");
}

} // namespace
