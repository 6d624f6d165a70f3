#pragma once

// Element and attribute names of DNET_Net.xml, case-sensitive.
namespace qs::dnetfile {

inline constexpr const char* kRoot = "DNET_Net";
inline constexpr const char* kRow = "row";
inline constexpr const char* kId = "ID";
inline constexpr const char* kInputCount = "NB_IN";
inline constexpr const char* kOutputCount = "NB_OUT";
inline constexpr const char* kMnemonic = "Mnemonic";

} // namespace qs::dnetfile
