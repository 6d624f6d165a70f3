#include "eds/EdsText.h"

#include "common/Utf8.h"

#include <algorithm>
#include <utility>

namespace qs::eds {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

bool isControl(char c)
{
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

std::string shown(std::string_view text)
{
    constexpr std::size_t kShownLength = 40;
    std::string result(text.substr(0, kShownLength));
    if (text.size() > kShownLength)
        result += "...";
    return "\"" + result + "\"";
}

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
                if (!readHeader(next))
                    break;
                closeSection();
                current = std::move(next);
                inSection = true;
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

    void fail(std::size_t line, std::string message)
    {
        if (!m_fault)
            m_fault = Fault { line, std::move(message) };
    }

    bool atLineStart() const
    {
        std::size_t at = m_pos;
        while (at > 0 && isBlank(m_text[at - 1]))
            --at;
        return at == 0 || m_text[at - 1] == '\n';
    }

    // Blanks, line ends and "$" comments; a control character is a fault.
    void skipSpaceAndComments()
    {
        while (!atEnd()) {
            const char c = peek();
            if (c == '\n') {
                ++m_line;
                ++m_pos;
            } else if (isBlank(c)) {
                ++m_pos;
            } else if (c == '$') {
                const std::size_t end = m_text.find('\n', m_pos);
                m_pos = end == std::string_view::npos ? m_text.size() : end;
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

    bool readHeader(Section& section)
    {
        section.line = m_line;
        // Only up to the closing bracket: a line of many short sections and
        // entries is read once.
        std::size_t close = m_pos;
        while (close < m_text.size() && m_text[close] != ']' && m_text[close] != '\n')
            ++close;
        if (close == m_text.size() || m_text[close] != ']') {
            fail(m_line, "the section name " + shown(m_text.substr(m_pos, close - m_pos)) + " has no \"]\"");
            return false;
        }
        const std::string_view name = trimmed(m_text.substr(m_pos + 1, close - m_pos - 1));
        for (const char c : name) {
            if (c == '"' || c == '$' || c == '[' || isControl(c)) {
                fail(m_line, "the section name " + shown(name) + " holds " + shown(std::string_view(&c, 1)));
                return false;
            }
        }
        if (name.empty()) {
            fail(m_line, "a section without a name");
            return false;
        }
        section.name = std::string(name);
        m_pos = close + 1;
        while (!atEnd() && isBlank(peek()))
            ++m_pos;
        if (!atEnd() && peek() != '\n' && peek() != '$') {
            const std::size_t lineEnd = std::min(m_text.find('\n', m_pos), m_text.size());
            fail(m_line, "text after [" + section.name + "]: " + shown(trimmed(m_text.substr(m_pos, lineEnd - m_pos))));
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
        while (!atEnd() && isBlank(peek()))
            ++m_pos;
        if (keyword.empty() || atEnd() || peek() != '=') {
            const std::size_t lineEnd = std::min(m_text.find('\n', start), m_text.size());
            fail(m_line,
                "expected \"Keyword = value;\" but found " + shown(trimmed(m_text.substr(start, lineEnd - start))));
            return false;
        }
        ++m_pos;
        entry.keyword = std::string(keyword);
        return readFields(entry, keep);
    }

    bool readFields(Entry& entry, bool keep)
    {
        Field field;
        bool fieldStarted = false;
        const auto startField = [&] {
            if (!fieldStarted) {
                field.line = m_line;
                fieldStarted = true;
            }
        };
        const auto finishField = [&] {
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
                return true;
            } else if (c == '[' && atLineStart()) {
                return unclosed(); // the next section begins
            } else if (c == '"') {
                if (fieldStarted && !field.quoted) {
                    fail(m_line, "a string follows " + shown(field.text) + " in a field of \"" + entry.keyword + "\"");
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
                while (!atEnd() && !endsBareToken(peek()) && peek() != '=')
                    ++m_pos;
                if (keep) {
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
        ++m_pos;
        for (;;) {
            std::size_t run = m_pos;
            while (run < m_text.size() && m_text[run] != '"' && m_text[run] != '\\' && m_text[run] != '\n'
                && !isControl(m_text[run]))
                ++run;
            if (keep)
                text.append(m_text.data() + m_pos, run - m_pos);
            m_pos = run;
            if (atEnd() || peek() == '\n') {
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
    const SectionFilter& m_keep;
    std::size_t m_pos = 0;
    std::size_t m_line = 1;
    std::optional<Fault> m_fault;
};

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

} // namespace

DocumentRead parseDocument(std::string_view text, const SectionFilter& keep)
{
    return Parser(text, keep).run();
}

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

std::string decodeEdsBytes(std::string_view bytes)
{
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
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

} // namespace qs::eds
