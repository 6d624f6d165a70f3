#pragma once

#include "common/ByteDirection.h"
#include "offsets/OffsetMap.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace qs {

// One byte that has a position.
struct PlacedByte {
    std::int32_t position = 0;
    std::size_t slave = 0;
    std::size_t byte = 0;
};

// The one ordering of placed bytes, for the Map page, the exported placement
// and the report: every byte of `slaveCount` slaves whose position (from
// `positionsOf(slave)`, a list per byte, negative when not passed) is set, by
// position, then in slave and byte order.
template <typename PositionsOf>
std::vector<PlacedByte> placedByPosition(std::size_t slaveCount, PositionsOf positionsOf)
{
    std::vector<PlacedByte> placed;
    for (std::size_t slave = 0; slave < slaveCount; ++slave) {
        const auto& positions = positionsOf(slave);
        for (std::size_t byte = 0; byte < positions.size(); ++byte) {
            if (positions[byte] >= 0)
                placed.push_back({ static_cast<std::int32_t>(positions[byte]), slave, byte });
        }
    }
    // Stable: bytes on one position stay in slave and byte order.
    std::stable_sort(
        placed.begin(), placed.end(), [](const PlacedByte& a, const PlacedByte& b) { return a.position < b.position; });
    return placed;
}

// The positions of one direction of a record, -1 for a byte not passed.
std::vector<std::int32_t> offsetPositions(const SlaveOffsets& record, ByteDirection direction);

// Every byte of one direction of the map that has a position, by position,
// then in record and byte order.
std::vector<PlacedByte> placedBytes(const OffsetMap& map, ByteDirection direction);

// Which bytes claim which position, kept up to date one edit at a time so
// that a picture of the arrays can follow every edit of a large map without
// reading all of it again.
class PlacementIndex {
public:
    // Reads every offset of `map` afresh; needed whenever records are added,
    // removed or replaced, or many offsets changed at once.
    void rebuild(const OffsetMap& map);

    // Reads one byte's offset again after an edit. Returns whether its
    // position changed.
    bool update(const OffsetMap& map, ByteDirection direction, SlaveByte ref);

    // The bytes on `position`, in record and byte order; empty when free.
    const std::vector<SlaveByte>& claimants(ByteDirection direction, std::int32_t position) const;

    // How many bytes have a position of `limit` or more.
    std::size_t countFrom(ByteDirection direction, std::int32_t limit) const;

private:
    struct Side {
        std::vector<OffsetList> known; // per slave, the offsets as last read
        std::unordered_map<std::int32_t, std::vector<SlaveByte>> claims;
    };

    Side& side(ByteDirection direction) { return m_sides[direction]; }
    const Side& side(ByteDirection direction) const { return m_sides[direction]; }

    PerDirection<Side> m_sides;
};

} // namespace qs
