#pragma once

#include "common/Expected.h"
#include "eds/EdsText.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qs::eds {

// The DeviceNet I/O connections a data sheet describes, as the bits of its
// connection masks (the "Default" entry and the first field of each *Info).
enum class Connection { None, Poll, Strobe, ChangeOfState, Cyclic };
inline constexpr std::uint32_t kPollBit = 0x01;
inline constexpr std::uint32_t kStrobeBit = 0x02;
inline constexpr std::uint32_t kChangeOfStateBit = 0x04;
inline constexpr std::uint32_t kCyclicBit = 0x08;

// "polled", "strobe", "change of state", "cyclic", "none".
const char* connectionName(Connection connection);

// [Device]: who made the device and which one it is.
struct Identity {
    std::uint32_t VendCode = 0;
    std::string VendName;
    std::uint32_t ProdType = 0;
    std::string ProdTypeStr;
    std::uint32_t ProdCode = 0;
    std::uint32_t MajRev = 0;
    std::uint32_t MinRev = 0;
    std::string ProdName;
    std::string Catalog;

    bool operator==(const Identity& other) const;
};

// One InputN or OutputN of [IO_Info].
struct IoData {
    std::uint32_t size = 0; // bytes
    std::string name;
    bool operator==(const IoData& other) const { return size == other.size && name == other.name; }
};

// PollInfo, StrobeInfo, COSInfo or CyclicInfo: the connections it may be
// combined with, and the numbers N of its default InputN and OutputN (0: none).
struct ConnectionInfo {
    std::uint32_t mask = 0;
    std::uint32_t input = 0;
    std::uint32_t output = 0;
    bool operator==(const ConnectionInfo& other) const
    {
        return mask == other.mask && input == other.input && output == other.output;
    }
};

struct IoInfo {
    std::optional<std::uint32_t> defaultMask;
    std::optional<ConnectionInfo> poll;
    std::optional<ConnectionInfo> strobe;
    std::optional<ConnectionInfo> changeOfState;
    std::optional<ConnectionInfo> cyclic;
    std::map<std::uint32_t, IoData> inputs; // by N
    std::map<std::uint32_t, IoData> outputs;

    bool operator==(const IoInfo& other) const;
};

// The byte counts a master exchanges with the device, and the connection
// they come from: the polled connection's default input and output; without
// one, change of state, then cyclic; a strobe-only device answers the strobe
// with its input and receives only the strobe bit, so 0 output bytes.
struct ByteCounts {
    Connection connection = Connection::None;
    std::uint32_t input = 0;
    std::uint32_t output = 0;
    bool operator==(const ByteCounts& other) const
    {
        return connection == other.connection && input == other.input && output == other.output;
    }
};
ByteCounts masterByteCounts(const IoInfo& io);

struct Device {
    Identity identity;
    IoInfo io;
    ByteCounts counts;
    bool operator==(const Device& other) const
    {
        return identity == other.identity && io == other.io && counts == other.counts;
    }
};

// What was read before a fault stays in `device`.
struct DeviceRead {
    Device device;
    std::optional<Fault> fault;
};

// Data sheets with icons and many parameters stay well below this; a larger
// file is refused before it is read.
inline constexpr std::size_t kMaxFileSize = 8 * 1024 * 1024;

// Reads [Device] and [IO_Info] of a parsed document; other sections and
// unknown keywords are passed over. A document without [Device], or one
// lacking VendCode, ProdCode, MajRev, MinRev or ProdName, is no EDS.
DeviceRead readDevice(const Document& document);

// From the file's bytes, UTF-8 or Latin-1.
DeviceRead readDeviceText(std::string_view bytes);

// The bytes of a file; a file larger than kMaxFileSize is refused.
Expected<std::string, Fault> readFileBytes(const std::string& path);

// From a file (readFileBytes, then readDeviceText).
DeviceRead readDeviceFile(const std::string& path);

// `"<name>", line 12: <message>` (without the line for a fault of the whole file).
std::string faultText(const Fault& fault, const std::string& fileName);

// Whether the section is one readDevice reads.
bool isDeviceSection(std::string_view name);

} // namespace qs::eds
