#pragma once

#include "common/Error.h"
#include "common/Expected.h"

#include <optional>
#include <string>
#include <sys/types.h>

namespace qs {

// Paths are absolute, without a trailing separator, and joined with the
// host's separator.
inline constexpr char kPathSeparator = '/';

// folder + separator + name.
std::string joinPath(const std::string& folder, const std::string& name);

// The path as given, without the separators at its end ("/" gives "").
std::string withoutTrailingSeparators(std::string path);

// True for a path that starts at the root.
bool isAbsolutePath(const std::string& path);

// The part after the last separator: a file's or folder's own name; the
// whole path when it has no separator.
std::string lastName(const std::string& path);

// The part before the last separator, without trailing separators; "" for a
// name in the root or a path without a separator.
std::string parentFolder(const std::string& path);

// True when `path` names something below `folder` by name alone: `folder`,
// a separator, then one or more names, none of them "." or "..". Links are
// not looked at; a caller that must not leave `folder` through one resolves
// both first (linkLeadsInside).
bool liesBelow(const std::string& path, const std::string& folder);

// The absolute path with every link, "." and ".." resolved, as the file
// system has it; nothing when the path or a link on it does not exist.
std::optional<std::string> resolvedPath(const std::string& path);

// True unless `path` is a symbolic link whose target, resolved, lies outside
// the resolved `folder` or does not exist: the rule for following a link
// that a project brings along.
bool linkLeadsInside(const std::string& path, const std::string& folder);

// The names a Windows program (the updater, under Wine) cannot open, as the
// user reads the rule.
inline constexpr const char* kNamesWindowsCannotOpen
    = "a name that holds a control character or any of \" * < > ? | \\, or that ends in a dot";

// False for a folder or file name that is one of those: Wine refuses these
// characters in a name, and Windows drops a final dot.
bool isWindowsOpenableName(const std::string& name);

bool folderExists(const std::string& path);

// Creates `folder` and its missing parents with `mode`, as `mkdir -p` does;
// the error names the folder that could not be made.
ErrorText createFolders(const std::string& folder, mode_t mode = 0777);
// True for anything but a folder at that path (a regular file, a link to one,
// a device): readers treat such a path as "the file exists" and report what
// goes wrong when they read it.
bool fileExists(const std::string& path);

// For readers to whom a missing file is no error: whether a file is there to
// read. Only "no such file" counts as missing; a path that
// cannot be examined (a folder that cannot be searched, a link that dangles
// or loops) or that holds anything but a regular file (a folder, a device)
// is an error naming the path, so that defaults never stand in for a file
// that exists but cannot be read, and a later save never replaces it.
Expected<bool> probeOptionalFile(const std::string& path);

} // namespace qs
