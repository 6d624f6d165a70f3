#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace qs::test {

// Where a text that people or programs read goes wrong: the first byte that
// does not start a valid UTF-8 character (RFC 3629: no overlong form, no
// surrogate, nothing above U+10FFFF), or the first control character (C0,
// DEL, C1) other than those in `kept`; empty when there is none. Written
// apart from the program's own decoder, so that it checks that one.
inline std::string unshowableAt(std::string_view text, std::string_view kept = "\t\n")
{
    const auto at = [&](std::size_t i, const char* what, unsigned value) {
        char said[96];
        std::snprintf(said, sizeof said, "%s 0x%X at byte %zu", what, value, i);
        return std::string(said);
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        unsigned code = lead;
        unsigned low = 0x80; // the lowest second byte
        unsigned high = 0xBF; // the highest
        if (lead >= 0x80) {
            if (lead >= 0xC2 && lead <= 0xDF) {
                length = 2;
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                length = 3;
                low = lead == 0xE0 ? 0xA0 : 0x80;
                high = lead == 0xED ? 0x9F : 0xBF;
            } else if (lead >= 0xF0 && lead <= 0xF4) {
                length = 4;
                low = lead == 0xF0 ? 0x90 : 0x80;
                high = lead == 0xF4 ? 0x8F : 0xBF;
            } else {
                return at(i, "a byte that is not UTF-8,", lead);
            }
            if (i + length > text.size())
                return at(i, "a character cut off, lead", lead);
            code = lead & (0xFFu >> (length + 1));
            for (std::size_t k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                if ((k == 1 && (next < low || next > high)) || (k > 1 && (next & 0xC0) != 0x80))
                    return at(i, "a broken UTF-8 character, lead", lead);
                code = (code << 6) | (next & 0x3Fu);
            }
        }
        const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F);
        if (control && kept.find(static_cast<char>(code)) == std::string_view::npos)
            return at(i, "the control character", code);
        i += length;
    }
    return std::string();
}

} // namespace qs::test
