// The composer on a project of three fuzzed files (pargen.xml, DNET_Net.xml
// and DefOffset.xml, cut at NULs): it never crashes; it ends with the message
// and the map entries that reading pugixml's trees of DNET_Net.xml and
// DefOffset.xml gave; and every image it composes passes the image check,
// which refuses anything the composer never writes.
#include "FuzzSupport.h"
#include "TreeReading.h"

#include "common/WholeNumber.h"
#include "dnet/DNetNames.h"
#include "dnet/SlaveRows.h"
#include "image/ImageCheck.h"
#include "image/ImageComposer.h"
#include "offsets/DefOffsetNames.h"
#include "offsets/OffsetMap.h"

#include <memory>
#include <utility>

namespace {

// The rows of DNET_Net.xml from the tree: every child of the root is a row,
// whatever its name; the first 64 are read; a child that is no element, or
// lacks "ID", "NB_IN" or "NB_OUT", ends the walk.
qs::SlaveRows slaveRowsOfTree(const pugi::xml_node& root)
{
    qs::SlaveRows result;
    std::size_t rowNumber = 0;
    for (const pugi::xml_node& child : root.children()) {
        // The limit is tested before the child is looked at or counted, so a 65th child sets the
        // flag whatever it is, even one that is no element or lacks an attribute.
        if (rowNumber == qs::kSlaveRowCount) {
            result.moreThanListHolds = true;
            break;
        }
        // Counted before the checks below, so a fault carries the 1-based number of the child that
        // ended the walk: a third child that is no element gives { 3, nullptr }.
        ++rowNumber;
        if (child.type() != pugi::node_element) {
            result.fault = qs::SlaveRowFault { rowNumber, nullptr };
            break;
        }
        // Read in this order, so that a damaged row keeps the cells before the gap.
        const std::pair<const char*, std::string qs::SlaveRow::*> attributes[] = {
            { qs::dnetfile::kId, &qs::SlaveRow::ID },
            { qs::dnetfile::kInputCount, &qs::SlaveRow::NB_IN },
            { qs::dnetfile::kOutputCount, &qs::SlaveRow::NB_OUT },
            { qs::dnetfile::kMnemonic, &qs::SlaveRow::Mnemonic },
        };
        qs::SlaveRow row;
        const char* missing = nullptr;
        for (const auto& [name, field] : attributes) {
            if (const char* value = qs::fuzz::attributeValue(child, name)) {
                // Mnemonic alone may be absent: the field then stays empty and the row still
                // counts as whole.
                row.*field = value;
            } else if (field != &qs::SlaveRow::Mnemonic) {
                missing = name;
                break;
            }
        }
        if (missing) {
            result.fault = qs::SlaveRowFault { rowNumber, missing };
            // Kept apart from rows, which therefore holds only rows with all three required
            // attributes.
            result.partialRow = std::move(row);
            break;
        }
        result.rows.push_back(std::move(row));
    }
    return result;
}

// What the composer read from the two files through pugixml's trees before it
// read them in one streaming pass: the reference the pass is held to.
struct TreeReading {
    // To be looked at first: when it is set, the members below may be unset or only partly filled.
    qs::ErrorText error;
    std::uint32_t slaveCount = 0;
    // In file order for each direction, because the fuzz target compares them with the composer's
    // map index by index.
    qs::PerDirection<std::vector<qs::MapEntry>> entries;
};

// Reads the slave list, then the offsets, and returns at the first error. The order of the checks
// is part of the result: the fuzz target compares the message for equality, so with two faults in
// the input the same one must be met first.
TreeReading readThroughTrees(const std::string& folder)
{
    TreeReading r;
    std::vector<qs::SlaveRecord> records;
    pugi::xml_document doc;
    const std::string slavesPath = folder + "/DNET_Net.xml";
    if (!qs::fuzz::loadExistingTree(slavesPath, doc, r.error)) {
        // A load can fail without a text. That is no error here: the reading ends with no slaves
        // and no entries, and the composer is held to that.
        if (r.error)
            r.error = slavesPath + ": " + *r.error;
        return r;
    }
    const qs::SlaveRows read = slaveRowsOfTree(doc.document_element());
    // Tested before any value is parsed, so a list that is too long gives this message even if its
    // first row holds a bad number.
    if (read.moreThanListHolds) {
        r.error
            = slavesPath + ": the slave list holds more than 64 rows; the configuration image takes at most 64 slaves.";
        return r;
    }
    for (const qs::SlaveRow& row : read.rows) {
        std::uint32_t values[3] = {};
        const std::string* texts[] = { &row.ID, &row.NB_IN, &row.NB_OUT };
        const char* names[] = { qs::dnetfile::kId, qs::dnetfile::kInputCount, qs::dnetfile::kOutputCount };
        for (int i = 0; i < 3; ++i) {
            const auto number = qs::parseWholeNumber(*texts[i]);
            if (!number) {
                // Each earlier row has added one record, so records.size() + 1 is the number of
                // the row at hand.
                r.error = "Row " + std::to_string(records.size() + 1) + " of " + qs::quoted(slavesPath) + ": attribute "
                    + qs::quoted(names[i]) + " is not a whole number: " + qs::quoted(*texts[i]) + ".";
                return r;
            }
            values[i] = static_cast<std::uint32_t>(*number);
        }
        qs::SlaveRecord record {};
        // Values that are too large are cut to the field's width, not refused: an ID of 300
        // becomes 44, and a size of 65537 becomes 1.
        record.NodeId = static_cast<std::uint8_t>(values[0] & 0xFFu);
        record.InputSize = static_cast<std::uint16_t>(values[1] & 0xFFFFu);
        record.OutputSize = static_cast<std::uint16_t>(values[2] & 0xFFFFu);
        records.push_back(record);
    }
    // The fault comes after the rows before it: a bad number in row 1 is told rather than an
    // attribute missing in row 3.
    if (read.fault) {
        r.error = qs::slaveRowFaultText(*read.fault, slavesPath) + ".";
        return r;
    }
    r.slaveCount = static_cast<std::uint32_t>(records.size());

    using namespace qs::defoffsetfile;
    const std::string path = folder + "/DefOffset.xml";
    if (!qs::fuzz::loadExistingTree(path, doc, r.error)) {
        // As above, a failure without a text is no error; the slave count stands, with no map
        // entries.
        if (r.error)
            r.error = path + ": " + *r.error;
        return r;
    }
    std::size_t slave = 0;
    for (const pugi::xml_node& node : doc.document_element().children()) {
        // Elements beyond the last slave are not looked at, and slaves without an element simply
        // get no entries.
        if (slave == records.size())
            break;
        if (node.type() != pugi::node_element)
            continue;
        const std::string where = path + ": " + kSlave + " " + std::to_string(slave + 1);
        for (const qs::ByteDirection direction : qs::kByteDirections) {
            const pugi::xml_node bytes = qs::test::pugixmlChild(node, bytesElement(direction));
            // Asked for before the slave's size is, so the element must exist even for a direction
            // in which the slave has no bytes.
            if (!bytes) {
                r.error = where + " has no " + qs::quoted(bytesElement(direction)) + " element.";
                return r;
            }
            std::size_t byte = 0;
            for (const pugi::xml_node& row : bytes.children()) {
                // Rows past the slave's size are not read, so a fault in them gives no message:
                // with size 2, a third row may lack its attribute.
                if (byte == qs::slaveSize(records[slave], direction))
                    break;
                if (row.type() != pugi::node_element)
                    continue;
                const char* text = qs::fuzz::attributeValue(row, kOffset);
                const std::string rowText = where + ", " + bytesElement(direction) + " row " + std::to_string(byte + 1);
                if (!text) {
                    r.error = rowText + " has no attribute " + qs::quoted(kOffset) + ".";
                    return r;
                }
                const std::int32_t offset = qs::offsetPosition(text);
                if (offset >= 0) {
                    // The limit spans all slaves of one direction and is tested only for a row
                    // that places a byte; rows without a position may still follow a full map.
                    if (r.entries[direction].size() == qs::kMapEntryCount) {
                        const std::string name = qs::directionName(direction);
                        r.error = rowText + " places " + name
                            + " byte number 513; the configuration image holds at most 512 placed " + name + " bytes.";
                        return r;
                    }
                    r.entries[direction].push_back(
                        { qs::byteRef(records[slave].NodeId, static_cast<std::uint32_t>(byte)),
                            qs::imagePosition(offset) });
                }
                // Rows without a position count too, so a byte keeps its place in the slave: if
                // the first of three rows has none, the entries are for bytes 1 and 2.
                ++byte;
            }
        }
        ++slave;
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto files = qs::fuzz::parts(data, size, 3);
    const std::string folder = qs::fuzz::scratchFolder();
    qs::fuzz::writeBytes(folder + "/pargen.xml", files[0]);
    qs::fuzz::writeBytes(folder + "/DNET_Net.xml", files[1]);
    qs::fuzz::writeBytes(folder + "/DefOffset.xml", files[2]);
    // One composer serves every input, so anything that composeImage keeps from an earlier run
    // shows up as a difference below.
    static const auto composer = std::make_unique<qs::ImageComposer>();
    const qs::ErrorText error = composer->composeImage(folder);
    const TreeReading expected = readThroughTrees(folder);
    if (expected.error) {
        qs::fuzz::require(error == expected.error, "the same message as through the trees");
        return 0;
    }
    // Only pargen.xml, read last, may still fail.
    qs::fuzz::require(!error || error->rfind(folder + "/pargen.xml: ", 0) == 0, "no other message than the trees'");
    if (error)
        return 0;
    qs::fuzz::require(composer->settings().SlaveCount == expected.slaveCount, "the same slaves as through the trees");
    for (const qs::ByteDirection direction : qs::kByteDirections) {
        const auto& entries = expected.entries[direction];
        // Must come before the loop, which indexes the composer's map by the expected count.
        qs::fuzz::require(qs::entryCount(composer->settings(), direction) == entries.size(), "the same entry count");
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const qs::MapEntry& entry = composer->entryMap(direction)[i];
            qs::fuzz::require(
                entry.ByteRef == entries[i].ByteRef && entry.EtherNetIpOffset == entries[i].EtherNetIpOffset,
                "the same map entries as through the trees");
        }
    }
    const qs::ConfigImage& image = composer->image();
    const qs::ImageCheck checked
        = qs::checkImage(std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
    // Printed first because the text given to require is fixed and does not say which check
    // failed.
    if (!checked.sound())
        std::fprintf(stderr, "%s\n", checked.errors.front().c_str());
    qs::fuzz::require(checked.sound(), "a composed image is sound");
    return 0;
}
