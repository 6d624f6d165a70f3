#pragma once

#include <array>
#include <cstddef>
#include <string>

// The characters of XML 1.0 as the reader classes them.
namespace qs::xml {

// Byte classes for the hot loops; anything not marked takes the slow path
// (non-ASCII, control characters, markup).
enum : unsigned char {
    kNameStart = 1, // ASCII name start character
    kName = 2, // ASCII name character
    kAttrPlain = 4, // needs no look in an attribute value (not < & quotes, control, non-ASCII)
    kTextPlain = 8, // needs no look in text content (not < & ], control, non-ASCII)
    kBlank = 16, // XML white space
    kAttrVerbatim = 32, // kAttrPlain and read as it stands (not a tab, line feed or carriage return)
};

constexpr std::array<unsigned char, 256> makeXmlByteClasses()
{
    std::array<unsigned char, 256> table {};
    for (std::size_t c = 0x20; c < 0x80; ++c) {
        table[c] |= static_cast<unsigned char>(kAttrPlain | kTextPlain | kAttrVerbatim);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':')
            table[c] |= static_cast<unsigned char>(kNameStart | kName);
        if ((c >= '0' && c <= '9') || c == '.' || c == '-')
            table[c] |= kName;
    }
    table['<'] &= static_cast<unsigned char>(~(kAttrPlain | kTextPlain | kAttrVerbatim));
    table['&'] &= static_cast<unsigned char>(~(kAttrPlain | kTextPlain | kAttrVerbatim));
    table['"'] &= static_cast<unsigned char>(~(kAttrPlain | kAttrVerbatim));
    table['\''] &= static_cast<unsigned char>(~(kAttrPlain | kAttrVerbatim));
    table[']'] &= static_cast<unsigned char>(~kTextPlain);
    for (const std::size_t c : { std::size_t { '\t' }, std::size_t { '\n' }, std::size_t { '\r' } })
        table[c] |= static_cast<unsigned char>(kTextPlain | kBlank | kAttrPlain);
    table[' '] |= kBlank;
    return table;
}

inline constexpr std::array<unsigned char, 256> kXmlByteClass = makeXmlByteClasses();

// Whether `c` is a character XML 1.0 can carry (Char production).
inline bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// Name characters of XML 1.0 (NameStartChar and NameChar productions).
bool isNameStartChar(char32_t c);
bool isNameChar(char32_t c);

// "U+0001", "U+FFFE": a character as the messages name it.
std::string hexCode(char32_t c);

} // namespace qs::xml
