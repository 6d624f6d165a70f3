/*
 * Builds an offset map from the slave list, fills it from the stored offset file, checks it and
 * writes it back. The records come first, with lists sized from the declared counts; the offset
 * file then only sets entries within those sizes, so a node or row finds its place by number
 * alone. OffsetsReader puts each row's texts into the map and reports the row to OffsetMapDamage,
 * so one pass gives both the data and the first problem. A small table of member pointers lets the
 * code for both directions be the same. Saving runs the text check first; the duplicate check over
 * output bytes is a separate call that saving does not make.
 */
#include "offsets/OffsetMap.h"

#include "common/Files.h"
#include "common/ProjectFiles.h"
#include "common/StorableText.h"
#include "common/WholeNumber.h"
#include "common/Xml.h"
#include "common/XmlReader.h"
#include "common/XmlWriter.h"
#include "dnet/DNetNames.h"
#include "dnet/SlaveRows.h"
#include "offsets/DefOffsetNames.h"
#include "offsets/DefOffsetRows.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace qs {
namespace {

using namespace defoffsetfile;

// A slave-list attribute that must be a whole number fitting its field.
Expected<std::int32_t> readCount(
    const std::string& text, const char* name, std::int32_t high, std::size_t rowNumber, const std::string& path)
{
    const auto number = parseWholeNumber(text);
    // The test for a missing number must stay first, as the other two read its value. Both ends
    // are allowed: with `high` at 255, "255" passes and "256" gives the message.
    if (!number || *number < 0 || *number > high)
        return failure("Row " + std::to_string(rowNumber) + " of " + quoted(path) + ": attribute " + quoted(name)
            + " holds " + quoted(text) + ", which is not a whole number from 0 to " + std::to_string(high));
    return *number;
}

// Member pointers name a field without naming a record; the accessors below apply them with .* to
// the record they are given.
struct DirectionFields {
    std::uint16_t SlaveOffsets::*count;
    OffsetList SlaveOffsets::*offsets;
    SparseTexts SlaveOffsets::*mnemonics;
};

// The rows go by position: the IN row must stand where PerDirection looks up Input, the OUT row
// where it looks up Output. Swapped rows would still compile, since the types are the same, and
// would exchange the directions in every accessor.
constexpr PerDirection<DirectionFields> kFields { { {
    { &SlaveOffsets::NumByteIN, &SlaveOffsets::OffsetIN, &SlaveOffsets::MnemonicIN },
    { &SlaveOffsets::NumByteOUT, &SlaveOffsets::OffsetOUT, &SlaveOffsets::MnemonicOUT },
} } };

// Runs to the declared count, not byteCount(), because the reader gives row i to byte i and a
// short list must not shorten the node. With a count of 0 the element is still written, without
// rows. Entries a list holds beyond the count are not written.
void writeRows(xml::XmlWriter& writer, ByteDirection direction, const SlaveOffsets& record)
{
    writer.startElement(bytesElement(direction));
    const OffsetList& offsets = offsetTexts(record, direction);
    const SparseTexts& mnemonics = mnemonicTexts(record, direction);
    // One row per declared byte, "None" and empty should a caller have
    // given a list fewer entries.
    for (std::size_t i = 0; i < declaredByteCount(record, direction); ++i) {
        writer.startElement(kRow);
        writer.attribute(kOffset, i < offsets.size() ? offsets.text(i) : std::string(kOffsetNone));
        // Written also when empty: readers expect both attributes on every row.
        writer.attribute(kMnemonic, i < mnemonics.size() ? std::string_view(mnemonics[i]) : std::string_view());
        writer.endElement();
    }
    writer.endElement();
}

} // namespace

// Assigning through this reference changes the count alone; the two lists keep their sizes, and
// byteCount() then goes by the smallest of the three.
std::uint16_t& declaredByteCount(SlaveOffsets& record, ByteDirection direction)
{
    return record.*kFields[direction].count;
}

std::uint16_t declaredByteCount(const SlaveOffsets& record, ByteDirection direction)
{
    return record.*kFields[direction].count;
}

// The reference points into the record itself, so a whole list can be replaced by assignment. It
// ends with the record's place in memory: growing the map may move its records.
OffsetList& offsetTexts(SlaveOffsets& record, ByteDirection direction)
{
    return record.*kFields[direction].offsets;
}

const OffsetList& offsetTexts(const SlaveOffsets& record, ByteDirection direction)
{
    return record.*kFields[direction].offsets;
}

SparseTexts& mnemonicTexts(SlaveOffsets& record, ByteDirection direction)
{
    return record.*kFields[direction].mnemonics;
}

const SparseTexts& mnemonicTexts(const SlaveOffsets& record, ByteDirection direction)
{
    return record.*kFields[direction].mnemonics;
}

// An index below the result is valid in both lists and within the count: 8 declared bytes, 8
// offsets and 6 mnemonics give 6. A record whose lists were never made gives 0, whatever its count
// says.
std::size_t byteCount(const SlaveOffsets& record, ByteDirection direction)
{
    // The type is spelled out because the count has 16 bits and the sizes are wider, so it could
    // not be deduced from the braced list.
    return std::min<std::size_t>({ declaredByteCount(record, direction), offsetTexts(record, direction).size(),
        mnemonicTexts(record, direction).size() });
}

// The plain numbers are compared first, so records that differ there never reach the lists.
bool SlaveOffsets::operator==(const SlaveOffsets& other) const
{
    return ID == other.ID && NumByteIN == other.NumByteIN && NumByteOUT == other.NumByteOUT
        && OffsetIN == other.OffsetIN && MnemonicIN == other.MnemonicIN && OffsetOUT == other.OffsetOUT
        && MnemonicOUT == other.MnemonicOUT;
}

// Input bytes "None" and "4" with one output byte "0" give 2 placed of 3. The position's upper
// limit is not looked at here, so an output byte at 500 still counts as placed.
PlacedCount countPlacedBytes(const OffsetMap& map)
{
    PlacedCount count;
    for (const SlaveOffsets& record : map) {
        for (const ByteDirection direction : kByteDirections) {
            const OffsetList& offsets = offsetTexts(record, direction);
            const std::size_t bytes = byteCount(record, direction);
            count.total += bytes;
            for (std::size_t byte = 0; byte < bytes; ++byte)
                count.placed += offsets.position(byte) >= 0 ? 1U : 0U;
        }
    }
    return count;
}

SlavesLoad loadSlaves(const std::string& projectFolder)
{
    const std::string path = dnetFilePath(projectFolder);
    SlavesLoad result;
    xml::XmlReader reader;
    const Expected<bool> opened = reader.openExisting(path);
    // Stores the error and tests it in one step. The value is read only when there is no error;
    // false then means there is no file, and the empty result goes back without an error.
    if ((result.error = errorOf(opened)) || !*opened)
        return result;
    Expected<SlaveRows> read = readSlaveRows(reader, MnemonicAttribute::Optional);
    if ((result.error = errorOf(read)))
        return result;
    return slavesFromRows(std::move(*read), path);
}

namespace {

// Each row is moved into the result together with its record, so rows[k] describes map[k] even
// after an early return. A row with a bad count adds neither. Without `makeLists` the counts are
// set but the lists stay empty.
SlavesLoad recordsFromRows(SlaveRows read, const std::string& path, bool makeLists)
{
    SlavesLoad result;
    // The same rows as the DeviceNet Network dialog and the image, so that a
    // slave's stored offsets are the ones shown and composed for it.
    std::size_t rowNumber = 0;
    for (SlaveRow& row : read.rows) {
        // Raised before the checks, so that messages number the rows from 1.
        ++rowNumber;
        // The counts must fit the record's fields: a hand-edited "-1" or
        // "70000" would otherwise wrap around into a different slave.
        const Expected<std::int32_t> id
            = readCount(row.ID, dnetfile::kId, std::numeric_limits<std::uint8_t>::max(), rowNumber, path);
        if (!id) {
            result.error = id.error();
            return result;
        }
        const Expected<std::int32_t> numIn
            = readCount(row.NB_IN, dnetfile::kInputCount, std::numeric_limits<std::uint16_t>::max(), rowNumber, path);
        if (!numIn) {
            result.error = numIn.error();
            return result;
        }
        const Expected<std::int32_t> numOut
            = readCount(row.NB_OUT, dnetfile::kOutputCount, std::numeric_limits<std::uint16_t>::max(), rowNumber, path);
        if (!numOut) {
            result.error = numOut.error();
            return result;
        }

        SlaveOffsets record;
        // The casts lose nothing: readCount has already held the ID to 0 to 255 and both counts to
        // 0 to 65535.
        record.ID = static_cast<std::uint8_t>(*id);
        record.NumByteIN = static_cast<std::uint16_t>(*numIn);
        record.NumByteOUT = static_cast<std::uint16_t>(*numOut);
        for (const ByteDirection direction : kByteDirections) {
            if (makeLists) {
                offsetTexts(record, direction) = OffsetList(declaredByteCount(record, direction));
                mnemonicTexts(record, direction) = SparseTexts(declaredByteCount(record, direction));
            }
        }
        result.map.push_back(std::move(record));
        // Shown as written; a missing mnemonic is only a blank cell.
        result.rows.push_back(std::move(row));
    }
    // Looked at only after the rows that were delivered have become records. A bad count among
    // them returns earlier, so it is reported instead of this fault.
    if (read.fault)
        result.error = slaveRowFaultText(*read.fault, path);
    return result;
}

} // namespace

// The lists made here are what loadOffsets relies on: OffsetsReader sets only entries that exist
// and never lengthens a list.
SlavesLoad slavesFromRows(SlaveRows read, const std::string& path)
{
    return recordsFromRows(std::move(read), path, true);
}

// On these records byteCount() is 0, so counting and the duplicate check find no bytes. Saving
// such a map would write "None" for every declared byte, because writeRows goes by the count.
SlavesLoad slaveCountsFromRows(SlaveRows read, const std::string& path)
{
    return recordsFromRows(std::move(read), path, false);
}

OffsetsLoad loadOffsets(const std::string& path, OffsetMap slaves)
{
    OffsetsLoad result { std::move(slaves), std::nullopt };
    xml::XmlReader reader;
    // Covers a failed opening and a missing file alike; only the first leaves an error. The map
    // goes back as the caller gave it.
    if (const Expected<bool> opened = reader.openExisting(path); !opened || !*opened) {
        result.error = errorOf(opened);
        return result;
    }
    OffsetsReader offsets(path, result.map);
    // An error here ends the reading and costs all texts, unlike the damage problem() reports
    // below, which the reading goes past.
    if ((result.error = defoffsetfile::walkRows(reader, result.map.size(), offsets))) {
        // What was read before the fault is not kept.
        for (SlaveOffsets& record : result.map) {
            for (const ByteDirection direction : kByteDirections) {
                // The new list takes its size from the old one, so only the texts are lost and the
                // sizes still fit the counts.
                offsetTexts(record, direction) = OffsetList(offsetTexts(record, direction).size());
                mnemonicTexts(record, direction) = SparseTexts(mnemonicTexts(record, direction).size());
            }
        }
        return result;
    }
    result.error = offsets.problem();
    return result;
}

// Keeps a reference to `map`, not a copy: the map must outlive the reader.
OffsetsReader::OffsetsReader(const std::string& path, OffsetMap& map)
    : m_map(map)
    , m_damage(path)
{
}

// Rows past the last record or past the declared count are dropped and are no damage: with 4
// declared bytes, the row for byte 4 is ignored even if it lacks an attribute. An attribute that
// is missing leaves its entry as it was, "None" or empty in a fresh map.
void OffsetsReader::row(std::size_t slave, ByteDirection direction, std::size_t byte, const Row& row)
{
    if (slave >= m_map.size())
        return;
    SlaveOffsets& record = m_map[slave];
    if (byte >= declaredByteCount(record, direction))
        return;
    // Each attribute on its own: a row without an offset may still carry its
    // mnemonic.
    OffsetList& offsets = offsetTexts(record, direction);
    SparseTexts& mnemonics = mnemonicTexts(record, direction);
    if (row.offset && byte < offsets.size())
        offsets.setText(byte, row.offset->value);
    // An empty mnemonic in a list without texts changes nothing (most rows).
    if (row.mnemonic && byte < mnemonics.size() && !(row.mnemonic->value.empty() && mnemonics.allEmpty()))
        mnemonics.set(byte, row.mnemonic->value);
    m_damage.row(slave, direction, byte, row);
}

// Takes `count` equal rows starting at `byte` in one call. The short way must leave the same state
// as row() called for each: the mnemonics need no change, and m_damage need not be told because
// both attributes are there.
void OffsetsReader::rowCopies(
    std::size_t slave, ByteDirection direction, std::size_t byte, std::size_t count, const Row& row)
{
    // Rows with both attributes and no mnemonic in a list without texts, as
    // most of a large map: only their offsets are taken.
    if (slave < m_map.size() && row.offset && row.mnemonic && row.mnemonic->value.empty()
        && mnemonicTexts(m_map[slave], direction).allEmpty()) {
        SlaveOffsets& record = m_map[slave];
        OffsetList& offsets = offsetTexts(record, direction);
        // Rows 10 to 29 of a slave with 16 declared bytes set bytes 10 to 15. When `byte` is
        // already at or past the end, the loop does not run.
        const std::size_t end
            = std::min<std::size_t>({ byte + count, declaredByteCount(record, direction), offsets.size() });
        for (std::size_t b = byte; b < end; ++b)
            offsets.setText(b, row.offset->value);
        return;
    }
    RowVisitor::rowCopies(slave, direction, byte, count, row);
}

// The damage object knows no map, so the declared counts go along with the call. A node past the
// last record is not judged.
void OffsetsReader::slaveEnd(std::size_t slave, const PerDirection<bool>& found)
{
    if (slave >= m_map.size())
        return;
    const SlaveOffsets& record = m_map[slave];
    m_damage.slaveEnd(slave, found,
        { { declaredByteCount(record, ByteDirection::Input), declaredByteCount(record, ByteDirection::Output) } });
}

OffsetMapDamage::OffsetMapDamage(const std::string& path)
    : m_path(path)
{
}

// Called only while this direction has no problem noted, so the first such row stays. A row
// lacking both attributes is reported for its offset. Numbers in the text start at 1: byte 0 of
// slave index 2 reads as row 1 of slave 3.
void OffsetMapDamage::noteMissingAttribute(
    std::size_t slave, ByteDirection direction, std::size_t byte, bool offsetFound)
{
    m_rowProblems[direction] = "row " + std::to_string(byte + 1) + " of \"" + bytesElement(direction)
        + "\" in element \"" + kSlave + "\" " + std::to_string(slave + 1) + " has no \""
        + (offsetFound ? kMnemonic : kOffset) + "\" attribute";
}

// Row problems wait until the node ends and are then handed on in the order of kByteDirections, so
// the one reported does not depend on which direction the file lists first.
void OffsetMapDamage::slaveEnd(
    std::size_t slave, const PerDirection<bool>& found, const PerDirection<std::size_t>& declared)
{
    for (const ByteDirection direction : kByteDirections) {
        // A slave without bytes in this direction loses nothing.
        if (!found[direction] && declared[direction] > 0)
            add("element \"" + std::string(kSlave) + "\" " + std::to_string(slave + 1) + " has no \""
                + bytesElement(direction) + "\" element");
        if (m_rowProblems[direction])
            add(*m_rowProblems[direction]);
        // The note belongs to one slave node; clearing it lets row() note a problem of the next
        // node.
        m_rowProblems[direction].reset();
    }
}

void OffsetMapDamage::add(const std::string& what)
{
    // The first problem is kept; reading goes on so that everything readable is read.
    if (!m_problem)
        m_problem = "The offset map " + quoted(m_path) + " is damaged: " + what
            + ". What is missing there is shown as \"None\" with an empty mnemonic; the file stays as it is"
              " until the offsets are saved";
}

// Goes by slave, then direction, then column, then byte. Within one direction a bad offset at byte
// 9 is therefore reported before a bad mnemonic at byte 0.
std::optional<OffsetMapFault> findUnstorableMapText(const OffsetMap& map)
{
    for (std::size_t slave = 0; slave < map.size(); ++slave) {
        const SlaveOffsets& record = map[slave];
        for (const ByteDirection direction : kByteDirections) {
            const char* side = directionName(direction);
            // "None" and plain positions are always storable; only the other texts need a look.
            const std::pair<const char*, const SparseTexts*> columns[]
                = { { kOffset, &offsetTexts(record, direction).otherTexts() },
                      { kMnemonic, &mnemonicTexts(record, direction) } };
            for (const auto& [column, texts] : columns) {
                std::optional<OffsetMapFault> fault;
                // `column` is captured by a copy of its own because C++17 lambdas cannot capture a
                // structured binding directly.
                texts->visitNonEmpty([&, column = column](std::size_t byte, std::string_view text) {
                    // The field's name is built only for a text that fails.
                    if (checkStorableText(text, std::string())) {
                        // The comparison with kMnemonic is one of addresses, not characters. It
                        // works because `column` was taken from that same constant.
                        fault = OffsetMapFault { slave, direction, byte, column == kMnemonic,
                            *checkStorableText(text,
                                std::string(column) + " of " + side + " byte " + std::to_string(byte) + " of slave "
                                    + std::to_string(slave + 1) + " (ID " + std::to_string(record.ID) + ")") };
                    }
                    // False ends the visit at the first bad text, the lowest byte of this column.
                    return !fault;
                });
                if (fault)
                    return fault;
            }
        }
    }
    return std::nullopt;
}

ErrorText checkOffsetMapText(const OffsetMap& map)
{
    if (auto fault = findUnstorableMapText(map))
        return std::move(fault->message);
    return std::nullopt;
}

// The whole map is checked before saveDocument is called, so a refused map leaves the stored file
// untouched. Two output bytes on one position do not stop the saving; a caller that wants them
// refused runs findOutputDuplicate first.
ErrorText saveOffsets(const std::string& path, const OffsetMap& map)
{
    if (auto error = checkOffsetMapText(map))
        return error;
    return xml::saveDocument(path, [&map](xml::XmlWriter& writer) {
        writer.startElement(kRoot);
        for (const SlaveOffsets& record : map) {
            // The ID is not written, so a node's place is its only tie to a slave. Every record
            // gets a node, even one without bytes; skipping one would shift the offsets of all
            // slaves after it.
            writer.startElement(kSlave);
            for (const ByteDirection direction : kByteDirections)
                writeRows(writer, direction, record);
            writer.endElement();
        }
    });
}

// findOutputDuplicate does not ask this function but walks the output bytes outright, so a changed
// verdict here needs a matching change there.
bool maySharePosition(ByteDirection direction)
{
    return direction == ByteDirection::Input;
}

// The fault points at the later of two clashing bytes. If ID 3 byte 0 and then ID 5 byte 2 are
// both at 12, the cell is byte 2 of ID 5 and the message names both.
std::optional<OffsetMapFault> findOutputDuplicate(const OffsetMap& map)
{
    // Holds the ID and byte that the message shows, not the record's index.
    struct Use {
        int id;
        std::size_t byte;
    };
    // Keyed by position, so any position the table covers takes part, also
    // one beyond the array sizes the dialog offers, and nothing can overrun.
    std::unordered_map<std::int32_t, Use> used;
    for (std::size_t slave = 0; slave < map.size(); ++slave) {
        const SlaveOffsets& record = map[slave];
        for (std::size_t b = 0; b < byteCount(record, ByteDirection::Output); ++b) {
            const std::int32_t position = record.OffsetOUT.position(b);
            if (position < 0)
                continue;
            // Tested before the position is entered: 499 goes into the table, 500 returns at once.
            if (position >= kOutputPositionCount) {
                return OffsetMapFault { slave, ByteDirection::Output, b, false,
                    "Error in ByteOUT! The EtherNet/IP array has no byte " + std::to_string(position)
                        + ": its bytes are numbered 0 to " + std::to_string(kOutputPositionCount - 1)
                        + ".\n(ID = " + std::to_string(record.ID) + " Byte = " + std::to_string(b) + ")" };
            }
            // emplace adds nothing when the position is already there and returns the existing
            // entry, so one lookup both records a first use and finds the earlier byte for the
            // message.
            const auto [entry, isNew] = used.emplace(position, Use { record.ID, b });
            if (!isNew) {
                // A line feed, then a carriage return: the order the dialog has always shown.
                return OffsetMapFault { slave, ByteDirection::Output, b, false,
                    "Error in ByteOUT! The same byte of EtherNet/IP is used in two bytes DeviceNet.\n\r"
                    "(First ID = "
                        + std::to_string(entry->second.id) + " Byte = " + std::to_string(entry->second.byte)
                        + ", Second ID = " + std::to_string(record.ID) + " Byte = " + std::to_string(b) + ")" };
            }
        }
    }
    // Reached when every placed output byte has a position of its own below the limit, and also
    // for an empty map.
    return std::nullopt;
}

std::optional<std::string> checkOutputDuplicates(const OffsetMap& map)
{
    if (auto fault = findOutputDuplicate(map))
        return std::move(fault->message);
    return std::nullopt;
}

} // namespace qs
