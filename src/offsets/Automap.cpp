#include "offsets/Automap.h"

#include "offsets/BulkPlacement.h"

#include <algorithm>
#include <utility>

namespace qs {
namespace {

std::string bytesCounted(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

std::int64_t alignedUp(std::int64_t position, std::int32_t alignment)
{
    return (position + alignment - 1) / alignment * alignment;
}

// A run of positions [first, end).
struct Run {
    std::int64_t first = 0;
    std::int64_t end = 0;
};

// The free positions of one array as ascending runs, so that finding room
// costs a step per free run rather than per position.
class FreeRuns {
public:
    FreeRuns(const OffsetMap& map, ByteDirection direction, std::int32_t positions)
    {
        std::vector<bool> taken(static_cast<std::size_t>(positions), false);
        for (const SlaveOffsets& record : map) {
            const OffsetList& offsets = offsetTexts(record, direction);
            const std::size_t count = byteCount(record, direction);
            for (std::size_t byte = 0; byte < count; ++byte) {
                const std::int32_t position = offsets.position(byte);
                if (position >= 0 && position < positions)
                    taken[static_cast<std::size_t>(position)] = true;
            }
        }
        for (std::int64_t p = 0; p < positions;) {
            if (taken[static_cast<std::size_t>(p)]) {
                ++p;
                continue;
            }
            Run run { p, p };
            while (run.end < positions && !taken[static_cast<std::size_t>(run.end)])
                ++run.end;
            m_runs.push_back(run);
            p = run.end;
        }
    }

    // Where `count` bytes go within [low, high), each run starting at a
    // multiple of `alignment`: the lowest aligned run that holds them all,
    // else the free runs from the lowest on, filled until the bytes run out.
    // Fewer positions than `count` when the room runs out.
    std::vector<Run> find(std::int64_t low, std::int64_t high, std::size_t count, std::int32_t alignment) const
    {
        const auto first = std::upper_bound(m_runs.begin(), m_runs.end(), low,
            [](std::int64_t position, const Run& run) { return position < run.end; });
        const auto clipped = [&](const Run& run) {
            return Run { alignedUp(std::max(run.first, low), alignment), std::min(run.end, high) };
        };
        const auto needed = static_cast<std::int64_t>(count);
        for (auto run = first; run != m_runs.end() && run->first < high; ++run) {
            const Run room = clipped(*run);
            if (room.end - room.first >= needed)
                return { { room.first, room.first + needed } };
        }
        std::vector<Run> pieces;
        std::int64_t left = needed;
        for (auto run = first; left > 0 && run != m_runs.end() && run->first < high; ++run) {
            const Run room = clipped(*run);
            if (room.end <= room.first)
                continue;
            const std::int64_t taken = std::min(left, room.end - room.first);
            pieces.push_back({ room.first, room.first + taken });
            left -= taken;
        }
        return pieces;
    }

    // Takes `pieces` (ascending, each within one free run) out of the free runs.
    void take(const std::vector<Run>& pieces)
    {
        std::vector<Run> rest;
        rest.reserve(m_runs.size() + pieces.size());
        auto piece = pieces.begin();
        for (Run run : m_runs) {
            for (; piece != pieces.end() && piece->first < run.end; ++piece) {
                if (piece->first > run.first)
                    rest.push_back({ run.first, piece->first });
                run.first = piece->end;
            }
            if (run.end > run.first)
                rest.push_back(run);
        }
        m_runs = std::move(rest);
    }

private:
    std::vector<Run> m_runs;
};

// The bytes of one direction of a record that automap places, ascending.
std::vector<std::size_t> bytesToPlace(const SlaveOffsets& record, ByteDirection direction)
{
    std::vector<std::size_t> bytes;
    const OffsetList& offsets = offsetTexts(record, direction);
    const std::size_t count = byteCount(record, direction);
    for (std::size_t byte = 0; byte < count; ++byte) {
        if (offsets.position(byte) < 0)
            bytes.push_back(byte);
    }
    return bytes;
}

std::vector<std::size_t> slaveOrder(const OffsetMap& map, ByteDirection direction, AutomapOrder order)
{
    std::vector<std::size_t> slaves(map.size());
    for (std::size_t s = 0; s < slaves.size(); ++s)
        slaves[s] = s;
    if (order == AutomapOrder::NodeId)
        std::stable_sort(
            slaves.begin(), slaves.end(), [&](std::size_t a, std::size_t b) { return map[a].ID < map[b].ID; });
    else if (order == AutomapOrder::Size)
        std::stable_sort(slaves.begin(), slaves.end(),
            [&](std::size_t a, std::size_t b) { return byteCount(map[a], direction) > byteCount(map[b], direction); });
    return slaves;
}

std::string arrayName(ByteDirection direction)
{
    return std::string("the EtherNet/IP ") + directionName(direction) + " array";
}

// Why the options cannot lay out this map, or nothing.
ErrorText refusal(const OffsetMap& map, const ArraySizes& sizes, const AutomapOptions& options)
{
    const std::int32_t alignment = options.alignment;
    if (alignment != 1 && alignment != 2 && alignment != 4)
        return "The alignment " + std::to_string(alignment) + " is none of 1, 2 and 4.";
    if (options.start < 0)
        return "The start position " + std::to_string(options.start) + " is below 0.";
    if (!options.slot)
        return std::nullopt;
    for (const ByteDirection direction : kByteDirections) {
        const std::int32_t slot = (*options.slot)[direction];
        if (slot < 1)
            return "The " + std::string(directionName(direction)) + " slot of " + std::to_string(slot)
                + " positions is below 1.";
        if (slot % alignment != 0)
            return "The " + std::string(directionName(direction)) + " slot of " + std::to_string(slot)
                + " positions is not a multiple of the alignment " + std::to_string(alignment) + ".";
    }
    if (options.start % alignment != 0)
        return "The start position " + std::to_string(options.start) + " is not a multiple of the alignment "
            + std::to_string(alignment) + ".";
    for (const ByteDirection direction : kByteDirections) {
        const std::int64_t slot = (*options.slot)[direction];
        const std::int32_t positions = placeablePositions(direction, sizes);
        for (const SlaveOffsets& record : map) {
            const std::size_t count = byteCount(record, direction);
            if (count == 0 || (!options.replaceAll && bytesToPlace(record, direction).empty()))
                continue;
            const std::string slave = "Slave " + std::to_string(record.ID);
            if (static_cast<std::int64_t>(count) > slot)
                return slave + " has " + std::to_string(count) + " " + directionName(direction)
                    + " bytes, more than its slot of " + std::to_string(slot) + " positions.";
            const std::int64_t first = options.start + slot * record.ID;
            const std::int64_t last = first + static_cast<std::int64_t>(count) - 1;
            if (last >= positions)
                return slave + " would need " + directionName(direction)
                    + (first == last ? " position " + std::to_string(first)
                                     : " positions " + std::to_string(first) + " to " + std::to_string(last))
                    + " in its slot, but " + arrayName(direction)
                    + (positions == 0 ? " has no positions." : " ends at " + std::to_string(positions - 1) + ".");
        }
    }
    return std::nullopt;
}

} // namespace

std::size_t AutomapResult::unplacedBytes() const
{
    std::size_t bytes = 0;
    for (const AutomapSlaveCount& each : unplaced)
        bytes += each.count;
    return bytes;
}

Expected<AutomapResult> automap(OffsetMap& map, const ArraySizes& sizes, const AutomapOptions& options)
{
    if (ErrorText refused = refusal(map, sizes, options))
        return failure(std::move(*refused));
    AutomapResult result;
    if (options.replaceAll)
        result.unset = setAllToNone(map);
    for (const ByteDirection direction : kByteDirections) {
        const std::int32_t positions = placeablePositions(direction, sizes);
        FreeRuns free(map, direction, positions);
        std::vector<std::pair<std::size_t, std::int32_t>> changes;
        for (const std::size_t slave : slaveOrder(map, direction, options.order)) {
            const std::vector<std::size_t> bytes = bytesToPlace(map[slave], direction);
            if (bytes.empty())
                continue;
            std::int64_t low = options.start;
            std::int64_t high = positions;
            if (options.slot) {
                low = options.start + std::int64_t { (*options.slot)[direction] } * map[slave].ID;
                high = std::min(high, low + (*options.slot)[direction]);
            }
            const std::vector<Run> pieces = free.find(low, high, bytes.size(), options.alignment);
            free.take(pieces);
            changes.clear();
            std::size_t next = 0;
            for (const Run& piece : pieces) {
                for (std::int64_t position = piece.first; position < piece.end; ++position)
                    changes.emplace_back(bytes[next++], static_cast<std::int32_t>(position));
            }
            offsetTexts(map[slave], direction).setPositions(changes);
            result.placed += next;
            if (next < bytes.size())
                result.unplaced.push_back({ slave, direction, bytes.size() - next });
            if (pieces.size() > 1)
                result.split.push_back({ slave, direction, pieces.size() });
        }
    }
    return result;
}

std::string automapSummary(const AutomapResult& result, const OffsetMap& map)
{
    std::string text = result.placed == 0 ? "No byte was placed." : "Placed " + bytesCounted(result.placed) + ".";
    if (result.unset > 0)
        text += " " + bytesCounted(result.unset) + (result.unset == 1 ? " was" : " were") + " set to None first.";
    text += "\n";
    const auto slave = [&](const AutomapSlaveCount& each) {
        return "Slave " + std::to_string(map[each.slave].ID) + " " + directionName(each.direction);
    };
    for (const AutomapSlaveCount& each : result.unplaced)
        text += slave(each) + ": " + bytesCounted(each.count) + " found no room.\n";
    for (const AutomapSlaveCount& each : result.split)
        text += slave(each) + " in " + std::to_string(each.count) + " pieces.\n";
    return text;
}

} // namespace qs
