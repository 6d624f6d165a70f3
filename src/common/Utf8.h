#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qs {

// One UTF-8 character at text[at]: its code point and length, or length 0
// when the bytes are not valid UTF-8 (overlong, surrogate, cut off).
struct Utf8Char {
    char32_t code = 0;
    std::size_t length = 0;
};
Utf8Char decodeUtf8(std::string_view text, std::size_t at);

// Whether every byte of the text belongs to a valid UTF-8 character.
bool isUtf8(std::string_view text);

// Appends the code point `c` (at most U+10FFFF) to `out` as UTF-8.
void appendUtf8(std::string& out, char32_t c);

} // namespace qs
