#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qs::xml {

// Where and why a text is not a well-formed document.
struct XmlFault {
    std::string reason;
    std::size_t offset = 0; // byte offset into the text checked
};

// Checks that UTF-8 `text` (no byte-order mark) is one well-formed XML 1.0
// document: valid UTF-8 of characters XML allows, one root element and
// nothing but comments, processing instructions and blanks around it, an XML
// declaration only at the very start, matching tags, unique attributes, only
// the five predefined entities and character references, no "<" in attribute
// values. A DOCTYPE is refused too: its internal entities would otherwise be
// read literally. pugixml accepts all of these faults silently, so every
// project file passes here before pugixml parses it.
//
// One pass, no allocation for documents whose elements hold few attributes.
std::optional<XmlFault> checkWellFormed(std::string_view text);

// Whether `c` is a character XML 1.0 can carry (Char production).
inline bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// Decodes one UTF-8 character at text[at]: its code point and length, or
// length 0 when the bytes are not valid UTF-8 (overlong, surrogate, cut off).
struct Utf8Char {
    char32_t code = 0;
    std::size_t length = 0;
};
Utf8Char decodeUtf8(std::string_view text, std::size_t at);

} // namespace qs::xml
