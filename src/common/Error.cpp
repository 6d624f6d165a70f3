/*
 * Finishes message texts; quotes inside a quoted text are not escaped.
 */
#include "common/Error.h"

namespace qs {

std::string unhandledErrorText(std::string message)
{
    // Unsigned, so a non-ASCII UTF-8 ending also sorts after the full stop.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}

std::string quoted(std::string_view text)
{
    std::string result;
    result.reserve(text.size() + 2);
    result += '"';
    result += text;
    result += '"';
    return result;
}

} // namespace qs
