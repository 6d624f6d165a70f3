#pragma once

#include <string>
#include <string_view>

namespace qs::json {

// The text as a JSON string literal, quotes included. Mnemonics are free
// text, so every control character is escaped; UTF-8 passes unchanged.
std::string quote(std::string_view text);

} // namespace qs::json
