#include "common/WholeNumber.h"

namespace qs {
namespace {

int digitValue(char c, int base)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    // Letters get their hexadecimal value first and are refused here when the base is 10: "a" is
    // 10 in base 16 and -1 in base 10.
    return value < base ? value : -1;
}

} // namespace

std::optional<std::int32_t> parseWholeNumber(std::string_view text)
{
    // Most texts are plain decimal numbers ("0" to "499").
    if (const std::optional<std::int32_t> plain = plainDecimalNumber(text))
        return plain;
    // A word such as "None", which most rows of an offset map hold, fails on
    // its first character.
    if (text.empty()
        || (digitValue(text[0], 10) < 0 && text[0] != ' ' && text[0] != '-' && text[0] != '+' && text[0] != '$'
            && text[0] != 'x' && text[0] != 'X'))
        return std::nullopt;

    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;

    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        negative = text[pos] == '-';
        ++pos;
    }

    int base = 10;
    const std::string_view rest = text.substr(pos);
    if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        base = 16;
        pos += 2;
    } else if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
        base = 16;
        pos += 1;
    }

    if (pos >= text.size())
        return std::nullopt;

    // Accumulate in 64 bits; a 32-bit overflow is caught on every digit, so the
    // accumulator never exceeds 2^31 * 16.
    const std::int64_t limit = negative ? std::int64_t { 2147483648 } : std::int64_t { 2147483647 };
    std::int64_t value = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = digitValue(text[pos], base);
        if (digit < 0)
            return std::nullopt;
        value = value * base + digit;
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

std::int32_t wholeNumberOr(std::string_view text, std::int32_t fallback)
{
    return parseWholeNumber(text).value_or(fallback);
}

bool wholeNumberInRange(std::string_view text, std::int32_t low, std::int32_t high)
{
    const auto value = parseWholeNumber(text);
    return value && *value >= low && *value <= high;
}

} // namespace qs
