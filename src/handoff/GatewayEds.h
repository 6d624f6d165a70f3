#pragma once

#include "common/Expected.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qs::handoff {

// The gateway maker's data sheet, set to one project's array sizes, and
// what the PLC programmer needs from it to set up the connection.
struct GatewayEds {
    std::string bytes; // the file with only its size fields changed
    std::string inputAssembly; // "Assem100", the exclusive owner's T->O format
    std::string outputAssembly; // its O->T format
    std::optional<std::uint32_t> inputInstance; // from the assembly's path
    std::optional<std::uint32_t> outputInstance;
    // The exclusive owner's requested packet interval, in microseconds: a
    // parameter's range, or one number as minimum and maximum.
    std::optional<std::uint32_t> rpiMin;
    std::optional<std::uint32_t> rpiMax;
};

// Sets the I/O sizes of an adapter's EDS: the first connection of
// [Connection Manager] whose trigger and transport mask has bit 26 set (the
// exclusive owner) names the input assembly in its T->O format and the
// output assembly in its O->T format; in every connection, a size whose
// format names one of them becomes that array's size (a number is
// replaced, a ParamN gets it as its default), and so does the size of both
// AssemN entries. Every other byte stays. Refused with a message: a sheet
// without an exclusive owner, and a size outside its parameter's range.
Expected<GatewayEds> resizeGatewayEds(std::string_view bytes, std::uint32_t inputSize, std::uint32_t outputSize);

} // namespace qs::handoff
