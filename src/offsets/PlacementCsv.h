#pragma once

#include "common/ByteDirection.h"
#include "common/Error.h"
#include "common/Expected.h"
#include "dnet/SlaveList.h"
#include "offsets/ArraySizes.h"
#include "offsets/OffsetMap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

// The placement as the PLC programmer receives it: a header line, then one
// line per placed byte with direction ("IN" or "OUT"), position, slave ID,
// slave mnemonic, byte number and byte mnemonic, input bytes first, each
// direction by position (bytes sharing an input position in record and byte
// order). Fields are quoted as RFC 4180 has it: a field holding a comma, a
// double quote, a carriage return or a line feed is put in double quotes,
// its quotes doubled; lines end in CR LF. The text is UTF-8 like the
// project files. A mnemonic that begins with "=", "+", "-", "@", a tab or a
// carriage return gets a leading "'", so that a spreadsheet shows it as text
// and never evaluates it as a formula; so does one that begins with "'" and
// one of those characters or another "'", so that reading the file back
// takes off exactly the "'" written.
//
// `rows` gives each record's slave mnemonic, as the slave list has it.
std::string placementCsv(const OffsetMap& map, const std::vector<SlaveRow>& rows);

// One placed byte as a line of that file.
struct PlacementCsvLine {
    ByteDirection direction = ByteDirection::Input;
    std::int64_t position = 0;
    unsigned slaveId = 0;
    std::string_view slaveMnemonic;
    std::size_t byte = 0;
    std::string_view byteMnemonic;
};

// The one writer of the file, for every caller (the Define Offset export, the
// command-line report): the header, then `lines` in the order given.
std::string placementCsv(const std::vector<PlacementCsvLine>& lines);

// One CSV field: valid UTF-8, control characters but tab and line breaks as
// U+FFFD,
// neutralised when it would read as a formula, quoted when it has to be.
std::string csvField(std::string_view text);

// What reading a placement back did to the map.
struct PlacementImport {
    std::size_t placed = 0; // bytes the file lists, each now on its position
    std::size_t unset = 0; // bytes placed before that the file does not list, now "None"
};

// Puts the placement of a file that placementCsv wrote (`csv`, its header
// line first, lines ending in CR LF or LF, fields quoted as RFC 4180 has it,
// the formula guard's "'" taken off, a leading UTF-8 byte order mark
// skipped) into `map`: each listed byte gets the line's position and byte
// mnemonic; every other byte is not placed, a placed one becomes "None", and
// keeps its mnemonic. A byte whose text already names the line's position
// keeps that text ("$A" stays). A line's slave is the first record with its
// slave ID whose slave mnemonic, as the file shows it, is the line's.
//
// Refused, changing nothing, with the number of the first line (from 1, as
// an editor counts them) that is malformed, not valid UTF-8 or holds a
// control character (a tab and line breaks in a mnemonic aside), names a
// slave or a byte the project lacks or a byte listed before, puts a byte
// outside the positions placeablePositions gives, or puts an output byte on
// a position another line gave (input bytes may share one). Runs in time
// that grows with the file and the map.
Expected<PlacementImport> importPlacementCsv(
    std::string_view csv, OffsetMap& map, const std::vector<SlaveRow>& rows, const ArraySizes& sizes);

// What an import did, as the user reads it: "Placed 12 bytes as the file
// says. 2 bytes it does not list were set to None.", and a line break.
std::string placementImportSummary(const PlacementImport& imported);

// Writes placementCsv to `path`, replacing any file there atomically; never
// onto a file of the project, and in it under its link rule
// (replaceFileChosenBeside).
ErrorText savePlacementCsv(
    const std::string& projectFolder, const std::string& path, const OffsetMap& map, const std::vector<SlaveRow>& rows);

} // namespace qs
