/*
 * Decodes a text character by character and stops at the first one that XML 1.0 cannot carry, so
 * the message is about that one alone; an empty text passes.
 */
#include "common/StorableText.h"

#include "common/Utf8.h"
#include "common/XmlCharacters.h"

#include <cstdio>

namespace qs {

ErrorText checkStorableText(std::string_view text, const std::string& field)
{
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char decoded = decodeUtf8(text, at);
        if (decoded.length == 0)
            return "The field " + quoted(field)
                + " holds bytes that are not UTF-8 text, which a project file cannot store. Retype it.";
        if (!xml::isXmlChar(decoded.code)) {
            char code[16];
            // Pads to four hexadecimal digits, so code point 1 reads "U+0001".
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(decoded.code));
            return "The field " + quoted(field) + " holds the control character " + code
                + ", which a project file cannot store. Remove it.";
        }
        at += decoded.length;
    }
    return std::nullopt;
}

} // namespace qs
