#include "common/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qs {
namespace {

std::string describe(const char* what, const std::string& path, int error)
{
    return std::string(what) + " \"" + path + "\". " + std::strerror(error);
}

bool writeAll(int fd, std::string_view content)
{
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

mode_t modeForNewFile()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// Makes the rename itself durable; the new file is complete either way, so a
// failure here is not reported.
void syncParentFolder(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

ErrorText readWholeFile(const std::string& path, std::string& content)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return describe("Cannot open file", path, errno);
    content.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            return describe("Cannot read file", path, error);
        }
        if (got == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return std::nullopt;
}

ErrorText replaceFileAtomically(const std::string& path, std::string_view content)
{
    mode_t mode = modeForNewFile();
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            return describe("Cannot create file", path, EISDIR);
        if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return describe("Cannot create file", path, EACCES);
        mode = existing.st_mode & 07777;
    }

    std::vector<char> tempName(path.begin(), path.end());
    const char suffix[] = ".tmp-XXXXXX";
    tempName.insert(tempName.end(), suffix, suffix + sizeof suffix);

    const int fd = ::mkostemp(tempName.data(), O_CLOEXEC);
    if (fd < 0)
        return describe("Cannot create file", path, errno);

    const auto fail = [&](int error) -> ErrorText {
        ::close(fd);
        ::unlink(tempName.data());
        return describe("Cannot write file", path, error);
    };
    if (::fchmod(fd, mode) != 0)
        return fail(errno);
    if (!writeAll(fd, content))
        return fail(errno);
    if (::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(tempName.data());
        return describe("Cannot write file", path, error);
    }
    if (::rename(tempName.data(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(tempName.data());
        return describe("Cannot write file", path, error);
    }
    syncParentFolder(path);
    return std::nullopt;
}

} // namespace qs
