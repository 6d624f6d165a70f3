/*
 * Gives slave bytes positions in the EtherNet/IP input and output arrays, or takes them away, by
 * editing the offset texts of an OffsetMap in place. Filling free positions works from a picture
 * of one array made at the start of the pass: a cursor hands out the lowest free position, and
 * bytes that get none are gathered into a single message for the user. Placing from a chosen
 * position instead checks the whole run first and writes only when nothing stands in its way.
 * Caller-supplied byte lists are first reduced to bytes the record has, in ascending order, and
 * the later steps rely on that order.
 */
#include "offsets/BulkPlacement.h"

#include "offsets/OffsetChoices.h"

#include <algorithm>
#include <unordered_map>

namespace qs {
namespace {

std::string bytesCounted(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// The listed bytes the record has, ascending, each once.
std::vector<std::size_t> existingBytes(
    const OffsetMap& map, ByteDirection direction, std::size_t slave, std::vector<std::size_t> bytes)
{
    // A slave index past the end of the map counts as a record without bytes, so the result is
    // empty. Callers index map[slave] only after finding this list non-empty.
    const std::size_t count = slave < map.size() ? byteCount(map[slave], direction) : 0;
    bytes.erase(
        std::remove_if(bytes.begin(), bytes.end(), [count](std::size_t byte) { return byte >= count; }), bytes.end());
    // Sorting has to come before std::unique, which drops only neighbouring duplicates: 4, 2, 4
    // becomes 2, 4. The binary search in placeFromPosition needs the order too.
    std::sort(bytes.begin(), bytes.end());
    bytes.erase(std::unique(bytes.begin(), bytes.end()), bytes.end());
    return bytes;
}

// The free positions of one array, handed out lowest first.
class FreePositions {
public:
    // `positions` must not be negative, since it becomes the size of the vector;
    // placeablePositions clamps it to 0 or more.
    FreePositions(const OffsetMap& map, ByteDirection direction, std::int32_t positions)
        : m_taken(static_cast<std::size_t>(positions), false)
    {
        for (const SlaveOffsets& record : map) {
            const OffsetList& offsets = offsetTexts(record, direction);
            const std::size_t count = byteCount(record, direction);
            for (std::size_t byte = 0; byte < count; ++byte) {
                const std::int32_t position = offsets.position(byte);
                // Bytes that are not placed give a negative position, and a position at or past
                // the end of the array takes up no room in it, so both are passed over.
                if (position >= 0 && static_cast<std::size_t>(position) < m_taken.size())
                    m_taken[static_cast<std::size_t>(position)] = true;
            }
        }
    }

    // The lowest free position, now taken; nothing when none is left.
    std::optional<std::int32_t> take()
    {
        // The cursor only moves forward, so handing out positions for many slaves scans the array
        // once in total, not once per byte.
        while (m_next < m_taken.size() && m_taken[m_next])
            ++m_next;
        // Once the end is reached the cursor stays there, and every later call returns nothing as
        // well.
        if (m_next == m_taken.size())
            return std::nullopt;
        // The cursor stays on the position it hands out; this mark is what makes the next call
        // step past it.
        m_taken[m_next] = true;
        return static_cast<std::int32_t>(m_next);
    }

private:
    // Indexed by position: true when a byte held it at construction or take() has handed it out
    // since.
    std::vector<bool> m_taken;
    std::size_t m_next = 0;
};

// Collects the bytes that found no position and names them in one message,
// one line per slave and direction with runs of byte numbers.
class Unplaced {
public:
    // Only the last line and its last run are looked at, so bytes must arrive grouped by direction
    // and slave and ascending within them. Bytes 3, 4 and 7 of one slave then become the runs 3 to
    // 4 and 7 to 7.
    void add(ByteDirection direction, SlaveByte ref)
    {
        Line* line = m_lines.empty() ? nullptr : &m_lines.back();
        if (line == nullptr || line->direction != direction || line->slave != ref.slave) {
            m_lines.push_back({ direction, ref.slave, {} });
            line = &m_lines.back();
        }
        if (!line->runs.empty() && line->runs.back().second + 1 == ref.byte)
            line->runs.back().second = ref.byte;
        else
            line->runs.emplace_back(ref.byte, ref.byte);
        ++m_count;
        m_arrays[direction] = true;
    }

    std::size_t count() const { return m_count; }

    // The lines hold record indexes, so `map` must be the one the bytes were added from, with its
    // records in the same order.
    std::optional<std::string> message(const OffsetMap& map) const
    {
        if (m_count == 0)
            return std::nullopt;
        constexpr std::size_t kShownLines = 10;
        const bool inputFull = m_arrays[ByteDirection::Input];
        const bool outputFull = m_arrays[ByteDirection::Output];
        // A non-zero count means at least one of the two flags is set, so the last case is reached
        // only when the output array alone ran out.
        const char* arrays = inputFull && outputFull ? "input and output arrays have"
            : inputFull                              ? "input array has"
                                                     : "output array has";
        std::string text = bytesCounted(m_count) + (m_count == 1 ? " was" : " were") + " not placed: the EtherNet/IP "
            + arrays + " no free position left.";
        // The first sentence counts all bytes, while the cut-off applies to lines: with 12 lines,
        // ten are written out and the text ends in "(and 2 more)".
        for (std::size_t i = 0; i < m_lines.size() && i < kShownLines; ++i) {
            const Line& line = m_lines[i];
            text += "\nID " + std::to_string(map[line.slave].ID) + " " + byteGridTitle(line.direction) + ": ";
            for (std::size_t r = 0; r < line.runs.size(); ++r) {
                const auto [first, last] = line.runs[r];
                text += (r == 0 ? "" : ", ") + std::to_string(first);
                if (last != first)
                    text += " to " + std::to_string(last);
            }
        }
        if (m_lines.size() > kShownLines)
            text += "\n(and " + std::to_string(m_lines.size() - kShownLines) + " more)";
        return text;
    }

private:
    struct Line {
        ByteDirection direction;
        std::size_t slave;
        std::vector<std::pair<std::size_t, std::size_t>> runs; // first and last byte number
    };
    std::vector<Line> m_lines;
    std::size_t m_count = 0;
    PerDirection<bool> m_arrays; // those that ran out of positions
};

// Places the bytes of one slave that have no position; returns how many got one.
std::size_t placeBytes(OffsetMap& map, ByteDirection direction, std::size_t slave,
    const std::vector<std::size_t>& bytes, FreePositions& free, Unplaced& unplaced)
{
    std::size_t placed = 0;
    OffsetList& offsets = offsetTexts(map[slave], direction);
    for (const std::size_t byte : bytes) {
        // A byte that has a position keeps it; the constructor of `free` has already counted that
        // position if it lies inside the array.
        if (offsets.position(byte) >= 0)
            continue;
        if (const auto position = free.take()) {
            offsets.setPosition(byte, *position);
            ++placed;
        } else {
            unplaced.add(direction, { slave, byte });
        }
    }
    return placed;
}

} // namespace

std::int32_t placeablePositions(ByteDirection direction, const ArraySizes& sizes)
{
    const std::int32_t size = sizes[direction];
    // Input bytes may go wherever the Offset list offers; an output byte at
    // 500 or beyond would only be refused by the duplicate check.
    const std::int32_t limit = direction == ByteDirection::Input
        ? static_cast<std::int32_t>(OffsetChoices::kMaxPositions)
        : kOutputPositionCount;
    // A negative size gives 0, which callers treat as an array without positions; an input size of
    // 70000 is cut to 65536.
    return std::clamp(size, 0, limit);
}

std::int32_t firstFreeRun(
    const PlacementIndex& placement, ByteDirection direction, std::size_t count, const ArraySizes& sizes)
{
    const std::int32_t positions = placeablePositions(direction, sizes);
    std::size_t run = 0;
    for (std::int32_t position = 0; position < positions; ++position) {
        // `run` counts the free positions that end at this one, and a held position resets it.
        // With count 3, position 0 held and 1 to 3 free, it reaches 3 at position 3, and 3 - 3 + 1
        // gives the start, 1.
        run = placement.claimants(direction, position).empty() ? run + 1 : 0;
        if (run == count)
            return position - static_cast<std::int32_t>(count) + 1;
    }
    // A free run at the start of the array also yields 0, so the caller cannot tell the two cases
    // apart from the result.
    return 0;
}

BulkPlacementResult placeInFreePositions(OffsetMap& map, ByteDirection direction, std::size_t slave,
    const std::vector<std::size_t>& bytes, const ArraySizes& sizes)
{
    BulkPlacementResult result;
    const std::vector<std::size_t> listed = existingBytes(map, direction, slave, bytes);
    if (listed.empty())
        return result;
    FreePositions free(map, direction, placeablePositions(direction, sizes));
    // How many bytes hold each position, where holding one together is refused.
    std::unordered_map<std::int32_t, std::size_t> claims;
    // Where sharing is allowed the table stays empty, so no byte counts as colliding below and
    // each placed byte stays.
    if (!maySharePosition(direction)) {
        for (const SlaveOffsets& record : map) {
            const OffsetList& offsets = offsetTexts(record, direction);
            for (std::size_t byte = 0; byte < byteCount(record, direction); ++byte) {
                if (const std::int32_t position = offsets.position(byte); position >= 0)
                    ++claims[position];
            }
        }
    }
    Unplaced unplaced;
    std::size_t kept = 0;
    OffsetList& offsets = offsetTexts(map[slave], direction);
    for (const std::size_t byte : listed) {
        const std::int32_t position = offsets.position(byte);
        const auto claim = position >= 0 ? claims.find(position) : claims.end();
        // With three listed bytes on position 5, the count is 3: the first moves and leaves 2, the
        // second moves and leaves 1, and the third stays as the only holder.
        const bool colliding = claim != claims.end() && claim->second > 1;
        if (position >= 0 && !colliding) {
            ++kept;
            continue;
        }
        if (const auto next = free.take()) {
            offsets.setPosition(byte, *next);
            ++result.placed;
            if (colliding)
                --claim->second; // the byte left behind may now hold it alone
        } else {
            // A colliding byte that finds no room keeps its shared position and is reported. Its
            // claim is not lowered, so the other bytes there still count as colliding.
            unplaced.add(direction, { slave, byte });
        }
    }
    result.unplaced = unplaced.count();
    result.message = unplaced.message(map);
    // Nothing placed and nothing unplaced means each listed byte kept its position, which is the
    // one outcome that still needs explaining.
    if (!result.message && result.placed == 0) {
        const std::string name = directionName(direction);
        result.message = "Nothing was placed: the selected " + name + " bytes have positions already"
            + (maySharePosition(direction) ? "." : ", none of them shared with another " + name + " byte.");
    }
    return result;
}

BulkPlacementResult placeAllInFreePositions(OffsetMap& map, const ArraySizes& sizes)
{
    BulkPlacementResult result;
    Unplaced unplaced;
    std::vector<std::size_t> bytes;
    for (const ByteDirection direction : kByteDirections) {
        // One object serves all slaves of a direction, so a position given to an earlier slave is
        // not offered to a later one. The arrays are separate, hence a new one per direction.
        FreePositions free(map, direction, placeablePositions(direction, sizes));
        for (std::size_t slave = 0; slave < map.size(); ++slave) {
            bytes.resize(byteCount(map[slave], direction));
            for (std::size_t byte = 0; byte < bytes.size(); ++byte)
                bytes[byte] = byte;
            result.placed += placeBytes(map, direction, slave, bytes, free, unplaced);
        }
    }
    result.unplaced = unplaced.count();
    result.message = unplaced.message(map);
    return result;
}

ErrorText placeFromPosition(OffsetMap& map, ByteDirection direction, std::size_t slave,
    const std::vector<std::size_t>& bytes, std::int32_t start, const ArraySizes& sizes)
{
    const std::vector<std::size_t> listed = existingBytes(map, direction, slave, bytes);
    if (listed.empty())
        return std::nullopt;
    const std::int32_t positions = placeablePositions(direction, sizes);
    const std::string array = std::string("the EtherNet/IP ") + directionName(direction) + " array";
    // Checked ahead of the range test, whose message would otherwise name a last position of -1.
    if (positions == 0)
        return "No byte was placed: " + array + " has no positions.";
    if (start < 0)
        return "No byte was placed: the positions of " + array + " start at 0.";
    // Computed in 64 bits because a large start plus the byte count could overflow 32. `end` is
    // one past the run: 4 bytes from 98 give 102, which an array of 100 refuses, naming 101 as the
    // last position needed.
    const std::int64_t end = std::int64_t { start } + static_cast<std::int64_t>(listed.size());
    if (end > positions) {
        return "No byte was placed: " + bytesCounted(listed.size()) + " from position " + std::to_string(start)
            + " would need positions up to " + std::to_string(end - 1) + ", but " + array + " has positions 0 to "
            + std::to_string(positions - 1) + ".";
    }

    if (!maySharePosition(direction)) {
        // The first position of the run that a byte outside the run holds.
        std::optional<PlacedByte> taken;
        for (std::size_t s = 0; s < map.size(); ++s) {
            const OffsetList& offsets = offsetTexts(map[s], direction);
            const std::size_t count = byteCount(map[s], direction);
            for (std::size_t byte = 0; byte < count; ++byte) {
                const std::int32_t position = offsets.position(byte);
                // Unplaced bytes drop out here too, as their position is negative and `start` is
                // not. The last condition keeps the lowest conflict, and the first byte found
                // among several on it.
                if (position < start || position >= end || (taken && position >= taken->position))
                    continue;
                // Listed bytes are about to move, so their old positions do not block the run:
                // bytes on 10 to 13 can shift to 12 to 15.
                if (s == slave && std::binary_search(listed.begin(), listed.end(), byte))
                    continue;
                taken = PlacedByte { position, s, byte };
            }
        }
        if (taken) {
            return "No byte was placed: position " + std::to_string(taken->position) + " of " + array
                + " is already taken by ID " + std::to_string(map[taken->slave].ID) + " Byte "
                + std::to_string(taken->byte) + ".";
        }
    }

    // Writing starts only after every check has passed, so a refusal leaves the map as it was.
    OffsetList& offsets = offsetTexts(map[slave], direction);
    std::int32_t position = start;
    for (const std::size_t byte : listed)
        offsets.setPosition(byte, position++);
    return std::nullopt;
}

std::size_t setAllToNone(OffsetMap& map)
{
    std::size_t unset = 0;
    for (SlaveOffsets& record : map) {
        for (const ByteDirection direction : kByteDirections) {
            OffsetList& offsets = offsetTexts(record, direction);
            for (std::size_t byte = 0; byte < offsets.size(); ++byte) {
                // Texts that are not positions, such as an empty one, are neither changed nor
                // counted, so a second call returns 0.
                if (offsets.position(byte) >= 0) {
                    offsets.setText(byte, kOffsetNone);
                    ++unset;
                }
            }
        }
    }
    return unset;
}

// Unlike setAllToNone, this overwrites whatever text a listed byte has, position or not. Bytes or
// slaves that do not exist are ignored.
void setToNone(OffsetMap& map, ByteDirection direction, std::size_t slave, const std::vector<std::size_t>& bytes)
{
    for (const std::size_t byte : existingBytes(map, direction, slave, bytes))
        offsetTexts(map[slave], direction).setText(byte, kOffsetNone);
}

} // namespace qs
