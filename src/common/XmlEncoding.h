#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qs::xml {

// Where and why a text is not a well-formed document.
struct XmlFault {
    std::string reason;
    std::size_t offset = 0; // byte offset into the document as UTF-8 without byte-order mark
};

// The encodings a project file may come in. Saves are always UTF-8; the
// others are read so that a file re-saved by another XML editor still opens.
enum class SourceEncoding { Utf8, Utf16LE, Utf16BE, Latin1 };

struct EncodingFound {
    SourceEncoding encoding = SourceEncoding::Utf8;
    std::size_t bomLength = 0; // bytes of byte-order mark at the start
    bool asciiOnly = false; // declared US-ASCII: no byte above 0x7F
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

// The line (from 1) holding `offset` and the start of that line's text, as
// shownText() shows it. A lone carriage return ends a line as XML reads it.
struct LineAt {
    std::size_t number = 1;
    std::string text;
};
LineAt lineAt(std::string_view text, std::size_t offset);

// A text as a message shows it: bytes that are not valid UTF-8, control
// characters other than tab, U+FFFE and U+FFFF become U+FFFD.
std::string shownText(std::string_view text);
// The same with the control characters in `kept` (line breaks, say) left as
// they are, for a text of several lines.
std::string shownTextKeeping(std::string_view text, std::string_view kept);

// lineAt over a text handed piece by piece from its start, for a file that is
// no longer held: pieces are added until done(), or the text ends.
class LineFinder {
public:
    explicit LineFinder(std::size_t offset)
        : m_offset(offset)
    {
    }
    void add(std::string_view piece);
    bool done() const { return m_done; }
    LineAt line() const;

private:
    std::size_t m_offset;
    std::size_t m_at = 0;
    std::size_t m_number = 1;
    std::string m_text; // the line's first bytes
    bool m_carriageReturn = false; // the last byte was "\r", its line end not yet told
    bool m_lineEnded = false;
    bool m_done = false;
};

} // namespace qs::xml
