#pragma once

#include "common/Error.h"
#include "offsets/ArraySizes.h"
#include "offsets/OffsetMap.h"
#include "offsets/PlacementIndex.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qs {

// Placing many bytes at once. Every operation edits offset texts only, the
// way choosing in the Offset lists would, so the duplicate check, OK and
// Cancel treat the result like any other edit.
//
// A byte counts as placed when its offset text is a position (0 or more, by
// the whole-number rule); "None", an empty text and any other text count as
// not placed. Positions are chosen only among those the Offset list offers
// and, for output bytes, those the duplicate check accepts (below 500).

// How many positions of `direction`'s array bulk placement may use.
std::int32_t placeablePositions(ByteDirection direction, const ArraySizes& sizes);

// The first position of a run of `count` placeable positions of
// `direction`'s array that no byte holds, as offered for placing that many
// bytes from one position; 0 when there is no such run.
std::int32_t firstFreeRun(
    const PlacementIndex& placement, ByteDirection direction, std::size_t count, const ArraySizes& sizes);

struct BulkPlacementResult {
    std::size_t placed = 0; // bytes that received a position
    std::size_t unplaced = 0; // bytes to place that found no free position
    // The bytes that found no free position, named as one message, or why
    // none of the listed bytes moved; otherwise empty.
    std::optional<std::string> message;
};

// Puts each listed byte of record `slave` that is not placed, or that shares
// its position where sharing is refused (maySharePosition), on the lowest
// position of its array that no byte of that direction holds, in ascending
// byte order; of two listed bytes on one position the first moves. Other
// placed bytes stay, and when none of the listed bytes moved the message says
// why. Bytes beyond the record are ignored.
BulkPlacementResult placeInFreePositions(OffsetMap& map, ByteDirection direction, std::size_t slave,
    const std::vector<std::size_t>& bytes, const ArraySizes& sizes);

// The same for every byte of every record: input bytes, then output bytes,
// each in record and byte order.
BulkPlacementResult placeAllInFreePositions(OffsetMap& map, const ArraySizes& sizes);

// Puts the listed bytes of record `slave`, in ascending byte order, on
// consecutive positions from `start`, skipping none; bytes already placed are
// placed anew. Refuses, changing nothing, when the run would pass the end of
// the array or, for output bytes, land on a position that a byte not in the
// run holds where sharing is refused (maySharePosition); the message says why.
ErrorText placeFromPosition(OffsetMap& map, ByteDirection direction, std::size_t slave,
    const std::vector<std::size_t>& bytes, std::int32_t start, const ArraySizes& sizes);

// Sets every placed byte of every record, both directions, to "None";
// returns how many bytes were placed before.
std::size_t setAllToNone(OffsetMap& map);

// Sets the listed bytes of record `slave` to "None".
void setToNone(OffsetMap& map, ByteDirection direction, std::size_t slave, const std::vector<std::size_t>& bytes);

} // namespace qs
