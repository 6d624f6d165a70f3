/*
 * Converts between the bytes of an EDS file, its text and a Document of sections, entries and
 * fields. decodeEdsBytes gives UTF-8, parseDocument runs a Parser over it once, and printDocument
 * writes a Document back as text. Parser::run loops over headers and entries; readEntry takes the
 * keyword and readFields the values up to the ";", with skipSpaceAndComments between tokens. They
 * share m_pos, m_line and m_fault: the first fault is kept and stops the run, and the whole
 * entries before it remain. A section the filter rejects is checked the same way but not stored.
 */
#include "eds/EdsText.h"

#include "common/Utf8.h"
#include "common/XmlEncoding.h"

#include <algorithm>
#include <utility>

namespace qs::eds {
namespace {

// CR counts as a blank because of CRLF, where the LF ends the line. Loops that must stay on one
// line therefore also test lineEndsAt, or they would run past a lone CR.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

bool isControl(char c)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would pass
    // for control characters, which would refuse any accented letter.
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t' && c != '\r' && c != '\n') || byte == 0x7F;
}

bool isKeywordCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Ends a bare token: what separates fields, starts a string or a comment.
bool endsBareToken(char c)
{
    return isBlank(c) || c == '\n' || c == ',' || c == ';' || c == '"' || c == '$' || isControl(c);
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A line ends at LF, CRLF or a lone CR (files saved on old Macs).
bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

} // namespace

// Quotes a piece of the file for a message, cut to 40 characters. The cut counts characters, not
// bytes, so a multi-byte character at the limit is not split.
std::string excerpt(std::string_view text)
{
    constexpr std::size_t kShownLength = 40;
    // Enough bytes for kShownLength characters of any length.
    const std::string_view head = text.substr(0, 4 * kShownLength);
    const std::string safe = xml::shownText(head);
    std::size_t end = 0;
    std::size_t characters = 0;
    while (end < safe.size() && characters < kShownLength) {
        // At least one byte per step: decodeUtf8 may report length 0 for bytes that are not UTF-8,
        // and the loop would then never end.
        end += std::max<std::size_t>(1, decodeUtf8(safe, end).length);
        ++characters;
    }
    std::string result = safe.substr(0, end);
    // The dots appear when characters were left over or when the text was already longer than the
    // 160 bytes taken as head.
    if (end < safe.size() || head.size() < text.size())
        result += "...";
    return "\"" + result + "\"";
}

namespace {

// One pass over the text; every fault names the line it is found on.
class Parser {
public:
    Parser(std::string_view text, const SectionFilter& keep)
        : m_text(text)
        , m_keep(keep)
    {
    }

    DocumentRead run()
    {
        DocumentRead result;
        Section current;
        bool inSection = false;
        bool keepCurrent = false;
        // Stores the section being read, if it is wanted, and starts an empty one. It runs at the
        // next good header and once after the loop, so the section in which a fault occurs is
        // still stored with its whole entries.
        const auto closeSection = [&] {
            if (inSection && keepCurrent)
                result.document.sections.push_back(std::move(current));
            current = Section();
        };
        Entry entry;
        while (!m_fault) {
            skipSpaceAndComments();
            if (m_fault || atEnd())
                break;
            if (peek() == '[') {
                Section next;
                // The header goes into a section of its own, so a faulty one does not disturb
                // `current`.
                if (!readHeader(next))
                    break;
                closeSection();
                current = std::move(next);
                inSection = true;
                // A filter that is empty keeps all sections. Entries of a rejected section are
                // still parsed, so a syntax fault there is reported as well.
                keepCurrent = !m_keep || m_keep(current.name);
                continue;
            }
            if (!inSection) {
                fail(m_line, "text before the first [section]: this is not an EDS file");
                break;
            }
            entry = Entry();
            if (!readEntry(entry, keepCurrent))
                break;
            if (keepCurrent)
                current.entries.push_back(std::move(entry));
        }
        closeSection();
        result.fault = std::move(m_fault);
        return result;
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek() const { return m_text[m_pos]; }

    // The line ends here: LF, or a CR that no LF follows (the CR of CRLF is
    // a blank before its LF).
    bool lineEndsAt(std::size_t at) const
    {
        return m_text[at] == '\n' || (m_text[at] == '\r' && (at + 1 == m_text.size() || m_text[at + 1] != '\n'));
    }

    // Where the line holding `from` ends, or the end of the text.
    std::size_t lineEndFrom(std::size_t from) const
    {
        // find_first_of gives npos on a last line without a line end, and min turns that into the
        // text's size.
        return std::min(m_text.find_first_of("\r\n", from), m_text.size());
    }

    void fail(std::size_t line, std::string message)
    {
        // The message quotes the file, which may hold anything.
        if (!m_fault)
            m_fault = Fault { line, xml::shownText(message) };
    }

    // Looks back over blanks to tell a section header from a "[" inside a value. It stops at a CR
    // as well as an LF, so a lone CR also begins a new line.
    bool atLineStart() const
    {
        std::size_t at = m_pos;
        while (at > 0 && isBlank(m_text[at - 1]) && !isLineEnd(m_text[at - 1]))
            --at;
        return at == 0 || isLineEnd(m_text[at - 1]);
    }

    // Blanks, line ends and "$" comments; a control character is a fault.
    void skipSpaceAndComments()
    {
        while (!atEnd()) {
            const char c = peek();
            // The only place that advances m_line, so the other methods must stop at a line end
            // and leave it to this one. The test comes before isBlank, which would take a lone CR
            // without counting it; for CRLF the CR is skipped as a blank and the LF counts, one
            // line in all.
            if (lineEndsAt(m_pos)) {
                ++m_line;
                ++m_pos;
            } else if (isBlank(c)) {
                ++m_pos;
            } else if (c == '$') {
                // Stops at the line end without passing it, so that the next round counts the
                // line.
                m_pos = lineEndFrom(m_pos);
            } else if (isControl(c)) {
                fail(m_line,
                    "a control character (code " + std::to_string(static_cast<unsigned char>(c))
                        + "): this is not an EDS text file");
                return;
            } else {
                return;
            }
        }
    }

    // Expects m_pos on the "[". On success it leaves m_pos after the "]" and any blanks, at a line
    // end, a comment or the end of the text; nothing else may follow on the line.
    bool readHeader(Section& section)
    {
        section.line = m_line;
        // Only up to the closing bracket: a line of many short sections and
        // entries is read once.
        std::size_t close = m_pos;
        while (close < m_text.size() && m_text[close] != ']' && !isLineEnd(m_text[close]))
            ++close;
        if (close == m_text.size() || m_text[close] != ']') {
            fail(m_line, "the section name " + excerpt(m_text.substr(m_pos, close - m_pos)) + " has no \"]\"");
            return false;
        }
        // Blanks inside the brackets are dropped, so "[ Device ]" gives "Device".
        const std::string_view name = trimmed(m_text.substr(m_pos + 1, close - m_pos - 1));
        for (const char c : name) {
            if (isControl(c)) {
                fail(m_line,
                    "the section name " + excerpt(name) + " holds a control character (code "
                        + std::to_string(static_cast<unsigned char>(c)) + ")");
                return false;
            }
            // A quote, "$" or second "[" suggests a header that was never closed properly, such as
            // "[Device [IO_Info]", so it is refused rather than taken into the name.
            if (c == '"' || c == '$' || c == '[') {
                fail(m_line, "the section name " + excerpt(name) + " holds " + excerpt(std::string_view(&c, 1)));
                return false;
            }
        }
        if (name.empty()) {
            fail(m_line, "a section without a name");
            return false;
        }
        section.name = std::string(name);
        m_pos = close + 1;
        while (!atEnd() && isBlank(peek()) && !lineEndsAt(m_pos))
            ++m_pos;
        if (!atEnd() && !isLineEnd(peek()) && peek() != '$') {
            const std::size_t lineEnd = lineEndFrom(m_pos);
            fail(m_line,
                "text after [" + section.name + "]: " + excerpt(trimmed(m_text.substr(m_pos, lineEnd - m_pos))));
            return false;
        }
        return true;
    }

    bool readEntry(Entry& entry, bool keep)
    {
        entry.line = m_line;
        const std::size_t start = m_pos;
        while (!atEnd() && isKeywordCharacter(peek()))
            ++m_pos;
        const std::string_view keyword = m_text.substr(start, m_pos - start);
        // The "=" must stand on the keyword's line; only the values after it may run over several
        // lines.
        while (!atEnd() && isBlank(peek()) && !lineEndsAt(m_pos))
            ++m_pos;
        if (keyword.empty() || atEnd() || peek() != '=') {
            const std::size_t lineEnd = lineEndFrom(start);
            fail(m_line,
                "expected \"Keyword = value;\" but found " + excerpt(trimmed(m_text.substr(start, lineEnd - start))));
            return false;
        }
        ++m_pos;
        entry.keyword = std::string(keyword);
        return readFields(entry, keep);
    }

    // Reads fields up to and including the ";". A comma or ";" always finishes a field, even an
    // empty one, so "A = 1,,2;" gives three fields and "A = ;" gives one. With keep false the same
    // checks run but no fields are stored.
    bool readFields(Entry& entry, bool keep)
    {
        Field field;
        bool fieldStarted = false;
        // Takes the line of the field's first token, not of the separator before it, so a fault in
        // a list that spans lines names the right one.
        const auto startField = [&] {
            if (!fieldStarted) {
                field.line = m_line;
                fieldStarted = true;
            }
        };
        const auto finishField = [&] {
            // An empty field has not been started yet; this gives it the line of its separator.
            startField();
            if (keep)
                entry.fields.push_back(std::move(field));
            field = Field();
            fieldStarted = false;
        };
        const auto unclosed = [&] {
            fail(entry.line, "the entry \"" + entry.keyword + "\" has no \";\" at its end");
            return false;
        };
        for (;;) {
            skipSpaceAndComments();
            if (m_fault)
                return false;
            if (atEnd())
                return unclosed();
            const char c = peek();
            if (c == ',') {
                finishField();
                ++m_pos;
            } else if (c == ';') {
                finishField();
                ++m_pos;
                // A "[" that begins a line means the ";" was forgotten; without this test the next
                // header would be read as part of the value. Elsewhere, as in "A = x [1];", it is
                // plain text.
                return true;
            } else if (c == '[' && atLineStart()) {
                return unclosed(); // the next section begins
            } else if (c == '"') {
                // A field holds either strings or bare text, not both. Strings in a row are joined
                // with nothing between them, even across lines: "ab" "cd" gives abcd.
                if (fieldStarted && !field.quoted) {
                    fail(
                        m_line, "a string follows " + excerpt(field.text) + " in a field of \"" + entry.keyword + "\"");
                    return false;
                }
                startField();
                field.quoted = true;
                if (!readString(field.text, keep))
                    return false;
            } else if (c == '=') {
                fail(m_line,
                    "\"=\" inside the entry \"" + entry.keyword + "\" of line " + std::to_string(entry.line)
                        + ": is its \";\" missing?");
                return false;
            } else {
                if (field.quoted) {
                    fail(m_line, "text after a string in a field of \"" + entry.keyword + "\"");
                    return false;
                }
                startField();
                const std::size_t start = m_pos;
                // Takes at least one character, since each one that would stop it here was handled
                // above, so the outer loop always moves on.
                while (!atEnd() && !endsBareToken(peek()) && peek() != '=')
                    ++m_pos;
                if (keep) {
                    // Bare tokens parted by blanks, line ends or comments are joined by one space,
                    // so "1   2" becomes "1 2", which no longer reads as a number.
                    if (!field.text.empty())
                        field.text += ' ';
                    field.text.append(m_text.data() + start, m_pos - start);
                }
            }
        }
    }

    // A string runs to its closing quote on the same line; \" and \\ stand
    // for a quote and a backslash.
    bool readString(std::string& text, bool keep)
    {
        const std::size_t line = m_line;
        // Passes the opening quote, on which the caller left m_pos.
        ++m_pos;
        for (;;) {
            std::size_t run = m_pos;
            // Copies ordinary characters as one run. The "$", ",", ";" and "[" have no special
            // meaning inside a string.
            while (run < m_text.size() && m_text[run] != '"' && m_text[run] != '\\' && !isLineEnd(m_text[run])
                && !isControl(m_text[run]))
                ++run;
            if (keep)
                text.append(m_text.data() + m_pos, run - m_pos);
            m_pos = run;
            if (atEnd() || isLineEnd(peek())) {
                fail(line, "a string has no closing quote on its line");
                return false;
            }
            const char c = peek();
            if (c == '"') {
                ++m_pos;
                return true;
            }
            if (isControl(c)) {
                fail(line,
                    "a control character (code " + std::to_string(static_cast<unsigned char>(c)) + ") in a string");
                return false;
            }
            // A backslash.
            if (m_pos + 1 < m_text.size() && (m_text[m_pos + 1] == '"' || m_text[m_pos + 1] == '\\')) {
                if (keep)
                    text += m_text[m_pos + 1];
                m_pos += 2;
            } else {
                if (keep)
                    text += '\\';
                ++m_pos;
            }
        }
    }

    std::string_view m_text;
    // A reference only: the filter must outlive the Parser, which holds within parseDocument.
    const SectionFilter& m_keep;
    std::size_t m_pos = 0;
    std::size_t m_line = 1;
    std::optional<Fault> m_fault;
};

// The reverse of readString: a quote or backslash in the text gets a backslash before it, so a"b
// is written as "a\"b" and reads back the same. Bare text is written as it stands.
void printField(std::string& out, const Field& field)
{
    if (!field.quoted) {
        out += field.text;
        return;
    }
    out += '"';
    for (const char c : field.text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
}

// UTF-16 in the byte order its mark gave, as UTF-8; a surrogate without
// its pair and an odd last byte become U+FFFD.
std::string fromUtf16(std::string_view bytes, bool littleEndian)
{
    const auto unit = [bytes, littleEndian](std::size_t at) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<char32_t>(littleEndian ? second << 8 | first : first << 8 | second);
    };
    std::string text;
    text.reserve(bytes.size() / 2 + bytes.size() / 8);
    std::size_t at = 0;
    for (; at + 1 < bytes.size(); at += 2) {
        char32_t code = unit(at);
        // A high surrogate needs a whole second unit after it, hence at + 3. The pair D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (code >= 0xD800 && code <= 0xDBFF && at + 3 < bytes.size()) {
            const char32_t low = unit(at + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                // Skips the low half; the loop's own step then passes the high one. When no low
                // half follows, only one unit is used up and the next is decoded by itself.
                at += 2;
            }
        }
        appendUtf8(text, code >= 0xD800 && code <= 0xDFFF ? char32_t { 0xFFFD } : code);
    }
    // True only for an odd number of bytes, when one is left without its partner.
    if (at < bytes.size())
        appendUtf8(text, 0xFFFD);
    return text;
}

} // namespace

DocumentRead parseDocument(std::string_view text, const SectionFilter& keep)
{
    return Parser(text, keep).run();
}

// Writes each entry on one line with ", " between its fields and an empty line after each section,
// for instance "VendCode = 5;". The line numbers in the Document are not used.
std::string printDocument(const Document& document)
{
    std::string out;
    for (const Section& section : document.sections) {
        out += '[';
        out += section.name;
        out += "]\n";
        for (const Entry& entry : section.entries) {
            out += entry.keyword;
            out += " =";
            for (std::size_t i = 0; i < entry.fields.size(); ++i) {
                out += i == 0 ? " " : ", ";
                printField(out, entry.fields[i]);
            }
            out += ";\n";
        }
        out += '\n';
    }
    return out;
}

// Folds ASCII letters only and does not depend on the locale; other bytes must match exactly.
bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Tries a UTF-16 mark first, then drops a UTF-8 mark, then checks whether the bytes are valid
// UTF-8. One invalid sequence makes the whole text Latin-1, as the two are not mixed. Empty input
// gives an empty string.
std::string decodeEdsBytes(std::string_view bytes)
{
    // Notepad's "Unicode" is UTF-16 with a byte-order mark.
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")
        return fromUtf16(bytes.substr(2), bytes[0] == '\xFF');
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        bytes.remove_prefix(kByteOrderMark.size());
    bool utf8 = true;
    for (std::size_t at = 0; at < bytes.size();) {
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        const std::size_t length = decodeUtf8(bytes, at).length;
        if (length == 0) {
            utf8 = false;
            break;
        }
        at += length;
    }
    if (utf8)
        return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 8);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            // Latin-1 codes equal the Unicode ones, so each byte from 0x80 up becomes two: 0xE9
            // gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

} // namespace qs::eds
