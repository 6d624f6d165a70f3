/*
 * Checks a configuration image for consistency and renders the findings as text or JSON.
 * checkImage tests the size first and goes on to ImageChecker only when it fits, since the
 * decoding reads at fixed offsets. The checker decodes the image into the ImageCheck, and its
 * other steps compare those decoded values and the raw bytes, adding lines to the errors or the
 * warnings. Counts read from the image are clamped to the table sizes before they drive a loop,
 * while the raw counts stay in the settings to be reported. The two report functions only read the
 * result and leave out the decoded sections when there are none.
 */
#include "image/ImageCheck.h"

#include "common/JsonText.h"

#include <cstdio>
#include <iomanip>
#include <map>
#include <sstream>

namespace qs {
namespace {

// Beyond this many lines of one kind a report only says how many more there are.
constexpr std::size_t kMaxLinesPerKind = 10;

std::string hexByte(std::uint8_t value)
{
    // "0x", two digits and the terminator need 5 of the 8 characters, since the argument is at
    // most 0xFF.
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value));
    return text;
}

std::string dotted(const std::uint8_t (&octets)[4])
{
    // std::to_string promotes each octet to int, so it comes out as a number and not as a
    // character.
    return std::to_string(octets[0]) + "." + std::to_string(octets[1]) + "." + std::to_string(octets[2]) + "."
        + std::to_string(octets[3]);
}

unsigned nodeOf(const MapEntry& entry)
{
    // The upper 6 bits: reference 5123 gives node 5, and byteOf gives 3 for it.
    return static_cast<unsigned>(entry.ByteRef >> 10);
}
unsigned byteOf(const MapEntry& entry)
{
    return static_cast<unsigned>(entry.ByteRef & 0x3FFu);
}

// The node and byte are split from the reference alone, without looking at the slave table. For a
// slave with more than 1024 bytes the text therefore names the next node ID from byte 1024 on.
std::string describeEntry(const char* map, std::size_t index, const MapEntry& entry)
{
    return std::string(map) + " map entry " + std::to_string(index) + " (node ID " + std::to_string(nodeOf(entry))
        + ", byte " + std::to_string(byteOf(entry)) + ")";
}

// "Input" or "Output", as the check names a map.
std::string mapName(ByteDirection direction)
{
    return direction == ByteDirection::Input ? "Input" : "Output";
}

// Collects lines of one kind and keeps only the first few.
class Lines {
public:
    // Keeps a reference to the target, which must outlive this object. One object counts one kind
    // of line, so each kind needs its own.
    explicit Lines(std::vector<std::string>& target)
        : m_target(target)
    {
    }
    // A copy would carry its own count into the same target, and the limit would no longer hold
    // for the kind as a whole.
    Lines(const Lines&) = delete;
    Lines& operator=(const Lines&) = delete;
    // Has to be called once, after the last add; the destructor does not do it. Twelve added lines
    // leave ten in the target, followed by "... and 2 more like these."
    void finish()
    {
        if (m_count > kMaxLinesPerKind)
            m_target.push_back("... and " + std::to_string(m_count - kMaxLinesPerKind) + " more like these.");
    }

    void add(std::string line)
    {
        // Counts dropped lines as well, because finish works out the remainder from the total.
        if (++m_count <= kMaxLinesPerKind)
            m_target.push_back(std::move(line));
    }

private:
    std::vector<std::string>& m_target;
    std::size_t m_count = 0;
};

// The settings of a project without pargen.xml: address, mask, gateway,
// array sizes and device ID all 0.
bool noCommSettings(const ImageSettings& s)
{
    // Slave and entry counts are not looked at, so a project with slaves but no communication
    // settings still qualifies.
    for (int i = 0; i < 4; ++i) {
        if (s.IpAddress[i] != 0 || s.SubnetMask[i] != 0 || s.DefaultGateway[i] != 0)
            return false;
    }
    return s.EthInputSize == 0 && s.EthOutputSize == 0 && s.DeviceId == 0;
}

// Runs all checks over one image. The pointer must lead to kImageSize bytes, which checkImage
// makes sure of, and the result must outlive the checker because the findings are written straight
// into it.
class ImageChecker {
public:
    ImageChecker(const std::uint8_t* image, ImageCheck& result)
        : m_image(image)
        , m_result(result)
    {
    }

    void run()
    {
        // Has to come first: the checks below read the settings, slaves, entries and checksums it
        // stores. The order of the others only decides the order of the messages.
        decode();
        checkChecksum();
        checkSettings();
        checkSlaveTable();
        for (const ByteDirection direction : kByteDirections)
            checkMap(direction);
        checkReserved(kReservedAreaOffset, kInputMapOffset, "the reserved area");
        checkReserved(kSettingsFillOffset, kChecksumOffset, "the fill after the settings");
        for (const ByteDirection direction : kByteDirections)
            warnAboutPositions(direction);
    }

private:
    // Appends to the slave and entry lists, so it expects them empty and must run only once per
    // result.
    void decode()
    {
        ImageCheck& r = m_result;
        r.settings = loadImageSettings(m_image + kSettingsBlockOffset);
        r.storedChecksum = storedChecksum(m_image);
        r.computedChecksum = settingsChecksum(m_image);
        // A slave count of 70 decodes 64 records; going further would read the reserved area as
        // slaves. settings.SlaveCount keeps the 70 for checkSlaveTable to report.
        const std::size_t slaves = std::min<std::size_t>(r.settings.SlaveCount, kSlaveRecordCount);
        for (std::size_t i = 0; i < slaves; ++i)
            r.slaves.push_back(loadSlaveRecord(m_image + kSlaveTableOffset + i * sizeof(SlaveRecord)));
        for (const ByteDirection direction : kByteDirections) {
            // Clamped for the same reason: entry 512 of the input map would already be entry 0 of
            // the output map (2048 + 512 x 4 = 4096), and entry 512 of the output map would be the
            // settings block.
            const std::size_t used = std::min<std::size_t>(entryCount(r.settings, direction), kMapEntryCount);
            for (std::size_t i = 0; i < used; ++i)
                r.entries[direction].push_back(loadMapEntry(m_image + mapOffset(direction) + i * sizeof(MapEntry)));
        }
    }

    void error(std::string text) { m_result.errors.push_back(std::move(text)); }

    void checkChecksum()
    {
        if (m_result.storedChecksum != m_result.computedChecksum)
            error("Checksum mismatch: the image stores " + std::to_string(m_result.storedChecksum)
                + " at offset 8188, but bytes 6144 to 8187 add up to " + std::to_string(m_result.computedChecksum)
                + ".");
    }

    // Reports the first non-zero byte in [from, to).
    void checkReserved(std::size_t from, std::size_t to, const std::string& what)
    {
        // Stops at the first hit, so a range full of stray bytes gives one error and not one for
        // each byte. The offset in the message counts from the start of the image.
        for (std::size_t i = from; i < to; ++i) {
            if (m_image[i] != 0) {
                error("Byte " + std::to_string(i) + " in " + what + " holds " + hexByte(m_image[i])
                    + "; it must be 0x00.");
                return;
            }
        }
    }

    void checkSettings()
    {
        const ImageSettings& s = m_result.settings;
        // The actual value is widened to 32 bits, so that one table serves fields of one, two and
        // four bytes.
        struct Fixed {
            std::size_t blockOffset;
            std::uint32_t actual;
            std::uint32_t expected;
        };
        // Offsets are relative to the settings block; the message adds the block's start, so a
        // wrong field 52 is reported at offset 6196.
        const Fixed fixed[] = {
            { 20, s.Fixed20, 1 },
            { 52, s.Fixed52, kFixedValue52 },
            { 54, s.Port1, kEtherNetIpPort },
            { 56, s.Port2, kEtherNetIpPort },
            { 68, s.Fixed68, 1 },
            { 96, s.Fixed96, kFixedValue96 },
            { 99, s.Fixed99, kFixedValue99 },
            { 132, s.Fixed132, 1 },
        };
        // Every field that differs gets its own error, unlike the bytes of a reserved range.
        for (const Fixed& field : fixed) {
            if (field.actual != field.expected)
                error("The fixed settings field at offset " + std::to_string(kSettingsBlockOffset + field.blockOffset)
                    + " holds " + std::to_string(field.actual) + "; it is always " + std::to_string(field.expected)
                    + ".");
        }

        // Reserved settings fields, as block offset ranges [from, to).
        const std::pair<std::size_t, std::size_t> reserved[] = {
            { 4, 20 },
            { 24, 40 },
            { 58, 68 },
            { 72, 96 },
            { 97, 99 },
            { 100, 116 },
            { 129, 132 },
        };
        // The gaps between the ranges are the fixed fields tested above and the fields with real
        // settings, such as the three addresses at 40 to 51. A new settings field has to be taken
        // out of its range here, or any non-zero value in it becomes an error.
        for (const auto& [from, to] : reserved)
            checkReserved(kSettingsBlockOffset + from, kSettingsBlockOffset + to, "a reserved settings field");

        // Only the three listed rates pass without a message. A rate of 0 is a warning or an
        // error, depending on the rest of the settings.
        switch (s.BaudRate) {
        case 125000:
        case 250000:
        case 500000:
            break;
        case 0:
            // The composer writes baud 0 only when the project has no
            // communication settings file, and then every setting is 0.
            if (noCommSettings(s))
                m_result.warnings.push_back(
                    "No DeviceNet baud rate (0): the project had no communication settings file.");
            else
                error("The DeviceNet baud rate is 0 although the communication settings are not all 0; the composer"
                      " writes baud 0 only for a project without communication settings.");
            break;
        default:
            error("The DeviceNet baud rate " + std::to_string(s.BaudRate)
                + " bit/s is none of 125000, 250000 and 500000.");
            break;
        }
    }

    void checkSlaveTable()
    {
        const ImageSettings& s = m_result.settings;
        // Too large a count does not end the check: the 64 decoded records are still examined
        // below.
        if (s.SlaveCount > kSlaveRecordCount)
            error("The slave count " + std::to_string(s.SlaveCount) + " exceeds the 64 slave records.");

        // The sums run in 32 bits and are cut to 16 only for the comparison, as the stored starts
        // wrap at 65536. Even 64 records of 65535 bytes fit. Input sizes 8, 4 and 2 call for
        // starts 0, 8 and 12.
        std::uint32_t inputSum = 0;
        std::uint32_t outputSum = 0;
        // A single wrong size would put every later start off as well, so only the first mismatch
        // is reported.
        bool startsReported = false;
        for (std::size_t i = 0; i < m_result.slaves.size(); ++i) {
            const SlaveRecord& record = m_result.slaves[i];
            const std::size_t at = kSlaveTableOffset + i * sizeof(SlaveRecord);
            // Bytes 1 to 3 and 8 to 11 of the record are its reserved fields; for record 2, which
            // starts at 32, these are image bytes 33 to 35 and 40 to 43.
            checkReserved(at + 1, at + 4, "slave record " + std::to_string(i));
            checkReserved(at + 8, at + 12, "slave record " + std::to_string(i));
            const auto expectedIn = static_cast<std::uint16_t>(inputSum & 0xFFFFu);
            const auto expectedOut = static_cast<std::uint16_t>(outputSum & 0xFFFFu);
            if (!startsReported && (record.InputStart != expectedIn || record.OutputStart != expectedOut)) {
                error("Slave record " + std::to_string(i) + " starts at input " + std::to_string(record.InputStart)
                    + " and output " + std::to_string(record.OutputStart) + "; the sizes of the records before it give "
                    + std::to_string(expectedIn) + " and " + std::to_string(expectedOut) + ".");
                startsReported = true;
            }
            // Adds the sizes and not the stored starts, so one bad start does not distort what is
            // expected of the next record. This must follow the comparison, as a start covers
            // earlier records only.
            inputSum += record.InputSize;
            outputSum += record.OutputSize;
        }

        // Starts at the clamped number of records, so a full table leaves nothing to check. The
        // first non-zero byte ends the method, so only one leftover record is named.
        for (std::size_t i = m_result.slaves.size(); i < kSlaveRecordCount; ++i) {
            const std::uint8_t* record = m_image + kSlaveTableOffset + i * sizeof(SlaveRecord);
            for (std::size_t b = 0; b < sizeof(SlaveRecord); ++b) {
                if (record[b] != 0) {
                    error("Slave record " + std::to_string(i) + " lies after the last of the "
                        + std::to_string(m_result.slaves.size()) + " slaves but is not all 0x00.");
                    return;
                }
            }
        }
    }

    void checkMap(ByteDirection direction)
    {
        const std::string name = mapName(direction);
        const std::uint32_t count = entryCount(m_result.settings, direction);
        const std::vector<MapEntry>& entries = m_result.entries[direction];
        const std::size_t offset = mapOffset(direction);
        if (count > kMapEntryCount)
            error(name + " entry count " + std::to_string(count) + " exceeds the 512 map entries.");

        // entrySlaveBytes stops at the first entry it cannot place, so the number it found is also
        // the index of that entry. The size test below keeps entries[matched] within range.
        const std::size_t matched = entrySlaveBytes(entries, m_result.slaves, direction).size();
        if (matched < entries.size())
            error(describeEntry(name.c_str(), matched, entries[matched])
                + " is no byte of the slave table, in slave order and byte order.");

        // Unused entries are filled with 0xFF, not 0: a zero entry would read as node 0, byte 0 at
        // position 0. They are loaded from the raw image because decode keeps only the used ones.
        for (std::size_t i = entries.size(); i < kMapEntryCount; ++i) {
            const MapEntry entry = loadMapEntry(m_image + offset + i * sizeof(MapEntry));
            if (entry.ByteRef != kUnusedMapField || entry.EtherNetIpOffset != kUnusedMapField) {
                error(std::string(name) + " map entry " + std::to_string(i) + " lies after the last of the "
                    + std::to_string(entries.size()) + " entries but is not FF FF FF FF.");
                return;
            }
        }
    }

    // Adds warnings about where the placed bytes lie in the EtherNet/IP array: first positions
    // used more than once, then positions outside the array.
    void warnAboutPositions(ByteDirection direction)
    {
        const std::string nameText = mapName(direction);
        // Points into nameText, which therefore has to stay a named local for the whole method.
        const char* name = nameText.c_str();
        const char* array = directionName(direction);
        const std::vector<MapEntry>& entries = m_result.entries[direction];
        const std::uint32_t size = arraySize(m_result.settings, direction);
        // Maps each position to the index of the first entry that uses it.
        std::map<std::uint16_t, std::size_t> firstAt;
        Lines twice(m_result.warnings);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // emplace leaves an existing position untouched, so later duplicates are paired with
            // the first entry. Entries 0, 3 and 7 at position 12 give two lines: 0 with 3, and 0
            // with 7.
            const auto [it, inserted] = firstAt.emplace(entries[i].EtherNetIpOffset, i);
            if (!inserted)
                twice.add(std::string(name) + " position " + std::to_string(entries[i].EtherNetIpOffset)
                    + " holds two bytes: " + describeEntry(name, it->second, entries[it->second]) + " and "
                    + describeEntry(name, i, entries[i]) + ".");
        }
        // Must run before the next kind adds its lines, or the "more like these" line would end up
        // behind the wrong ones.
        twice.finish();

        Lines beyond(m_result.warnings);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Positions count from 0, so a 32-byte array takes 0 to 31 and position 32 is the
            // first one reported. With an array size of 0 every entry is reported.
            if (entries[i].EtherNetIpOffset >= size)
                beyond.add(describeEntry(name, i, entries[i]) + " lies at position "
                    + std::to_string(entries[i].EtherNetIpOffset) + ", beyond the " + std::to_string(size) + "-byte "
                    + array + " array.");
        }
        beyond.finish();
    }

    const std::uint8_t* m_image;
    ImageCheck& m_result;
};

std::string jsonStrings(const std::vector<std::string>& texts)
{
    std::string out = "[";
    // The separator goes before each text but the first, so an empty list gives "[]" and no comma
    // trails.
    for (std::size_t i = 0; i < texts.size(); ++i)
        out += (i ? ", " : "") + json::quote(texts[i]);
    return out + "]";
}

std::string jsonEntries(const std::vector<MapEntry>& entries)
{
    std::string out = "[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The line breaks and indents fit the place where imageCheckJson inserts the list, one
        // level inside the outer object. An empty list stays "[]" on one line.
        out += i ? ",\n    " : "\n    ";
        out += "{\"entry\": " + std::to_string(i) + ", \"nodeId\": " + std::to_string(nodeOf(entries[i]))
            + ", \"byte\": " + std::to_string(byteOf(entries[i]))
            + ", \"position\": " + std::to_string(entries[i].EtherNetIpOffset) + "}";
    }
    return out + (entries.empty() ? "]" : "\n  ]");
}

bool gatewayUnused(const ImageSettings& s)
{
    for (const std::uint8_t octet : s.DefaultGateway) {
        if (octet != 255)
            return false;
    }
    return true;
}

void writeEntries(std::ostream& out, const char* title, const std::vector<MapEntry>& entries)
{
    out << title << '\n';
    if (entries.empty()) {
        out << "  (no entries)\n";
        return;
    }
    out << "  Entry  Node ID  Byte  Position\n";
    // setw holds for the next value only, so it is repeated for each column. The widths 7, 9, 6
    // and 10 match the header's columns, and have to change along with it.
    for (std::size_t i = 0; i < entries.size(); ++i)
        out << std::setw(7) << i << std::setw(9) << nodeOf(entries[i]) << std::setw(6) << byteOf(entries[i])
            << std::setw(10) << entries[i].EtherNetIpOffset << '\n';
}

} // namespace

// Needs only the size, not the bytes. A wrong size leaves one error, which checkImage takes as its
// sign to stop.
ImageCheck checkImageSize(std::size_t size)
{
    ImageCheck result;
    result.size = size;
    if (size != kImageSize)
        result.errors.push_back(
            "The image holds " + std::to_string(size) + " bytes; a configuration image holds exactly 8192.");
    return result;
}

// Matches entries to slave bytes in one pass, with a slave and a byte position that only move
// forward. Take node 5 with 4 input bytes and node 6 with 2: entries 5123 and 6144 give slave 0
// byte 3 and slave 1 byte 0. A following 5121 belongs to the slave already passed, so the search
// ends there with two results. Bytes may be skipped, but not repeated or put out of order.
std::vector<SlaveByte> entrySlaveBytes(
    const std::vector<MapEntry>& entries, const std::vector<SlaveRecord>& slaves, ByteDirection direction)
{
    std::vector<SlaveByte> found;
    std::size_t slave = 0;
    std::uint32_t nextByte = 0;
    for (const MapEntry& entry : entries) {
        // nextByte is reset only when the loop moves on to another slave. The break after a match
        // skips that step, so the next entry is tried on the same slave first.
        for (; slave < slaves.size(); ++slave, nextByte = 0) {
            // The index is taken relative to the slave and not from the reference's lower 10 bits,
            // so byte 1024 of a larger slave is still found: reference 6144 is byte 1024 of node
            // 5.
            const std::uint32_t byte = byteIndexFrom(entry.ByteRef, slaves[slave].NodeId);
            if (byte >= nextByte && byte < slaveSize(slaves[slave], direction)) {
                found.push_back({ slave, byte });
                // The next entry for this slave must name a later byte, which keeps the same byte
                // from matching twice in one record.
                nextByte = byte + 1;
                break;
            }
        }
        // With no slaves left, no later entry can match. Stopping here makes the result line up
        // with the first entries, index by index, as checkMap relies on.
        if (slave == slaves.size())
            break;
    }
    return found;
}

ImageCheck checkImage(std::string_view bytes)
{
    ImageCheck result = checkImageSize(bytes.size());
    // Returning here keeps the checker from reading past the end of a short image.
    if (!result.errors.empty())
        return result;
    result.decoded = true;
    // The checker lives for this statement only; what it finds stays in the result it was given by
    // reference.
    ImageChecker(reinterpret_cast<const std::uint8_t*>(bytes.data()), result).run();
    return result;
}

std::string imageCheckText(const ImageCheck& r)
{
    std::ostringstream out;
    out << "Configuration image of " << r.size << " bytes\n";
    // A result without decoded contents, as after a wrong size, shows only its size, its messages
    // and the verdict.
    if (r.decoded) {
        const ImageSettings& s = r.settings;
        // Single-byte values are cast to unsigned before they are streamed, as a uint8_t would be
        // printed as a character.
        out << "Settings\n"
            << "  DeviceNet baud rate   " << s.BaudRate << " bit/s\n"
            << "  DeviceNet device ID   " << static_cast<unsigned>(s.DeviceId) << '\n'
            << "  IP address            " << dotted(s.IpAddress) << '\n'
            << "  Subnet mask           " << dotted(s.SubnetMask) << '\n'
            << "  Default gateway       " << dotted(s.DefaultGateway) << (gatewayUnused(s) ? " (not used)" : "") << '\n'
            << "  EtherNet/IP port      " << s.Port1 << '\n'
            << "  Input array size      " << s.EthInputSize << " bytes\n"
            << "  Output array size     " << s.EthOutputSize << " bytes\n"
            << "  Slave count           " << s.SlaveCount << '\n'
            << "  Input entry count     " << s.InputEntryCount << '\n'
            << "  Output entry count    " << s.OutputEntryCount << '\n'
            << "  Checksum              " << r.storedChecksum << " (bytes 6144 to 8187 add up to " << r.computedChecksum
            << ")\n";

        out << "Slave table\n";
        if (r.slaves.empty()) {
            out << "  (no slaves)\n";
        } else {
            // The column widths below (8, 9, 10, 11, 10, 11) are the lengths of these headings
            // with their leading blanks.
            out << "  Record  Node ID  In bytes  Out bytes  In start  Out start\n";
            for (std::size_t i = 0; i < r.slaves.size(); ++i) {
                const SlaveRecord& record = r.slaves[i];
                out << std::setw(8) << i << std::setw(9) << static_cast<unsigned>(record.NodeId) << std::setw(10)
                    << record.InputSize << std::setw(11) << record.OutputSize << std::setw(10) << record.InputStart
                    << std::setw(11) << record.OutputStart << '\n';
            }
        }
        // The joined title is a temporary that lives until the call returns, so writeEntries must
        // not keep the pointer.
        for (const ByteDirection direction : kByteDirections)
            writeEntries(out, (mapName(direction) + " map").c_str(), r.entries[direction]);
    }
    if (!r.errors.empty()) {
        out << "Errors\n";
        for (const std::string& line : r.errors)
            out << "  " << line << '\n';
    }
    if (!r.warnings.empty()) {
        out << "Warnings\n";
        for (const std::string& line : r.warnings)
            out << "  " << line << '\n';
    }
    out << (r.sound() ? "The image is sound.\n" : "The image is NOT sound.\n");
    return out.str();
}

std::string imageCheckJson(const ImageCheck& r)
{
    std::ostringstream out;
    out << "{\n  \"sound\": " << (r.sound() ? "true" : "false") << ",\n  \"size\": " << r.size << ",\n";
    // Each part written in this block ends with a comma, which is valid because "errors" and
    // "warnings" follow in either case. A key added here needs its comma too.
    if (r.decoded) {
        const ImageSettings& s = r.settings;
        out << "  \"checksum\": {\"stored\": " << r.storedChecksum << ", \"computed\": " << r.computedChecksum << "},\n"
            << "  \"settings\": {\n"
            << "    \"baudRate\": " << s.BaudRate << ",\n"
            << "    \"deviceId\": " << static_cast<unsigned>(s.DeviceId) << ",\n"
            << "    \"ipAddress\": " << json::quote(dotted(s.IpAddress)) << ",\n"
            << "    \"subnetMask\": " << json::quote(dotted(s.SubnetMask)) << ",\n"
            << "    \"defaultGateway\": " << json::quote(dotted(s.DefaultGateway)) << ",\n"
            << "    \"gatewayUsed\": " << (gatewayUnused(s) ? "false" : "true") << ",\n"
            << "    \"port\": " << s.Port1 << ",\n"
            << "    \"inputArraySize\": " << s.EthInputSize << ",\n"
            << "    \"outputArraySize\": " << s.EthOutputSize << ",\n"
            << "    \"slaveCount\": " << s.SlaveCount << ",\n"
            << "    \"inputEntryCount\": " << s.InputEntryCount << ",\n"
            << "    \"outputEntryCount\": " << s.OutputEntryCount << "\n  },\n";
        out << "  \"slaves\": [";
        for (std::size_t i = 0; i < r.slaves.size(); ++i) {
            const SlaveRecord& record = r.slaves[i];
            out << (i ? ",\n    " : "\n    ") << "{\"record\": " << i
                << ", \"nodeId\": " << static_cast<unsigned>(record.NodeId) << ", \"inputSize\": " << record.InputSize
                << ", \"outputSize\": " << record.OutputSize << ", \"inputStart\": " << record.InputStart
                << ", \"outputStart\": " << record.OutputStart << "}";
        }
        // The closing bracket gets its own line only if records were written, which keeps an empty
        // table as "[]".
        out << (r.slaves.empty() ? "]" : "\n  ]") << ",\n";
        out << "  \"inputMap\": " << jsonEntries(r.entries[ByteDirection::Input]) << ",\n";
        out << "  \"outputMap\": " << jsonEntries(r.entries[ByteDirection::Output]) << ",\n";
    }
    // Both lists are written even when empty, so a reader finds these keys whether or not the
    // image was decoded.
    out << "  \"errors\": " << jsonStrings(r.errors) << ",\n";
    out << "  \"warnings\": " << jsonStrings(r.warnings) << "\n}\n";
    return out.str();
}

} // namespace qs
