#include "workspace/ProfileFile.h"

#include "common/Files.h"
#include "common/Paths.h"

#include <algorithm>
#include <cctype>

namespace qs {
namespace {

// The result is a view into the caller's text and must not outlive it; text made up of blanks
// gives an empty view.
std::string_view trimmed(std::string_view text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool sameName(std::string_view a, std::string_view b)
{
    // The size test must come first, since std::equal reads b for the whole length of a. The casts
    // keep bytes above 0x7F from reaching std::tolower as negative values, which is undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool isSectionHeader(std::string_view line)
{
    line = trimmed(line);
    return !line.empty() && line.front() == '[';
}

// Call this just for lines that isSectionHeader accepts: the first character is dropped unchecked.
// "[ Settings ] x" gives "Settings", and without a "]" the rest of the line is the name.
std::string_view sectionName(std::string_view line)
{
    line = trimmed(line);
    line.remove_prefix(1);
    const auto close = line.find(']');
    return trimmed(close == std::string_view::npos ? line : line.substr(0, close));
}

// The key of an entry line, or nothing for comments and other lines.
std::optional<std::string_view> entryKey(std::string_view line)
{
    const auto equals = line.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    // "; a=b" is a comment although it holds an equals sign, and "=b" has no key to match.
    const auto key = trimmed(line.substr(0, equals));
    if (key.empty() || key.front() == ';')
        return std::nullopt;
    return key;
}

// The value as written to its line: quoted when the reader would otherwise
// trim it or strip its quotes.
std::string storedValue(const std::string& value)
{
    const std::string_view trimmedValue = trimmed(value);
    // A value that is itself "a" in quotes is stored with a second pair around it; value() strips
    // one pair, so the inner quotes survive.
    const bool quotesStripped = trimmedValue.size() >= 2
        && (trimmedValue.front() == '"' || trimmedValue.front() == '\'') && trimmedValue.back() == trimmedValue.front();
    if (trimmedValue.size() != value.size() || quotesStripped)
        return "\"" + value + "\"";
    return value;
}

} // namespace

ErrorText ProfileFile::load(const std::string& path)
{
    m_lines.clear();
    m_byteOrderMark = false;
    if (const Expected<bool> present = probeOptionalFile(path); !present || !*present)
        return errorOf(present);
    const Expected<std::string> read = readWholeFile(path);
    if (!read)
        return read.error();
    const std::string& content = *read;
    // A byte-order mark (Notepad writes one) is no part of the first line,
    // else it would hide the first section; it is written back as found.
    std::size_t start = 0;
    m_byteOrderMark = content.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (m_byteOrderMark)
        start = 3;
    // Lines end in LF, CR LF or a lone CR, so that no line ending is ever
    // taken for part of a section name or value.
    while (start < content.size()) {
        const auto end = content.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            m_lines.push_back({ content.substr(start), "" });
            break;
        }
        const std::size_t endingLength = content.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        m_lines.push_back({ content.substr(start, end - start), content.substr(end, endingLength) });
        start = end + endingLength;
    }
    return std::nullopt;
}

std::optional<std::size_t> ProfileFile::findSection(const std::string& section) const
{
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (isSectionHeader(m_lines[i].content) && sameName(sectionName(m_lines[i].content), section))
            return i;
    }
    return std::nullopt;
}

std::size_t ProfileFile::sectionEnd(std::size_t header) const
{
    std::size_t i = header + 1;
    while (i < m_lines.size() && !isSectionHeader(m_lines[i].content))
        ++i;
    return i;
}

std::optional<std::string> ProfileFile::value(const std::string& section, const std::string& key) const
{
    const auto header = findSection(section);
    if (!header)
        return std::nullopt;
    const std::size_t end = sectionEnd(*header);
    for (std::size_t i = *header + 1; i < end; ++i) {
        const std::string& line = m_lines[i].content;
        const auto lineKey = entryKey(line);
        if (!lineKey || !sameName(*lineKey, key))
            continue;
        // The first "=" divides the line, so "k=a=b" has the value "a=b".
        std::string_view found = trimmed(std::string_view(line).substr(line.find('=') + 1));
        if (found.size() >= 2 && (found.front() == '"' || found.front() == '\'') && found.back() == found.front())
            found = found.substr(1, found.size() - 2);
        return std::string(found);
    }
    return std::nullopt;
}

std::string ProfileFile::newLineEnding() const
{
    // New lines end like the file's first line.
    return !m_lines.empty() && !m_lines.front().ending.empty() ? m_lines.front().ending : "\n";
}

bool ProfileFile::setValue(const std::string& section, const std::string& key, const std::string& value)
{
    if (value.find_first_of("\r\n") != std::string::npos)
        return false;
    const std::string stored = storedValue(value);
    const std::string ending = newLineEnding();
    const auto header = findSection(section);
    if (!header) {
        // Without an ending on the old last line, the new header would be joined to it and never
        // be found as a section.
        if (!m_lines.empty() && m_lines.back().ending.empty())
            m_lines.back().ending = ending;
        m_lines.push_back({ "[" + section + "]", ending });
        m_lines.push_back({ key + "=" + stored, ending });
        return true;
    }
    const std::size_t end = sectionEnd(*header);
    // Starts just below the header and moves past each entry, but not past blank lines or
    // comments. With the header at 0, an entry at 1 and a blank line at 2, the new key goes in at
    // 2, above the blank line.
    std::size_t insertAt = *header + 1;
    for (std::size_t i = *header + 1; i < end; ++i) {
        std::string& line = m_lines[i].content;
        const auto lineKey = entryKey(line);
        if (!lineKey)
            continue;
        if (sameName(*lineKey, key)) {
            // Keeps the key's spelling and the blanks before "=": "Key = old" set to "new" becomes
            // "Key =new".
            line = line.substr(0, line.find('=') + 1) + stored;
            return true;
        }
        insertAt = i + 1;
    }
    if (insertAt > 0 && m_lines[insertAt - 1].ending.empty())
        m_lines[insertAt - 1].ending = ending;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt), Line { key + "=" + stored, ending });
    return true;
}

std::string ProfileFile::text() const
{
    std::string all = m_byteOrderMark ? "\xEF\xBB\xBF" : "";
    for (const Line& line : m_lines) {
        all += line.content;
        all += line.ending;
    }
    return all;
}

ErrorText ProfileFile::save(const std::string& path) const
{
    return replaceFileAtomically(path, text());
}

} // namespace qs
