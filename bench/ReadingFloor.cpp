// The floor under any reading of a project: each of the three files read
// through one 1 MiB buffer, reused, with memchr finding every '<'. It prints
// the count, so that nothing is left out; what a program spends beyond this
// is its own work (ProgramRunsBenchmark.cpp).
//
//   qs20418-reading-floor PROJECT...
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    constexpr std::size_t kBufferSize = std::size_t { 1 } << 20;
    const std::unique_ptr<char[]> buffer(new char[kBufferSize]);
    unsigned long long tags = 0;
    for (int project = 1; project < argc; ++project) {
        for (const char* name : { "DNET_Net.xml", "DefOffset.xml", "pargen.xml" }) {
            const std::string path = std::string(argv[project]) + "/" + name;
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return 1;
            for (ssize_t got; (got = ::read(fd, buffer.get(), kBufferSize)) != 0;) {
                if (got < 0) {
                    ::close(fd);
                    return 1;
                }
                const char* at = buffer.get();
                const char* const end = at + got;
                while ((at = static_cast<const char*>(std::memchr(at, '<', static_cast<std::size_t>(end - at))))
                    != nullptr) {
                    ++tags;
                    ++at;
                }
            }
            ::close(fd);
        }
    }
    std::printf("%llu\n", tags);
    return 0;
}
