#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace qs::handoff {

// A PLC tool takes a name only when it is an IEC 61131-3 identifier, and
// Logix Designer only up to 40 characters, so every name of the hand-off
// pack keeps to both.
inline constexpr std::size_t kMaxNameLength = 40;

// Letters and digits of ASCII in runs joined by single underscores, not
// starting with a digit, at most kMaxNameLength characters, and no keyword.
bool isIecIdentifier(std::string_view name);

// A reserved word of IEC 61131-3 (END, TYPE, BYTE, …), without regard to case.
bool isIecKeyword(std::string_view name);

// The letters and digits of a free text as identifier words joined by
// single underscores ("Valve 1 (coil A)" gives "Valve_1_coil_A"); empty
// when it has none.
std::string identifierWords(std::string_view text);

// Hands out names that are unique without regard to case: a wanted name
// that is no identifier is mended (a digit first gets an "N" before it, a
// keyword or a taken name a "_2", "_3", … after it, cut to fit).
class NameBook {
public:
    // Keeps `name` from being handed out (a type or spare member name).
    void reserve(std::string_view name);
    // `wanted` as identifierWords gives it, or `fallback` when it has none.
    std::string take(std::string_view wanted, std::string_view fallback);

private:
    bool taken(std::string_view name) const;
    std::unordered_set<std::string> m_taken; // upper case
    // Per wanted name (upper case), the suffix to try next: a thousand bytes
    // of one mnemonic are named in linear time, not each from _2 up.
    std::unordered_map<std::string, unsigned> m_nextSuffix;
};

} // namespace qs::handoff
