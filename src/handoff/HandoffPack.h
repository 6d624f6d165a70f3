#pragma once

#include "common/ByteDirection.h"
#include "common/Expected.h"
#include "handoff/GatewayEds.h"
#include "review/Configuration.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qs::handoff {

// The PLC's module name when none is given.
inline constexpr const char* kDefaultModuleName = "GW";

// One placed byte inside its array, with the one name every file gives it.
struct NamedByte {
    ByteDirection direction = ByteDirection::Input;
    std::uint32_t position = 0;
    std::size_t slave = 0; // indexes Configuration::slaves
    std::size_t byte = 0;
    std::string name;
    std::string description; // slave ID, row, byte and both mnemonics
};

// One member of an array's type: one byte, or a run of unplaced positions.
struct TypeMember {
    std::uint32_t first = 0;
    std::uint32_t last = 0; // == first for a byte
    std::string name;
    bool spare = false;
};

struct HandoffLayout {
    std::string module;
    PerDirection<std::uint32_t> sizes;
    PerDirection<std::string> typeNames; // <module>_IN, <module>_OUT
    std::vector<NamedByte> bytes; // inputs first, each by position
    PerDirection<std::vector<TypeMember>> members; // in position order, covering the array
    std::size_t beyondArrays = 0; // placed bytes at or beyond their array's size, left out
};

// Names every placed byte and lays the two types over the arrays.
HandoffLayout handoffLayout(const Configuration& configuration, const std::string& module);

// The files of the pack, each as its bytes; `date` stands where a format
// wants one, seconds since 1970 (UTC).
std::string connectionText(const Configuration& c, const HandoffLayout& l, const std::optional<GatewayEds>& eds);
std::string connectionJson(const Configuration& c, const HandoffLayout& l, const std::optional<GatewayEds>& eds);
std::string logixTagsCsv(const HandoffLayout& layout);
std::string logixTypeL5x(const HandoffLayout& layout, ByteDirection direction, std::int64_t date);
std::string iecTypesSt(const HandoffLayout& layout);
std::string plcopenTypesXml(const HandoffLayout& layout, std::int64_t date);

struct HandoffFile {
    std::string name;
    std::string bytes;
};

struct HandoffRequest {
    std::string project;
    std::string folder; // where the pack goes; made when missing
    std::string module = kDefaultModuleName;
    std::optional<std::string> gatewayEds; // the maker's EDS file
};

// Reads the project, builds every file of the pack and writes them into the
// folder, each atomically and never through a link leading out of it.
// Returns the names written, in writing order.
Expected<std::vector<std::string>> writeHandoffPack(const HandoffRequest& request);

// The pack's files without writing them.
Expected<std::vector<HandoffFile>> handoffFiles(const HandoffRequest& request);

} // namespace qs::handoff
