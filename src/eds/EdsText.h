#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qs::eds {

// The syntax of an Electronic Data Sheet, the INI-like text a device maker
// publishes: "[Section]" lines, then entries "Keyword = field, field, ...;"
// that may span lines, "$" comments to the end of a line, quoted strings
// (adjacent quoted parts are one string) and empty fields. Nothing here knows
// what a section or keyword means (EdsDevice.h does).

struct Field {
    std::string text; // a quoted field without its quotes, a bare one trimmed
    bool quoted = false;
    std::size_t line = 0; // where the field begins, from 1

    bool operator==(const Field& other) const { return text == other.text && quoted == other.quoted; }
};

struct Entry {
    std::string keyword;
    std::vector<Field> fields; // at least one: "Key = ;" holds one empty field
    std::size_t line = 0;

    bool operator==(const Entry& other) const { return keyword == other.keyword && fields == other.fields; }
};

struct Section {
    std::string name; // between the brackets, trimmed
    std::vector<Entry> entries;
    std::size_t line = 0;

    bool operator==(const Section& other) const { return name == other.name && entries == other.entries; }
};

struct Document {
    std::vector<Section> sections;

    bool operator==(const Document& other) const { return sections == other.sections; }
};

// Where reading stopped: the line (from 1) and what is wrong there.
struct Fault {
    std::size_t line = 0; // 0: the file as a whole
    std::string message;
};

// The sections read before a fault stay in `document`.
struct DocumentRead {
    Document document;
    std::optional<Fault> fault;
};

// Whether the entries of a section are kept; a section left out is still
// read for its syntax, so a fault in it is found, but costs no memory.
using SectionFilter = std::function<bool(std::string_view name)>;

// Reads UTF-8 text (see decodeEdsBytes); a line ends at LF, CRLF or a lone
// CR. One pass, linear in the text. Fault messages are valid UTF-8 without
// control characters, whatever the text holds.
DocumentRead parseDocument(std::string_view text, const SectionFilter& keep = {});

// The document as text that parses back to the same document.
std::string printDocument(const Document& document);

// The file's text as a message quotes it: in quotes, at most 40 characters
// (cut between characters, "..." after), valid UTF-8 with control characters
// as U+FFFD, so that a terminal shows a message rather than acting on it.
std::string excerpt(std::string_view text);

// Section names and keywords compare without regard to case.
bool sameName(std::string_view a, std::string_view b);

// The bytes of a file as UTF-8 text: UTF-8 (with or without a byte-order
// mark) as it is, UTF-16 with a byte-order mark converted, anything else
// read as Latin-1, in which most older data sheets were written.
std::string decodeEdsBytes(std::string_view bytes);

} // namespace qs::eds
