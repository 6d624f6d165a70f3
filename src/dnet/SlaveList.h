#pragma once

#include "common/Error.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace qs {

inline constexpr std::size_t kSlaveRowCount = 64;

// One DeviceNet slave as typed or read: four texts, never normalised, so an
// ID typed " 7" is saved and shown again as " 7".
struct SlaveRow {
    std::string ID;
    std::string NB_IN;
    std::string NB_OUT;
    std::string Mnemonic;

    bool operator==(const SlaveRow& other) const
    {
        return ID == other.ID && NB_IN == other.NB_IN && NB_OUT == other.NB_OUT && Mnemonic == other.Mnemonic;
    }
    bool operator!=(const SlaveRow& other) const { return !(*this == other); }
};

// Rows 1 to 64 at indexes 0 to 63. The list in use runs from row 1 up to the
// first row whose ID is empty; the rows after it are ignored by the check
// and by saving.
using SlaveList = std::array<SlaveRow, kSlaveRowCount>;

// How many rows are in use: those before the first empty ID.
std::size_t rowsInUse(const SlaveList& list);

struct SlaveListLoad {
    SlaveList rows;
    ErrorText error; // the rows read before the error stay filled

    // False when a file stood there and was not read whole: saving over it
    // would lose the rows after the fault.
    bool readCompletely() const { return !error; }
};

inline constexpr const char* kMsgAttributeMissing = "Could not convert variant of type (Null) into type (String)";
inline constexpr const char* kMsgNotAnElement = "Attributes are not supported on this node type";
inline constexpr const char* kMsgMoreThanListHolds
    = "The slave list holds more than 64 rows; the first 64 are shown, and the others are not saved";

// Reads DNET_Net.xml: the root's children by position, whatever their names,
// at most 64; a file of more is read in part. A missing file gives 64 empty
// rows without an error.
SlaveListLoad loadSlaveList(const std::string& path);

// A failed check and the cell it failed on.
struct SlaveListFault {
    std::size_t row = 0; // 0 to 63
    std::string SlaveRow::*field = &SlaveRow::ID;
    std::string message;
};

// The first row that fails its check, or nothing. After a row's numbers its
// texts are checked for characters a project file cannot store
// (checkSlaveListText).
std::optional<SlaveListFault> findSlaveListFault(const SlaveList& list);

// Its message, or nothing.
ErrorText validateSlaveList(const SlaveList& list);

// The first cell of the rows in use holding a character a project file cannot
// store, named by column and row: the message, or nothing.
ErrorText checkSlaveListText(const SlaveList& list);

// Replaces the file with one `row` per row in use. Refused, writing nothing,
// when checkSlaveListText fails.
ErrorText saveSlaveList(const std::string& path, const SlaveList& list);

} // namespace qs
