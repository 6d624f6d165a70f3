#pragma once

#include "common/XmlCheck.h"

#include <optional>
#include <string>
#include <string_view>

namespace qs::xml {

// The encodings a project file may come in. Saves are always UTF-8; the
// others are read so that a file re-saved by another XML editor still opens.
enum class SourceEncoding { Utf8, Utf16LE, Utf16BE, Latin1 };

struct EncodingFound {
    SourceEncoding encoding = SourceEncoding::Utf8;
    std::size_t bomLength = 0; // bytes of byte-order mark at the start
};

// Tells the encoding from the byte-order mark, the first characters and the
// encoding named in the XML declaration. Accepted: UTF-8 (with or without a
// byte-order mark, also declared as US-ASCII), UTF-16 in either byte order
// (byte-order mark or "<?" in UTF-16) and ISO-8859-1 (declared). Anything
// else, or a declaration that contradicts the byte-order mark, is a fault
// whose offset lies in the text that utf8Text() returns.
struct EncodingCheck {
    EncodingFound found;
    std::optional<XmlFault> fault;
};
EncodingCheck detectEncoding(std::string_view bytes);

// The file's text as UTF-8 without byte-order mark. For UTF-8 sources this is
// a view into `bytes`; the others are converted into `converted`. A UTF-16
// text with a broken surrogate pair is a fault at the end of the text
// converted before it.
std::optional<XmlFault> utf8Text(
    std::string_view bytes, const EncodingFound& found, std::string& converted, std::string_view& text);

// Appends the code point `c` (at most U+10FFFF) to `out` as UTF-8.
void appendUtf8(std::string& out, char32_t c);

// The line (from 1) holding `offset` and that line's text, shown as text:
// bytes that are not valid UTF-8 and control characters other than tab become
// U+FFFD. A lone carriage return ends a line as XML reads it.
struct LineAt {
    std::size_t number = 1;
    std::string text;
};
LineAt lineAt(std::string_view text, std::size_t offset);

} // namespace qs::xml
