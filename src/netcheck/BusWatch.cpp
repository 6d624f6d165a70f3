/*
 * Compares a live DeviceNet bus with the project that should be running on it. loadBusProject
 * gathers the rows, the gateway's MAC ID and the rate, and the BusWatch constructor turns the rows
 * into tables indexed by MAC ID. Frames then go through add, which sorts each by its identifier
 * and updates that node's record, handing poll messages to ioMessage for their length. compare
 * reads those records without changing them, so it can run at any point between frames, and
 * summary condenses its result to one line.
 */
#include "netcheck/BusWatch.h"

#include "common/Error.h"
#include "common/ProjectFiles.h"
#include "dnet/SlaveBus.h"
#include "settings/ParGenElements.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace qs::netcheck {
namespace {

// Identifiers of the predefined master/slave connection set.
constexpr std::uint32_t kGroup2 = 0x400;
// Each group constant is the first identifier of its group and kGroup4End is one past the last, so
// add can tell the groups apart by testing from the top down.
constexpr std::uint32_t kGroup3 = 0x600;
constexpr std::uint32_t kGroup4 = 0x7C0;
constexpr std::uint32_t kGroup4End = 0x7F0;
// Group 1 message IDs (bits 9–6), sent by the slave.
constexpr std::uint32_t kChangeOfState = 13;
constexpr std::uint32_t kStrobeResponse = 14;
constexpr std::uint32_t kPollResponse = 15;
// Group 2 message IDs (bits 2–0).
constexpr std::uint32_t kSlaveExplicit = 3;
constexpr std::uint32_t kMasterExplicit = 4;
constexpr std::uint32_t kPollCommand = 5;
constexpr std::uint32_t kUnconnectedRequest = 6;
constexpr std::uint32_t kDuplicateMacCheck = 7;

constexpr std::uint32_t kFrameData = 8;
enum FragmentType : std::uint8_t { kFirst = 0, kMiddle = 1, kLast = 2 };

std::string hex32(std::uint32_t value)
{
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

std::string bytesText(std::uint32_t count, const char* direction)
{
    return std::to_string(count) + " " + direction + (count == 1 ? " byte" : " bytes");
}

} // namespace

// Stops at the first file that reports an error, the slave list before the settings, so a caller
// gets either a complete project or one error.
Expected<BusProject> loadBusProject(const std::string& folder)
{
    BusProject project;
    SlaveListLoad list = loadSlaveList(dnetFilePath(folder));
    if (list.error)
        return failure(*list.error);
    project.rows = list.rows;
    const pargenfile::ParGenLoad settings = pargenfile::loadParGen(parGenFilePath(folder));
    if (settings.error)
        return failure(*settings.error);
    // The defaults and the low byte, as the image gives them to the gateway.
    project.gatewayMacId = static_cast<std::uint32_t>(settings.texts.numberOr(pargenfile::kDeviceId, 0)) & 0xFF;
    project.rate = bus::baudRateOf(settings.texts.numberOr(pargenfile::kBaudRate, 2));
    return project;
}

std::string listenOnlyCommand(const std::string& interfaceName, bus::BaudRate rate)
{
    return "ip link set " + interfaceName + " type can bitrate " + std::to_string(bus::bitsPerSecond(rate))
        + " listen-only on";
}

std::optional<std::string> bitRateMismatch(
    const std::string& interfaceName, std::uint32_t bitsPerSecond, bus::BaudRate rate)
{
    if (bitsPerSecond == bus::bitsPerSecond(rate))
        return std::nullopt;
    return interfaceName + " runs at " + std::to_string(bitsPerSecond) + " bit/s; the project's DNET_BAUD gives "
        + bus::rateName(rate);
}

BusWatch::BusWatch(const BusProject& project)
    : m_project(project)
{
    for (const bus::BusSlave& slave : busSlaves(project.rows).slaves) {
        // The range test comes first because the ID indexes arrays of 64. Rows count from 1, so a
        // nonzero entry means an earlier row already holds this ID, and that row stays.
        if (slave.id >= kMacIds || m_rowOf[slave.id] != 0)
            continue; // a second row of one ID is the list's own fault
        m_rowOf[slave.id] = slave.row;
        // ioMessage does not judge from the frame whether a message is fragmented; the row decides
        // it here. 8 bytes still fit one frame, 9 need fragments with a header byte each.
        m_command[slave.id].fragmented = slave.outputBytes > kFrameData;
        m_response[slave.id].fragmented = slave.inputBytes > kFrameData;
    }
}

// Stores the length of a fragmented message only once it is whole, so a broken one leaves the
// previous length standing. For 10 bytes, a first fragment of 8 bytes sets 7 and expects count 1;
// a second with header 0x81 (type 2, count 1) and 3 data bytes closes it at 10.
void BusWatch::ioMessage(
    Reassembly& reassembly, NodeSeen& node, const CanFrame& frame, std::optional<std::uint32_t>& bytes)
{
    if (!reassembly.fragmented) {
        bytes = frame.size;
        return;
    }
    // A fragment needs its header byte. Without this exit, frame.size - 1u would wrap round to a
    // huge count.
    if (frame.size == 0) {
        ++node.brokenFragments;
        reassembly.open = false;
        return;
    }
    const auto type = static_cast<std::uint8_t>(frame.data[0] >> 6);
    const auto count = static_cast<std::uint8_t>(frame.data[0] & 0x3F);
    const std::uint32_t data = frame.size - 1u;
    if (type == kFirst) {
        // A first fragment restarts whatever was open: the sender gave up on it.
        if (reassembly.open)
            ++node.brokenFragments;
        reassembly.open = true;
        reassembly.bytes = data;
        reassembly.next = 1;
        return;
    }
    // Closing on a mismatch means the rest of that message counts as broken too, until the next
    // first fragment. If count 2 is lost, counts 3 and 4 each add one.
    if (!reassembly.open || (type != kMiddle && type != kLast) || count != reassembly.next) {
        ++node.brokenFragments;
        reassembly.open = false;
        return;
    }
    reassembly.bytes += data;
    // The count has six bits, so 63 is followed by 0.
    reassembly.next = static_cast<std::uint8_t>((count + 1) & 0x3F);
    if (type == kLast) {
        reassembly.open = false;
        bytes = reassembly.bytes;
    }
}

// Raises the totals first; frames outside groups 1 and 2 then leave with only a counter raised,
// and the others go to the record of the MAC ID in their identifier.
void BusWatch::add(const CanFrame& frame)
{
    ++m_frames;
    m_lastTime = std::max(m_lastTime, frame.microseconds);
    if (frame.extended || frame.remote || frame.id >= kGroup4End) {
        ++m_other;
        return;
    }
    if (frame.id >= kGroup4) {
        ++m_group4;
        return;
    }
    if (frame.id >= kGroup3) {
        ++m_group3;
        return;
    }
    const bool group1 = frame.id < kGroup2;
    // Group 1 holds the message above the MAC ID, group 2 below it: 0x3C5 is message 15 of MAC ID
    // 5, 0x42D is message 5 of MAC ID 5. The masks keep the index under 64.
    const std::uint32_t mac = group1 ? frame.id & 0x3F : (frame.id >> 3) & 0x3F;
    const std::uint32_t message = group1 ? frame.id >> 6 : frame.id & 0x7;
    NodeSeen& node = m_nodes[mac];
    ++node.frames;
    // Group 2's master messages name their destination, or (the bit strobe)
    // the master itself; its messages 3 and 7 come from the node.
    const bool fromNode = group1 || message == kSlaveExplicit || message == kDuplicateMacCheck;
    if (fromNode) {
        node.heard = true;
        node.lastHeard = std::max(node.lastHeard, frame.microseconds);
    }
    if (group1) {
        if (message == kPollResponse)
            ioMessage(m_response[mac], node, frame, node.pollResponseBytes);
        else if (message == kStrobeResponse)
            node.strobeResponse = true;
        else if (message == kChangeOfState)
            node.changeOfState = true;
        return;
    }
    switch (message) {
    case kPollCommand:
        ioMessage(m_command[mac], node, frame, node.pollCommandBytes);
        break;
    case kSlaveExplicit:
    case kMasterExplicit:
    case kUnconnectedRequest:
        node.explicitMessages = true;
        break;
    case kDuplicateMacCheck:
        // Port byte, vendor ID (little-endian), serial number (little-endian).
        if (frame.size >= 7) {
            const auto vendor = static_cast<std::uint16_t>(frame.data[1] | frame.data[2] << 8);
            const std::uint32_t serial = std::uint32_t(frame.data[3]) | std::uint32_t(frame.data[4]) << 8
                | std::uint32_t(frame.data[5]) << 16 | std::uint32_t(frame.data[6]) << 24;
            // The first serial number and its vendor ID stay for good. Repeated checks with the
            // same number change nothing, the first differing number is kept for compare, and
            // later ones are ignored.
            if (!node.serialNumber) {
                node.vendorId = vendor;
                node.serialNumber = serial;
            } else if (serial != *node.serialNumber && !node.otherSerialNumber) {
                node.otherSerialNumber = serial;
            }
        }
        break;
    default:
        break;
    }
}

// Walks the MAC IDs in ascending order and makes the checks in the order of FindingKind, which
// gives findings their promised order. A new check has to keep its place in both.
BusComparison BusWatch::compare(std::int64_t now, std::int64_t window, const eds::Catalogue* catalogue) const
{
    // Product name to its vendor IDs, for the rows' mnemonics.
    std::multimap<std::string, std::uint32_t> vendorsOf;
    if (catalogue)
        for (const eds::CatalogueEntry& entry : catalogue->entries)
            vendorsOf.emplace(entry.identity.ProdName, entry.identity.VendCode);

    BusComparison result;
    for (std::uint32_t mac = 0; mac < kMacIds; ++mac) {
        const NodeSeen& node = m_nodes[mac];
        const std::size_t row = m_rowOf[mac];
        const std::string name = "node " + std::to_string(mac);
        const auto find = [&](FindingKind kind, const std::string& text) {
            result.findings.push_back({ kind, mac, row, name + ": " + text });
        };
        if (row == 0) {
            if (node.heard && mac != m_project.gatewayMacId)
                find(FindingKind::NotInList, "answers on the bus but is in no row");
        } else {
            // A slave still answers when its last frame is exactly one window old. With a window
            // of 2000000 it turns silent at 2000001 microseconds; at 2500000 the text says 2500
            // ms.
            ++result.slaves;
            const SlaveRow& slave = m_project.rows[row - 1];
            const std::string inRow = " in row " + std::to_string(row);
            if (!node.heard)
                find(FindingKind::Silent, "never heard (row " + std::to_string(row) + ")");
            else if (now - node.lastHeard > window)
                find(FindingKind::Silent,
                    "not heard for " + std::to_string((now - node.lastHeard) / 1000) + " ms (row " + std::to_string(row)
                        + ")");
            else
                ++result.answering;
            const bus::BusSlave counts = busSlaves(&slave, 1).slaves.front();
            // Lengths are compared for a silent slave too, since the master may still be polling
            // it. A length not yet seen on the bus gives no finding.
            if (node.pollResponseBytes && *node.pollResponseBytes != counts.inputBytes)
                find(FindingKind::InputBytes,
                    bytesText(*node.pollResponseBytes, "input") + " on the bus, " + std::to_string(counts.inputBytes)
                        + inRow);
            if (node.pollCommandBytes && *node.pollCommandBytes != counts.outputBytes)
                find(FindingKind::OutputBytes,
                    bytesText(*node.pollCommandBytes, "output") + " on the bus, " + std::to_string(counts.outputBytes)
                        + inRow);
        }
        if (node.otherSerialNumber)
            find(FindingKind::DuplicateMac,
                "two devices check this MAC ID, serial numbers " + hex32(*node.serialNumber) + " and "
                    + hex32(*node.otherSerialNumber));
        if (row != 0 && node.vendorId && !m_project.rows[row - 1].Mnemonic.empty()) {
            const std::string& product = m_project.rows[row - 1].Mnemonic;
            const auto [first, last] = vendorsOf.equal_range(product);
            // A product the catalogue does not hold is left unjudged, and one listed under several
            // vendors passes if any of them fits. Reading first below relies on known being true.
            const bool known = first != last;
            const bool matches = std::any_of(first, last, [&](const auto& e) { return e.second == *node.vendorId; });
            if (known && !matches)
                find(FindingKind::VendorId,
                    "vendor ID " + std::to_string(*node.vendorId) + " on the bus, " + std::to_string(first->second)
                        + " for " + quoted(product) + " in the catalogue");
        }
    }
    return result;
}

std::string BusComparison::summary() const
{
    std::string text = std::to_string(answering) + " of " + std::to_string(slaves)
        + (slaves == 1 ? " slave answers" : " slaves answer");
    // Silent slaves already show in the answer count, so the text names the first finding of
    // another kind. The count of others includes that one: three such findings end in "(2 more)".
    const auto first = std::find_if(
        findings.begin(), findings.end(), [](const Finding& f) { return f.kind != FindingKind::Silent; });
    if (first != findings.end()) {
        text += "; " + first->text;
        const auto others = static_cast<std::size_t>(std::count_if(
            findings.begin(), findings.end(), [](const Finding& f) { return f.kind != FindingKind::Silent; }));
        if (others > 1)
            text += " (" + std::to_string(others - 1) + " more)";
    }
    return text;
}

} // namespace qs::netcheck
