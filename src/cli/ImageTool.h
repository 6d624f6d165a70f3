#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace qs {

// Exit statuses of the command-line tool.
inline constexpr int kToolSuccess = 0;
inline constexpr int kToolFailure = 1; // composition failed, or the image is not sound
inline constexpr int kToolUsage = 2;

// The command-line tool qs20418-image without its process: `args` are the
// arguments after the program name.
//   compose PROJECT_DIR [-o FILE]   writes what "Update Device" writes
//   inspect FILE [--json]           decodes and verifies an image
int runImageTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace qs
