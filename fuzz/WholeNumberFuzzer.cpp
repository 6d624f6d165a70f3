// The whole-number rule against a second, plainly written reading of it.
#include "FuzzSupport.h"

#include "common/WholeNumber.h"

#include <cctype>
#include <optional>

namespace {

// Takes the text apart in a fixed order: leading spaces, one sign, one hex prefix, then digits to
// the end. " -0x1F" gives -31, while "- 5", "5 " and "0x" are refused.
std::optional<long long> reference(std::string text)
{
    const std::size_t start = text.find_first_not_of(' ');
    text = start == std::string::npos ? std::string() : text.substr(start);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.erase(0, 1);
    }
    int base = 10;
    if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
        base = 16;
        text.erase(0, 2);
    } else if (!text.empty() && (text[0] == '$' || text[0] == 'x' || text[0] == 'X')) {
        base = 16;
        text.erase(0, 1);
    }
    if (text.empty())
        return std::nullopt;
    for (const char c : text) {
        if (base == 10 ? !std::isdigit(static_cast<unsigned char>(c)) : !std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    // Leading zeros must not count towards the length limit below. The cap at size minus one keeps
    // the last digit of an all-zero text, so "000" becomes "0" and not an empty string.
    text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
    // Twelve digits, even hex ones, stay below 2^48, so the conversion below cannot overflow and
    // throw.
    if (text.size() > 12)
        return std::nullopt;
    const long long magnitude = std::stoll(text, nullptr, base);
    const long long value = negative ? -magnitude : magnitude;
    if (value < -2147483648LL || value > 2147483647LL)
        return std::nullopt;
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto parsed = qs::parseWholeNumber(text);
    const auto expected = reference(text);
    // Goes before the comparison of values, so that dereferencing the expected value is valid
    // whenever the parser accepted the text.
    qs::fuzz::require(parsed.has_value() == expected.has_value(), "both readings accept the same texts");
    if (parsed)
        qs::fuzz::require(*parsed == *expected, "both readings give the same value");
    return 0;
}
