#pragma once

#include "common/ByteDirection.h"
#include "common/Expected.h"
#include "offsets/ArraySizes.h"
#include "offsets/OffsetMap.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qs {

// Laying out every slave's bytes at once, for the Define Offset window and
// `qs20418-image place`. Like bulk placement it edits offset texts only, and
// a byte counts as placed when its text is a position; the positions used are
// those of placeablePositions.

// The order in which slaves get their room, in each direction.
enum class AutomapOrder {
    Row, // as the slave list has them
    NodeId, // by node ID, rows of one ID in row order
    Size, // most bytes of that direction first, ties in row order
};

struct AutomapOptions {
    AutomapOrder order = AutomapOrder::Row;
    // 1, 2 or 4: each run of a slave's bytes starts at a multiple of it.
    std::int32_t alignment = 1;
    // Positions per node ID: the slave with ID n starts at start + n·slot in
    // that direction and keeps within its slot. Without it, each slave takes
    // the lowest run from `start` on that holds all its bytes.
    std::optional<PerDirection<std::int32_t>> slot;
    std::int32_t start = 0;
    // Every byte is set to "None" first, so that nothing stays where it was.
    bool replaceAll = false;
};

// Bytes of one slave and direction: those that found no room, or the number
// of runs its bytes were placed in when one run did not fit.
struct AutomapSlaveCount {
    std::size_t slave = 0; // the record's index in the map
    ByteDirection direction = ByteDirection::Input;
    std::size_t count = 0;
};

struct AutomapResult {
    std::size_t placed = 0; // bytes that received a position
    std::size_t unset = 0; // placed bytes set to "None" first (replaceAll)
    std::vector<AutomapSlaveCount> unplaced; // bytes without room, by slave and direction
    std::vector<AutomapSlaveCount> split; // slaves placed in more than one run: the runs

    std::size_t unplacedBytes() const;
};

// Places every byte of the map that is not placed, each slave's bytes of one
// direction in ascending byte order on consecutive positions where one run
// holds them, else in as few runs as the free positions from the lowest on
// allow (each aligned). Placed bytes stay where they are and their positions
// are taken; a new input byte never goes onto a position an input byte holds,
// although input bytes may share one. Refused, changing nothing, for an
// alignment other than 1, 2 or 4, a negative start, and with slots: a slot
// below 1 or not a multiple of the alignment, a start that is not one, a
// slave with bytes to place that has more than its slot holds or whose bytes
// would pass the end of the array. Runs in time that grows with the bytes and
// the free runs between placed ones.
Expected<AutomapResult> automap(OffsetMap& map, const ArraySizes& sizes, const AutomapOptions& options);

// The result as the user reads it, one line each: the bytes placed (and set
// to "None" first), each slave and direction whose bytes found no room, and
// each slave placed in pieces. Slaves are named by node ID, as the windows
// name them.
std::string automapSummary(const AutomapResult& result, const OffsetMap& map);

} // namespace qs
