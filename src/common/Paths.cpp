#include "common/Paths.h"

#include <cerrno>
#include <cstring>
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

bool folderExists(const std::string& path)
{
    struct stat info { };
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool fileExists(const std::string& path)
{
    struct stat info { };
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

ErrorText probeOptionalFile(const std::string& path, bool& present)
{
    present = false;
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        struct stat link { };
        if (error == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return "Cannot open file " + quoted(path) + ". It is a symbolic link to nothing.";
        if (error == ENOENT)
            return std::nullopt;
        return "Cannot open file " + quoted(path) + ". " + std::strerror(error);
    }
    if (S_ISDIR(info.st_mode))
        return "Cannot open file " + quoted(path) + ". It is a folder.";
    if (!S_ISREG(info.st_mode))
        return "Cannot open file " + quoted(path) + ". It is not a regular file.";
    present = true;
    return std::nullopt;
}

} // namespace qs
