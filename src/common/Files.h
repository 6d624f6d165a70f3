#pragma once

#include "common/Error.h"

#include <string>
#include <string_view>

namespace qs {

// Reads the whole file into `content`. The error names the path.
ErrorText readWholeFile(const std::string& path, std::string& content);

// Replaces the file at `path` with `content` so that a reader sees either the
// old file or the new one, never a part: the bytes go to a temporary file in
// the same folder, are flushed to disk, and the temporary file is renamed over
// the old one. On any failure the old file is left as it was and the error
// names the path. A file marked read-only (no write permission bit) is refused,
// as the user protected it.
ErrorText replaceFileAtomically(const std::string& path, std::string_view content);

} // namespace qs
