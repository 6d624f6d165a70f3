/*
 * Loads, checks and saves the fixed list of 64 slave rows. Loading copies what the shared row
 * reader delivers into the array and keeps the rows before a fault. The checks and saving walk
 * from the top and stop at the first empty ID. Saving repeats the text check but not the number
 * check, so a caller that wants the numbers checked runs findSlaveListFault first.
 */
#include "dnet/SlaveList.h"

#include "common/StorableText.h"
#include "common/WholeNumber.h"
#include "common/Xml.h"
#include "common/XmlReader.h"
#include "dnet/DNetNames.h"
#include "dnet/SlaveRows.h"

namespace qs {
namespace {

// The order decides which cell of a row is reported first; the attribute names also serve as the
// column names in the messages.
constexpr std::pair<std::string SlaveRow::*, const char*> kRowFields[] = {
    { &SlaveRow::ID, dnetfile::kId },
    { &SlaveRow::NB_IN, dnetfile::kInputCount },
    { &SlaveRow::NB_OUT, dnetfile::kOutputCount },
    { &SlaveRow::Mnemonic, dnetfile::kMnemonic },
};

std::optional<SlaveListFault> rowTextFault(const SlaveRow& row, std::size_t index)
{
    const std::string where = " of row " + std::to_string(index + 1);
    for (const auto& [field, name] : kRowFields) {
        if (auto error = checkStorableText(row.*field, name + where))
            return SlaveListFault { index, field, std::move(*error) };
    }
    return std::nullopt;
}

std::string rowMessage(std::size_t rowNumber, const char* rest)
{
    // The row number is joined to the text without a blank.
    return "Error in row " + std::to_string(rowNumber) + rest;
}

} // namespace

std::size_t rowsInUse(const SlaveList& list)
{
    std::size_t count = 0;
    // An empty ID in row 3 gives 2, whatever the rows below hold; a list without an empty ID gives
    // 64.
    while (count < list.size() && !list[count].ID.empty())
        ++count;
    return count;
}

SlaveListLoad loadSlaveList(const std::string& path)
{
    SlaveListLoad result;
    xml::XmlReader reader;
    // An open that succeeds with the value false means there is no file: no error is set and the
    // rows stay empty.
    if (const Expected<bool> opened = reader.openExisting(path); !opened || !*opened) {
        result.error = errorOf(opened);
        return result;
    }
    Expected<SlaveRows> rows = readSlaveRows(reader, MnemonicAttribute::Required);
    // The assignment is meant: it stores the error text, if there is one, and tests it. No row is
    // taken over then.
    if ((result.error = errorOf(rows)))
        return result;
    SlaveRows& read = *rows;
    std::size_t index = 0;
    // The reader delivers at most 64 rows, so index stays inside the array.
    for (SlaveRow& row : read.rows)
        result.rows[index++] = std::move(row);
    // A fault at child n leaves n - 1 whole rows, so index is at most 63 here and the damaged row
    // has a place. For a child that is no element the partial row is empty.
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

std::optional<SlaveListFault> findSlaveListFault(const SlaveList& list)
{
    // The texts say "0 or 63" but every value between the bounds passes.
    constexpr struct {
        std::string SlaveRow::*field;
        std::int32_t highest;
        const char* rest;
    } kNumbers[] = {
        { &SlaveRow::ID, 63, "!! ID must be 0 or 63. " },
        { &SlaveRow::NB_IN, 65535, "!! Number Byte IN must be 0 or 65535. " },
        { &SlaveRow::NB_OUT, 65535, "!! Number Byte OUT must be 0 or 65535. " },
    };
    // One row is checked fully before the next: a character that cannot be stored in row 2 is
    // reported before a bad number in row 3.
    for (std::size_t index = 0; index < list.size(); ++index) {
        const SlaveRow& row = list[index];
        if (row.ID.empty())
            break;
        for (const auto& number : kNumbers) {
            if (!wholeNumberInRange(row.*number.field, 0, number.highest))
                return SlaveListFault { index, number.field, rowMessage(index + 1, number.rest) };
        }
        if (auto fault = rowTextFault(row, index))
            return fault;
    }
    return std::nullopt;
}

ErrorText validateSlaveList(const SlaveList& list)
{
    // The cell is dropped here; callers that want to go to it use findSlaveListFault.
    if (auto fault = findSlaveListFault(list))
        return std::move(fault->message);
    return std::nullopt;
}

ErrorText checkSlaveListText(const SlaveList& list)
{
    for (std::size_t index = 0; index < list.size() && !list[index].ID.empty(); ++index) {
        if (auto fault = rowTextFault(list[index], index))
            return std::move(fault->message);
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
            // When the first ID is empty, the root is written without any row.
            if (row.ID.empty())
                break;
            writer.startElement(dnetfile::kRow);
            // The same order in which readSlaveRows looks for the attributes, so it finds each at
            // its hint without a search. The texts go out as typed, blanks included.
            writer.attribute(dnetfile::kId, row.ID);
            writer.attribute(dnetfile::kInputCount, row.NB_IN);
            writer.attribute(dnetfile::kOutputCount, row.NB_OUT);
            writer.attribute(dnetfile::kMnemonic, row.Mnemonic);
            writer.endElement();
        }
    });
}

} // namespace qs
