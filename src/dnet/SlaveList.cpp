#include "dnet/SlaveList.h"

#include "common/WholeNumber.h"
#include "common/Xml.h"

namespace qs {
namespace {

using RowField = std::string SlaveRow::*;

struct RowAttribute {
    const char* name;
    RowField field;
};

// Read and written in this order.
constexpr RowAttribute kAttributes[] = {
    { "ID", &SlaveRow::ID },
    { "NB_IN", &SlaveRow::NB_IN },
    { "NB_OUT", &SlaveRow::NB_OUT },
    { "Mnemonic", &SlaveRow::Mnemonic },
};

constexpr const char* kRootName = "DNET_Net";
constexpr const char* kRowName = "row";

// Fills `row` attribute by attribute; the ones read before a missing one stay
// set, so the user sees how far the damaged row got.
ErrorText readRow(const pugi::xml_node& node, SlaveRow& row)
{
    if (node.type() != pugi::node_element)
        return std::string(kMsgNotAnElement);
    for (const auto& attribute : kAttributes) {
        const char* value = xml::findAttribute(node, attribute.name);
        if (!value)
            return std::string(kMsgAttributeMissing);
        row.*attribute.field = value;
    }
    return std::nullopt;
}

std::string rowMessage(std::size_t rowNumber, const char* rest)
{
    // The row number is joined to the text without a blank.
    return "Error in row " + std::to_string(rowNumber) + rest;
}

} // namespace

SlaveListLoad loadSlaveList(const std::string& path)
{
    SlaveListLoad result;
    pugi::xml_document doc;
    if (!xml::loadExistingFile(path, doc, result.error))
        return result;

    // By position: every child of the root counts, a comment included, and
    // the first one that cannot be read ends the load.
    std::size_t index = 0;
    for (const pugi::xml_node& child : xml::rootElement(doc).children()) {
        if (index == kSlaveRowCount)
            break;
        if (auto error = readRow(child, result.rows[index])) {
            result.error = std::move(error);
            break;
        }
        ++index;
    }
    return result;
}

ErrorText validateSlaveList(const SlaveList& list)
{
    for (std::size_t index = 0; index < list.size(); ++index) {
        const SlaveRow& row = list[index];
        if (row.ID.empty())
            break;
        // The texts say "0 or 63" but every value between the bounds passes.
        if (!wholeNumberInRange(row.ID, 0, 63))
            return rowMessage(index + 1, "!! ID must be 0 or 63. ");
        if (!wholeNumberInRange(row.NB_IN, 0, 65535))
            return rowMessage(index + 1, "!! Number Byte IN must be 0 or 65535. ");
        if (!wholeNumberInRange(row.NB_OUT, 0, 65535))
            return rowMessage(index + 1, "!! Number Byte OUT must be 0 or 65535. ");
    }
    return std::nullopt;
}

ErrorText saveSlaveList(const std::string& path, const SlaveList& list)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(kRootName);
    for (const SlaveRow& row : list) {
        if (row.ID.empty())
            break;
        pugi::xml_node element = root.append_child(kRowName);
        for (const auto& attribute : kAttributes)
            element.append_attribute(attribute.name).set_value((row.*attribute.field).c_str());
    }
    return xml::saveFile(path, doc);
}

} // namespace qs
