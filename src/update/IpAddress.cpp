#include "update/IpAddress.h"

#include "common/WholeNumber.h"

#include <string_view>

namespace qs {
namespace {

// Blanks and control characters, as far as a remembered address goes.
bool isTrimmed(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isTrimmed(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isTrimmed(text.back()))
        text.remove_suffix(1);
    return text;
}

// Splits `rest` at its first "." into the trimmed part before it and the
// trimmed rest after it; false when there is no ".".
bool splitAtDot(std::string_view& rest, std::string& part)
{
    const std::size_t dot = rest.find('.');
    if (dot == std::string_view::npos)
        return false;
    part = std::string(trim(rest.substr(0, dot)));
    rest = trim(rest.substr(dot + 1));
    return true;
}

} // namespace

std::optional<IpAddressParts> splitIpAddress(const std::string& text)
{
    IpAddressParts parts;
    std::string_view rest = trim(text);
    for (std::size_t i = 0; i < 3; ++i) {
        if (!splitAtDot(rest, parts[i]))
            return std::nullopt;
    }
    parts[3] = std::string(rest); // may hold further dots, and then is no number
    for (const std::string& part : parts) {
        if (!wholeNumberInRange(part, 0, 255))
            return std::nullopt;
    }
    return parts;
}

std::string joinIpAddress(const IpAddressParts& parts)
{
    return parts[0] + "." + parts[1] + "." + parts[2] + "." + parts[3];
}

std::string dottedAddress(const std::uint8_t (&octets)[4])
{
    return std::to_string(octets[0]) + "." + std::to_string(octets[1]) + "." + std::to_string(octets[2]) + "."
        + std::to_string(octets[3]);
}

} // namespace qs
