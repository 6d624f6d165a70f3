// The remembered address as the update dialog splits it: an address it
// accepts has four parts from 0 to 255, and those parts, joined again, split
// into themselves.
#include "FuzzSupport.h"

#include "common/WholeNumber.h"
#include "update/IpAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto parts = qs::splitIpAddress(text);
    if (!parts)
        return 0;
    for (const std::string& part : *parts)
        qs::fuzz::require(qs::wholeNumberInRange(part, 0, 255), "every accepted part is a number from 0 to 255");
    const auto again = qs::splitIpAddress(qs::joinIpAddress(*parts));
    qs::fuzz::require(again.has_value() && *again == *parts, "the joined parts split into themselves");
    return 0;
}
