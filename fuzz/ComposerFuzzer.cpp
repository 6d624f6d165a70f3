// The composer on a project of three fuzzed files (pargen.xml, DNET_Net.xml
// and DefOffset.xml, cut at NULs): it never crashes, and every image it
// composes passes the image check, which refuses anything the composer never
// writes.
#include "FuzzSupport.h"

#include "image/ImageCheck.h"
#include "image/ImageComposer.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto files = qs::fuzz::parts(data, size, 3);
    const std::string folder = qs::fuzz::scratchFolder();
    qs::fuzz::writeBytes(folder + "/pargen.xml", files[0]);
    qs::fuzz::writeBytes(folder + "/DNET_Net.xml", files[1]);
    qs::fuzz::writeBytes(folder + "/DefOffset.xml", files[2]);
    static const auto composer = std::make_unique<qs::ImageComposer>();
    if (composer->composeImage(folder))
        return 0;
    const qs::ConfigImage& image = composer->image();
    const qs::ImageCheck checked
        = qs::checkImage(std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
    if (!checked.sound())
        std::fprintf(stderr, "%s\n", checked.errors.front().c_str());
    qs::fuzz::require(checked.sound(), "a composed image is sound");
    return 0;
}
