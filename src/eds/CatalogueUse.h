#pragma once

#include "dnet/SlaveList.h"
#include "eds/Catalogue.h"

#include <cstddef>
#include <string>
#include <vector>

namespace qs::eds {

// What the picker does with the catalogue: fill a slave row from an entry,
// and import several data sheets at once.

// The row with the entry's input and output byte counts, and the entry's
// product name as its Mnemonic when the row has none. The ID is the user's
// and stays; the slave list file keeps no link to the data sheet.
SlaveRow rowFromEntry(SlaveRow row, const CatalogueEntry& entry);

// Every file imported in turn: one that is refused leaves the others to go.
struct ImportReport {
    std::vector<ImportResult> results; // one per file, in the order given
    std::size_t count(ImportOutcome outcome) const; // of the files imported
    std::size_t refused() const;
    // The last file that went in, for showing it: empty when none did.
    std::string lastFileName() const;
    // For the user: how many went in and how, then one line per refusal.
    std::string summary() const;
};
ImportReport importEdsFiles(const std::string& folder, const std::vector<std::string>& paths);

} // namespace qs::eds
