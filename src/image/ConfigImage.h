#pragma once

#include "common/ByteDirection.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The 8192-byte configuration image that the gateway firmware reads byte for
// byte. Every offset, width and fill value below is fixed by that firmware.
namespace qs {

inline constexpr std::size_t kImageSize = 8192;
inline constexpr std::size_t kSlaveRecordCount = 64;
inline constexpr std::size_t kMapEntryCount = 512;

// Areas of the image.
inline constexpr std::size_t kSlaveTableOffset = 0;
inline constexpr std::size_t kReservedAreaOffset = 1024;
inline constexpr std::size_t kInputMapOffset = 2048;
inline constexpr std::size_t kOutputMapOffset = 4096;
inline constexpr std::size_t kSettingsBlockOffset = 6144;
inline constexpr std::size_t kSettingsRecordSize = 144;
inline constexpr std::size_t kSettingsFillOffset = kSettingsBlockOffset + kSettingsRecordSize; // 6288
inline constexpr std::size_t kChecksumOffset = 8188;

// Fixed values the firmware expects in every image.
inline constexpr std::uint16_t kFixedValue52 = 10000;
inline constexpr std::uint16_t kEtherNetIpPort = 44818;
inline constexpr std::uint8_t kFixedValue96 = 0x80;
inline constexpr std::uint8_t kFixedValue99 = 8;
inline constexpr std::uint16_t kUnusedMapField = 0xFFFF;

// One polled DeviceNet slave. All multi-byte fields are little-endian in the image.
struct SlaveRecord {
    std::uint8_t NodeId; // DeviceNet MAC ID
    std::uint8_t Reserved1[3];
    std::uint16_t InputSize; // bytes the slave produces
    std::uint16_t OutputSize; // bytes the slave consumes
    std::uint16_t Reserved8;
    std::uint16_t Reserved10;
    std::uint16_t InputStart; // sum of the earlier records' input sizes, mod 65536
    std::uint16_t OutputStart; // sum of the earlier records' output sizes, mod 65536
};

// One placed slave byte: which byte (node ID in the upper 6 bits, byte index in
// the lower 10) and where it lies in the EtherNet/IP array.
struct MapEntry {
    std::uint16_t ByteRef;
    std::uint16_t EtherNetIpOffset;
};

// The first 144 bytes of the settings block, field by field.
struct ImageSettings {
    std::uint32_t BaudRate; // bit/s
    std::uint32_t Reserved4;
    std::uint32_t Reserved8;
    std::uint32_t Reserved12;
    std::uint16_t Reserved16;
    std::uint16_t Reserved18;
    std::uint32_t Fixed20; // always 1
    std::uint32_t Reserved24;
    std::uint32_t Reserved28;
    std::uint32_t Reserved32;
    std::uint32_t Reserved36;
    std::uint8_t IpAddress[4]; // octets in written order
    std::uint8_t SubnetMask[4];
    std::uint8_t DefaultGateway[4];
    std::uint16_t Fixed52; // always 10000
    std::uint16_t Port1; // always 44818
    std::uint16_t Port2; // always 44818
    std::uint16_t Reserved58;
    std::uint32_t Reserved60;
    std::uint16_t Reserved64;
    std::uint16_t Reserved66;
    std::uint32_t Fixed68; // always 1
    std::uint32_t Reserved72;
    std::uint32_t Reserved76;
    std::uint8_t Reserved80[16];
    std::uint8_t Fixed96; // always 0x80
    std::uint8_t Reserved97;
    std::uint8_t Reserved98;
    std::uint8_t Fixed99; // always 8
    std::uint8_t Reserved100[4];
    std::uint16_t Reserved104;
    std::uint16_t Reserved106;
    std::uint32_t Reserved108;
    std::uint32_t Reserved112;
    std::uint32_t EthInputSize; // bytes of the EtherNet/IP input array
    std::uint32_t EthOutputSize; // bytes of the EtherNet/IP output array
    std::uint32_t SlaveCount;
    std::uint8_t DeviceId; // the gateway's own DeviceNet node ID
    std::uint8_t Reserved129[3];
    std::uint32_t Fixed132; // always 1
    std::uint32_t InputEntryCount;
    std::uint32_t OutputEntryCount;
};

static_assert(sizeof(SlaveRecord) == 16);
static_assert(offsetof(SlaveRecord, InputSize) == 4);
static_assert(offsetof(SlaveRecord, OutputSize) == 6);
static_assert(offsetof(SlaveRecord, InputStart) == 12);
static_assert(offsetof(SlaveRecord, OutputStart) == 14);

static_assert(sizeof(MapEntry) == 4);
static_assert(offsetof(MapEntry, EtherNetIpOffset) == 2);

static_assert(sizeof(ImageSettings) == kSettingsRecordSize);
static_assert(offsetof(ImageSettings, BaudRate) == 0);
static_assert(offsetof(ImageSettings, Reserved16) == 16);
static_assert(offsetof(ImageSettings, Fixed20) == 20);
static_assert(offsetof(ImageSettings, IpAddress) == 40);
static_assert(offsetof(ImageSettings, SubnetMask) == 44);
static_assert(offsetof(ImageSettings, DefaultGateway) == 48);
static_assert(offsetof(ImageSettings, Fixed52) == 52);
static_assert(offsetof(ImageSettings, Port1) == 54);
static_assert(offsetof(ImageSettings, Port2) == 56);
static_assert(offsetof(ImageSettings, Reserved58) == 58);
static_assert(offsetof(ImageSettings, Reserved60) == 60);
static_assert(offsetof(ImageSettings, Reserved64) == 64);
static_assert(offsetof(ImageSettings, Fixed68) == 68);
static_assert(offsetof(ImageSettings, Reserved80) == 80);
static_assert(offsetof(ImageSettings, Fixed96) == 96);
static_assert(offsetof(ImageSettings, Fixed99) == 99);
static_assert(offsetof(ImageSettings, Reserved100) == 100);
static_assert(offsetof(ImageSettings, Reserved104) == 104);
static_assert(offsetof(ImageSettings, Reserved108) == 108);
static_assert(offsetof(ImageSettings, EthInputSize) == 116);
static_assert(offsetof(ImageSettings, EthOutputSize) == 120);
static_assert(offsetof(ImageSettings, SlaveCount) == 124);
static_assert(offsetof(ImageSettings, DeviceId) == 128);
static_assert(offsetof(ImageSettings, Reserved129) == 129);
static_assert(offsetof(ImageSettings, Fixed132) == 132);
static_assert(offsetof(ImageSettings, InputEntryCount) == 136);
static_assert(offsetof(ImageSettings, OutputEntryCount) == 140);

using SlaveTable = std::array<SlaveRecord, kSlaveRecordCount>;
// The input or the output map: the placed bytes of one direction.
using EntryMap = std::array<MapEntry, kMapEntryCount>;
using ConfigImage = std::array<std::uint8_t, kImageSize>;

// node ID x 1024 + byte index, modulo 65536.
std::uint16_t byteRef(std::uint32_t nodeId, std::uint32_t byteIndex);

// The byte index `ref` names relative to a slave of `nodeId`, modulo 65536:
// byteRef(nodeId, index) gives back `index` for any index below 1024.
std::uint32_t byteIndexFrom(std::uint16_t ref, std::uint32_t nodeId);

// The 16-bit field a position (0 or more) is stored in: the low 16 bits.
std::uint16_t imagePosition(std::int32_t position);

// Where the map of one direction starts in the image.
constexpr std::size_t mapOffset(ByteDirection direction)
{
    return direction == ByteDirection::Input ? kInputMapOffset : kOutputMapOffset;
}

// The fields of one direction of a slave record and of the settings.
// Inline: the composer asks it of every row of a map.
inline std::uint16_t& slaveSize(SlaveRecord& record, ByteDirection direction)
{
    return direction == ByteDirection::Input ? record.InputSize : record.OutputSize;
}
inline std::uint16_t slaveSize(const SlaveRecord& record, ByteDirection direction)
{
    return direction == ByteDirection::Input ? record.InputSize : record.OutputSize;
}
std::uint16_t& slaveStart(SlaveRecord& record, ByteDirection direction);
std::uint32_t& entryCount(ImageSettings& settings, ByteDirection direction);
std::uint32_t entryCount(const ImageSettings& settings, ByteDirection direction);
std::uint32_t arraySize(const ImageSettings& settings, ByteDirection direction);

// The settings every image starts from: all zero but the fixed fields the
// composer sets before reading the communication settings (20, 52, 54, 56,
// 68, 132).
ImageSettings resetImageSettings();

// Field-by-field little-endian codecs, independent of the host's byte order.
// `out`/`in` point at the record's first byte inside an image.
void storeSlaveRecord(const SlaveRecord& record, std::uint8_t* out);
void storeMapEntry(const MapEntry& entry, std::uint8_t* out);
void storeImageSettings(const ImageSettings& settings, std::uint8_t* out);
SlaveRecord loadSlaveRecord(const std::uint8_t* in);
MapEntry loadMapEntry(const std::uint8_t* in);
ImageSettings loadImageSettings(const std::uint8_t* in);

// Sum of the bytes at 6144..8187, the one integrity field of the image.
std::uint32_t settingsChecksum(const std::uint8_t* image);
std::uint32_t storedChecksum(const std::uint8_t* image);

} // namespace qs
