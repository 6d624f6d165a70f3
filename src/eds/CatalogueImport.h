#pragma once

#include "eds/Catalogue.h"

#include <cstddef>
#include <string>
#include <vector>

namespace qs::eds {

// The picker's import of several data sheets at once; filling a slave row
// from the chosen entry is dnet's (dnet/CatalogueUse.h).

// Every file imported in turn: one that is refused leaves the others to go.
struct ImportReport {
    std::vector<ImportResult> results; // one per file, in the order given
    std::size_t count(ImportOutcome outcome) const; // of the files imported
    std::size_t refused() const;
    // The last file that went in, for showing it: empty when none did.
    std::string lastFileName() const;
    // For the user: how many went in and how, then one line per file of
    // another product left in place, then one line per refusal.
    std::string summary() const;
    // One line per file that would replace another product's:
    // "would replace V1-P2-R1.0.eds (product "X") with product "Y"".
    std::string wouldReplace() const;
};
ImportReport importEdsFiles(
    const std::string& folder, const std::vector<std::string>& paths, OtherProduct otherProduct = OtherProduct::Keep);

} // namespace qs::eds
