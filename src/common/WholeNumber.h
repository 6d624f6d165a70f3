#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qs {

// The one rule for whole numbers in edit fields, grid cells and file values:
// leading blanks, an optional "-" or "+", then decimal digits or hexadecimal
// digits after "$", "x", "X", "0x" or "0X". The digits must run to the end of
// the text and the value must fit a signed 32-bit integer; anything else
// fails and the caller's fallback applies.
std::optional<std::int32_t> parseWholeNumber(std::string_view text);

// The common case of that rule, inline for readers that ask it of every
// row: a plain decimal number of one to nine digits (which cannot overflow);
// nothing for any other text, which the whole rule then decides.
inline std::optional<std::int32_t> plainDecimalNumber(std::string_view text)
{
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    std::int32_t value = 0;
    for (const char c : text) {
        const auto digit = static_cast<unsigned char>(c - '0');
        if (digit > 9)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// parseWholeNumber with the caller's fallback for text that does not parse.
std::int32_t wholeNumberOr(std::string_view text, std::int32_t fallback);

// True when the text parses and its value lies in [low, high].
bool wholeNumberInRange(std::string_view text, std::int32_t low, std::int32_t high);

} // namespace qs
