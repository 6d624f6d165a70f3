/*
 * Builds JSON text in one pass over raw bytes. ASCII goes through a switch, bytes from 0x80 up
 * through the UTF-8 decoder, and both share one escaper for control characters. A path is quoted
 * the same way and gains a hex copy when the quoting lost bytes.
 */
#include "common/JsonText.h"

#include "common/Utf8.h"

#include <cstdio>

namespace qs::json {
namespace {

std::string escapedControl(char32_t code)
{
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(code));
    return escaped;
}

} // namespace

std::string quote(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            const Utf8Char decoded = decodeUtf8(text, i);
            if (decoded.length == 0) {
                out += "\xEF\xBF\xBD";
                // One byte only, so that a valid character right after a broken one is still
                // decoded.
                ++i;
            } else if (decoded.code <= 0x9F) {
                out += escapedControl(decoded.code); // C1, which a terminal obeys too
                i += decoded.length;
            } else {
                out.append(text.substr(i, decoded.length));
                i += decoded.length;
            }
            continue;
        }
        ++i;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                out += escapedControl(byte);
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

std::string pathMember(std::string_view key, std::string_view path)
{
    std::string out = quote(key) + ": " + quote(path);
    if (isUtf8(path))
        return out;
    static constexpr char kDigits[] = "0123456789abcdef";
    out += ", " + quote(std::string(key) + "Bytes") + ": \"";
    for (const char c : path) {
        // 0xE9 becomes "e9"; through a signed char the shift could give a negative index.
        const auto byte = static_cast<unsigned char>(c);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0F];
    }
    return out + "\"";
}

} // namespace qs::json
