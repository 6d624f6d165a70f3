/*
 * Finds the rows with text that saving would leave out and words the warning about them. The
 * search passes the rows in use, judges the row that ends them, then scans to the end of the list
 * for the first and last row with text. The message is built from those bounds and the flag alone.
 */
#include "dnet/DroppedRows.h"

namespace qs {
namespace {

bool holdsText(const SlaveRow& row)
{
    // Only emptiness is tested, so a cell with a single blank counts as text.
    return !row.ID.empty() || !row.NB_IN.empty() || !row.NB_OUT.empty() || !row.Mnemonic.empty();
}

} // namespace

std::optional<DroppedRows> rowsDroppedOnSave(const SlaveList& list)
{
    std::size_t index = 0;
    while (index < list.size() && !list[index].ID.empty())
        ++index;
    std::optional<DroppedRows> dropped;
    // A row with counts or a mnemonic but no ID goes as well as those below it.
    if (index < list.size() && holdsText(list[index]))
        dropped = DroppedRows { index + 1, index + 1, true };
    // Steps past the row already judged; with all 64 IDs filled, index becomes 65 and the loop
    // does not run.
    for (++index; index < list.size(); ++index) {
        if (!holdsText(list[index]))
            continue;
        const std::size_t row = index + 1;
        // With row 4 empty and text in rows 6 and 9 this gives 6 to 9, though rows 7 and 8 are
        // empty.
        if (!dropped)
            dropped = DroppedRows { row, row };
        dropped->last = row;
    }
    return dropped;
}

std::string droppedRowsMessage(const DroppedRows& rows)
{
    if (rows.firstHasNoId) {
        const std::string row = std::to_string(rows.first);
        if (rows.first == rows.last)
            return "Row " + row + " has no ID and will not be saved.";
        return "Row " + row + " has no ID: rows " + row + " to " + std::to_string(rows.last) + " will not be saved.";
    }
    if (rows.first == rows.last)
        return "Row " + std::to_string(rows.first) + " comes after an empty ID and will not be saved.";
    return "Rows " + std::to_string(rows.first) + " to " + std::to_string(rows.last)
        + " come after an empty ID and will not be saved.";
}

} // namespace qs
