#pragma once

#include "common/Expected.h"
#include "common/XmlReader.h"
#include "dnet/SlaveList.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qs {

// Where reading the rows of DNET_Net.xml stopped.
struct SlaveRowFault {
    std::size_t rowNumber = 0; // 1 for the root's first child
    const char* missingAttribute = nullptr; // nullptr: the child is no element (a comment, a text)
};

struct SlaveRows {
    std::vector<SlaveRow> rows; // the rows read whole, in file order
    std::optional<SlaveRowFault> fault; // the first child that could not be read
    SlaveRow partialRow; // that child's attributes read before the fault
    bool moreThanListHolds = false; // the root has children after the 64th
};

enum class MnemonicAttribute { Required, Optional };

// The one walk over the rows of DNET_Net.xml that every reader of the file
// shares, so that the DeviceNet Network dialog, the offset map and the image
// agree on which row is which slave: in one pass through `reader`, which
// reads the whole document. By position: every child of the root is a row,
// whatever its name, and the first 64 are read. A child that is not an
// element, or lacks "ID", "NB_IN" or "NB_OUT" (or "Mnemonic" when required),
// ends the walk; the rows before it stand. The fault text when the document
// is not well-formed, as nothing read before it stands then.
Expected<SlaveRows> readSlaveRows(xml::XmlReader& reader, MnemonicAttribute mnemonic);

} // namespace qs

namespace qs {

// The fault as the offset map and the image report it, naming the file:
// `Row 3 of "<path>": attribute "NB_OUT" is missing`.
std::string slaveRowFaultText(const SlaveRowFault& fault, const std::string& path);

} // namespace qs
