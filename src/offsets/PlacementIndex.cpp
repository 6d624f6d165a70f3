#include "offsets/PlacementIndex.h"

#include "common/WholeNumber.h"

#include <algorithm>

namespace qs {

std::vector<std::string>& offsetTexts(SlaveOffsets& record, ByteDirection direction)
{
    return direction == ByteDirection::Input ? record.OffsetIN : record.OffsetOUT;
}

const std::vector<std::string>& offsetTexts(const SlaveOffsets& record, ByteDirection direction)
{
    return direction == ByteDirection::Input ? record.OffsetIN : record.OffsetOUT;
}

const std::vector<std::string>& mnemonicTexts(const SlaveOffsets& record, ByteDirection direction)
{
    return direction == ByteDirection::Input ? record.MnemonicIN : record.MnemonicOUT;
}

std::size_t byteCount(const SlaveOffsets& record, ByteDirection direction)
{
    const bool input = direction == ByteDirection::Input;
    const std::size_t count = input ? record.NumByteIN : record.NumByteOUT;
    return std::min({ count, offsetTexts(record, direction).size(), mnemonicTexts(record, direction).size() });
}

std::int32_t offsetPosition(const std::string& text)
{
    // Any negative number means "not passed" as much as "None" does.
    return std::max(wholeNumberOr(text, -1), -1);
}

std::vector<PlacedByte> placedBytes(const OffsetMap& map, ByteDirection direction)
{
    std::vector<PlacedByte> placed;
    for (std::size_t slave = 0; slave < map.size(); ++slave) {
        const std::vector<std::string>& offsets = offsetTexts(map[slave], direction);
        const std::size_t count = byteCount(map[slave], direction);
        for (std::size_t byte = 0; byte < count; ++byte) {
            const std::int32_t position = offsetPosition(offsets[byte]);
            if (position >= 0)
                placed.push_back({ position, { slave, byte } });
        }
    }
    // Stable: bytes on one position stay in record and byte order.
    std::stable_sort(
        placed.begin(), placed.end(), [](const PlacedByte& a, const PlacedByte& b) { return a.position < b.position; });
    return placed;
}

void PlacementIndex::rebuild(const OffsetMap& map)
{
    for (const ByteDirection direction : kByteDirections) {
        Side& s = side(direction);
        s.claims.clear();
        s.positions.assign(map.size(), {});
        for (std::size_t slave = 0; slave < map.size(); ++slave) {
            const std::vector<std::string>& offsets = offsetTexts(map[slave], direction);
            std::vector<std::int32_t>& positions = s.positions[slave];
            positions.resize(byteCount(map[slave], direction));
            for (std::size_t byte = 0; byte < positions.size(); ++byte) {
                positions[byte] = offsetPosition(offsets[byte]);
                // Records and bytes are visited in order, so each list stays sorted.
                if (positions[byte] >= 0)
                    s.claims[positions[byte]].push_back({ slave, byte });
            }
        }
    }
}

bool PlacementIndex::update(const OffsetMap& map, ByteDirection direction, ByteRef ref)
{
    Side& s = side(direction);
    if (ref.slave >= s.positions.size() || ref.slave >= map.size() || ref.byte >= s.positions[ref.slave].size())
        return false;
    std::int32_t& known = s.positions[ref.slave][ref.byte];
    const std::int32_t now = offsetPosition(offsetTexts(map[ref.slave], direction)[ref.byte]);
    if (now == known)
        return false;
    if (known >= 0) {
        const auto old = s.claims.find(known);
        if (old != s.claims.end()) {
            std::vector<ByteRef>& list = old->second;
            list.erase(std::remove(list.begin(), list.end(), ref), list.end());
            if (list.empty())
                s.claims.erase(old);
        }
    }
    if (now >= 0) {
        std::vector<ByteRef>& list = s.claims[now];
        list.insert(std::lower_bound(list.begin(), list.end(), ref), ref);
    }
    known = now;
    return true;
}

const std::vector<ByteRef>& PlacementIndex::claimants(ByteDirection direction, std::int32_t position) const
{
    static const std::vector<ByteRef> none;
    const Side& s = side(direction);
    const auto found = s.claims.find(position);
    return found == s.claims.end() ? none : found->second;
}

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
