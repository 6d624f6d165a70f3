#pragma once

#include "common/ByteDirection.h"
#include "common/Error.h"

#include <cstdint>
#include <string>

namespace qs {

// The size the Define Offset dialog assumes for an EtherNet/IP array that
// pargen.xml does not give: the file, the element or a whole number missing.
inline constexpr std::int32_t kArraySizeFallback = 500;

// The sizes of the EtherNet/IP input and output arrays, as far as they serve
// to build the Offset choice lists; nothing compares a stored offset with them.
struct ArraySizes {
    std::int32_t input = kArraySizeFallback;
    std::int32_t output = kArraySizeFallback;

    std::int32_t operator[](ByteDirection direction) const
    {
        return direction == ByteDirection::Input ? input : output;
    }
};

struct ArraySizesLoad {
    ArraySizes sizes;
    ErrorText error; // a file that cannot be parsed, named; both sizes then fall back
};

// Reads Eth_NumByte_IN and Eth_NumByte_OUT from pargen.xml at `path`, each on
// its own: a missing element, one holding anything but a single text, or a
// text that is not a whole number gives the fallback. A missing file gives
// both fallbacks without an error.
ArraySizesLoad loadArraySizes(const std::string& path);

} // namespace qs
