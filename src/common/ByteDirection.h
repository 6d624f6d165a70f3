#pragma once

#include <array>
#include <cstddef>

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

// What exists once for each direction, indexed by it.
template <typename T> struct PerDirection {
    std::array<T, 2> sides {};

    T& operator[](ByteDirection direction) { return sides[index(direction)]; }
    const T& operator[](ByteDirection direction) const { return sides[index(direction)]; }

    bool operator==(const PerDirection& other) const { return sides == other.sides; }
    bool operator!=(const PerDirection& other) const { return sides != other.sides; }

private:
    static constexpr std::size_t index(ByteDirection direction) { return direction == ByteDirection::Input ? 0 : 1; }
};

} // namespace qs
