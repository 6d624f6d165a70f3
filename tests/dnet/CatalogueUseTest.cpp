// What DeviceNet Network does with the entry chosen in the catalogue.
#include "dnet/CatalogueUse.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

TEST(RowFromEntryTest, FillsTheCountsAndAnEmptyMnemonicOnly)
{
    eds::CatalogueEntry entry;
    entry.identity.ProdName = "DN-IO 8/8";
    entry.counts = { eds::Connection::Poll, 2, 1 };
    struct Case {
        SlaveRow row;
        SlaveRow filled;
    };
    const Case cases[] = {
        { { "", "", "", "" }, { "", "2", "1", "DN-IO 8/8" } },
        { { " 7", "16", "x", "" }, { " 7", "2", "1", "DN-IO 8/8" } }, // the ID stays as typed
        { { "3", "0", "0", "Left valve" }, { "3", "2", "1", "Left valve" } }, // the user's name stays
        { { "3", "0", "0", " " }, { "3", "2", "1", " " } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(rowFromEntry(c.row, entry), c.filled) << c.row.ID << '|' << c.row.Mnemonic;
}

} // namespace
} // namespace qs
