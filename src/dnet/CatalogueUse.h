#pragma once

#include "dnet/SlaveList.h"
#include "eds/Catalogue.h"

namespace qs {

// What DeviceNet Network does with the entry chosen in the catalogue's picker.

// The row with the entry's input and output byte counts, and the entry's
// product name as its Mnemonic when the row has none. The ID is the user's
// and stays; the slave list file keeps no link to the data sheet.
SlaveRow rowFromEntry(SlaveRow row, const eds::CatalogueEntry& entry);

} // namespace qs
