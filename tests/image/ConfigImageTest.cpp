/*
 * Pins the byte layout of the configuration image's records and the arithmetic behind map entry
 * references. Values go through the store functions into raw bytes that are compared with literal
 * ones, and the load functions read bytes back, so both directions are held to the same layout.
 * The tests share no state.
 */
#include "image/ConfigImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

using namespace qs;

namespace {

TEST(ConfigImage, SlaveRecordIsWrittenLittleEndianFieldByField)
{
    SlaveRecord record {};
    record.NodeId = 0x3F;
    record.InputSize = 0x1234;
    record.OutputSize = 0xABCD;
    record.InputStart = 0x0102;
    record.OutputStart = 0xFFFE;
    std::uint8_t bytes[16];
    storeSlaveRecord(record, bytes);
    // Bytes 1 to 3 and 8 to 11 belong to no field set here and must come out as 0. InputSize
    // 0x1234 lands at offset 4 as 34 12.
    const std::vector<std::uint8_t> expected
        = { 0x3F, 0, 0, 0, 0x34, 0x12, 0xCD, 0xAB, 0, 0, 0, 0, 0x02, 0x01, 0xFE, 0xFF };
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 16), expected);

    const SlaveRecord back = loadSlaveRecord(bytes);
    EXPECT_EQ(std::memcmp(&back, &record, sizeof record), 0);
}

TEST(ConfigImage, MapEntryOfTheExampleByte)
{
    // Byte 2 of node 5 at input position 9.
    std::uint8_t bytes[4];
    // byteRef(5, 2) is 5 * 1024 + 2 = 5122 = 0x1402, stored as 02 14.
    storeMapEntry(MapEntry { byteRef(5, 2), 9 }, bytes);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 4), (std::vector<std::uint8_t> { 0x02, 0x14, 0x09, 0x00 }));
}

TEST(ConfigImage, ByteRefIsModulo65536)
{
    EXPECT_EQ(byteRef(63, 0), 0xFC00);
    EXPECT_EQ(byteRef(0, 1023), 0x03FF);
    // Byte 1024 of node 5 collides with byte 0 of node 6, so a reference is unique only for bytes
    // below 1024.
    EXPECT_EQ(byteRef(5, 1024), 6144);
    EXPECT_EQ(byteRef(6, 0), 6144);
    EXPECT_EQ(byteRef(64, 3), 3);
}

TEST(ConfigImage, SettingsRoundTripWithEveryFieldDistinct)
{
    // Byte i of the record holds i + 1, so a field at the wrong place or in
    // the wrong byte order cannot go unnoticed.
    std::uint8_t pattern[kSettingsRecordSize];
    for (std::size_t i = 0; i < kSettingsRecordSize; ++i)
        pattern[i] = static_cast<std::uint8_t>(i + 1);
    const ImageSettings settings = loadImageSettings(pattern);
    // A field at offset n starts with the value n + 1, so Port1, which starts with 0x37 = 55, lies
    // at offset 54.
    EXPECT_EQ(settings.BaudRate, 0x04030201u);
    EXPECT_EQ(settings.IpAddress[0], 41);
    EXPECT_EQ(settings.Port1, 0x3837);
    EXPECT_EQ(settings.Fixed96, 97);
    EXPECT_EQ(settings.EthInputSize, 0x78777675u);
    EXPECT_EQ(settings.DeviceId, 129);
    EXPECT_EQ(settings.OutputEntryCount, 0x908F8E8Du);

    std::uint8_t stored[kSettingsRecordSize];
    storeImageSettings(settings, stored);
    // Comparing the whole record also covers the bytes of fields not checked one by one above.
    EXPECT_EQ(std::memcmp(stored, pattern, kSettingsRecordSize), 0);
}

TEST(ConfigImage, ResetSettingsHoldOnlyTheFixedValues)
{
    std::uint8_t bytes[kSettingsRecordSize];
    storeImageSettings(resetImageSettings(), bytes);
    std::map<std::size_t, std::uint8_t> nonZero;
    for (std::size_t i = 0; i < kSettingsRecordSize; ++i) {
        if (bytes[i] != 0)
            nonZero[i] = bytes[i];
    }
    // Bytes 54 to 57 hold 0xAF12 = 44818 twice. Comparing whole maps also catches a stray value at
    // an offset not listed.
    const std::map<std::size_t, std::uint8_t> expected = { { 20, 0x01 }, { 52, 0x10 }, { 53, 0x27 }, { 54, 0x12 },
        { 55, 0xAF }, { 56, 0x12 }, { 57, 0xAF }, { 68, 0x01 }, { 132, 0x01 } };
    EXPECT_EQ(nonZero, expected);
}

} // namespace
