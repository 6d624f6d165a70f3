/*
 * Runs the image checker on composed images and on damaged copies of them. The tests build an
 * image, hand its bytes to checkImage, and read the result as decoded fields, as error and warning
 * lists, and through the text and JSON reports made from it. The damaged copies come from a table
 * of corruptions that one parameterized test works through. Offsets and messages are written out
 * as literals, so a change to the image layout or the example project has to be carried into them
 * by hand.
 */
#include "ImageTestSupport.h"
#include "ProjectBuilder.h"

#include "image/ImageCheck.h"
#include "image/ImageComposer.h"

#include <functional>
#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

// The example project: 3 slaves, 5 input and 3 output entries.
ConfigImage exampleImage()
{
    // The composer works on a project folder, so the fixture is copied into a scratch one first.
    // The image is returned by value and so outlives both the composer and the folder.
    TempDir project;
    fs::copy(QS_FIXTURES_DIR "/example", project.path());
    auto composer = std::make_unique<ImageComposer>();
    composer->composeImage(project.path());
    return composer->image();
}

// Ends every message with a newline, so a test can search the whole list at once or compare it
// exactly; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

TEST(ImageCheck, ComposedImageIsSoundAndDecoded)
{
    const ConfigImage image = exampleImage();
    const ImageCheck checked = checkImage(asBytes(image));
    EXPECT_TRUE(checked.sound()) << joined(checked.errors);
    EXPECT_TRUE(checked.warnings.empty()) << joined(checked.warnings);
    ASSERT_EQ(checked.slaves.size(), 3u);
    // Record 1 starts at input 3 and has 4 input bytes, so record 2 must start at 3 + 4 = 7.
    EXPECT_EQ(checked.slaves[2].InputStart, 7);
    ASSERT_EQ(checked.entries[qs::ByteDirection::Input].size(), 5u);
    EXPECT_EQ(checked.entries[qs::ByteDirection::Input][1].ByteRef, byteRef(7, 2));
    EXPECT_EQ(checked.entries[qs::ByteDirection::Output].size(), 3u);

    const std::string text = imageCheckText(checked);
    for (const char* part :
        { "500000 bit/s", "192.168.0.5", "255.255.255.0", "192.168.0.1\n", "44818", "The image is sound." })
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    // Record 1: node 3, 4 in, 1 out, starts 3 and 2; input entry 4: node 3, byte 3, position 3.
    EXPECT_NE(text.find("       1        3         4          1         3          2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("      4        3     3         3\n"), std::string::npos) << text;

    const std::string json = imageCheckJson(checked);
    for (const char* part : { "\"sound\": true", "\"ipAddress\": \"192.168.0.5\"", "\"baudRate\": 500000",
             "{\"entry\": 1, \"nodeId\": 7, \"byte\": 2, \"position\": 0}", "\"errors\": []" })
        EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
}

TEST(ImageCheck, EmptyProjectIsSoundWithoutBaudRate)
{
    const ImageCheck checked = checkImage(asBytes(emptyProjectImage()));
    EXPECT_TRUE(checked.sound()) << joined(checked.errors);
    // The baud rate bytes are 0 here, which gives a warning and no error. The same 0 beside
    // filled-in settings is an error, as the case BaudRateZeroWithSettings shows.
    EXPECT_NE(joined(checked.warnings).find("No DeviceNet baud rate"), std::string::npos);
}

struct Corruption {
    // Becomes part of the gtest name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::function<void(ConfigImage&)> change;
    // True for changes in bytes 6144 to 8187, which the checksum covers, so that a mismatch does
    // not by itself make the image unsound. SettingsByteChanged leaves it false because the
    // mismatch is what it tests.
    bool fixChecksum;
    // A part of the expected message; other errors may stand beside it.
    const char* reason;
};

class CorruptedImageTest : public ::testing::TestWithParam<Corruption> { };

TEST_P(CorruptedImageTest, IsNotSoundAndSaysWhy)
{
    ConfigImage image = exampleImage();
    GetParam().change(image);
    // The sum has to be taken after the change, or it would still be the one of the undamaged
    // image.
    if (GetParam().fixChecksum)
        putChecksum(image);
    const ImageCheck checked = checkImage(asBytes(image));
    EXPECT_FALSE(checked.sound());
    EXPECT_NE(joined(checked.errors).find(GetParam().reason), std::string::npos) << joined(checked.errors);
    // Both reports must give the same verdict as sound().
    EXPECT_NE(imageCheckText(checked).find("The image is NOT sound."), std::string::npos);
    EXPECT_NE(imageCheckJson(checked).find("\"sound\": false"), std::string::npos);
}

// Stores the value low byte first, as the image does: 513 becomes 01 02 00 00. Setting one byte
// would not do where the old value fills several, as baud rate 500000 does (20 A1 07 00).
void setU32(ConfigImage& image, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        image[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The messages follow from the layout. Byte 6185 goes up by one, and so does the sum, from 2365 to
// 2366. Byte 6200 is the low byte of the port: 0xAF12 is 44818, 0xAF13 is 44819. Map entries take
// 4 bytes, so byte 4200 lies in output entry (4200 - 4096) / 4 = 26. An entry starts with a 16-bit
// reference whose upper 6 bits are the node ID: 0x2C00 >> 10 is 11, and the fill FF FF reads as
// node 63, byte 1023.
INSTANTIATE_TEST_SUITE_P(Checks, CorruptedImageTest,
    ::testing::Values(
        Corruption { "SettingsByteChanged", [](ConfigImage& i) { i[6185] = 0xA9; }, false,
            "Checksum mismatch: the image stores 2365 at offset 8188, but bytes 6144 to 8187 add up to 2366." },
        Corruption {
            "FixedFieldChanged", [](ConfigImage& i) { i[6243] = 9; }, true, "offset 6243 holds 9; it is always 8" },
        Corruption { "PortChanged", [](ConfigImage& i) { i[6200] = 0x13; }, true, "offset 6200 holds 44819" },
        Corruption { "ReservedSettingsField", [](ConfigImage& i) { i[6150] = 5; }, true,
            "Byte 6150 in a reserved settings field holds 0x05" },
        Corruption { "FillAfterSettings", [](ConfigImage& i) { i[7000] = 1; }, true,
            "Byte 7000 in the fill after the settings" },
        Corruption { "ReservedArea", [](ConfigImage& i) { i[1500] = 1; }, false, "Byte 1500 in the reserved area" },
        Corruption { "ReservedByteOfRecord", [](ConfigImage& i) { i[17] = 1; }, false, "Byte 17 in slave record 1" },
        Corruption {
            "BaudRateUnknown", [](ConfigImage& i) { setU32(i, 6144, 100000); }, true, "baud rate 100000 bit/s" },
        // Baud 0 beside settings that are not all 0: no composition writes that.
        Corruption { "BaudRateZeroWithSettings", [](ConfigImage& i) { setU32(i, 6144, 0); }, true,
            "baud rate is 0 although the communication settings are not all 0" },
        Corruption { "SlaveCountTooLow", [](ConfigImage& i) { i[6268] = 2; }, true,
            "Slave record 2 lies after the last of the 2 slaves" },
        Corruption { "SlaveCountTooHigh", [](ConfigImage& i) { i[6268] = 4; }, true,
            "Slave record 3 starts at input 0 and output 0; the sizes of the records before it give 8 and 3." },
        Corruption {
            "SlaveCountBeyondTable", [](ConfigImage& i) { i[6268] = 65; }, true, "exceeds the 64 slave records" },
        Corruption { "StartChanged", [](ConfigImage& i) { i[28] = 4; }, false, "Slave record 1 starts at input 4" },
        Corruption { "InputCountTooLow", [](ConfigImage& i) { i[6280] = 4; }, true,
            "Input map entry 4 lies after the last of the 4 entries" },
        Corruption { "InputCountTooHigh", [](ConfigImage& i) { i[6280] = 6; }, true,
            "Input map entry 5 (node ID 63, byte 1023) is no byte of the slave table" },
        Corruption { "OutputCountBeyondMap", [](ConfigImage& i) { setU32(i, 6284, 513); }, true,
            "Output entry count 513 exceeds the 512 map entries" },
        Corruption { "EntryOfUnknownNode", [](ConfigImage& i) { i[4097] = 0x2C; }, false,
            "Output map entry 0 (node ID 11, byte 0) is no byte of the slave table" },
        Corruption { "EntriesOutOfByteOrder", [](ConfigImage& i) { std::swap(i[2048], i[2052]); }, false,
            "Input map entry 1 (node ID 7, byte 0) is no byte" },
        Corruption { "EntryBeyondSlaveSize", [](ConfigImage& i) { i[4104] = 1; }, false,
            "Output map entry 2 (node ID 3, byte 1) is no byte" },
        Corruption { "FillAfterEntries", [](ConfigImage& i) { i[4200] = 0; }, false,
            "Output map entry 26 lies after the last of the 3 entries but is not FF FF FF FF" }),
    [](const ::testing::TestParamInfo<Corruption>& testInfo) { return testInfo.param.name; });

TEST(ImageCheck, WrongSizeIsReportedWithoutDecoding)
{
    const ConfigImage image = exampleImage();
    // One byte short is enough to stop the decoding, so the size message stands alone and the JSON
    // has no settings.
    const ImageCheck checked = checkImage(asBytes(image).substr(0, 8191));
    EXPECT_FALSE(checked.sound());
    EXPECT_FALSE(checked.decoded);
    EXPECT_EQ(joined(checked.errors), "The image holds 8191 bytes; a configuration image holds exactly 8192.\n");
    EXPECT_EQ(imageCheckJson(checked).find("\"settings\""), std::string::npos);
}

TEST(ImageCheck, WarnsOfSharedPositionsAndPositionsBeyondTheArrays)
{
    // Both kept by the composer as the files hold them; the image check points them out.
    CommSettings settings;
    // Valid input positions are thus 0 to 3 and output positions 0 and 1. Both nodes put their
    // input byte 0 at position 3, a clash inside the array, while output position 2 of node 2 is
    // the first one past the end.
    settings.Eth_NumByte_IN = "4";
    settings.Eth_NumByte_OUT = "2";
    ProjectBuilder project;
    project.withSettings(settings).withSlaves(
        { slaveOffsets(1, { "3", "1" }, { "1" }), slaveOffsets(2, { "3" }, { "2" }) });
    auto composer = std::make_unique<ImageComposer>();
    ASSERT_FALSE(composer->composeImage(project.folder()));

    const ImageCheck checked = checkImage(asBytes(composer->image()));
    EXPECT_TRUE(checked.sound()) << joined(checked.errors);
    EXPECT_EQ(joined(checked.warnings),
        "Input position 3 holds two bytes: Input map entry 0 (node ID 1, byte 0) and Input map entry 2 "
        "(node ID 2, byte 0).\n"
        "Output map entry 1 (node ID 2, byte 0) lies at position 2, beyond the 2-byte output array.\n");
}

} // namespace
