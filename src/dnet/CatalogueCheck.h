#pragma once

#include "dnet/SlaveList.h"
#include "eds/Catalogue.h"

#include <optional>
#include <string>

namespace qs {

// A hint, never an error: when the catalogue holds a device whose product
// name equals the row's Mnemonic and no revision of it has the row's NB_IN
// and NB_OUT, the counts of its newest revision, e.g.
// `"DN-IO 8/8" in the catalogue (V90-P1201-R2.1.eds): 2 input and 1 output
// bytes (polled connection), the row has 4 and 1`.
// Nothing for an empty Mnemonic, a name not in the catalogue, or counts that
// are not numbers (the slave list's own check reports those).
std::optional<std::string> catalogueHint(const SlaveRow& row, const eds::Catalogue& catalogue);

} // namespace qs
