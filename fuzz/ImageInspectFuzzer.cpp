// inspect and diff on arbitrary image files, as the command-line tool runs
// them. The input: a byte of flags, then image A; image B is A with the
// changes of the input's tail. Bytes 1 and 2 give A's length in the input
// (little-endian, at most what is there); the tail after A is changes of
// three bytes each (position, little-endian, and the new byte). Each flag
// pair chooses an image's form: 8192 bytes (cut or filled with zeros, and
// with bit 2 or 5 its checksum made right, so that the checks behind it are
// reached), as given, or longer than an image.
// Properties: inspect ends with 0 or 1, a file of another size than 8192
// bytes with 1; diff with 0, 1 or 2, the same both ways round, and 0 for an
// image with itself when inspect finds it sound; trouble is told on standard
// error, success never; the output is UTF-8 and --json gives JSON.
#include "FuzzSupport.h"
#include "JsonCheck.h"

#include "cli/ImageTool.h"
#include "image/ConfigImage.h"

#include <sstream>

namespace {

struct Run {
    int status = -1;
    std::string out;
    std::string err;
};

Run run(const std::vector<std::string>& args)
{
    std::ostringstream out;
    std::ostringstream err;
    Run r;
    r.status = qs::runImageTool(args, out, err);
    r.out = out.str();
    r.err = err.str();
    qs::fuzz::require(qs::fuzz::validUtf8(r.out) && qs::fuzz::validUtf8(r.err), "the output is UTF-8");
    if (args.back() == "--json" && !r.out.empty())
        qs::fuzz::require(qs::fuzz::JsonCheck::isJson(r.out), "--json prints JSON");
    return r;
}

Run inspect(const std::string& path, bool json)
{
    const Run r = json ? run({ "inspect", path, "--json" }) : run({ "inspect", path });
    qs::fuzz::require(r.status == qs::kToolSuccess || r.status == qs::kToolFailure, "inspect ends with 0 or 1");
    qs::fuzz::require((r.status == qs::kToolSuccess) == r.err.empty(), "inspect tells a failure, and only one");
    return r;
}

int diff(const std::string& a, const std::string& b, bool json)
{
    const Run r = json ? run({ "diff", a, b, "--json" }) : run({ "diff", a, b });
    qs::fuzz::require(r.status == qs::kDiffEqual || r.status == qs::kDiffDiffer || r.status == qs::kDiffTrouble,
        "diff ends with 0, 1 or 2");
    qs::fuzz::require((r.status == qs::kDiffTrouble) == !r.err.empty(), "diff tells trouble, and only trouble");
    return r.status;
}

// The image in the form that two bits of the flags choose.
std::string shaped(std::string bytes, unsigned form, bool rightChecksum)
{
    switch (form & 3u) {
    case 1: // as given
        return bytes;
    case 2: // longer than an image
        bytes.resize(qs::kImageSize + 1 + bytes.size() % 64, '\0');
        return bytes;
    default:
        bytes.resize(qs::kImageSize, '\0');
        if (rightChecksum) {
            auto* image = reinterpret_cast<std::uint8_t*>(bytes.data());
            const std::uint32_t sum = qs::settingsChecksum(image);
            for (std::size_t i = 0; i < 4; ++i)
                image[qs::kChecksumOffset + i] = static_cast<std::uint8_t>(sum >> (8 * i));
        }
        return bytes;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const unsigned flags = data[0];
    const std::size_t length = std::min<std::size_t>(data[1] | static_cast<std::size_t>(data[2]) << 8, size - 3);
    const std::string given(reinterpret_cast<const char*>(data + 3), length);
    std::string changed = given;
    for (std::size_t at = 3 + length; at + 3 <= size; at += 3) {
        const std::size_t position = data[at] | static_cast<std::size_t>(data[at + 1]) << 8;
        if (changed.size() <= position)
            changed.resize(position + 1, '\0');
        changed[position] = static_cast<char>(data[at + 2]);
    }
    const std::string a = qs::fuzz::scratchFolder() + "/a.bin";
    const std::string b = qs::fuzz::scratchFolder() + "/b.bin";
    const std::string imageA = shaped(given, flags, flags & 4u);
    const std::string imageB = shaped(changed, flags >> 3, flags & 32u);
    qs::fuzz::writeBytes(a, imageA);
    qs::fuzz::writeBytes(b, imageB);

    const bool json = flags & 64u;
    const Run inspected = inspect(a, json);
    if (imageA.size() != qs::kImageSize)
        qs::fuzz::require(inspected.status == qs::kToolFailure, "a file of another size is no image");
    inspect(b, !json);
    const int forth = diff(a, b, json);
    const int back = diff(b, a, !json);
    qs::fuzz::require(forth == back, "diff gives the same status both ways round");
    if (inspected.status == qs::kToolSuccess)
        qs::fuzz::require(diff(a, a, json) == qs::kDiffEqual, "a sound image equals itself");
    return 0;
}
