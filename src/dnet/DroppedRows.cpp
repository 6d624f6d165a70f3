/*
 * Finds the rows that saving would leave out although they hold text, and words the warning about
 * them.
 */
#include "dnet/DroppedRows.h"

namespace qs {
namespace {

bool holdsText(const SlaveRow& row)
{
    return !row.ID.empty() || !row.NB_IN.empty() || !row.NB_OUT.empty() || !row.Mnemonic.empty();
}

} // namespace

std::optional<DroppedRows> rowsDroppedOnSave(const SlaveList& list)
{
    std::size_t index = 0;
    while (index < list.size() && !list[index].ID.empty())
        ++index;
    std::optional<DroppedRows> dropped;
    // Starts one past the first empty ID, so that row itself is not reported. Without an empty ID,
    // index goes from 64 to 65 and the loop does not run.
    for (++index; index < list.size(); ++index) {
        if (!holdsText(list[index]))
            continue;
        const std::size_t row = index + 1;
        if (!dropped)
            dropped = DroppedRows { row, row };
        // Empty rows between are spanned: text in rows 4 and 10 gives 4 to 10.
        dropped->last = row;
    }
    return dropped;
}

std::string droppedRowsMessage(const DroppedRows& rows)
{
    if (rows.first == rows.last)
        return "Row " + std::to_string(rows.first) + " comes after an empty ID and will not be saved.";
    return "Rows " + std::to_string(rows.first) + " to " + std::to_string(rows.last)
        + " come after an empty ID and will not be saved.";
}

} // namespace qs
