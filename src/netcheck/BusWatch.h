#pragma once

#include "bus/BusPlan.h"
#include "common/Expected.h"
#include "dnet/SlaveList.h"
#include "eds/Catalogue.h"
#include "netcheck/CanFrame.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qs::netcheck {

inline constexpr std::size_t kMacIds = 64;
inline constexpr std::int64_t kDefaultWindowMicroseconds = 2000000;

// What a bus of the predefined master/slave connection set says about one
// MAC ID, from the frames it sends and the master sends it.
struct NodeSeen {
    std::size_t frames = 0; // every frame naming this MAC ID
    bool heard = false; // it sent something itself
    std::int64_t lastHeard = 0; // microseconds, when heard
    std::optional<std::uint32_t> pollCommandBytes; // the last poll command's output bytes
    std::optional<std::uint32_t> pollResponseBytes; // the last poll response's input bytes
    bool strobeResponse = false;
    bool changeOfState = false; // or cyclic
    bool explicitMessages = false;
    std::size_t brokenFragments = 0; // fragments out of sequence, dropped
    std::optional<std::uint16_t> vendorId; // from its duplicate MAC ID check
    std::optional<std::uint32_t> serialNumber;
    std::optional<std::uint32_t> otherSerialNumber; // a second check with another serial number
};

// The project side of the comparison: the rows in use and the gateway's own
// MAC ID, which never needs a row.
struct BusProject {
    SlaveList rows;
    std::uint32_t gatewayMacId = 0;
    bus::BaudRate rate = bus::BaudRate::Rate500k;
};

// Reads a project folder's DNET_Net.xml and pargen.xml as the image composer
// takes them (DNET_DEV_ID 0 and 500 kbit/s when missing); a file that does
// not read whole is refused.
Expected<BusProject> loadBusProject(const std::string& folder);

// "ip link set can0 type can bitrate 125000 listen-only on": how to put an
// interface on the project's rate without it ever acknowledging a frame.
std::string listenOnlyCommand(const std::string& interfaceName, bus::BaudRate rate);

// When the interface reports a bit rate other than the project's, what to
// say: "can0 runs at 250000 bit/s; the project's DNET_BAUD gives 125 kbit/s".
std::optional<std::string> bitRateMismatch(
    const std::string& interfaceName, std::uint32_t bitsPerSecond, bus::BaudRate rate);

enum class FindingKind { Silent, NotInList, InputBytes, OutputBytes, DuplicateMac, VendorId };

struct Finding {
    FindingKind kind = FindingKind::Silent;
    std::uint32_t macId = 0;
    std::size_t row = 0; // from 1; 0 for a MAC ID in no row
    std::string text; // "node 12: 4 input bytes on the bus, 2 in row 3"
};

struct BusComparison {
    std::size_t slaves = 0; // the rows the comparison counts
    std::size_t answering = 0;
    std::vector<Finding> findings; // by MAC ID, then kind

    bool matches() const { return findings.empty(); }
    // "7 of 8 slaves answer; node 12: 4 input bytes on the bus, 2 in row 3"
    std::string summary() const;
};

// The live list: frames go in one at a time, in any number; each costs the
// same. A poll message the project's row makes longer than 8 bytes is
// reassembled from its fragments.
class BusWatch {
public:
    explicit BusWatch(const BusProject& project);

    void add(const CanFrame& frame);

    const std::array<NodeSeen, kMacIds>& nodes() const { return m_nodes; }
    std::size_t frames() const { return m_frames; }
    std::size_t group3Frames() const { return m_group3; }
    std::size_t group4Frames() const { return m_group4; }
    std::size_t otherFrames() const { return m_other; } // extended, remote or beyond group 4
    std::int64_t lastFrameTime() const { return m_lastTime; }
    const BusProject& project() const { return m_project; }

    // The bus against the project at `now`: a slave not heard within
    // `window` microseconds before it is silent. The catalogue, when given,
    // checks each vendor ID against the device the row's Mnemonic names.
    BusComparison compare(std::int64_t now, std::int64_t window = kDefaultWindowMicroseconds,
        const eds::Catalogue* catalogue = nullptr) const;

private:
    struct Reassembly {
        bool fragmented = false; // the row makes the message longer than 8 bytes
        bool open = false;
        std::uint8_t next = 0; // the count the next fragment carries
        std::uint32_t bytes = 0;
    };
    void ioMessage(Reassembly& reassembly, NodeSeen& node, const CanFrame& frame, std::optional<std::uint32_t>& bytes);

    BusProject m_project;
    std::array<std::size_t, kMacIds> m_rowOf {}; // row from 1, 0 for none
    std::array<NodeSeen, kMacIds> m_nodes {};
    std::array<Reassembly, kMacIds> m_command {};
    std::array<Reassembly, kMacIds> m_response {};
    std::size_t m_frames = 0;
    std::size_t m_group3 = 0;
    std::size_t m_group4 = 0;
    std::size_t m_other = 0;
    std::int64_t m_lastTime = 0;
};

} // namespace qs::netcheck
