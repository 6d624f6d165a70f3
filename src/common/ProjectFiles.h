#pragma once

namespace qs {

// The three files of a project folder; every reader and writer of a project
// takes the names from here.
inline constexpr const char* kParGenFileName = "pargen.xml";
inline constexpr const char* kDNetFileName = "DNET_Net.xml";
inline constexpr const char* kDefOffsetFileName = "DefOffset.xml";

} // namespace qs
