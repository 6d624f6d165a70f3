#include "dnet/SlaveList.h"

#include "common/StorableText.h"
#include "common/WholeNumber.h"
#include "common/Xml.h"
#include "common/XmlReader.h"
#include "dnet/DNetNames.h"
#include "dnet/SlaveRows.h"

namespace qs {
namespace {

ErrorText checkRowText(const SlaveRow& row, std::size_t rowNumber)
{
    const std::string where = " of row " + std::to_string(rowNumber);
    for (const auto& [text, name] :
        { std::pair { &row.ID, dnetfile::kId }, std::pair { &row.NB_IN, dnetfile::kInputCount },
            std::pair { &row.NB_OUT, dnetfile::kOutputCount }, std::pair { &row.Mnemonic, dnetfile::kMnemonic } }) {
        if (auto error = checkStorableText(*text, name + where))
            return error;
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
    xml::XmlReader reader;
    if (const Expected<bool> opened = reader.openExisting(path); !opened || !*opened) {
        result.error = errorOf(opened);
        return result;
    }
    SlaveRows read;
    if ((result.error = readSlaveRows(reader, MnemonicAttribute::Required, read)))
        return result;
    std::size_t index = 0;
    for (SlaveRow& row : read.rows)
        result.rows[index++] = std::move(row);
    if (read.fault) {
        // The user sees how far the damaged row got.
        result.rows[index] = std::move(read.partialRow);
        result.error = read.fault->missingAttribute ? kMsgAttributeMissing : kMsgNotAnElement;
    } else if (read.moreThanListHolds) {
        // The list holds 64 rows: saving would lose the others without a word.
        result.error = kMsgMoreThanListHolds;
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
        if (auto error = checkRowText(row, index + 1))
            return error;
    }
    return std::nullopt;
}

ErrorText checkSlaveListText(const SlaveList& list)
{
    for (std::size_t index = 0; index < list.size() && !list[index].ID.empty(); ++index) {
        if (auto error = checkRowText(list[index], index + 1))
            return error;
    }
    return std::nullopt;
}

ErrorText saveSlaveList(const std::string& path, const SlaveList& list)
{
    if (auto error = checkSlaveListText(list))
        return error;
    return xml::saveDocument(path, [&list](xml::XmlWriter& writer) {
        writer.startElement(dnetfile::kRoot);
        for (const SlaveRow& row : list) {
            if (row.ID.empty())
                break;
            writer.startElement(dnetfile::kRow);
            writer.attribute(dnetfile::kId, row.ID);
            writer.attribute(dnetfile::kInputCount, row.NB_IN);
            writer.attribute(dnetfile::kOutputCount, row.NB_OUT);
            writer.attribute(dnetfile::kMnemonic, row.Mnemonic);
            writer.endElement();
        }
    });
}

} // namespace qs
