#pragma once

#include "common/Expected.h"
#include "netcheck/CanFrame.h"

#include <string>
#include <string_view>
#include <vector>

namespace qs::netcheck {

// The log `candump -l` writes, one frame a line:
//   (1436509052.249713) can0 41C#0102
// "41C#" has no data, "41C#R" is a remote frame, an identifier of eight hex
// digits is extended; data bytes may be separated by dots, and a trailing
// " R" or " T" (received, sent) is allowed. Empty lines are skipped. The
// first line that does not read is refused, naming its number; CAN FD
// frames ("##") are refused too, the bus carries none.
Expected<std::vector<CanFrame>> parseCandump(std::string_view text);

// The same over a file; the error names the path.
Expected<std::vector<CanFrame>> readCandumpFile(const std::string& path);

} // namespace qs::netcheck
