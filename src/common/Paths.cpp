/*
 * Answers questions about paths in two ways: some functions look only at the text, others ask the
 * file system. The textual ones do not see links, so the link check resolves both sides first and
 * only then compares names. Folder creation and the probe for optional files build on stat and
 * turn errno into messages that name the path.
 */
#include "common/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <sys/stat.h>

namespace qs {

std::string joinPath(const std::string& folder, const std::string& name)
{
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    path += kPathSeparator;
    path += name;
    return path;
}

std::string withoutTrailingSeparators(std::string path)
{
    while (!path.empty() && path.back() == kPathSeparator)
        path.pop_back();
    return path;
}

bool isAbsolutePath(const std::string& path)
{
    return !path.empty() && path.front() == kPathSeparator;
}

std::string lastName(const std::string& path)
{
    const std::size_t at = path.rfind(kPathSeparator);
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string parentFolder(const std::string& path)
{
    const std::size_t at = path.rfind(kPathSeparator);
    // Doubled separators go too: "/a//b" gives "/a".
    return at == std::string::npos ? std::string() : withoutTrailingSeparators(path.substr(0, at));
}

bool liesBelow(const std::string& path, const std::string& folder)
{
    // The separator test keeps "/p/abc" from counting as below "/p/a"; the size test before it
    // ensures there is a character to look at.
    if (path.compare(0, folder.size(), folder) != 0 || path.size() <= folder.size()
        || path[folder.size()] != kPathSeparator)
        return false;
    std::size_t start = folder.size() + 1;
    while (start <= path.size()) {
        std::size_t end = path.find(kPathSeparator, start);
        if (end == std::string::npos)
            end = path.size();
        const std::string_view part = std::string_view(path).substr(start, end - start);
        if (part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::optional<std::string> resolvedPath(const std::string& path)
{
    // Given a null buffer, realpath allocates the result with malloc, so free must release it.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt;
    return std::string(resolved.get());
}

bool linkLeadsInside(const std::string& path, const std::string& folder)
{
    struct stat info { };
    // lstat looks at the link itself. A path with nothing there passes as well, so a file yet to
    // be created is not refused.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return true;
    const std::optional<std::string> target = resolvedPath(path);
    const std::optional<std::string> resolvedFolder = resolvedPath(folder);
    // By name only once both are resolved: no link is left to lead elsewhere.
    return target && resolvedFolder && target->size() > resolvedFolder->size()
        && target->compare(0, resolvedFolder->size(), *resolvedFolder) == 0
        && (*target)[resolvedFolder->size()] == kPathSeparator;
}

bool isWindowsOpenableName(const std::string& name)
{
    if (name.empty() || name.back() == '.')
        return false;
    // Without the cast a byte from 0x80 up could be negative and count as a control character,
    // which would refuse UTF-8 names.
    return std::none_of(name.begin(), name.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x20 || std::strchr("\"*<>?|\\", c) != nullptr; });
}

bool folderExists(const std::string& path)
{
    struct stat info { };
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

ErrorText createFolders(const std::string& folder, mode_t mode)
{
    // Starting at 1 skips the root separator: "/a/b" tries "/a" and then, once find returns npos,
    // the whole path.
    std::string::size_type next = 1;
    for (;;) {
        next = folder.find(kPathSeparator, next);
        const std::string level = folder.substr(0, next);
        // EEXIST is let through, as another process may have made the folder meanwhile; if a file
        // stands there instead, the next mkdir or the check after the loop reports it.
        if (!folderExists(level) && ::mkdir(level.c_str(), mode) != 0 && errno != EEXIST)
            return "Unable to create the folder " + quoted(level) + ": " + std::strerror(errno);
        if (next == std::string::npos)
            break;
        ++next;
    }
    if (!folderExists(folder))
        return quoted(folder) + " is not a folder";
    return std::nullopt;
}

bool fileExists(const std::string& path)
{
    struct stat info { };
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

Expected<bool> probeOptionalFile(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0) {
        // Kept because the lstat below may overwrite errno.
        const int error = errno;
        struct stat link { };
        // Must come before the plain ENOENT case: stat reports a dangling link as missing, and
        // only lstat shows the link itself.
        if (error == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return failure("Cannot open file " + quoted(path) + ". It is a symbolic link to nothing.");
        if (error == ENOENT)
            return false;
        return failure("Cannot open file " + quoted(path) + ". " + std::strerror(error));
    }
    if (S_ISDIR(info.st_mode))
        return failure("Cannot open file " + quoted(path) + ". It is a folder.");
    if (!S_ISREG(info.st_mode))
        return failure("Cannot open file " + quoted(path) + ". It is not a regular file.");
    return true;
}

} // namespace qs
