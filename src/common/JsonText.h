#pragma once

#include <string>
#include <string_view>

namespace qs::json {

// The text as a JSON string literal, quotes included. Mnemonics are free
// text, so every control character (C0, DEL and C1) is escaped, and names come from files
// and folders in any encoding, so bytes that are not valid UTF-8 become
// U+FFFD: the result is always valid UTF-8.
std::string quote(std::string_view text);

// `"key": "path"` for a path a program may open again; when the path is not
// valid UTF-8 (so quote() shows it with U+FFFD), `"keyBytes": "<hex>"`
// follows with its exact bytes.
std::string pathMember(std::string_view key, std::string_view path);

} // namespace qs::json
