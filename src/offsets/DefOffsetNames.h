#pragma once

// Element and attribute names of DefOffset.xml, case-sensitive.
namespace qs::defoffset {

inline constexpr const char* kRoot = "Define_Offset";
inline constexpr const char* kSlave = "Nodo_DNET";
inline constexpr const char* kInputBytes = "ByteIN";
inline constexpr const char* kOutputBytes = "ByteOUT";
inline constexpr const char* kRow = "row";
inline constexpr const char* kOffset = "Offset";
inline constexpr const char* kMnemonic = "Mnemonic";

} // namespace qs::defoffset
