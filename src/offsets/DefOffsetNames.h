#pragma once

#include "common/ByteDirection.h"

// Element and attribute names of DefOffset.xml, case-sensitive.
namespace qs::defoffsetfile {

inline constexpr const char* kRoot = "Define_Offset";
inline constexpr const char* kSlave = "Nodo_DNET";
inline constexpr const char* kInputBytes = "ByteIN";
inline constexpr const char* kOutputBytes = "ByteOUT";
inline constexpr const char* kRow = "row";
inline constexpr const char* kOffset = "Offset";
inline constexpr const char* kMnemonic = "Mnemonic";

// The element holding a slave's bytes of one direction.
constexpr const char* bytesElement(ByteDirection direction)
{
    return direction == ByteDirection::Input ? kInputBytes : kOutputBytes;
}

} // namespace qs::defoffsetfile
