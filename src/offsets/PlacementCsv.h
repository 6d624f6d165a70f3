#pragma once

#include "common/Error.h"
#include "dnet/SlaveList.h"
#include "offsets/OffsetMap.h"

#include <string>
#include <vector>

namespace qs {

// The placement as the PLC programmer receives it: a header line, then one
// line per placed byte with direction ("IN" or "OUT"), position, slave ID,
// slave mnemonic, byte number and byte mnemonic, input bytes first, each
// direction by position (bytes sharing an input position in record and byte
// order). Fields are quoted as RFC 4180 has it: a field holding a comma, a
// double quote, a carriage return or a line feed is put in double quotes,
// its quotes doubled; lines end in CR LF. The text is UTF-8 like the
// project files.
//
// `rows` gives each record's slave mnemonic, as the slave list has it.
std::string placementCsv(const OffsetMap& map, const std::vector<SlaveRow>& rows);

// One CSV field, quoted when it has to be.
std::string csvField(const std::string& text);

// Writes placementCsv to `path`, replacing any file there atomically.
ErrorText savePlacementCsv(const std::string& path, const OffsetMap& map, const std::vector<SlaveRow>& rows);

} // namespace qs
