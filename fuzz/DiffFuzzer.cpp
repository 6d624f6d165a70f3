// diff on two projects of three fuzzed files each (pargen.xml, DNET_Net.xml
// and DefOffset.xml of A, then of B, cut at NULs), as the command-line tool
// runs it: it ends with 0, 1 or 2 and never crashes or throws, and a project
// that composes is equal to its own composed image.
#include "FuzzSupport.h"

#include "cli/ImageTool.h"

#include <sstream>
#include <sys/stat.h>

namespace {

int diff(const std::string& a, const std::string& b)
{
    std::ostringstream out;
    std::ostringstream err;
    const int status = qs::runImageTool({ "diff", a, b }, out, err);
    qs::fuzz::require(status == qs::kDiffEqual || status == qs::kDiffDiffer || status == qs::kDiffTrouble,
        "diff ends with 0, 1 or 2");
    qs::fuzz::require(status != qs::kDiffTrouble || !err.str().empty(), "trouble is told");
    return status;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto files = qs::fuzz::parts(data, size, 6);
    const std::string a = qs::fuzz::scratchFolder() + "/a";
    const std::string b = qs::fuzz::scratchFolder() + "/b";
    for (const std::string& folder : { a, b })
        ::mkdir(folder.c_str(), 0700);
    for (std::size_t side = 0; side < 2; ++side) {
        const std::string& folder = side == 0 ? a : b;
        qs::fuzz::writeBytes(folder + "/pargen.xml", files[3 * side]);
        qs::fuzz::writeBytes(folder + "/DNET_Net.xml", files[3 * side + 1]);
        qs::fuzz::writeBytes(folder + "/DefOffset.xml", files[3 * side + 2]);
    }
    diff(a, b);

    const std::string image = qs::fuzz::scratchFolder() + "/a.bin";
    std::ostringstream out;
    std::ostringstream err;
    if (qs::runImageTool({ "compose", a, "-o", image }, out, err) != qs::kToolSuccess)
        return 0;
    qs::fuzz::require(diff(a, image) == qs::kDiffEqual, "a project is equal to its composed image");
    diff(image, b);
    return 0;
}
