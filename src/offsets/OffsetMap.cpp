#include "offsets/OffsetMap.h"

#include "common/Paths.h"
#include "common/ProjectFiles.h"
#include "common/WholeNumber.h"
#include "common/Xml.h"

#include <limits>
#include <unordered_map>

namespace qs {
namespace {

constexpr const char* kRootName = "Define_Offset";
constexpr const char* kNodeName = "Nodo_DNET";
constexpr const char* kByteInName = "ByteIN";
constexpr const char* kByteOutName = "ByteOUT";
constexpr const char* kRowName = "row";
constexpr const char* kOffsetAttribute = "Offset";
constexpr const char* kMnemonicAttribute = "Mnemonic";

// A slave-list attribute that must be a whole number fitting its field.
ErrorText readCount(const pugi::xml_node& row, const char* name, std::int32_t high, std::size_t rowNumber,
    const std::string& path, std::int32_t& value)
{
    const std::string where
        = "Row " + std::to_string(rowNumber) + " of " + quoted(path) + ": attribute \"" + name + "\"";
    const char* text = xml::findAttribute(row, name);
    if (!text)
        return where + " is missing";
    const auto number = parseWholeNumber(text);
    if (!number || *number < 0 || *number > high)
        return where + " holds " + quoted(text) + ", which is not a whole number from 0 to " + std::to_string(high);
    value = *number;
    return std::nullopt;
}

// The entry at `index`, or `fallback` should a caller have shortened a list
// below its count; the file then still gets one row per byte.
const std::string& entryOr(const std::vector<std::string>& list, std::size_t index, const std::string& fallback)
{
    return index < list.size() ? list[index] : fallback;
}

struct Direction {
    const char* elementName;
    std::uint16_t SlaveOffsets::*count;
    std::vector<std::string> SlaveOffsets::*offsets;
    std::vector<std::string> SlaveOffsets::*mnemonics;
};

constexpr Direction kDirections[] = {
    { kByteInName, &SlaveOffsets::NumByteIN, &SlaveOffsets::OffsetIN, &SlaveOffsets::MnemonicIN },
    { kByteOutName, &SlaveOffsets::NumByteOUT, &SlaveOffsets::OffsetOUT, &SlaveOffsets::MnemonicOUT },
};

// Keeps the first problem met while reading the map; reading goes on so that
// everything readable is read.
class ProblemReport {
public:
    explicit ProblemReport(const std::string& path)
        : m_path(path)
    {
    }

    void add(const std::string& what)
    {
        if (!m_first)
            m_first = "The offset map " + quoted(m_path) + " is damaged: " + what
                + ". What is missing there is shown as \"None\" with an empty mnemonic; the file stays as it is"
                  " until the offsets are saved";
    }

    ErrorText result() const { return m_first; }

private:
    std::string m_path;
    ErrorText m_first;
};

void readDirection(const pugi::xml_node& node, std::size_t nodeNumber, const Direction& direction, SlaveOffsets& record,
    ProblemReport& problems)
{
    const std::size_t count = record.*direction.count;
    const std::string nodeText = "element \"" + std::string(kNodeName) + "\" " + std::to_string(nodeNumber);
    const pugi::xml_node bytes = xml::firstChildElement(node, direction.elementName);
    if (!bytes) {
        // A slave without bytes in this direction loses nothing.
        if (count > 0)
            problems.add(nodeText + " has no \"" + direction.elementName + "\" element");
        return;
    }
    auto& offsets = record.*direction.offsets;
    auto& mnemonics = record.*direction.mnemonics;
    std::size_t index = 0;
    for (const pugi::xml_node& row : bytes.children()) {
        if (row.type() != pugi::node_element)
            continue;
        if (index >= count)
            break;
        // Each attribute on its own: a row without an offset may still carry
        // its mnemonic.
        const char* offset = xml::findAttribute(row, kOffsetAttribute);
        const char* mnemonic = xml::findAttribute(row, kMnemonicAttribute);
        if (offset && index < offsets.size())
            offsets[index] = offset;
        if (mnemonic && index < mnemonics.size())
            mnemonics[index] = mnemonic;
        if (!offset || !mnemonic) {
            problems.add("row " + std::to_string(index + 1) + " of \"" + direction.elementName + "\" in " + nodeText
                + " has no \"" + (offset ? kMnemonicAttribute : kOffsetAttribute) + "\" attribute");
        }
        ++index;
    }
}

void appendRows(pugi::xml_node& node, const Direction& direction, const SlaveOffsets& record)
{
    static const std::string none = kOffsetNone;
    static const std::string empty;
    pugi::xml_node bytes = node.append_child(direction.elementName);
    const auto& offsets = record.*direction.offsets;
    const auto& mnemonics = record.*direction.mnemonics;
    for (std::size_t i = 0; i < record.*direction.count; ++i) {
        pugi::xml_node row = bytes.append_child(kRowName);
        row.append_attribute(kOffsetAttribute).set_value(entryOr(offsets, i, none).c_str());
        // Written also when empty: readers expect both attributes on every row.
        row.append_attribute(kMnemonicAttribute).set_value(entryOr(mnemonics, i, empty).c_str());
    }
}

} // namespace

bool SlaveOffsets::operator==(const SlaveOffsets& other) const
{
    return ID == other.ID && NumByteIN == other.NumByteIN && NumByteOUT == other.NumByteOUT
        && OffsetIN == other.OffsetIN && MnemonicIN == other.MnemonicIN && OffsetOUT == other.OffsetOUT
        && MnemonicOUT == other.MnemonicOUT;
}

SlavesLoad loadSlaves(const std::string& projectFolder)
{
    SlavesLoad result;
    const std::string path = joinPath(projectFolder, kDNetFileName);
    pugi::xml_document doc;
    if (!xml::loadExistingFile(path, doc, result.error))
        return result;

    std::size_t rowNumber = 0;
    for (const pugi::xml_node& child : xml::rootElement(doc).children()) {
        if (child.type() != pugi::node_element)
            continue;
        // The slave list holds 64 rows; rows beyond them (a hand-edited file)
        // are no slaves of the project, as in the DeviceNet Network dialog.
        if (rowNumber == kSlaveRowCount)
            break;
        ++rowNumber;
        // The counts must fit the record's fields: a hand-edited "-1" or
        // "70000" would otherwise wrap around into a different slave.
        std::int32_t id = 0;
        std::int32_t numIn = 0;
        std::int32_t numOut = 0;
        ErrorText error = readCount(child, "ID", std::numeric_limits<std::uint8_t>::max(), rowNumber, path, id);
        if (!error)
            error = readCount(child, "NB_IN", std::numeric_limits<std::uint16_t>::max(), rowNumber, path, numIn);
        if (!error)
            error = readCount(child, "NB_OUT", std::numeric_limits<std::uint16_t>::max(), rowNumber, path, numOut);
        if (error) {
            result.error = std::move(error);
            break;
        }

        SlaveOffsets record;
        record.ID = static_cast<std::uint8_t>(id);
        record.NumByteIN = static_cast<std::uint16_t>(numIn);
        record.NumByteOUT = static_cast<std::uint16_t>(numOut);
        record.OffsetIN.assign(record.NumByteIN, kOffsetNone);
        record.MnemonicIN.assign(record.NumByteIN, std::string());
        record.OffsetOUT.assign(record.NumByteOUT, kOffsetNone);
        record.MnemonicOUT.assign(record.NumByteOUT, std::string());
        result.map.push_back(std::move(record));

        // Shown as written; a missing mnemonic is only a blank cell.
        const char* mnemonic = xml::findAttribute(child, "Mnemonic");
        result.rows.push_back(SlaveRow { child.attribute("ID").value(), child.attribute("NB_IN").value(),
            child.attribute("NB_OUT").value(), mnemonic ? mnemonic : "" });
    }
    return result;
}

ErrorText loadOffsets(const std::string& path, OffsetMap& map)
{
    pugi::xml_document doc;
    ErrorText error;
    if (!xml::loadExistingFile(path, doc, error))
        return error;

    ProblemReport problems(path);
    std::size_t index = 0;
    for (const pugi::xml_node& node : xml::rootElement(doc).children()) {
        if (node.type() != pugi::node_element)
            continue;
        // Nodes beyond the slave list belong to slaves removed since the save.
        if (index >= map.size())
            break;
        for (const auto& direction : kDirections)
            readDirection(node, index + 1, direction, map[index], problems);
        ++index;
    }
    return problems.result();
}

ErrorText saveOffsets(const std::string& path, const OffsetMap& map)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(kRootName);
    for (const SlaveOffsets& record : map) {
        pugi::xml_node node = root.append_child(kNodeName);
        for (const auto& direction : kDirections)
            appendRows(node, direction, record);
    }
    return xml::saveFile(path, doc);
}

std::optional<std::string> checkOutputDuplicates(const OffsetMap& map)
{
    struct Use {
        int id;
        std::size_t byte;
    };
    static const std::string none = kOffsetNone;
    // Keyed by position, so any position the table covers takes part, also
    // one beyond the array sizes the dialog offers, and nothing can overrun.
    std::unordered_map<std::int32_t, Use> used;
    for (const SlaveOffsets& record : map) {
        for (std::size_t b = 0; b < record.NumByteOUT; ++b) {
            const std::int32_t position = wholeNumberOr(entryOr(record.OffsetOUT, b, none), -1);
            if (position < 0)
                continue;
            if (position >= kOutputPositionCount) {
                return "Error in ByteOUT! The EtherNet/IP array has no byte " + std::to_string(position)
                    + ": its bytes are numbered 0 to " + std::to_string(kOutputPositionCount - 1)
                    + ".\n(ID = " + std::to_string(record.ID) + " Byte = " + std::to_string(b) + ")";
            }
            const auto [entry, isNew] = used.emplace(position, Use { record.ID, b });
            if (!isNew) {
                // A line feed, then a carriage return: the order the dialog has always shown.
                return "Error in ByteOUT! The same byte of EtherNet/IP is used in two bytes DeviceNet.\n\r"
                       "(First ID = "
                    + std::to_string(entry->second.id) + " Byte = " + std::to_string(entry->second.byte)
                    + ", Second ID = " + std::to_string(record.ID) + " Byte = " + std::to_string(b) + ")";
            }
        }
    }
    return std::nullopt;
}

} // namespace qs
