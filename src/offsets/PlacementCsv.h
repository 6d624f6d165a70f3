#pragma once

#include "common/ByteDirection.h"
#include "common/Error.h"
#include "dnet/SlaveList.h"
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
// and never evaluates it as a formula.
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

// Writes placementCsv to `path`, replacing any file there atomically; never
// onto a file of the project, and in it under its link rule
// (replaceFileChosenBeside).
ErrorText savePlacementCsv(
    const std::string& projectFolder, const std::string& path, const OffsetMap& map, const std::vector<SlaveRow>& rows);

} // namespace qs
