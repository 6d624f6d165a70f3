#pragma once

namespace qs {

// The two EtherNet/IP arrays a slave byte can be placed in: an input byte
// goes to the input array, an output byte to the output array.
enum class ByteDirection { Input, Output };

inline constexpr ByteDirection kByteDirections[] = { ByteDirection::Input, ByteDirection::Output };

// "input" or "output", as messages and the exported files name the array.
constexpr const char* directionName(ByteDirection direction)
{
    return direction == ByteDirection::Input ? "input" : "output";
}

} // namespace qs
