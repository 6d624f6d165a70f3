#pragma once

#include "common/ByteDirection.h"
#include "common/Error.h"
#include "dnet/SlaveList.h"
#include "dnet/SlaveRows.h"
#include "offsets/DefOffsetRows.h"
#include "offsets/OffsetLists.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

// One DeviceNet slave of the offset map. OffsetIN and MnemonicIN hold
// NumByteIN entries, OffsetOUT and MnemonicOUT NumByteOUT entries; loadSlaves
// sets the counts and nothing changes them afterwards. Offset texts are kept
// as chosen or read ("None", "499", even "abc"): wherever a position is
// needed, a text that is not a whole number counts as -1, and any negative
// position means the byte is not passed.
struct SlaveOffsets {
    std::uint8_t ID = 0;
    std::uint16_t NumByteIN = 0;
    std::uint16_t NumByteOUT = 0;
    OffsetList OffsetIN;
    SparseTexts MnemonicIN;
    OffsetList OffsetOUT;
    SparseTexts MnemonicOUT;

    bool operator==(const SlaveOffsets& other) const;
    bool operator!=(const SlaveOffsets& other) const { return !(*this == other); }
};

// One byte of one slave in one direction: the record's index in the map (or
// the slave's in the image's slave table) and the byte number.
struct SlaveByte {
    std::size_t slave = 0;
    std::size_t byte = 0;

    bool operator==(const SlaveByte& other) const { return slave == other.slave && byte == other.byte; }
    bool operator<(const SlaveByte& other) const
    {
        return slave != other.slave ? slave < other.slave : byte < other.byte;
    }
};

// The fields of one direction of a record: its declared count, offset texts
// and mnemonics.
std::uint16_t& declaredByteCount(SlaveOffsets& record, ByteDirection direction);
std::uint16_t declaredByteCount(const SlaveOffsets& record, ByteDirection direction);
OffsetList& offsetTexts(SlaveOffsets& record, ByteDirection direction);
const OffsetList& offsetTexts(const SlaveOffsets& record, ByteDirection direction);
SparseTexts& mnemonicTexts(SlaveOffsets& record, ByteDirection direction);
const SparseTexts& mnemonicTexts(const SlaveOffsets& record, ByteDirection direction);

// The bytes of one direction the record holds: its count, or fewer should a
// list be shorter.
std::size_t byteCount(const SlaveOffsets& record, ByteDirection direction);

// "Byte IN" or "Byte OUT": the Define Offset grid of a direction, as its
// tab, the Map page and the messages name it.
constexpr const char* byteGridTitle(ByteDirection direction)
{
    return direction == ByteDirection::Input ? "Byte IN" : "Byte OUT";
}

// One record per slave, in slave-list order. The file names no slave: its
// k-th node belongs to record k and its i-th row to byte i.
using OffsetMap = std::vector<SlaveOffsets>;

struct SlavesLoad {
    OffsetMap map;
    // The four attribute texts of each slave row as they stand in the file,
    // for display; one per record of `map`.
    std::vector<SlaveRow> rows;
    ErrorText error; // `map` and `rows` then hold the slaves before the bad row
};

// Builds a fresh map from DNET_Net.xml in `projectFolder`: each of the first
// 64 child elements of the root is one slave, every byte "None" with an empty
// mnemonic. A missing file gives an empty map without an error. After an
// error the map is incomplete: saving it would drop the stored entries of the
// slaves after the bad row, so a caller must not save it.
SlavesLoad loadSlaves(const std::string& projectFolder);

// loadSlaves on the rows of a slave list read from `path` (named in messages).
SlavesLoad slavesFromRows(SlaveRows read, const std::string& path);
// slavesFromRows without the lists: each record's ID and counts, its lists
// empty, for a reader that keeps the offsets in a form of its own.
SlavesLoad slaveCountsFromRows(SlaveRows read, const std::string& path);

struct OffsetsLoad {
    OffsetMap map;
    ErrorText error; // `map` then holds what was read around the damage
};

// The slaves' map (as loadSlaves builds it) with offsets and mnemonics filled
// from DefOffset.xml at `path`, by position. Never adds or removes records or
// entries, never changes an ID or a count. A missing file leaves everything
// "None" without an error. A damaged node or row costs only what it lacks:
// the rest is read, and the first such problem is the error. A file that is
// not well-formed keeps nothing: every offset is then "None" and every
// mnemonic empty.
OffsetsLoad loadOffsets(const std::string& path, OffsetMap slaves);

// The damage loadOffsets reports, told by any reader of the rows of
// DefOffset.xml at `path` that keeps the offsets in a form of its own: the
// first damaged node or row.
class OffsetMapDamage {
public:
    explicit OffsetMapDamage(const std::string& path);

    // A row within its slave's declared bytes.
    void row(std::size_t slave, ByteDirection direction, std::size_t byte, const defoffsetfile::RowVisitor::Row& row)
    {
        if ((!row.offset || !row.mnemonic) && !m_rowProblems[direction])
            noteMissingAttribute(slave, direction, byte, row.offset != nullptr);
    }
    // The end of a slave node within the map, which declares `declared` bytes.
    void slaveEnd(std::size_t slave, const PerDirection<bool>& found, const PerDirection<std::size_t>& declared);

    const ErrorText& problem() const { return m_problem; }

private:
    void add(const std::string& what);
    // Apart from the row, so that the row itself stays small.
    [[gnu::cold]] void noteMissingAttribute(
        std::size_t slave, ByteDirection direction, std::size_t byte, bool offsetFound);

    std::string m_path;
    PerDirection<ErrorText> m_rowProblems; // of the node being read
    ErrorText m_problem;
};

// What loadOffsets does with each row, for a pass over DefOffset.xml at
// `path` that someone else reads (the composer): fills `map` in place.
class OffsetsReader final : public defoffsetfile::RowVisitor {
public:
    OffsetsReader(const std::string& path, OffsetMap& map);

    void row(std::size_t slave, ByteDirection direction, std::size_t byte, const Row& row) override;
    void rowCopies(
        std::size_t slave, ByteDirection direction, std::size_t byte, std::size_t count, const Row& row) override;
    void slaveEnd(std::size_t slave, const PerDirection<bool>& found) override;

    // The first damaged node or row, as loadOffsets reports it.
    const ErrorText& problem() const { return m_damage.problem(); }

private:
    OffsetMap& m_map;
    OffsetMapDamage m_damage;
};

// A failed check of the map and the cell it failed on.
struct OffsetMapFault {
    std::size_t slave = 0; // the record
    ByteDirection direction = ByteDirection::Output;
    std::size_t byte = 0;
    bool inMnemonic = false; // else in the offset
    std::string message;
};

// The first offset or mnemonic holding a character a project file cannot
// store, named by byte and slave, or nothing.
std::optional<OffsetMapFault> findUnstorableMapText(const OffsetMap& map);
// Its message, or nothing.
ErrorText checkOffsetMapText(const OffsetMap& map);

// Replaces DefOffset.xml at `path` with the map. Refused, writing nothing,
// when checkOffsetMapText fails.
ErrorText saveOffsets(const std::string& path, const OffsetMap& map);

// How many of the map's bytes, both directions, have a position.
struct PlacedCount {
    std::size_t placed = 0;
    std::size_t total = 0;
};
PlacedCount countPlacedBytes(const OffsetMap& map);

// The positions the duplicate check keeps track of: 0 to 499, the largest
// output array the settings allow.
inline constexpr std::int32_t kOutputPositionCount = 500;

// The one verdict on two or more bytes of `direction` on one position of
// its array, for every place that judges it (the duplicate check, the Map
// page, the report, bulk placement): input bytes may share a position, and
// Define Offset saves them without a word; output bytes may not, and OK
// refuses them.
bool maySharePosition(ByteDirection direction);

// The duplicate check over the output bytes: the message naming the first
// problem in record and byte order, or nothing. Two bytes on one position
// name the byte met first, then the second; a byte placed at 500 or beyond
// (only a hand-edited file holds one) gets a message of its own. Input bytes
// may share a position.
std::optional<OffsetMapFault> findOutputDuplicate(const OffsetMap& map);
// Its message, or nothing.
std::optional<std::string> checkOutputDuplicates(const OffsetMap& map);

} // namespace qs
