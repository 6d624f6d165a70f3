#pragma once

#include "dnet/SlaveList.h"

#include <cstddef>
#include <optional>
#include <string>

namespace qs {

// Rows that saving would drop although they hold text: saving keeps only the
// rows before the first empty ID, so clearing one ID loses every slave below
// it. Row numbers count from 1.
struct DroppedRows {
    std::size_t first = 0; // the first row from the first empty ID on that holds any text
    std::size_t last = 0; // the last such row
    bool firstHasNoId = false; // `first` is the row of the empty ID itself (its counts or mnemonic go too)
};

// Nothing when the row of the first empty ID and every row after it are
// empty (or no ID is empty).
std::optional<DroppedRows> rowsDroppedOnSave(const SlaveList& list);

// "Rows 4 to 10 come after an empty ID and will not be saved.", or for one
// row "Row 4 comes after ...".
std::string droppedRowsMessage(const DroppedRows& rows);

} // namespace qs
