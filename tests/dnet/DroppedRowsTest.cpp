/*
 * Checks which rows rowsDroppedOnSave() reports for a slave list and how droppedRowsMessage()
 * words them. A case gives its rows by number, listOf() puts them into an otherwise empty list,
 * and nullopt stands for a list that loses nothing.
 */
#include "dnet/DroppedRows.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace qs {
namespace {

// Rows by number; the others stay empty.
SlaveList listOf(const std::map<std::size_t, SlaveRow>& rows)
{
    SlaveList list;
    // Numbers count from 1 as in the messages and must lie in 1 to 64; a 0 would wrap round to a
    // huge index.
    for (const auto& [number, row] : rows)
        list[number - 1] = row;
    return list;
}

const SlaveRow kSlave { "5", "1", "1", "Valve" };

TEST(DroppedRows, NamesTheRowsWithTextAfterTheFirstEmptyId)
{
    struct Case {
        const char* name;
        std::map<std::size_t, SlaveRow> rows;
        std::optional<std::string> message;
        // Fills all rows and overrides the rows given above.
        bool allInUse = false;
    };
    // The message spans the first to the last row with text: with rows 2 and 10 filled and row 1
    // empty it says 2 to 10, although 3 to 9 are empty.
    const Case cases[] = {
        { "no rows", {}, std::nullopt },
        { "rows 1 to 3 in use", { { 1, kSlave }, { 2, kSlave }, { 3, kSlave } }, std::nullopt },
        { "all 64 in use", {}, std::nullopt, true },
        { "a gap at row 3", { { 1, kSlave }, { 2, kSlave }, { 4, kSlave } },
            "Row 4 comes after an empty ID and will not be saved." },
        { "row 1 cleared", { { 2, kSlave }, { 10, kSlave } },
            "Rows 2 to 10 come after an empty ID and will not be saved." },
        { "only a mnemonic below", { { 1, kSlave }, { 7, { "", "", "", "note" } } },
            "Row 7 comes after an empty ID and will not be saved." },
        { "a blank counts as text", { { 1, kSlave }, { 64, { "", " ", "", "" } } },
            "Row 64 comes after an empty ID and will not be saved." },
        // Counts or a mnemonic beside the empty ID would go too.
        { "text beside the empty ID only", { { 1, kSlave }, { 2, { "", "4", "4", "x" } } },
            "Row 2 has no ID and will not be saved." },
        { "a picked row without an ID, then rows below", { { 1, { "", "4", "4", "Borealis VFD-7" } }, { 3, kSlave } },
            "Row 1 has no ID: rows 1 to 3 will not be saved." },
        { "an emptied ID and nothing beside it", { { 1, kSlave }, { 2, { "", "", "", "" } } }, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlaveList list = listOf(c.rows);
        if (c.allInUse)
            list.fill(kSlave);
        const auto dropped = rowsDroppedOnSave(list);
        // Stops the test on a mismatch, so c.message surely holds a text when it is dereferenced
        // below.
        ASSERT_EQ(dropped.has_value(), c.message.has_value());
        if (dropped) {
            EXPECT_EQ(droppedRowsMessage(*dropped), *c.message);
        }
    }
}

} // namespace
} // namespace qs
