/*
 * Writes the placement of a map's bytes as CSV text and reads such a text back into a map. The
 * export collects the placed bytes of both directions and passes them to one writer, which guards
 * and quotes the mnemonics. The import splits the text into records and checks each against the
 * map, the slave rows and the array sizes, noting only what it lists. The map is changed after the
 * last record has passed, so a refusal leaves it as it was. Both ways use the same text clean-up
 * and guard test, which is what lets a written mnemonic be recognised again.
 */
#include "offsets/PlacementCsv.h"

#include "common/Files.h"
#include "common/ProjectFiles.h"
#include "common/XmlEncoding.h"
#include "offsets/BulkPlacement.h"
#include "offsets/PlacementIndex.h"

#include <algorithm>
#include <array>
#include <optional>

namespace qs {
namespace {

// The import compares its first record with these names, spelling and order included, and takes
// their number as the field count of each later line.
constexpr std::array<std::string_view, 6> kHeader
    = { "Direction", "Position", "Slave ID", "Slave mnemonic", "Byte", "Byte mnemonic" };

// A spreadsheet takes a field that begins with one of these for a formula.
constexpr std::string_view kFormulaStarts = "=+-@\t\r";

// A text that begins as a guarded field does: were it written as it is, the
// reader would take its "'" for the guard.
bool looksGuarded(std::string_view text)
{
    // "'=A" and "''" look guarded; "'A" and a lone "'" do not, and are therefore written and read
    // unchanged.
    return text.size() >= 2 && text[0] == '\''
        && (text[1] == '\'' || kFormulaStarts.find(text[1]) != std::string_view::npos);
}

// The fields of a file's records, one record at a time: RFC 4180, lines
// ending in CR LF or LF.
class CsvRecords {
public:
    // Only a view is kept: the text has to outlive this reader.
    explicit CsvRecords(std::string_view text)
        : m_text(text)
    {
    }

    // A line break at the very end leaves nothing behind it, so it closes the last record and does
    // not begin an empty one.
    bool atEnd() const { return m_at == m_text.size(); }
    // The line (from 1) the next record begins on.
    std::size_t line() const { return m_line; }

    // Reads the next record into the first `count` entries of `fields`
    // (strings reused from record to record); the error says what is malformed.
    ErrorText read(std::vector<std::string>& fields, std::size_t& count)
    {
        // Each pass takes one field and then looks at the character behind it: a comma leads to
        // another pass, a line break or the end of the text closes the record. A comma as the last
        // character therefore still gives one more, empty field. After an error the position stays
        // inside the record, so reading has to stop there.
        count = 0;
        for (;;) {
            // The vector grows but never shrinks. After a longer record, entries from `count` on
            // still hold old texts, so callers must go by `count` and not by the vector's size.
            if (count == fields.size())
                fields.emplace_back();
            std::string& field = fields[count++];
            field.clear();
            if (m_at < m_text.size() && m_text[m_at] == '"') {
                ++m_at;
                // Each pass copies the text up to the next double quote and then finds out whether
                // that quote ends the field.
                for (;;) {
                    const std::size_t quote = m_text.find('"', m_at);
                    if (quote == std::string_view::npos)
                        return std::string("a quoted field is not closed");
                    const std::string_view piece = m_text.substr(m_at, quote - m_at);
                    // Line breaks inside quotes belong to the field but are still lines in an
                    // editor; without this count, the line numbers of later records would be too
                    // low.
                    m_line += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
                    field.append(piece);
                    m_at = quote + 1;
                    // A second quote directly behind the first stands for one quote in the text:
                    // "a""b" is read as a, then a quote, then b.
                    if (m_at == m_text.size() || m_text[m_at] != '"')
                        break;
                    field += '"';
                    ++m_at;
                }
                // Behind the closing quote only a separator or the end of the text may follow.
                if (m_at < m_text.size() && std::string_view(",\r\n").find(m_text[m_at]) == std::string_view::npos)
                    return std::string("a quoted field goes on after its closing quote");
            } else {
                // Without a further separator the search gives npos, which min turns into the end
                // of the text.
                const std::size_t stop = std::min(m_text.find_first_of(",\"\r\n", m_at), m_text.size());
                field.assign(m_text.substr(m_at, stop - m_at));
                m_at = stop;
                if (m_at < m_text.size() && m_text[m_at] == '"')
                    return std::string("a double quote stands in a field that is not in double quotes");
            }
            if (m_at == m_text.size())
                return std::nullopt;
            const char next = m_text[m_at];
            if (next == ',') {
                ++m_at;
                continue;
            }
            // A carriage return counts only as the first half of CR LF. This test also makes sure
            // that the step of 2 below stays within the text.
            if (next == '\r' && (m_at + 1 == m_text.size() || m_text[m_at + 1] != '\n'))
                return std::string("a carriage return stands without a line feed after it");
            m_at += next == '\r' ? 2 : 1;
            ++m_line;
            return std::nullopt;
        }
    }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
    std::size_t m_line = 1;
};

// A field of decimal digits only, as the writer writes a number; nothing
// for anything else or a value above `most`.
std::optional<std::int64_t> decimalField(std::string_view field, std::int64_t most)
{
    // Nine digits at most keep the value at or below 999,999,999, so the sum below cannot
    // overflow. Leading zeros count towards the nine: "007" gives 7, ten zeros give nothing.
    if (field.empty() || field.size() > 9 || field.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : field)
        value = value * 10 + (c - '0');
    if (value > most)
        return std::nullopt;
    return value;
}

std::string_view unguarded(std::string_view field)
{
    // Takes off one "'" at most, the one csvField put there: "''=A" becomes "'=A", which is the
    // mnemonic itself, and "'A" stays whole.
    return looksGuarded(field) ? field.substr(1) : field;
}

std::string headerLine()
{
    std::string line;
    for (const std::string_view name : kHeader)
        line += (line.empty() ? "" : ",") + std::string(name);
    return line;
}

} // namespace

std::string csvField(std::string_view text)
{
    // Valid UTF-8 without control characters but tab and the line breaks a
    // quoted field may hold, whatever a hand-edited file held.
    const std::string shown = xml::shownTextKeeping(text, "\r\n");
    // A leading ' keeps a formula text in a spreadsheet; a text that begins
    // like a guarded one is guarded too, so that the reader takes off only
    // the ' written here.
    const bool formula
        = (!shown.empty() && kFormulaStarts.find(shown.front()) != std::string_view::npos) || looksGuarded(shown);
    // The guard goes on before the quoting, so that it stands inside the double quotes as part of
    // the field's text. "=A" becomes "'=A", "'=A" becomes "''=A", and "'A" is left alone.
    const std::string field = formula ? "'" + shown : shown;
    if (field.find_first_of(",\"\r\n") == std::string::npos)
        return field;
    // The guarded text =A,"B" ends up as "'=A,""B""" with the outer quotes around it and the inner
    // ones doubled.
    std::string quotedText = "\"";
    for (const char c : field) {
        if (c == '"')
            quotedText += '"';
        quotedText += c;
    }
    return quotedText + "\"";
}

std::string placementCsv(const std::vector<PlacementCsvLine>& lines)
{
    std::string csv = headerLine() + "\r\n";
    for (const PlacementCsvLine& line : lines) {
        // The direction and the numbers cannot hold a comma, a quote or a line break; only the two
        // mnemonics have to go through csvField.
        csv += line.direction == ByteDirection::Input ? "IN" : "OUT";
        csv += ',' + std::to_string(line.position) + ',' + std::to_string(line.slaveId) + ','
            + csvField(line.slaveMnemonic) + ',' + std::to_string(line.byte) + ',' + csvField(line.byteMnemonic)
            + "\r\n";
    }
    return csv;
}

std::string placementCsv(const OffsetMap& map, const std::vector<SlaveRow>& rows)
{
    // The lines hold views of the mnemonics and not copies, so `map` and `rows` must stay
    // unchanged until the text is built at the end.
    std::vector<PlacementCsvLine> lines;
    for (const ByteDirection direction : kByteDirections) {
        for (const PlacedByte& placed : placedBytes(map, direction)) {
            const SlaveOffsets& record = map[placed.slave];
            PlacementCsvLine line;
            line.direction = direction;
            line.position = placed.position;
            line.slaveId = record.ID;
            // A record without a row is written with an empty slave mnemonic. The import gives
            // such a record an empty one as well, so the line still finds it.
            if (placed.slave < rows.size())
                line.slaveMnemonic = rows[placed.slave].Mnemonic;
            line.byte = placed.byte;
            line.byteMnemonic = mnemonicTexts(record, direction)[placed.byte];
            lines.push_back(line);
        }
    }
    return placementCsv(lines);
}

Expected<PlacementImport> importPlacementCsv(
    std::string_view csv, OffsetMap& map, const std::vector<SlaveRow>& rows, const ArraySizes& sizes)
{
    // A spreadsheet saving "CSV UTF-8" puts a byte order mark first.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // substr cuts at the end of the text, so a file shorter than the mark simply does not match.
    if (csv.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        csv.remove_prefix(kByteOrderMark.size());
    CsvRecords records(csv);
    std::vector<std::string> fields;
    std::size_t count = 0;
    std::size_t line = 1;
    // `line` is captured by reference: the message carries the line being read when the refusal
    // happens, not the one at this point.
    const auto refuse = [&line](const std::string& why) {
        // The file's own bytes are quoted: shown as text, never raw on a terminal.
        return failure(xml::shownText("line " + std::to_string(line) + ": " + why));
    };
    // Tested after the mark is removed, so a file with nothing but the mark counts as empty too.
    if (csv.empty())
        return refuse("the file is empty; a placement begins with the line " + qs::quoted(headerLine()) + ".");
    if (ErrorText malformed = records.read(fields, count))
        return refuse(*malformed + ".");
    // The count has to be compared first: with fewer fields std::equal would read past the end of
    // the vector.
    if (count != kHeader.size() || !std::equal(kHeader.begin(), kHeader.end(), fields.begin()))
        return refuse("not the header line " + qs::quoted(headerLine()) + ".");

    // A line names its slave by ID and by the slave mnemonic as the file shows it.
    std::vector<std::vector<std::size_t>> recordsById(256);
    std::vector<std::string> shownMnemonics(map.size());
    for (std::size_t s = 0; s < map.size(); ++s) {
        // One slot per ID from 0 to 255, the range the slave ID field is held to below. Records
        // enter in map order, so among records with the same ID and mnemonic the search below
        // finds the first.
        recordsById[map[s].ID].push_back(s);
        // The same clean-up as in csvField, but without guard and quotes: a field from the file
        // can be compared with it once its own guard is off.
        if (s < rows.size())
            shownMnemonics[s] = xml::shownTextKeeping(rows[s].Mnemonic, "\r\n");
    }
    const PerDirection<std::int32_t> positions
        = { { placeablePositions(ByteDirection::Input, sizes), placeablePositions(ByteDirection::Output, sizes) } };

    // One accepted line. Its mnemonic is kept as a start and a length because `characters` may
    // move its storage while it grows, which would leave views into it dangling.
    struct Listed {
        std::size_t line;
        std::size_t mnemonicStart; // in `characters`
        std::uint32_t mnemonicLength;
        std::int32_t position;
        std::uint32_t slave;
        std::uint32_t byte;
    };
    std::vector<Listed> listed;
    // Never more lines than the map has bytes, nor than the file can hold
    // (the shortest, "IN,0,1,,0,\n", has 11 bytes).
    std::size_t mapBytes = 0;
    for (const SlaveOffsets& record : map)
        mapBytes += byteCount(record, ByteDirection::Input) + byteCount(record, ByteDirection::Output);
    // The smaller bound is taken: a map of 1000 bytes and a text of 220 characters reserve 20
    // entries.
    listed.reserve(std::min(mapBytes, csv.size() / 11));
    std::string characters;
    // Which line lists each byte (its index in `listed` + 1, 0 for none), made
    // for a record and direction at its first line; and each output position.
    std::vector<PerDirection<std::vector<std::uint32_t>>> listedAt(map.size());
    std::vector<std::uint32_t> outputListedAt(static_cast<std::size_t>(positions[ByteDirection::Output]), 0);

    // Every check is made in this loop and nothing in it writes to `map`. A new check belongs here
    // too, since a refusal after the loop could leave the map half changed.
    while (!records.atEnd()) {
        // Taken before the read, which moves on to the next record. A record with line breaks in
        // quoted fields is thus named by its first line.
        line = records.line();
        if (ErrorText malformed = records.read(fields, count))
            return refuse(*malformed + ".");
        // An empty line is read as one empty field, so it has to be caught ahead of the count test
        // to get its own message.
        if (count == 1 && fields[0].empty())
            return refuse("the line is empty.");
        if (count != kHeader.size())
            return refuse("the line has " + std::to_string(count) + (count == 1 ? " field" : " fields") + ", not the "
                + std::to_string(kHeader.size()) + " of the header.");
        // Fields 3 and 5 are the mnemonics. If the clean-up would change one, it holds something
        // the writer would have replaced; tabs, carriage returns and line feeds pass.
        for (const std::size_t text : { std::size_t { 3 }, std::size_t { 5 } }) {
            if (xml::shownTextKeeping(fields[text], "\r\n") != fields[text])
                return refuse("the " + std::string(text == 3 ? "slave" : "byte")
                    + " mnemonic holds bytes that are not UTF-8 or a control character.");
        }
        const std::string& directionField = fields[0];
        if (directionField != "IN" && directionField != "OUT")
            return refuse("the direction " + qs::quoted(directionField) + " is neither IN nor OUT.");
        const ByteDirection direction = directionField == "IN" ? ByteDirection::Input : ByteDirection::Output;
        const std::string array = std::string("the EtherNet/IP ") + directionName(direction) + " array";
        // The limit here is only what nine digits can hold. The size of the array is tested
        // separately, so that a number too large for it gets a message with the valid range.
        const std::optional<std::int64_t> position = decimalField(fields[1], 999'999'999);
        if (!position)
            return refuse("the position " + qs::quoted(fields[1]) + " is not a whole number of decimal digits.");
        if (*position >= positions[direction])
            return refuse("position " + std::to_string(*position) + " lies outside " + array
                + (positions[direction] == 0 ? ", which has no positions."
                                             : " (positions 0 to " + std::to_string(positions[direction] - 1) + ")."));
        const std::optional<std::int64_t> id = decimalField(fields[2], 255);
        if (!id)
            return refuse("the slave ID " + qs::quoted(fields[2]) + " is not a whole number from 0 to 255.");
        const std::vector<std::size_t>& candidates = recordsById[static_cast<std::size_t>(*id)];
        if (candidates.empty())
            return refuse("the project has no slave with ID " + std::to_string(*id) + ".");
        // A view into `fields`, good until the next record is read.
        const std::string_view slaveMnemonic = unguarded(fields[3]);
        const auto found = std::find_if(
            candidates.begin(), candidates.end(), [&](std::size_t s) { return shownMnemonics[s] == slaveMnemonic; });
        // Several records can share an ID; the message then quotes the mnemonic of the first.
        if (found == candidates.end())
            return refuse("the slave with ID " + std::to_string(*id) + " is "
                + qs::quoted(shownMnemonics[candidates[0]]) + " in the project, not " + qs::quoted(slaveMnemonic)
                + ".");
        const std::size_t slave = *found;
        const std::string slaveName = "slave " + std::to_string(*id);
        const std::size_t bytes = byteCount(map[slave], direction);
        const std::optional<std::int64_t> byte = decimalField(fields[4], 999'999'999);
        if (!byte)
            return refuse("the byte " + qs::quoted(fields[4]) + " is not a whole number of decimal digits.");
        // decimalField gives no negative number, so the cast keeps the value.
        if (static_cast<std::size_t>(*byte) >= bytes)
            return refuse(slaveName + " has no " + directionName(direction) + " byte " + std::to_string(*byte)
                + ": it has " + std::to_string(bytes) + " " + directionName(direction)
                + (bytes == 1 ? " byte." : " bytes."));
        // Sized at the first line for this record and direction. The range test above has passed,
        // so `bytes` is at least 1, and a list that is still empty after the loop means that no
        // line named this record in this direction.
        std::vector<std::uint32_t>& byteListedAt = listedAt[slave][direction];
        if (byteListedAt.empty())
            byteListedAt.assign(bytes, 0);
        const std::string what
            = directionName(direction) + std::string(" byte ") + std::to_string(*byte) + " of " + slaveName;
        if (const std::uint32_t before = byteListedAt[static_cast<std::size_t>(*byte)])
            return refuse(
                what + " is listed again; line " + std::to_string(listed[before - 1].line) + " lists it first.");
        // The number this line has once it is pushed below: the first line gets 1 and stands at
        // listed[0]. Both tables store it before the push, so the push must follow without a way
        // out in between.
        const auto index = static_cast<std::uint32_t>(listed.size() + 1);
        // Only outputs are tested for a shared position. The position was found to be below the
        // array's size above, so it is a valid index here.
        if (direction == ByteDirection::Output) {
            std::uint32_t& owner = outputListedAt[static_cast<std::size_t>(*position)];
            if (owner != 0) {
                const Listed& first = listed[owner - 1];
                return refuse("output position " + std::to_string(*position) + " is taken twice: line "
                    + std::to_string(first.line) + " puts output byte " + std::to_string(first.byte) + " of slave "
                    + std::to_string(map[first.slave].ID) + " there.");
            }
            owner = index;
        }
        byteListedAt[static_cast<std::size_t>(*byte)] = index;
        const std::string_view byteMnemonic = unguarded(fields[5]);
        // characters.size() is the mnemonic's start only as long as the text is appended after
        // this entry is made.
        listed.push_back({ line, characters.size(), static_cast<std::uint32_t>(byteMnemonic.size()),
            static_cast<std::int32_t>(*position), static_cast<std::uint32_t>(slave),
            static_cast<std::uint32_t>(*byte) });
        characters.append(byteMnemonic);
    }

    // From here on no line can be refused any more, and the map is changed.
    PlacementImport result;
    result.placed = listed.size();
    std::vector<std::pair<std::size_t, std::int32_t>> changes;
    for (std::size_t s = 0; s < map.size(); ++s) {
        for (const ByteDirection direction : kByteDirections) {
            const std::vector<std::uint32_t>& byteListedAt = listedAt[s][direction];
            OffsetList& offsets = offsetTexts(map[s], direction);
            const std::size_t bytes = byteCount(map[s], direction);
            // One list reused for each record and direction, so it must be emptied first or
            // earlier changes would be applied again.
            changes.clear();
            for (std::size_t byte = 0; byte < bytes; ++byte) {
                // Negative for a byte that is not placed.
                const std::int32_t now = offsets.position(byte);
                if (!byteListedAt.empty() && byteListedAt[byte] != 0) {
                    const std::int32_t wanted = listed[byteListedAt[byte] - 1].position;
                    // A byte already on position 10 that the file puts on 10 is left out, so its
                    // offset text is not rewritten; if the file says 12, the pair of byte and 12
                    // is added.
                    if (now != wanted)
                        changes.emplace_back(byte, wanted);
                } else if (now >= 0) {
                    changes.emplace_back(byte, -1);
                    ++result.unset;
                }
            }
            offsets.setPositions(changes);
            // This may only be skipped after the positions are set: a record the file does not
            // mention still has its placed bytes set to "None", while its mnemonics stay.
            if (byteListedAt.empty())
                continue;
            // Built afresh in byte order: setting texts one by one would search for each.
            SparseTexts& mnemonics = mnemonicTexts(map[s], direction);
            SparseTexts rebuilt(mnemonics.size());
            for (std::size_t byte = 0; byte < mnemonics.size(); ++byte) {
                // The mnemonic list may be longer than the byte count, but `byteListedAt` has only
                // `bytes` entries. Texts beyond them are carried over.
                if (byte < bytes && byteListedAt[byte] != 0) {
                    const Listed& entry = listed[byteListedAt[byte] - 1];
                    rebuilt.set(byte, std::string_view(characters).substr(entry.mnemonicStart, entry.mnemonicLength));
                } else {
                    rebuilt.set(byte, mnemonics[byte]);
                }
            }
            // An equal list stays shared with the map as it was read.
            if (rebuilt != mnemonics)
                mnemonics = std::move(rebuilt);
        }
    }
    return result;
}

ErrorText savePlacementCsv(
    const std::string& projectFolder, const std::string& path, const OffsetMap& map, const std::vector<SlaveRow>& rows)
{
    // The whole text is built before the replacing begins.
    return replaceFileChosenBeside(projectFolder, path, placementCsv(map, rows));
}

std::string placementImportSummary(const PlacementImport& imported)
{
    const auto bytes = [](std::size_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); };
    // With 12 placed and 1 unset the text is "Placed 12 bytes as the file says. 1 byte it does not
    // list was set to None."; with none unset the second sentence is left out.
    std::string summary = "Placed " + bytes(imported.placed) + " as the file says.";
    if (imported.unset > 0)
        summary += " " + bytes(imported.unset) + " it does not list " + (imported.unset == 1 ? "was" : "were")
            + " set to None.";
    return summary + "\n";
}

} // namespace qs
