/*
 * Compares a row's byte counts with the catalogue's revisions of the same product, and words a
 * hint only when none of them fits.
 */
#include "dnet/CatalogueCheck.h"

#include "common/Error.h"
#include "common/WholeNumber.h"

namespace qs {

std::optional<std::string> catalogueHint(const SlaveRow& row, const eds::Catalogue& catalogue)
{
    if (row.Mnemonic.empty())
        return std::nullopt;
    const auto input = parseWholeNumber(row.NB_IN);
    const auto output = parseWholeNumber(row.NB_OUT);
    if (!input || !output)
        return std::nullopt;
    const eds::CatalogueEntry* newest = nullptr;
    for (const eds::CatalogueEntry& entry : catalogue.entries) {
        if (entry.identity.ProdName != row.Mnemonic)
            continue;
        if (static_cast<std::int64_t>(entry.counts.input) == *input
            && static_cast<std::int64_t>(entry.counts.output) == *output)
            return std::nullopt; // one revision fits
        // Major revision decides first, then minor: 2.1 beats 1.9. Of two equal revisions the
        // first in the catalogue stays. The pointer refers into `catalogue.entries`, which does
        // not change here.
        if (newest == nullptr || entry.identity.MajRev > newest->identity.MajRev
            || (entry.identity.MajRev == newest->identity.MajRev && entry.identity.MinRev > newest->identity.MinRev))
            newest = &entry;
    }
    if (newest == nullptr)
        return std::nullopt;
    const std::string connection = newest->counts.connection == eds::Connection::None
        ? std::string("no I/O connection")
        : std::string(eds::connectionName(newest->counts.connection)) + " connection";
    // Row with 4 and 1, revisions 1.1 and 2.1 both with 2 and 1: the hint gives 2.1's counts, and
    // the row's as its own text.
    return quoted(row.Mnemonic) + " in the catalogue (" + newest->fileName
        + "): " + std::to_string(newest->counts.input) + " input and " + std::to_string(newest->counts.output)
        + " output bytes (" + connection + "), the row has " + row.NB_IN + " and " + row.NB_OUT;
}

} // namespace qs
