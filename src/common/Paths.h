#pragma once

#include <string>

namespace qs {

// Paths are absolute, without a trailing separator, and joined with the
// host's separator.
inline constexpr char kPathSeparator = '/';

// folder + separator + name.
std::string joinPath(const std::string& folder, const std::string& name);

bool folderExists(const std::string& path);
// True for anything but a folder at that path (a regular file, a link to one,
// a device): readers treat such a path as "the file exists" and report what
// goes wrong when they read it.
bool fileExists(const std::string& path);

} // namespace qs
