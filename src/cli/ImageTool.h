#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace qs {

// Exit statuses of the command-line tool.
inline constexpr int kToolSuccess = 0;
inline constexpr int kToolFailure = 1; // composition failed, the image is not sound, an EDS is broken
inline constexpr int kToolUsage = 2;

// Exit statuses of `diff`, the convention of diff(1).
inline constexpr int kDiffEqual = 0;
inline constexpr int kDiffDiffer = 1;
inline constexpr int kDiffTrouble = 2; // a usage error, or a side that cannot be read

// The command-line tool qs20418-image without its process: `args` are the
// arguments after the program name.
//   compose PROJECT_DIR [-o FILE]   writes what "Update Device" writes
//   inspect FILE [--json]           decodes and verifies an image
//   report PROJECT_DIR [--format html|csv|json] [-o FILE]
//                                   the project for the PLC programmer and the reviewer
//   diff A B [--json]               two projects or images compared in the field's terms
//   eds FILE... [--json]            identity and I/O sizes of device data sheets
//   plan PROJECT_DIR [--thick M] [--thin M] [--drops L1,L2,...] [--json]
//                                   the DeviceNet bus: frames, bus time, cable limits
//   handoff PROJECT_DIR -o DIR [--module NAME] [--gateway-eds FILE] [--json]
//                                   the PLC programmer's pack
//   bus-check PROJECT_DIR LOG [--window SECONDS] [--json]
//                                   a candump log of the bus against the project
//   place PROJECT_DIR [--order row|id|size] [--align 1|2|4] [--slot IN[,OUT]]
//         [--start N] [--all] [--from-csv FILE] [--dry-run] [--json]
//                                   places the slave bytes, replacing DefOffset.xml
int runImageTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The tool's last resort, called in a catch block around runImageTool: names
// the exception on `err` and gives the command's error status (kDiffTrouble
// for diff, kToolFailure otherwise).
int unexpectedErrorStatus(const std::vector<std::string>& args, std::ostream& err) noexcept;

} // namespace qs
