/*
 * Builds message texts by plain concatenation, without escaping what they are given.
 */
#include "common/Error.h"

namespace qs {

std::string unhandledErrorText(std::string message)
{
    // The cast makes bytes from 0x80 up, as in UTF-8 letters, sort after '.' even where char is
    // signed.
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

std::string fileError(const std::string& path, std::string_view what)
{
    std::string result;
    result.reserve(path.size() + 2 + what.size());
    result += path;
    result += ": ";
    result += what;
    return result;
}

} // namespace qs
