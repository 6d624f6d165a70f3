#include "dnet/SlaveRows.h"

#include "common/Error.h"
#include "common/Xml.h"
#include "dnet/DNetNames.h"

namespace qs {
namespace {

struct RowAttribute {
    const char* name;
    std::string SlaveRow::*field;
};

// Read in this order, so a damaged row keeps the cells before the gap.
constexpr RowAttribute kAttributes[] = {
    { dnetfile::kId, &SlaveRow::ID },
    { dnetfile::kInputCount, &SlaveRow::NB_IN },
    { dnetfile::kOutputCount, &SlaveRow::NB_OUT },
    { dnetfile::kMnemonic, &SlaveRow::Mnemonic },
};

} // namespace

SlaveRows readSlaveRows(const pugi::xml_node& root, MnemonicAttribute mnemonic)
{
    SlaveRows result;
    std::size_t rowNumber = 0;
    for (const pugi::xml_node& child : root.children()) {
        if (rowNumber == kSlaveRowCount) {
            result.moreThanListHolds = true;
            break;
        }
        ++rowNumber;
        if (child.type() != pugi::node_element) {
            result.fault = SlaveRowFault { rowNumber, nullptr };
            break;
        }
        SlaveRow row;
        for (const auto& attribute : kAttributes) {
            const char* value = xml::findAttribute(child, attribute.name);
            if (value) {
                row.*attribute.field = value;
            } else if (attribute.field != &SlaveRow::Mnemonic || mnemonic == MnemonicAttribute::Required) {
                result.fault = SlaveRowFault { rowNumber, attribute.name };
                break;
            }
        }
        if (result.fault) {
            result.partialRow = std::move(row);
            break;
        }
        result.rows.push_back(std::move(row));
    }
    return result;
}

} // namespace qs

namespace qs {

std::string slaveRowFaultText(const SlaveRowFault& fault, const std::string& path)
{
    const std::string where = "Row " + std::to_string(fault.rowNumber) + " of " + quoted(path);
    if (fault.missingAttribute)
        return where + ": attribute " + quoted(fault.missingAttribute) + " is missing";
    return where
        + " is not an element (a comment, a processing instruction or text); every child of the root is a"
          " slave row";
}

} // namespace qs
