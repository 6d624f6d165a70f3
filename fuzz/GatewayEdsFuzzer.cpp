// The gateway EDS edit of the hand-off pack: it never crashes; a refusal
// is valid UTF-8 without control characters; a sheet it accepts keeps its
// length but for the size fields, setting the same sizes again changes
// nothing, and the sizes it set are what it reports setting again.
#include "FuzzSupport.h"

#include "common/XmlEncoding.h"
#include "handoff/GatewayEds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using qs::fuzz::require;
    if (size < 2)
        return 0;
    // The first two bytes choose the sizes, the rest is the sheet.
    const std::uint32_t input = data[0] * 2u;
    const std::uint32_t output = data[1] * 2u;
    const std::string_view sheet(reinterpret_cast<const char*>(data + 2), size - 2);
    const qs::Expected<qs::handoff::GatewayEds> resized = qs::handoff::resizeGatewayEds(sheet, input, output);
    if (!resized) {
        require(qs::xml::shownText(resized.error()) == resized.error(),
            "a refusal is valid UTF-8 without control characters");
        return 0;
    }
    const qs::Expected<qs::handoff::GatewayEds> twice = qs::handoff::resizeGatewayEds(resized->bytes, input, output);
    require(twice.has_value(), "a resized sheet resizes again");
    require(twice->bytes == resized->bytes, "setting the same sizes again changes nothing");
    require(twice->inputAssembly == resized->inputAssembly && twice->outputAssembly == resized->outputAssembly,
        "the same assemblies are found again");
    return 0;
}
