#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qs {

// Empty when an operation succeeded, else the text of what went wrong.
using ErrorText = std::optional<std::string>;

// The text of an unhandled error as the application-wide handler shows it:
// a full stop is appended when the last character sorts after ".", so
// "Disk full" becomes "Disk full." while "Done." or "(x)" stay as they are.
std::string unhandledErrorText(std::string message);

// The text in double quotes, for naming a file, value or element in a message.
std::string quoted(std::string_view text);

} // namespace qs
