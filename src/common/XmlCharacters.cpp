/*
 * Tells which characters may start or continue an XML name, with ASCII looked up in the byte class
 * table and the rest in range lists, and spells code points for messages.
 */
#include "common/XmlCharacters.h"

#include <utility>

namespace qs::xml {
namespace {

bool inRanges(char32_t c, std::initializer_list<std::pair<char32_t, char32_t>> ranges)
{
    for (const auto& [low, high] : ranges) {
        if (c >= low && c <= high)
            return true;
    }
    return false;
}

} // namespace

bool isNameStartChar(char32_t c)
{
    if (c < 0x80)
        return (kXmlByteClass[c] & kNameStart) != 0;
    // Both ends of a range belong to it; 0xD7 and 0xF7 fall in the gaps and are refused.
    return inRanges(c,
        { { 0xC0, 0xD6 }, { 0xD8, 0xF6 }, { 0xF8, 0x2FF }, { 0x370, 0x37D }, { 0x37F, 0x1FFF }, { 0x200C, 0x200D },
            { 0x2070, 0x218F }, { 0x2C00, 0x2FEF }, { 0x3001, 0xD7FF }, { 0xF900, 0xFDCF }, { 0xFDF0, 0xFFFD },
            { 0x10000, 0xEFFFF } });
}

bool isNameChar(char32_t c)
{
    if (c < 0x80)
        return (kXmlByteClass[c] & kName) != 0;
    return isNameStartChar(c) || c == 0xB7 || inRanges(c, { { 0x300, 0x36F }, { 0x203F, 0x2040 } });
}

std::string hexCode(char32_t c)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    // Runs at least once, so that 0 still gives a digit. For 1 the text grows from "1" to "01" and
    // then "U+0001".
    do {
        text.insert(text.begin(), digits[c & 0xF]);
        c >>= 4;
    } while (c != 0);
    while (text.size() < 2)
        text.insert(text.begin(), '0');
    return "U+" + std::string(text.size() < 4 ? 4 - text.size() : 0, '0') + text;
}

} // namespace qs::xml
