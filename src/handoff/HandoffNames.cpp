/*
 * Turns free text into names that PLC tools accept and keeps them unique within one NameBook.
 * identifierWords reduces a text to words; take then makes the result start with a letter, fits it
 * into 40 characters and tries suffixes until it is neither a keyword nor handed out already.
 * Names are stored and compared in upper case. A name that no byte may get has to be reserved
 * before the takes it should affect.
 */
#include "handoff/HandoffNames.h"

#include <algorithm>
#include <iterator>

namespace qs::handoff {

namespace {

// Plain range tests, since isalpha depends on the locale and is undefined for negative char
// values, such as UTF-8 bytes where char is signed.
bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string upper(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return result;
}

// Cut to `length`, never ending in an underscore.
std::string cut(std::string name, std::size_t length)
{
    if (name.size() > length)
        name.resize(length);
    // The cut can land just behind a word: "Valve_1" at 6 characters is "Valve_", and a suffix put
    // to that would give a double underscore.
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

} // namespace

bool isIecKeyword(std::string_view name)
{
    // The keywords and elementary type names of IEC 61131-3, and END, which
    // several tools reserve besides.
    static constexpr std::string_view kKeywords[] = { "ACTION", "AND", "ANY", "ANY_BIT", "ANY_DATE", "ANY_INT",
        "ANY_NUM", "ANY_REAL", "ARRAY", "AT", "BOOL", "BY", "BYTE", "CASE", "CONFIGURATION", "CONSTANT", "DATE",
        "DATE_AND_TIME", "DINT", "DO", "DT", "DWORD", "ELSE", "ELSIF", "EN", "END", "END_ACTION", "END_CASE",
        "END_CONFIGURATION", "END_FOR", "END_FUNCTION", "END_FUNCTION_BLOCK", "END_IF", "END_PROGRAM", "END_REPEAT",
        "END_RESOURCE", "END_STEP", "END_STRUCT", "END_TRANSITION", "END_TYPE", "END_VAR", "END_WHILE", "ENO", "EXIT",
        "FALSE", "F_EDGE", "FOR", "FROM", "FUNCTION", "FUNCTION_BLOCK", "IF", "INITIAL_STEP", "INT", "INTERVAL", "LINT",
        "LREAL", "LWORD", "MOD", "NON_RETAIN", "NOT", "OF", "ON", "OR", "PRIORITY", "PROGRAM", "READ_ONLY",
        "READ_WRITE", "REAL", "REPEAT", "RESOURCE", "RETAIN", "RETURN", "R_EDGE", "SINGLE", "SINT", "STEP", "STRING",
        "STRUCT", "TASK", "THEN", "TIME", "TIME_OF_DAY", "TO", "TOD", "TRANSITION", "TRUE", "TYPE", "UDINT", "UINT",
        "ULINT", "UNTIL", "USINT", "VAR", "VAR_ACCESS", "VAR_CONFIG", "VAR_EXTERNAL", "VAR_GLOBAL", "VAR_INPUT",
        "VAR_IN_OUT", "VAR_OUTPUT", "VAR_TEMP", "WHILE", "WITH", "WORD", "WSTRING" };
    const std::string key = upper(name);
    return std::find(std::begin(kKeywords), std::end(kKeywords), key) != std::end(kKeywords);
}

bool isIecIdentifier(std::string_view name)
{
    if (name.empty() || name.size() > kMaxNameLength || isAsciiDigit(name.front()) || name.front() == '_'
        || name.back() == '_' || name.find("__") != std::string_view::npos)
        return false;
    for (const char c : name)
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '_')
            return false;
    return !isIecKeyword(name);
}

std::string identifierWords(std::string_view text)
{
    std::string words;
    bool gap = false;
    for (const char c : text) {
        if (isAsciiLetter(c) || isAsciiDigit(c)) {
            // The underscore waits for the next letter or digit, so separators at either end leave
            // none and a run of them gives one: "-a (b)" becomes "a_b".
            if (gap && !words.empty())
                words += '_';
            words += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return words;
}

void NameBook::reserve(std::string_view name)
{
    m_taken.insert(upper(name));
}

bool NameBook::taken(std::string_view name) const
{
    return m_taken.count(upper(name)) > 0;
}

std::string NameBook::take(std::string_view wanted, std::string_view fallback)
{
    std::string name = identifierWords(wanted);
    if (name.empty())
        name = identifierWords(fallback);
    if (name.empty() || isAsciiDigit(name.front()))
        name = "N" + name;
    name = cut(name, kMaxNameLength);
    // A reference, so that the loop's ++n moves the stored suffix on: the second "Valve" becomes
    // Valve_2 and leaves 3 behind, and the third tries Valve_3 straight away.
    unsigned& next = m_nextSuffix.try_emplace(upper(name), 2).first->second;
    for (unsigned& n = next; isIecKeyword(name) || taken(name); ++n) {
        const std::string suffix = "_" + std::to_string(n);
        // Built anew from the words each time, or suffixes would pile up as in Valve_2_3. The cut
        // leaves room for the suffix: with "_2", the stem keeps at most 38 characters.
        name = cut(identifierWords(wanted).empty() ? identifierWords(fallback) : identifierWords(wanted),
            kMaxNameLength - suffix.size());
        if (name.empty() || isAsciiDigit(name.front()))
            name = cut("N" + name, kMaxNameLength - suffix.size());
        name += suffix;
    }
    reserve(name);
    return name;
}

} // namespace qs::handoff
