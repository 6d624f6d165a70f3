// The image inspector on any bytes: it never crashes, and its text and JSON
// reports agree on soundness.
#include "FuzzSupport.h"

#include "image/ImageInspection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const qs::ImageInspection inspection
        = qs::inspectImage(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string text = qs::inspectionText(inspection);
    const std::string json = qs::inspectionJson(inspection);
    const bool soundInText = text.find("The image is sound.") != std::string::npos;
    const bool soundInJson = json.find("\"sound\": true") != std::string::npos;
    qs::fuzz::require(soundInText == inspection.sound() && soundInJson == inspection.sound(), "reports agree");
    return 0;
}
