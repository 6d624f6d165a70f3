#include "common/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

// The file a symbolic link points to, so that replacing it keeps the link; the
// path itself for anything else (a dangling link is replaced as it stands).
std::string followLink(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return path;
    std::string target(resolved);
    std::free(resolved);
    return target;
}

} // namespace

ErrorText readWholeFile(const std::string& path, std::string& content)
{
    // Non-blocking, so that opening a pipe cannot hang; a regular file reads
    // the same either way.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return describe("Cannot open file", path, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return "Cannot open file \"" + path + "\". It is not a regular file.";
    }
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
    return replaceFileAtomically(path, [content](const ContentSink& write) { write(content); });
}

ErrorText replaceFileAtomically(const std::string& requestedPath, const std::function<void(const ContentSink&)>& produce)
{
    const std::string path = followLink(requestedPath);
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
    int writeError = 0;
    produce([&](std::string_view piece) {
        if (writeError == 0 && !writeAll(fd, piece))
            writeError = errno;
    });
    if (writeError != 0)
        return fail(writeError);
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
