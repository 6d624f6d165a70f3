// pugixml's parse of a project's three files and nothing more, linked with
// pugixml alone; given FILE too, it then saves an 8192-byte image there as
// the tool saves one (a temporary file beside it, written, flushed to disk,
// renamed, the folder flushed). The baseline of `qs20418-image compose
// PROJECT -o FILE` run as a program (ProgramRunsBenchmark.cpp).
//
//   qs20418-pugixml-parse PROJECT [FILE]
#include <pugixml.hpp>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kImageSize = 8192;

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool save(const std::string& path, const std::vector<char>& image)
{
    std::string temporary = path + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, image.data(), image.size()) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3)
        return 2;
    std::vector<char> image(kImageSize);
    for (const char* name : { "DNET_Net.xml", "DefOffset.xml", "pargen.xml" }) {
        pugi::xml_document document;
        const std::string path = std::string(argv[1]) + "/" + name;
        if (!document.load_file(path.c_str(), pugi::parse_default | pugi::parse_comments | pugi::parse_pi))
            return 1;
        // Something of each tree goes into the image, so that no parse is
        // left out.
        image[image.size() - 1] ^= static_cast<char>(document.first_child().name()[0]);
    }
    return argc == 3 && !save(argv[2], image) ? 1 : 0;
}
