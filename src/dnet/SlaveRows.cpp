#include "dnet/SlaveRows.h"

#include "common/Error.h"
#include "dnet/DNetNames.h"

#include <optional>
#include <string_view>

namespace qs {
namespace {

struct RowAttribute {
    std::string_view name; // of a literal, so that data() ends in '\0'
    std::string SlaveRow::*field;
};

// Read in this order, so a damaged row keeps the cells before the gap.
constexpr RowAttribute kAttributes[] = {
    { dnetfile::kId, &SlaveRow::ID },
    { dnetfile::kInputCount, &SlaveRow::NB_IN },
    { dnetfile::kOutputCount, &SlaveRow::NB_OUT },
    { dnetfile::kMnemonic, &SlaveRow::Mnemonic },
};

// Where a row stops: the first attribute it lacks, or nullptr.
template <typename Find> const char* readRow(Find&& find, MnemonicAttribute mnemonic, SlaveRow& row)
{
    for (const auto& attribute : kAttributes) {
        if (const auto value = find(attribute.name)) {
            row.*attribute.field = *value;
        } else if (attribute.field != &SlaveRow::Mnemonic || mnemonic == MnemonicAttribute::Required) {
            return attribute.name.data();
        }
    }
    return nullptr;
}

} // namespace

Expected<SlaveRows> readSlaveRows(xml::XmlReader& reader, MnemonicAttribute mnemonic)
{
    using xml::XmlEvent;
    SlaveRows result;
    result.rows.reserve(kSlaveRowCount);
    // The rest of the document must still be well-formed.
    const auto finished = [&]() -> Expected<SlaveRows> {
        if (ErrorText fault = reader.finish())
            return failure(*fault);
        return std::move(result);
    };
    std::size_t rowNumber = 0;
    for (;;) {
        const XmlEvent event = reader.next();
        if (event == XmlEvent::End)
            return result;
        if (event == XmlEvent::Fault)
            return failure(reader.faultText());
        // A child of the root: an element at depth 2, anything else inside the root.
        const bool element = event == XmlEvent::StartElement && reader.depth() == 2;
        const bool other = event != XmlEvent::StartElement && event != XmlEvent::EndElement && reader.depth() == 1;
        if (!element && !other)
            continue;
        if (rowNumber == kSlaveRowCount) {
            result.moreThanListHolds = true;
            return finished();
        }
        ++rowNumber;
        if (!element) {
            result.fault = SlaveRowFault { rowNumber, nullptr };
            return finished();
        }
        SlaveRow row;
        // A saved row lists its attributes in the order they are read: each
        // is looked for first where the one before it ended.
        const xml::XmlAttributes attributes = reader.attributes();
        std::size_t hint = 0;
        const auto find = [&](std::string_view name) -> std::optional<std::string_view> {
            if (hint < attributes.size() && attributes[hint].name == name)
                return attributes[hint++].value;
            return reader.attribute(name);
        };
        if (const char* missing = readRow(find, mnemonic, row)) {
            result.fault = SlaveRowFault { rowNumber, missing };
            result.partialRow = std::move(row);
            return finished();
        }
        result.rows.push_back(std::move(row));
        if (reader.skipElement() == XmlEvent::Fault)
            return failure(reader.faultText());
    }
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
