#include "ImageTestSupport.h"
#include "ProjectBuilder.h"
#include "ProjectXml.h"

#include "common/Error.h"
#include "image/ImageComposer.h"
#include "offsets/OffsetMap.h"

#include <functional>
#include <memory>
#include <optional>

using namespace qs;
using namespace qs::test;

namespace {

// A member that is nullopt stands for a file that is not there. The cases fill the members by
// position, so their order must stay: swapped, a slave list would be written as pargen.xml.
struct ProjectFiles {
    std::optional<std::string> settings; // pargen.xml
    std::optional<std::string> slaves; // DNET_Net.xml
    std::optional<std::string> offsets; // DefOffset.xml
};

void writeProject(const std::string& folder, const ProjectFiles& files)
{
    if (files.settings)
        writeFile(folder + "/pargen.xml", *files.settings);
    if (files.slaves)
        writeFile(folder + "/DNET_Net.xml", *files.slaves);
    if (files.offsets)
        writeFile(folder + "/DefOffset.xml", *files.offsets);
}

class ComposerTest : public ::testing::Test {
protected:
    // The result is a reference and not a copy, so a later composition may change what an earlier
    // result shows. Finish the checks on one before composing the next.
    const ConfigImage& compose(const ProjectFiles& files)
    {
        writeProject(m_project.path(), files);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
        // method that returns one.
        EXPECT_FALSE(m_composer.composeImage(m_project.path()));
        return m_composer.image();
    }

    // What the main window's Update Device does: save only after a composition
    // that succeeded.
    ErrorText updateDevice()
    {
        // A set error is returned before saveImage runs, so the caller sees why the composition
        // failed and not a complaint about the save.
        ErrorText error = m_composer.composeImage(m_project.path());
        return error ? error : m_composer.saveImage(m_project.path());
    }

    std::string imagePath() const { return m_project / "bin/bank.bin"; }

    TempDir m_project;
    ImageComposer m_composer;
};

// The example images, byte for byte -------------------------------------------

TEST_F(ComposerTest, ProjectWithoutFilesGivesTheEmptyImageWithChecksum580)
{
    const ConfigImage& image = compose({});
    EXPECT_EQ(asBytes(image), asBytes(emptyProjectImage()));
    EXPECT_EQ(u32At(image, 8188), 580u);
}

TEST_F(ComposerTest, ExampleProjectGivesItsImageWithChecksum2365)
{
    fs::copy(QS_FIXTURES_DIR "/example", m_project.path());
    ASSERT_FALSE(m_composer.composeImage(m_project.path()));
    const ConfigImage& image = m_composer.image();

    // Starts from the image of a project without files, so only the bytes that the example changes
    // are listed; a change anywhere else shows up in the final comparison.
    ConfigImage expected = emptyProjectImage();
    // Slave table: (ID, in, out) = (7, 3, 2), (3, 4, 1), (5, 1, 0).
    putBytes(expected, 0, { 7, 0, 0, 0, 3, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
    // A record has 16 bytes: the node ID at 0, the input and output sizes at 4 and 6, their starts
    // at 12 and 14. Node 3 starts at 3 and 2, the sizes of node 7 before it.
    putBytes(expected, 16, { 3, 0, 0, 0, 4, 0, 1, 0, 0, 0, 0, 0, 3, 0, 2, 0 });
    // Starts 7 and 3 are the sums so far: 3 + 4 inputs and 2 + 1 outputs.
    putBytes(expected, 32, { 5, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 7, 0, 3, 0 });
    // Input map: slave order, then byte order, whatever the positions.
    putBytes(
        expected, 2048, { 0x00, 0x1C, 4, 0, 0x02, 0x1C, 0, 0, 0x00, 0x0C, 1, 0, 0x02, 0x0C, 2, 0, 0x03, 0x0C, 3, 0 });
    // An entry is two 16-bit numbers, low byte first: a reference and a position. 0x00, 0x0C, 2, 0
    // is reference 0x0C00, or byte 0 of node 3 (3 * 1024), on position 2.
    putBytes(expected, 4096, { 0x00, 0x1C, 0, 0, 0x01, 0x1C, 1, 0, 0x00, 0x0C, 2, 0 });
    // Settings.
    putBytes(expected, 6144, { 0x20, 0xA1, 0x07, 0x00 });
    putBytes(expected, 6184, { 0xC0, 0xA8, 0x00, 0x05, 0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0xA8, 0x00, 0x01 });
    expected[6260] = 0x14;
    expected[6264] = 0x1E;
    // The number of slaves, whether their bytes are placed or not.
    expected[6268] = 0x03;
    expected[6272] = 0x21;
    // Entries in the input map, with those of the output map at 6284. Node 5 has an input byte but
    // no entry, so the counts follow placed bytes and not sizes.
    expected[6280] = 0x05;
    expected[6284] = 0x03;
    // The bytes set from 6144 on add up to 200 for the baud rate, 1491 for the addresses and 94
    // for the rest. With the 580 of the empty image that makes 2365, or 0x093D; the slave table
    // and the maps do not enter the sum.
    putBytes(expected, 8188, { 0x3D, 0x09, 0x00, 0x00 });

    EXPECT_EQ(asBytes(image), asBytes(expected));
    EXPECT_EQ(settingsChecksum(image.data()), 2365u);
}

// Edge cases of the layout -----------------------------------------------------

TEST_F(ComposerTest, ReferencesUseSixBitsOfNodeAndTenOfByte)
{
    // Byte 0 of node 63 is 0xFC00; byte 1023 of node 0 is 0x03FF.
    Texts node0(1023, "None");
    node0.push_back("8");
    const ConfigImage& image
        = compose({ std::nullopt, SlaveListXml({ { "63", "1", "0", "" }, { "0", "1024", "0", "" } }).text(),
            OffsetMapXml().node({ "0" }, {}).node(node0, {}).text() });
    EXPECT_EQ(u16At(image, 2048), 0xFC00);
    EXPECT_EQ(image[2049], 0xFC);
    EXPECT_EQ(u16At(image, 2052), 0x03FF);
    EXPECT_EQ(u16At(image, 2054), 8);
}

TEST_F(ComposerTest, SixtyFourRowsFillEveryRecordAndThreeLeaveTheRestZero)
{
    std::vector<SlaveRow> rows;
    for (int i = 0; i < 64; ++i)
        rows.push_back({ std::to_string(i), "1", "2", "" });
    const ConfigImage& full = compose({ std::nullopt, SlaveListXml(rows).text(), std::nullopt });
    for (std::size_t n = 0; n < 64; ++n) {
        EXPECT_EQ(full[16 * n], n);
        EXPECT_EQ(u16At(full, 16 * n + 12), n);
        EXPECT_EQ(u16At(full, 16 * n + 14), 2 * n);
    }
    EXPECT_EQ(u32At(full, 6268), 64u);

    rows.resize(3);
    const ConfigImage& three = compose({ std::nullopt, SlaveListXml(rows).text(), std::nullopt });
    EXPECT_EQ(u32At(three, 6268), 3u);
    for (std::size_t i = 48; i < 1024; ++i)
        ASSERT_EQ(three[i], 0) << "byte " << i;
}

// The rules of composition, one small project each -----------------------------

struct CompositionCase {
    // Becomes the last part of the test's name, so it must be unique in its table and consist of
    // letters, digits and underscores.
    const char* name;
    ProjectFiles files;
    std::function<void(const ConfigImage&)> check;
};

// Adds the parameter to the existing fixture, so a case can use compose and the composer as a
// plain test does.
class CompositionTest : public ComposerTest, public ::testing::WithParamInterface<CompositionCase> { };

TEST_P(CompositionTest, ComposesAsExpected)
{
    GetParam().check(compose(GetParam().files));
    // Holds for each case, whatever it checks itself: the stored checksum must match one computed
    // from the same image.
    EXPECT_EQ(u32At(m_composer.image(), 8188), settingsChecksum(m_composer.image().data()));
}

// Checks a whole map of 2048 bytes, room for 512 entries. The pairs are reference (node ID * 1024
// + byte number) and position, in the order in which they must stand; an empty list asks for count
// 0 and a map full of 0xFF.
void expectEntries(const ConfigImage& image, std::size_t mapOffset, std::size_t countOffset,
    const std::vector<std::pair<std::uint16_t, std::uint16_t>>& entries)
{
    EXPECT_EQ(u32At(image, countOffset), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(u16At(image, mapOffset + 4 * i), entries[i].first) << "entry " << i;
        EXPECT_EQ(u16At(image, mapOffset + 4 * i + 2), entries[i].second) << "entry " << i;
    }
    // Unused space must be 0xFF, as four zero bytes would read as byte 0 of node 0 on position 0.
    // With 512 entries the loop has nothing left to check.
    for (std::size_t i = mapOffset + 4 * entries.size(); i < mapOffset + 2048; ++i)
        ASSERT_EQ(image[i], 0xFF) << "byte " << i;
}

// The input map starts at 2048, but its count lies apart from it, among the settings at 6280.
void expectInput(const ConfigImage& image, const std::vector<std::pair<std::uint16_t, std::uint16_t>>& entries)
{
    expectEntries(image, 2048, 6280, entries);
}

void expectOutput(const ConfigImage& image, const std::vector<std::pair<std::uint16_t, std::uint16_t>>& entries)
{
    expectEntries(image, 4096, 6284, entries);
}

// The returned check outlives this call, hence the capture by value: references to the four octets
// would dangle by the time the case runs.
std::function<void(const ConfigImage&)> expectGateway(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    return [=](const ConfigImage& image) {
        EXPECT_EQ(image[6192], a);
        EXPECT_EQ(image[6193], b);
        EXPECT_EQ(image[6194], c);
        EXPECT_EQ(image[6195], d);
    };
}

// The image holds the rate itself in 32 bits, not the code 0, 1 or 2 of the settings file.
std::function<void(const ConfigImage&)> expectBaud(std::uint32_t bitsPerSecond)
{
    return [=](const ConfigImage& image) { EXPECT_EQ(u32At(image, 6144), bitsPerSecond); };
}

std::vector<CompositionCase> compositionCases()
{
    const std::string oneSlave = SlaveListXml({ { "5", "4", "2", "" } }).text();
    const auto byte1024 = [] {
        Texts in(1024, "None");
        in.push_back("3");
        return in;
    }();
    return {
        { "RecordsFollowRowOrderNotNodeId",
            { std::nullopt, SlaveListXml({ { "7", "1", "1", "" }, { "3", "2", "1", "" } }).text(),
                OffsetMapXml().node({ "0" }, { "1" }).node({ "None", "2" }, { "0" }).text() },
            [](const ConfigImage& image) {
                EXPECT_EQ(image[0], 7);
                EXPECT_EQ(image[16], 3);
                expectInput(image, { { 7 * 1024, 0 }, { 3 * 1024 + 1, 2 } });
                expectOutput(image, { { 7 * 1024, 1 }, { 3 * 1024, 0 } });
            } },
        { "StartsAreRunningSums",
            { std::nullopt,
                SlaveListXml({ { "1", "3", "2", "" }, { "2", "4", "1", "" }, { "3", "1", "0", "" } }).text(),
                std::nullopt },
            [](const ConfigImage& image) {
                EXPECT_EQ(u16At(image, 12), 0);
                EXPECT_EQ(u16At(image, 28), 3);
                EXPECT_EQ(u16At(image, 44), 7);
                EXPECT_EQ(u16At(image, 14), 0);
                EXPECT_EQ(u16At(image, 30), 2);
                EXPECT_EQ(u16At(image, 46), 3);
                EXPECT_EQ(u32At(image, 6268), 3u);
            } },
        { "StartsWrapModulo65536",
            { std::nullopt,
                SlaveListXml({ { "1", "65535", "65535", "" }, { "2", "1", "2", "" }, { "3", "5", "5", "" } }).text(),
                std::nullopt },
            [](const ConfigImage& image) {
                EXPECT_EQ(u16At(image, 28), 65535);
                EXPECT_EQ(u16At(image, 44), 0);
                EXPECT_EQ(u16At(image, 46), 1);
            } },
        { "SurplusNodoDnetIsIgnoredEvenWithoutByteIn",
            { std::nullopt, oneSlave,
                "<Define_Offset><Nodo_DNET><ByteIN><row Offset=\"6\"/></ByteIN><ByteOUT/></Nodo_DNET>"
                "<Nodo_DNET><ByteIN><row Offset=\"7\"/></ByteIN><ByteOUT/></Nodo_DNET><Nodo_DNET/></Define_Offset>" },
            [](const ConfigImage& image) {
                expectInput(image, { { 5 * 1024, 6 } });
                expectOutput(image, {});
            } },
        { "MissingNodoDnetLeavesLaterSlavesWithoutEntries",
            { std::nullopt, SlaveListXml({ { "1", "1", "1", "" }, { "2", "1", "1", "" } }).text(),
                OffsetMapXml().node({ "0" }, { "0" }).text() },
            [](const ConfigImage& image) {
                expectInput(image, { { 1024, 0 } });
                expectOutput(image, { { 1024, 0 } });
                EXPECT_EQ(u32At(image, 6268), 2u);
            } },
        { "SurplusRowsAreIgnoredEvenWithoutOffset",
            { std::nullopt, SlaveListXml({ { "5", "2", "0", "" } }).text(),
                "<Define_Offset><Nodo_DNET><ByteIN><row Offset=\"1\"/><row Offset=\"0\"/><row Offset=\"9\"/><row/>"
                "</ByteIN><ByteOUT><row Offset=\"4\"/></ByteOUT></Nodo_DNET></Define_Offset>" },
            [](const ConfigImage& image) {
                expectInput(image, { { 5 * 1024, 1 }, { 5 * 1024 + 1, 0 } });
                expectOutput(image, {});
            } },
        { "MissingRowsLeaveBytesUnplaced", { std::nullopt, oneSlave, OffsetMapXml().node({ "3" }, {}).text() },
            [](const ConfigImage& image) {
                expectInput(image, { { 5 * 1024, 3 } });
                expectOutput(image, {});
            } },
        { "NoneNegativeAndTextAddNoEntryZeroDoes",
            { std::nullopt, SlaveListXml({ { "5", "6", "0", "" } }).text(),
                OffsetMapXml().node({ "None", "-3", "abc", "", "0", "12 " }, {}).text() },
            [](const ConfigImage& image) {
                expectInput(image, { { 5 * 1024 + 4, 0 } });
            } },
        { "EntriesFollowSlaveAndByteOrderNotPosition",
            { std::nullopt, SlaveListXml({ { "2", "3", "0", "" }, { "1", "1", "0", "" } }).text(),
                OffsetMapXml().node({ "9", "0", "5", "" }, {}).node({ "1" }, {}).text() },
            [](const ConfigImage& image) {
                expectInput(image, { { 2048, 9 }, { 2049, 0 }, { 2050, 5 }, { 1024, 1 } });
            } },
        { "Byte1024OfNode5SharesTheReferenceOfNode6Byte0",
            { std::nullopt, SlaveListXml({ { "5", "1025", "0", "" }, { "6", "1", "0", "" } }).text(),
                OffsetMapXml().node(byte1024, {}).node({ "4" }, {}).text() },
            [](const ConfigImage& image) {
                expectInput(image, { { 6144, 3 }, { 6144, 4 } });
            } },
        { "NodeIdAndSizesKeepTheirLowBits",
            { std::nullopt, SlaveListXml({ { "300", "65537", "-1", "" } }).text(), std::nullopt },
            [](const ConfigImage& image) {
                EXPECT_EQ(image[0], 44);
                EXPECT_EQ(u16At(image, 4), 1);
                EXPECT_EQ(u16At(image, 6), 65535);
            } },
        { "PositionKeepsItsLow16Bits", { std::nullopt, oneSlave, OffsetMapXml().node({ "70000" }, {}).text() },
            [](const ConfigImage& image) {
                expectInput(image, { { 5 * 1024, 70000 - 65536 } });
            } },
        { "EveryPlacementNoneLeavesBothMapsEmpty",
            { std::nullopt, SlaveListXml({ { "1", "2", "2", "" }, { "2", "1", "1", "" } }).text(),
                OffsetMapXml().node({ "None", "None" }, { "None", "None" }).node({ "None" }, { "None" }).text() },
            [](const ConfigImage& image) {
                expectInput(image, {});
                expectOutput(image, {});
            } },
        { "EmptySlaveListRootGivesNoSlavesAndEmptyMaps",
            { std::nullopt, "<DNET_Net/>", OffsetMapXml().node({ "0" }, { "0" }).text() },
            [](const ConfigImage& image) {
                EXPECT_EQ(u32At(image, 6268), 0u);
                expectInput(image, {});
                expectOutput(image, {});
            } },
        { "MissingOffsetMapLeavesBothMapsEmpty", { std::nullopt, oneSlave, std::nullopt },
            [](const ConfigImage& image) {
                EXPECT_EQ(u32At(image, 6268), 1u);
                expectInput(image, {});
                expectOutput(image, {});
            } },
        { "ExactlyFiveHundredTwelvePlacedBytesFitEachMap",
            { std::nullopt, SlaveListXml({ { "1", "256", "300", "" }, { "2", "256", "212", "" } }).text(),
                OffsetMapXml()
                    .node(consecutivePositions(0, 256), consecutivePositions(0, 300))
                    .node(consecutivePositions(256, 256), consecutivePositions(300, 212))
                    .text() },
            [](const ConfigImage& image) {
                EXPECT_EQ(u32At(image, 6280), 512u);
                EXPECT_EQ(u32At(image, 6284), 512u);
                EXPECT_EQ(u16At(image, 4094), 511);
                EXPECT_EQ(u16At(image, 6140), 2048 + 211);
            } },
        { "GatewayEnabledKeepsItsOctets",
            { SettingsXml({ { "Eth_GAT1", "10" }, { "Eth_GAT2", "1" }, { "Eth_GAT3", "2" }, { "Eth_GAT4", "254" },
                              { "Eth_EN_GAT", "1" } })
                    .text(),
                std::nullopt, std::nullopt },
            expectGateway(10, 1, 2, 254) },
        { "GatewayEnabledWithoutOctetsIsTheFallback",
            { SettingsXml({ { "Eth_EN_GAT", "1" } }).text(), std::nullopt, std::nullopt },
            expectGateway(192, 168, 0, 1) },
        { "GatewayFlagZeroMeansUnused",
            { SettingsXml({ { "Eth_GAT1", "10" }, { "Eth_EN_GAT", "0" } }).text(), std::nullopt, std::nullopt },
            expectGateway(255, 255, 255, 255) },
        { "GatewayFlagOtherTextMeansUnused",
            { SettingsXml({ { "Eth_EN_GAT", " 1" } }).text(), std::nullopt, std::nullopt },
            expectGateway(255, 255, 255, 255) },
        { "GatewayFlagMissingMeansUnused", { SettingsXml({ { "Eth_GAT1", "10" } }).text(), std::nullopt, std::nullopt },
            expectGateway(255, 255, 255, 255) },
        { "Baud0Is125000", { SettingsXml({ { "DNET_BAUD", "0" } }).text(), std::nullopt, std::nullopt },
            expectBaud(125000) },
        { "Baud1Is250000", { SettingsXml({ { "DNET_BAUD", "1" } }).text(), std::nullopt, std::nullopt },
            expectBaud(250000) },
        { "Baud2Is500000", { SettingsXml({ { "DNET_BAUD", "2" } }).text(), std::nullopt, std::nullopt },
            expectBaud(500000) },
        { "Baud7Is500000", { SettingsXml({ { "DNET_BAUD", "7" } }).text(), std::nullopt, std::nullopt },
            expectBaud(500000) },
        { "BaudNotANumberIs500000", { SettingsXml({ { "DNET_BAUD", "fast" } }).text(), std::nullopt, std::nullopt },
            expectBaud(500000) },
        { "BaudMissingIs500000", { SettingsXml().text(), std::nullopt, std::nullopt }, expectBaud(500000) },
        { "SettingsFileWithoutElementsTakesTheFallbacks", { "<Par_Gen/>", std::nullopt, std::nullopt },
            [](const ConfigImage& image) {
                ConfigImage expected = emptyProjectImage();
                putBytes(expected, 6144, { 0x20, 0xA1, 0x07, 0x00 });
                putBytes(expected, 6184, { 192, 168, 0, 5, 255, 255, 255, 0, 255, 255, 255, 255 });
                putBytes(expected, 6260, { 0xF4, 0x01, 0, 0, 0xF4, 0x01, 0, 0 });
                putChecksum(expected);
                EXPECT_EQ(asBytes(image), asBytes(expected));
            } },
        { "OctetKeepsItsLow8BitsAndMissingSizeIs500",
            { SettingsXml({ { "Eth_IP1", "300" }, { "Eth_IP4", "abc" }, { "Eth_NumByte_OUT", "12" } }).text(),
                std::nullopt, std::nullopt },
            [](const ConfigImage& image) {
                EXPECT_EQ(image[6184], 44);
                EXPECT_EQ(image[6187], 5);
                EXPECT_EQ(u32At(image, 6260), 500u);
                EXPECT_EQ(u32At(image, 6264), 12u);
            } },
        { "PortIsNeverCopied", { SettingsXml({ { "Eth_PORT", "2222" } }).text(), std::nullopt, std::nullopt },
            [](const ConfigImage& image) {
                EXPECT_EQ(u16At(image, 6198), 44818);
                EXPECT_EQ(u16At(image, 6200), 44818);
            } },
        { "RootNameAndWhatPrecedesItPlayNoPart",
            { "<?xml version=\"1.0\"?><!-- c --><?pi x?><Other><!-- note --><DNET_DEV_ID>63</DNET_DEV_ID></Other>",
                std::nullopt, std::nullopt },
            [](const ConfigImage& image) { EXPECT_EQ(image[6272], 63); } },
    };
}

// The lambda names each test after its case; GoogleTest would otherwise number them, and a failure
// would not tell which rule broke.
INSTANTIATE_TEST_SUITE_P(Rules, CompositionTest, ::testing::ValuesIn(compositionCases()),
    [](const ::testing::TestParamInfo<CompositionCase>& testInfo) { return testInfo.param.name; });

// In the offset map, comments and processing instructions are no nodes or
// rows: the Define Offset dialog's reader passes them over, and so does the
// image, so both place every stored entry on the same byte.
TEST_F(ComposerTest, OffsetMapCommentsAndProcessingInstructionsArePassedOverAsTheDialogDoes)
{
    const std::string slaves = SlaveListXml({ { "7", "2", "1", "" }, { "3", "1", "0", "" } }).text();
    const std::string offsets
        = "<Define_Offset><!-- c --><Nodo_DNET><?ByteIN not this one?><ByteIN><!-- r --><row Offset=\"4\" "
          "Mnemonic=\"\"/><row Offset=\"5\" Mnemonic=\"\"/></ByteIN><ByteOUT><row Offset=\"0\" "
          "Mnemonic=\"\"/></ByteOUT></Nodo_DNET><?Nodo_DNET x?><Nodo_DNET><ByteIN><row Offset=\"9\" "
          "Mnemonic=\"\"/></ByteIN><ByteOUT/></Nodo_DNET></Define_Offset>";
    const ConfigImage& image = compose({ std::nullopt, slaves, offsets });
    EXPECT_EQ(u32At(image, 6268), 2u);
    expectInput(image, { { 7 * 1024 + 0, 4 }, { 7 * 1024 + 1, 5 }, { 3 * 1024 + 0, 9 } });
    expectOutput(image, { { 7 * 1024 + 0, 0 } });

    // The dialog's readers, on the same files, see the same placements.
    SlavesLoad slavesLoad = loadSlaves(m_project.path());
    ASSERT_FALSE(slavesLoad.error);
    const OffsetsLoad offsetsLoad = loadOffsets(m_project / "DefOffset.xml", std::move(slavesLoad.map));
    ASSERT_FALSE(offsetsLoad.error);
    ASSERT_EQ(offsetsLoad.map.size(), 2u);
    EXPECT_EQ(qs::test::texts(offsetsLoad.map[0].OffsetIN), (std::vector<std::string> { "4", "5" }));
    EXPECT_EQ(qs::test::texts(offsetsLoad.map[0].OffsetOUT), (std::vector<std::string> { "0" }));
    EXPECT_EQ(qs::test::texts(offsetsLoad.map[1].OffsetIN), (std::vector<std::string> { "9" }));
}

// Callers that read more from the files than the image holds (the report's
// mnemonics) get what the composer's own pass over each file read, in
// reading order, and nothing for a file that is missing.
TEST_F(ComposerTest, ParsedFilesReachTheCallerOnceEachInReadingOrder)
{
    const std::string slaves = SlaveListXml({ { "7", "1", "0", "" } }).text();
    const std::string offsets = OffsetMapXml().node({ "4" }, {}).text();
    const std::string settings = SettingsXml({ { "Eth_PORT", "1" } }).text();
    const struct {
        ProjectFiles files;
        std::vector<std::string> seen; // "file:what was read of it"
    } cases[] = {
        { {}, {} },
        { { settings, std::nullopt, std::nullopt }, { "pargen.xml:1" } },
        { { settings, slaves, offsets }, { "DNET_Net.xml:1", "DefOffset.xml", "0.0=4", "pargen.xml:1" } },
        { { std::nullopt, slaves, std::nullopt }, { "DNET_Net.xml:1" } },
    };
    for (const auto& c : cases) {
        TempDir project;
        writeProject(project.path(), c.files);
        std::vector<std::string> seen;
        // Records the rows handed over; the composer's own reading is shown elsewhere.
        class Rows final : public defoffsetfile::RowVisitor {
        public:
            explicit Rows(std::vector<std::string>& seen)
                : m_seen(seen)
            {
            }
            void row(std::size_t slave, ByteDirection, std::size_t byte, const Row& row) override
            {
                m_seen.push_back(std::to_string(slave) + "." + std::to_string(byte) + "="
                    + std::string(row.offset ? row.offset->value : std::string_view()));
            }
            void slaveEnd(std::size_t, const PerDirection<bool>&) override { }

        private:
            std::vector<std::string>& m_seen;
        } rows(seen);
        ParsedFileReader reader;
        reader.slaveList = [&](const std::string& path, const SlaveRows& read) {
            EXPECT_EQ(path, project / "DNET_Net.xml");
            seen.push_back("DNET_Net.xml:" + std::to_string(read.rows.size()));
        };
        reader.offsetMap = [&](const std::string& path) -> defoffsetfile::RowVisitor* {
            EXPECT_EQ(path, project / "DefOffset.xml");
            seen.push_back("DefOffset.xml");
            return &rows;
        };
        reader.settings = [&](const std::string& path, const pargenfile::ElementTexts& texts) {
            EXPECT_EQ(path, project / "pargen.xml");
            seen.push_back(std::string("pargen.xml:") + texts.text(pargenfile::kPort).value_or("-"));
        };
        EXPECT_FALSE(m_composer.composeImage(project.path(), reader));
        EXPECT_EQ(seen, c.seen);
    }
}

// Errors end the composition, and no file is written ---------------------------

struct ErrorCase {
    const char* name;
    ProjectFiles files;
    // Each part must occur somewhere in the message; neither their order nor the text between them
    // is checked.
    std::vector<std::string> messageParts;
};

class CompositionErrorTest : public ComposerTest, public ::testing::WithParamInterface<ErrorCase> { };

TEST_P(CompositionErrorTest, NamesFileAndCauseAndWritesNothing)
{
    writeFile(imagePath(), "previous image");
    // A good composition first: a failed one must not leave it to be saved.
    ASSERT_FALSE(m_composer.composeImage(m_project.path()));

    writeProject(m_project.path(), GetParam().files);
    const ErrorText error = updateDevice();
    ASSERT_TRUE(error) << "the composition did not fail";
    for (const std::string& part : GetParam().messageParts)
        EXPECT_NE(error->find(part), std::string::npos) << *error << "\nlacks " << part;
    EXPECT_FALSE(m_composer.hasImage());
    EXPECT_TRUE(m_composer.saveImage(m_project.path()));
    EXPECT_EQ(readFile(imagePath()), "previous image");
}

std::vector<ErrorCase> errorCases()
{
    const std::string oneSlave = SlaveListXml({ { "5", "2", "1", "" } }).text();
    return {
        { "RowWithoutNbOut",
            { std::nullopt, "<DNET_Net><row ID=\"1\" NB_IN=\"1\" NB_OUT=\"1\"/><row ID=\"2\" NB_IN=\"1\"/></DNET_Net>",
                std::nullopt },
            { "DNET_Net.xml", "Row 2", "\"NB_OUT\"" } },
        { "RowWithoutId", { std::nullopt, "<DNET_Net><row NB_IN=\"1\" NB_OUT=\"1\"/></DNET_Net>", std::nullopt },
            { "DNET_Net.xml", "Row 1", "\"ID\"" } },
        { "RowWithTextForNbIn", { std::nullopt, SlaveListXml({ { "1", "many", "0", "" } }).text(), std::nullopt },
            { "DNET_Net.xml", "Row 1", "\"NB_IN\"", "not a whole number", "\"many\"" } },
        { "MoreThan64Slaves",
            { std::nullopt, SlaveListXml(std::vector<SlaveRow>(65, { "1", "0", "0", "" })).text(), std::nullopt },
            { "DNET_Net.xml", "more than 64 rows", "at most 64", "" } },
        { "SlaveListNotWellFormed", { std::nullopt, "<DNET_Net><row ID=\"1\"></DNET_Net>", std::nullopt },
            { "DNET_Net.xml", "Line: 1" } },
        { "NodoWithoutByteIn",
            { std::nullopt, oneSlave, "<Define_Offset><Nodo_DNET><ByteOUT/></Nodo_DNET></Define_Offset>" },
            { "DefOffset.xml", "Nodo_DNET 1", "\"ByteIN\"" } },
        { "NodoWithoutByteOut",
            { std::nullopt, oneSlave, "<Define_Offset><Nodo_DNET><ByteIN/></Nodo_DNET></Define_Offset>" },
            { "DefOffset.xml", "Nodo_DNET 1", "\"ByteOUT\"" } },
        { "RowWithoutOffset",
            { std::nullopt, oneSlave,
                "<Define_Offset><Nodo_DNET><ByteIN><row Offset=\"1\"/><row Mnemonic=\"x\"/></ByteIN><ByteOUT/>"
                "</Nodo_DNET></Define_Offset>" },
            { "DefOffset.xml", "Nodo_DNET 1", "ByteIN row 2", "\"Offset\"" } },
        { "OffsetMapNotWellFormed", { std::nullopt, oneSlave, "<Define_Offset><Nodo_DNET>" },
            { "DefOffset.xml", "Line: " } },
        // Read in one pass, a file that is not well-formed is told as such,
        // even where a missing attribute comes before the fault.
        { "FaultAfterARowWithoutOffset",
            { std::nullopt, oneSlave,
                "<Define_Offset><Nodo_DNET><ByteIN><row Mnemonic=\"x\"/></ByteIN><ByteOUT/></Nodo_DNET>\n<x>"
                "</Define_Offset>" },
            { "DefOffset.xml", "Line: 2\n<x></Define_Offset>" } },
        { "FaultAfterARowWithoutId", { std::nullopt, "<DNET_Net><row NB_IN=\"1\"/>\n<x></DNET_Net>", std::nullopt },
            { "DNET_Net.xml", "Line: 2\n<x></DNET_Net>" } },
        // A node's input bytes are told before its output bytes, in whichever order they stand.
        { "ByteInToldBeforeByteOut",
            { std::nullopt, oneSlave,
                "<Define_Offset><Nodo_DNET><ByteOUT><row/></ByteOUT><ByteIN><row/></ByteIN></Nodo_DNET>"
                "</Define_Offset>" },
            { "DefOffset.xml", "Nodo_DNET 1, ByteIN row 1", "\"Offset\"" } },
        { "MoreThan512PlacedInputBytes",
            { std::nullopt, SlaveListXml({ { "1", "300", "0", "" }, { "2", "300", "0", "" } }).text(),
                OffsetMapXml().node(consecutivePositions(0, 300), {}).node(consecutivePositions(0, 300), {}).text() },
            { "DefOffset.xml", "Nodo_DNET 2", "ByteIN row 213", "at most 512 placed input bytes" } },
        { "MoreThan512PlacedOutputBytes",
            { std::nullopt, SlaveListXml({ { "1", "0", "513", "" } }).text(),
                OffsetMapXml().node({}, consecutivePositions(0, 513)).text() },
            { "DefOffset.xml", "ByteOUT row 513", "at most 512 placed output bytes", "" } },
        { "SettingsNotWellFormed", { "<Par_Gen><Eth_IP1>1</Eth_IP2></Par_Gen>", std::nullopt, std::nullopt },
            { "pargen.xml", "Line: 1", "<Par_Gen><Eth_IP1>1</Eth_IP2></Par_Gen>" } },
    };
}

INSTANTIATE_TEST_SUITE_P(Errors, CompositionErrorTest, ::testing::ValuesIn(errorCases()),
    [](const ::testing::TestParamInfo<ErrorCase>& testInfo) { return testInfo.param.name; });

TEST_F(ComposerTest, BrokenFixtureReportsParseErrorWithLine)
{
    fs::copy(QS_FIXTURES_DIR "/broken", m_project.path());
    const ErrorText error = m_composer.composeImage(m_project.path());
    ASSERT_TRUE(error);
    // A search with rfind from 0 can match only at the beginning, so the message must open with
    // the file's path.
    EXPECT_EQ(error->rfind(m_project / "DNET_Net.xml: ", 0), 0u) << *error;
    EXPECT_NE(error->find("\nLine: 3\n</DNET_Net>"), std::string::npos) << *error;
}

// Every composition starts afresh ------------------------------------------------

TEST_F(ComposerTest, NothingOfAnEarlierProjectOrFailureSurvives)
{
    fs::copy(QS_FIXTURES_DIR "/example", m_project.path());
    ASSERT_FALSE(m_composer.composeImage(m_project.path()));

    TempDir broken;
    writeFile(broken / "DNET_Net.xml", "<DNET_Net><row ID=\"1\"/></DNET_Net>");
    EXPECT_TRUE(m_composer.composeImage(broken.path()));

    TempDir other;
    writeFile(other / "DNET_Net.xml", SlaveListXml({ { "9", "1", "1", "" } }).text());
    ASSERT_FALSE(m_composer.composeImage(other.path()));
    auto fresh = std::make_unique<ImageComposer>();
    ASSERT_FALSE(fresh->composeImage(other.path()));
    EXPECT_EQ(asBytes(m_composer.image()), asBytes(fresh->image()));
}

// Saving -------------------------------------------------------------------------

TEST_F(ComposerTest, SaveCreatesTheBinFolderAndWritesTheImage)
{
    fs::copy(QS_FIXTURES_DIR "/example", m_project.path());
    ASSERT_FALSE(fs::exists(m_project / "bin"));
    ASSERT_FALSE(updateDevice());
    EXPECT_EQ(readFile(imagePath()), asBytes(m_composer.image()));
}

TEST_F(ComposerTest, SaveReplacesAnEarlierImage)
{
    writeFile(imagePath(), std::string(9000, 'x'));
    ASSERT_FALSE(updateDevice());
    EXPECT_EQ(readFile(imagePath()), asBytes(emptyProjectImage()));
}

TEST_F(ComposerTest, BinThatIsAFileIsReported)
{
    writeFile(m_project / "bin", "a file where the bin folder belongs");
    ASSERT_FALSE(m_composer.composeImage(m_project.path()));
    const ErrorText error = m_composer.saveImage(m_project.path());
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(m_project / "bin"), std::string::npos) << *error;
    EXPECT_EQ(readFile(m_project / "bin"), "a file where the bin folder belongs");
}

TEST_F(ComposerTest, FailedWriteKeepsTheOldImage)
{
    writeFile(imagePath(), "previous image");
    fs::permissions(imagePath(), fs::perms::owner_read); // a write-protected file is refused
    ASSERT_FALSE(m_composer.composeImage(m_project.path()));
    EXPECT_TRUE(m_composer.saveImage(m_project.path()));
    EXPECT_EQ(readFile(imagePath()), "previous image");
}

TEST_F(ComposerTest, VanishedProjectFolderIsReportedNotRecreated)
{
    const std::string gone = m_project / "gone";
    // Succeeds, because each project file may be missing; a folder that is gone looks the same as
    // an empty project until the save.
    ASSERT_FALSE(m_composer.composeImage(gone));
    const ErrorText error = m_composer.saveImage(gone);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(gone + "/bin"), std::string::npos) << *error;
    // Creating bin together with its parents would have brought the folder back.
    EXPECT_FALSE(fs::exists(gone));
}

TEST_F(ComposerTest, EmptyProjectFolderIsRefused)
{
    // An empty folder name would turn the image's path into /bin/bank.bin, at the root of the file
    // system. The machine may have such a file, so the test compares before and after instead of
    // expecting none.
    const bool existedBefore = fs::exists("/bin/bank.bin");
    EXPECT_TRUE(m_composer.composeImage(""));
    EXPECT_FALSE(m_composer.hasImage());
    const ErrorText error = m_composer.saveImage("");
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("No project is open"), std::string::npos) << *error;
    EXPECT_EQ(fs::exists("/bin/bank.bin"), existedBefore);
}

TEST_F(ComposerTest, OnlyTheComposedProjectCanBeSaved)
{
    TempDir other;
    EXPECT_TRUE(m_composer.saveImage(m_project.path())); // nothing composed yet
    ASSERT_FALSE(m_composer.composeImage(m_project.path()));
    EXPECT_TRUE(m_composer.saveImage(other.path()));
    EXPECT_FALSE(fs::exists(other / "bin"));
}

} // namespace
