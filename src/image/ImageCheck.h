#pragma once

#include "common/ByteDirection.h"
#include "image/ConfigImage.h"
#include "offsets/OffsetMap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

// What an image file holds, decoded for a person, and whether the gateway
// may be given it.
struct ImageCheck {
    std::size_t size = 0;
    bool decoded = false; // false when the size is wrong: nothing else is read

    ImageSettings settings {};
    std::vector<SlaveRecord> slaves; // the used records (at most 64)
    PerDirection<std::vector<MapEntry>> entries; // the used entries (at most 512 each)
    std::uint32_t storedChecksum = 0;
    std::uint32_t computedChecksum = 0;

    // Anything that the composer never writes: the image must not reach the gateway.
    std::vector<std::string> errors;
    // Odd but composable: two bytes on one position, a position beyond its
    // array, no baud rate.
    std::vector<std::string> warnings;

    bool sound() const { return errors.empty(); }
};

// Gives each used map entry of one direction back to its slave byte: the
// index in `slaves` and the byte number. The composer packs the entries slave
// by slave in table order and, within a slave, by ascending byte, so the
// first slave (from the current one on) that has the entry's byte still ahead
// of it is the one. Only two slaves sharing a node ID, or a slave of more
// than 1024 bytes, can make an image itself ambiguous. The result ends before
// the first entry that fits no slave.
std::vector<SlaveByte> entrySlaveBytes(
    const std::vector<MapEntry>& entries, const std::vector<SlaveRecord>& slaves, ByteDirection direction);

// Decodes and verifies: exact size, checksum, fixed and reserved fields, the
// counts against the tables, the input and output starts, the entries
// against the slave table, and the fill after the last records and entries.
ImageCheck checkImage(std::string_view bytes);

// What checkImage says of a file of `size` bytes without reading it: an
// error when the size is wrong (then there is nothing more to check), no
// error otherwise.
ImageCheck checkImageSize(std::size_t size);

// The image check as text for a person, and as a JSON document.
std::string imageCheckText(const ImageCheck& checked);
std::string imageCheckJson(const ImageCheck& checked);

} // namespace qs
