#pragma once

#include "common/Error.h"

#include <optional>
#include <string>
#include <vector>

namespace qs {

// An INI file edited in place, line by line, the way the Windows profile API
// does it: section and key names match without regard to case, a key's value
// is replaced on its own line, and every other line (foreign sections and
// keys, comments, blank lines, line endings) is kept byte for byte.
class ProfileFile {
public:
    // Reads the file; a missing file is an empty profile. A file that exists
    // but cannot be read is an error, so that a later save cannot wipe it.
    ErrorText load(const std::string& path);

    // The value of the key, trimmed of blanks and of one pair of enclosing
    // quotes; nothing when the section or key is missing.
    std::optional<std::string> value(const std::string& section, const std::string& key) const;

    // Sets the key, creating the section (at the end) and the key (after the
    // section's last entry) when missing. A value holding a line break cannot
    // be stored on one line: it is refused and false returned. A value that
    // value() would change (blanks at either end, enclosing quotes) is
    // written in double quotes, so that it always reads back unchanged.
    bool setValue(const std::string& section, const std::string& key, const std::string& value);

    // The whole text as it would be written.
    std::string text() const;

    // Replaces the file atomically with text().
    ErrorText save(const std::string& path) const;

private:
    struct Line {
        std::string content; // without the line ending
        std::string ending; // "\n", "\r\n", "\r" or "" for a last line without one
    };

    std::optional<std::size_t> findSection(const std::string& section) const;
    std::size_t sectionEnd(std::size_t header) const;
    std::string newLineEnding() const;

    std::vector<Line> m_lines;
    bool m_byteOrderMark = false;
};

} // namespace qs
