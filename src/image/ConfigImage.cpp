/*
 * Converts the records of the configuration image between structs and little-endian bytes, and
 * holds the small calculations on their fields. Each record type has one field list, a template
 * that the store functions run with a ByteWriter and the load functions with a ByteReader. Both
 * walk a pointer forward by the width of each field, so the order of a list is the byte layout.
 * The checksum functions work on the whole image instead, and need its settings block to be stored
 * already.
 */
#include "image/ConfigImage.h"

namespace qs {
namespace {

// Writes little-endian, whatever the host's byte order.
class ByteWriter {
public:
    // The pointer carries no end, so the caller must provide room for the whole record.
    explicit ByteWriter(std::uint8_t* at)
        : m_at(at)
    {
    }

    // The declared type of a field selects the overload and thereby its width in the image;
    // changing a type in the struct moves every later field.
    void operator()(std::uint8_t value) { *m_at++ = value; }
    // Low byte first: 44818 is 0xAF12 and is written as 0x12, 0xAF.
    void operator()(std::uint16_t value)
    {
        *m_at++ = static_cast<std::uint8_t>(value & 0xFFu);
        *m_at++ = static_cast<std::uint8_t>(value >> 8);
    }
    void operator()(std::uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            *m_at++ = static_cast<std::uint8_t>((value >> shift) & 0xFFu);
    }
    // Taking the array by reference keeps its length N, so octets are copied in index order and an
    // IP address is not reversed.
    template <std::size_t N> void operator()(const std::uint8_t (&octets)[N])
    {
        for (const std::uint8_t octet : octets)
            *m_at++ = octet;
    }

private:
    std::uint8_t* m_at;
};

// The mirror of ByteWriter: the same overloads take references and fill them, advancing by the
// same widths.
class ByteReader {
public:
    explicit ByteReader(const std::uint8_t* at)
        : m_at(at)
    {
    }

    void operator()(std::uint8_t& value) { value = *m_at++; }
    void operator()(std::uint16_t& value)
    {
        value = static_cast<std::uint16_t>(m_at[0] | (m_at[1] << 8));
        m_at += 2;
    }
    void operator()(std::uint32_t& value)
    {
        value = 0;
        // Starts at the highest byte, the last one stored: 48 E8 01 00 (hex) becomes 0x0001E848,
        // which is 125000.
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | m_at[i];
        m_at += 4;
    }
    template <std::size_t N> void operator()(std::uint8_t (&octets)[N])
    {
        for (std::uint8_t& octet : octets)
            octet = *m_at++;
    }

private:
    const std::uint8_t* m_at;
};

// One list of fields serves both directions, so reading and writing cannot
// drift apart.
template <typename Io, typename Record> void slaveRecordFields(Io& io, Record& r)
{
    // Reserved fields are listed too, since they keep the pointer in step: 1 + 3 + 6 x 2 = 16
    // bytes. When writing, Record is deduced as const, so one list serves both cases.
    io(r.NodeId);
    io(r.Reserved1);
    io(r.InputSize);
    io(r.OutputSize);
    io(r.Reserved8);
    io(r.Reserved10);
    io(r.InputStart);
    io(r.OutputStart);
}

template <typename Io, typename Entry> void mapEntryFields(Io& io, Entry& e)
{
    io(e.ByteRef);
    io(e.EtherNetIpOffset);
}

template <typename Io, typename Settings> void settingsFields(Io& io, Settings& s)
{
    // The static_asserts in the header check the struct, not this list, so a field left out or
    // swapped here still compiles. The widths must add up to each offset: four of 4 bytes, two of
    // 2 and five of 4 put IpAddress at byte 40.
    io(s.BaudRate);
    io(s.Reserved4);
    io(s.Reserved8);
    io(s.Reserved12);
    io(s.Reserved16);
    io(s.Reserved18);
    io(s.Fixed20);
    io(s.Reserved24);
    io(s.Reserved28);
    io(s.Reserved32);
    io(s.Reserved36);
    io(s.IpAddress);
    io(s.SubnetMask);
    io(s.DefaultGateway);
    io(s.Fixed52);
    io(s.Port1);
    io(s.Port2);
    io(s.Reserved58);
    io(s.Reserved60);
    io(s.Reserved64);
    io(s.Reserved66);
    io(s.Fixed68);
    io(s.Reserved72);
    io(s.Reserved76);
    io(s.Reserved80);
    io(s.Fixed96);
    io(s.Reserved97);
    io(s.Reserved98);
    io(s.Fixed99);
    io(s.Reserved100);
    io(s.Reserved104);
    io(s.Reserved106);
    io(s.Reserved108);
    io(s.Reserved112);
    io(s.EthInputSize);
    io(s.EthOutputSize);
    io(s.SlaveCount);
    io(s.DeviceId);
    io(s.Reserved129);
    io(s.Fixed132);
    io(s.InputEntryCount);
    io(s.OutputEntryCount);
}

} // namespace

std::uint16_t byteRef(std::uint32_t nodeId, std::uint32_t byteIndex)
{
    // Node 5, byte 3 gives 5 x 1024 + 3 = 5123. A byte index of 1024 or more runs into the next
    // node's range: byte 1024 of node 5 equals byte 0 of node 6.
    return static_cast<std::uint16_t>((nodeId * 1024u + byteIndex) & 0xFFFFu);
}

std::uint32_t byteIndexFrom(std::uint16_t ref, std::uint32_t nodeId)
{
    // Adding 0x10000 keeps the difference from going below zero when the reference has wrapped.
    // For node 63, byte 1024 is stored as 0, and 0 + 65536 - 64512 gives back 1024.
    return (ref + 0x10000u - byteRef(nodeId, 0)) & 0xFFFFu;
}

std::uint16_t imagePosition(std::int32_t position)
{
    // Position 70000 is stored as 4464. Negative positions must be dropped beforehand, as -1 would
    // become 0xFFFF, the value of kUnusedMapField.
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(position) & 0xFFFFu);
}

// Returns a reference so that the composer can assign the start through it.
std::uint16_t& slaveStart(SlaveRecord& record, ByteDirection direction)
{
    return direction == ByteDirection::Input ? record.InputStart : record.OutputStart;
}

std::uint32_t& entryCount(ImageSettings& settings, ByteDirection direction)
{
    return direction == ByteDirection::Input ? settings.InputEntryCount : settings.OutputEntryCount;
}

std::uint32_t entryCount(const ImageSettings& settings, ByteDirection direction)
{
    return direction == ByteDirection::Input ? settings.InputEntryCount : settings.OutputEntryCount;
}

std::uint32_t arraySize(const ImageSettings& settings, ByteDirection direction)
{
    return direction == ByteDirection::Input ? settings.EthInputSize : settings.EthOutputSize;
}

ImageSettings resetImageSettings()
{
    // The braces zero every reserved field. Fixed96 and Fixed99 also stay 0 here; the composer
    // sets them in readCommSettings before it looks for the settings file.
    ImageSettings settings {};
    settings.Fixed20 = 1;
    settings.Fixed52 = kFixedValue52;
    settings.Port1 = kEtherNetIpPort;
    settings.Port2 = kEtherNetIpPort;
    settings.Fixed68 = 1;
    settings.Fixed132 = 1;
    return settings;
}

void storeSlaveRecord(const SlaveRecord& record, std::uint8_t* out)
{
    ByteWriter writer(out);
    slaveRecordFields(writer, record);
}

void storeMapEntry(const MapEntry& entry, std::uint8_t* out)
{
    ByteWriter writer(out);
    mapEntryFields(writer, entry);
}

void storeImageSettings(const ImageSettings& settings, std::uint8_t* out)
{
    ByteWriter writer(out);
    settingsFields(writer, settings);
}

SlaveRecord loadSlaveRecord(const std::uint8_t* in)
{
    SlaveRecord record {};
    ByteReader reader(in);
    slaveRecordFields(reader, record);
    return record;
}

MapEntry loadMapEntry(const std::uint8_t* in)
{
    MapEntry entry {};
    ByteReader reader(in);
    mapEntryFields(reader, entry);
    return entry;
}

ImageSettings loadImageSettings(const std::uint8_t* in)
{
    // The list below overwrites every field, so the result depends on the 144 bytes at `in` alone.
    ImageSettings settings {};
    ByteReader reader(in);
    settingsFields(reader, settings);
    return settings;
}

std::uint32_t settingsChecksum(const std::uint8_t* image)
{
    std::uint32_t sum = 0;
    // Stops before the checksum's own bytes, so the sum does not count itself. The 2044 bytes add
    // up to at most 521220, far below the 32-bit limit.
    for (std::size_t i = kSettingsBlockOffset; i < kChecksumOffset; ++i)
        sum += image[i];
    return sum;
}

std::uint32_t storedChecksum(const std::uint8_t* image)
{
    // Each byte is widened before its shift; otherwise it would be promoted to a signed int, and a
    // top byte of 0x80 or more would reach the sign bit.
    return static_cast<std::uint32_t>(image[kChecksumOffset])
        | static_cast<std::uint32_t>(image[kChecksumOffset + 1]) << 8
        | static_cast<std::uint32_t>(image[kChecksumOffset + 2]) << 16
        | static_cast<std::uint32_t>(image[kChecksumOffset + 3]) << 24;
}

} // namespace qs
