/*
 * Keeps for each direction a table from position to the bytes placed there, so that the bytes on a
 * position are found without going through the map. A rebuild fills it from the whole map and
 * keeps the offset lists it saw; an update compares one byte with those lists and moves its entry.
 * The map itself is not held, so lookups answer for the last rebuild or update, and the caller has
 * to report each edited byte.
 */
#include "offsets/PlacementIndex.h"

#include <algorithm>

namespace qs {

std::vector<std::int32_t> offsetPositions(const SlaveOffsets& record, ByteDirection direction)
{
    // The result has one entry per byte of the record, with a negative one for a byte that is not
    // placed.
    const OffsetList& offsets = offsetTexts(record, direction);
    std::vector<std::int32_t> positions(byteCount(record, direction));
    for (std::size_t byte = 0; byte < positions.size(); ++byte)
        positions[byte] = offsets.position(byte);
    return positions;
}

std::vector<PlacedByte> placedBytes(const OffsetMap& map, ByteDirection direction)
{
    // One buffer serves all slaves: the reference the lambda returns shows the next slave's
    // positions once it is called again.
    std::vector<std::int32_t> positions;
    return placedByPosition(map.size(), [&](std::size_t slave) -> const std::vector<std::int32_t>& {
        positions = offsetPositions(map[slave], direction);
        return positions;
    });
}

void PlacementIndex::rebuild(const OffsetMap& map)
{
    for (const ByteDirection direction : kByteDirections) {
        Side& s = side(direction);
        s.claims.clear();
        // Copies of the map's lists, which share their data until edited.
        s.known.clear();
        s.known.reserve(map.size());
        for (const SlaveOffsets& record : map)
            s.known.push_back(offsetTexts(record, direction));
        // Each list is sized before it is filled: a large map would otherwise
        // leave a trail of outgrown copies.
        std::unordered_map<std::int32_t, std::size_t> counts;
        for (std::size_t slave = 0; slave < map.size(); ++slave) {
            const std::size_t bytes = byteCount(map[slave], direction);
            for (std::size_t byte = 0; byte < bytes; ++byte) {
                if (const std::int32_t position = s.known[slave].position(byte); position >= 0)
                    ++counts[position];
            }
        }
        for (const auto& [position, count] : counts)
            s.claims[position].reserve(count);
        // In slave and byte order, so each position's list comes out sorted.
        for (std::size_t slave = 0; slave < map.size(); ++slave) {
            const std::size_t bytes = byteCount(map[slave], direction);
            for (std::size_t byte = 0; byte < bytes; ++byte) {
                if (const std::int32_t position = s.known[slave].position(byte); position >= 0)
                    s.claims[position].push_back({ slave, byte });
            }
        }
    }
}

bool PlacementIndex::update(const OffsetMap& map, ByteDirection direction, SlaveByte ref)
{
    Side& s = side(direction);
    // A record or byte that came after the last rebuild is not in `known` and changes nothing
    // here; it takes a rebuild. The slave is tested first because the later tests index with it.
    if (ref.slave >= s.known.size() || ref.slave >= map.size() || ref.byte >= byteCount(map[ref.slave], direction)
        || ref.byte >= s.known[ref.slave].size())
        return false;
    const std::int32_t known = s.known[ref.slave].position(ref.byte);
    const std::int32_t now = offsetTexts(map[ref.slave], direction).position(ref.byte);
    // Positions are compared, not texts: another spelling of the same position is no change.
    if (now == known)
        return false;
    // The old entry goes first. A position left without bytes is erased, so the table holds only
    // positions that are taken, as after a rebuild.
    if (known >= 0) {
        const auto old = s.claims.find(known);
        if (old != s.claims.end()) {
            std::vector<SlaveByte>& list = old->second;
            list.erase(std::remove(list.begin(), list.end(), ref), list.end());
            if (list.empty())
                s.claims.erase(old);
        }
    }
    if (now >= 0) {
        std::vector<SlaveByte>& list = s.claims[now];
        // Inserted at its sorted place, so the list has the same order a rebuild would give it.
        list.insert(std::lower_bound(list.begin(), list.end(), ref), ref);
    }
    // Without this the next update would start from the old position. For a byte moved from 5 to
    // 8, the list of 5 loses it, the list of 8 gains it, and 8 is now the known position.
    s.known[ref.slave].setPosition(ref.byte, now);
    return true;
}

const std::vector<SlaveByte>& PlacementIndex::claimants(ByteDirection direction, std::int32_t position) const
{
    // A static empty list lets a free position return a reference too. A reference to a real list
    // may end with the next rebuild or update.
    static const std::vector<SlaveByte> none;
    const Side& s = side(direction);
    const auto found = s.claims.find(position);
    return found == s.claims.end() ? none : found->second;
}

// Counts bytes, not positions: with two bytes on 10 and one on 12, a limit of 10 gives 3 and a
// limit of 11 gives 1.
std::size_t PlacementIndex::countFrom(ByteDirection direction, std::int32_t limit) const
{
    std::size_t count = 0;
    for (const auto& [position, list] : side(direction).claims) {
        if (position >= limit)
            count += list.size();
    }
    return count;
}

} // namespace qs
