// The image check on any bytes: it never crashes, and its text and JSON
// reports agree on soundness.
#include "FuzzSupport.h"

#include "image/ImageCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const qs::ImageCheck checked = qs::checkImage(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string text = qs::imageCheckText(checked);
    const std::string json = qs::imageCheckJson(checked);
    const bool soundInText = text.find("The image is sound.") != std::string::npos;
    const bool soundInJson = json.find("\"sound\": true") != std::string::npos;
    qs::fuzz::require(soundInText == checked.sound() && soundInJson == checked.sound(), "reports agree");
    return 0;
}
