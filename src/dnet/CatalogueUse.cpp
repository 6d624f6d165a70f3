/*
 * Fills a copy of the row from a catalogue entry, overwriting both counts but keeping a Mnemonic
 * already there.
 */
#include "dnet/CatalogueUse.h"

#include <string>

namespace qs {

SlaveRow rowFromEntry(SlaveRow row, const eds::CatalogueEntry& entry)
{
    row.NB_IN = std::to_string(entry.counts.input);
    row.NB_OUT = std::to_string(entry.counts.output);
    if (row.Mnemonic.empty())
        row.Mnemonic = entry.identity.ProdName;
    return row;
}

} // namespace qs
