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

// An error whose text does not name its file yet, spelled the one way such
// an error is given its file: the path, ": ", then what went wrong
// ("/plant/DefOffset.xml: Error parsing element ..."). A message that names
// the file itself reads "Cannot open file " + quoted(path) + ". " + reason.
std::string fileError(const std::string& path, std::string_view what);

} // namespace qs
