#pragma once

#include "common/Error.h"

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

// For readers to whom a missing file is no error: `present` tells whether a
// file is there to read. Only "no such file" counts as missing; a path that
// cannot be examined (a folder that cannot be searched, a link that dangles
// or loops) or that holds anything but a regular file (a folder, a device)
// is an error naming the path, so that defaults never stand in for a file
// that exists but cannot be read, and a later save never replaces it.
ErrorText probeOptionalFile(const std::string& path, bool& present);

} // namespace qs
