#pragma once

#include "offsets/ByteDirection.h"
#include "offsets/OffsetMap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace qs {

// One byte of one slave in one direction: the record's index in the map and
// the byte number.
struct ByteRef {
    std::size_t slave = 0;
    std::size_t byte = 0;

    bool operator==(const ByteRef& other) const { return slave == other.slave && byte == other.byte; }
    bool operator<(const ByteRef& other) const
    {
        return slave != other.slave ? slave < other.slave : byte < other.byte;
    }
};

// The offset texts and mnemonics of one direction of a record.
std::vector<std::string>& offsetTexts(SlaveOffsets& record, ByteDirection direction);
const std::vector<std::string>& offsetTexts(const SlaveOffsets& record, ByteDirection direction);
const std::vector<std::string>& mnemonicTexts(const SlaveOffsets& record, ByteDirection direction);

// The bytes of one direction the record holds: its count, or fewer should a
// list be shorter.
std::size_t byteCount(const SlaveOffsets& record, ByteDirection direction);

// The position an offset text names, -1 for "not passed": the rule of the
// duplicate check and of the image.
std::int32_t offsetPosition(const std::string& text);

// One byte that has a position.
struct PlacedByte {
    std::int32_t position = 0;
    ByteRef ref;
};

// Every byte of one direction that has a position, by position, then in
// record and byte order.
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
    bool update(const OffsetMap& map, ByteDirection direction, ByteRef ref);

    // The bytes on `position`, in record and byte order; empty when free.
    const std::vector<ByteRef>& claimants(ByteDirection direction, std::int32_t position) const;

    // How many bytes have a position of `limit` or more.
    std::size_t countFrom(ByteDirection direction, std::int32_t limit) const;

private:
    struct Side {
        std::vector<std::vector<std::int32_t>> positions; // [slave][byte], -1 when not passed
        std::unordered_map<std::int32_t, std::vector<ByteRef>> claims;
    };

    Side& side(ByteDirection direction) { return m_sides[direction == ByteDirection::Input ? 0 : 1]; }
    const Side& side(ByteDirection direction) const { return m_sides[direction == ByteDirection::Input ? 0 : 1]; }

    Side m_sides[2];
};

} // namespace qs
