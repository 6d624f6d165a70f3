/*
 * Runs the image tool's command line, from the arguments to the exit status. parseCommandLine
 * turns the arguments into a row of kCommands and a CommandInput, or into a status when help, the
 * version or a usage error ends the run; runImageTool then calls the row's function and checks
 * that standard output took what was written. The two tables drive the parsing, the help and the
 * failure status, so a command or option is described once and looked up by the rest. Command
 * functions print results to `out`, send messages to `err` through tell or usageError, and return
 * their status. compose and report pass an -o FILE through writeOutput, which refuses the files
 * the command reads.
 */
#include "cli/ImageTool.h"

#include "bus/BusPlan.h"

#include "AppInfo.h"
#include "cli/EdsListing.h"
#include "cli/StandardOutput.h"
#include "common/Error.h"
#include "common/Files.h"
#include "common/JsonText.h"
#include "common/Paths.h"
#include "common/ProjectFiles.h"
#include "eds/Catalogue.h"
#include "handoff/HandoffNames.h"
#include "handoff/HandoffPack.h"
#include "image/ImageCheck.h"
#include "image/ImageComposer.h"
#include "netcheck/BusWatch.h"
#include "netcheck/CandumpLog.h"
#include "offsets/Automap.h"
#include "offsets/OffsetProject.h"
#include "offsets/PlacementCsv.h"
#include "review/Configuration.h"
#include "review/ConfigurationDiff.h"
#include "review/ProjectReport.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>
#include <sys/stat.h>

namespace qs {
namespace {

// mainHelp spells the program name out in its own text, so a new name has to be put there as well.
constexpr const char* kProgram = "qs20418-image";

// Like the other help texts, this one starts after the usage line and ends with a newline:
// commandHelp puts the synopsis in front and, for commands that read projects, the folder rule
// behind.
constexpr const char* kComposeHelp
    = "Composes the configuration image from the project's pargen.xml, DNET_Net.xml and\n"
      "DefOffset.xml and writes it, replacing the file atomically.\n"
      "\n"
      "  -o, --output FILE   write the image to FILE instead of PROJECT_DIR/bin/bank.bin\n"
      "                      (replaced atomically; a pipe or a device such as /dev/stdout\n"
      "                      is written into; never one of the project's files, and a\n"
      "                      file in a project keeps that project's link rule)\n"
      "  -h, --help          show this help\n"
      "\n"
      "Exit status: 0 when the image is written; 1 when the project cannot be composed\n"
      "or the file cannot be written (the message goes to standard error and no file is\n"
      "written or changed); 2 for a usage error.\n";

constexpr const char* kInspectHelp
    = "Decodes a configuration image (settings, slave table, input and output maps) and\n"
      "verifies its size, checksum, fixed and reserved fields, the counts against the\n"
      "tables and the fill after the last entries. Two bytes on one EtherNet/IP\n"
      "position and positions beyond the array size are reported as warnings.\n"
      "\n"
      "  --json       print the result as JSON\n"
      "  -h, --help   show this help\n"
      "\n"
      "Exit status: 0 when the image is sound, 1 when it is not (or cannot be read, or\n"
      "standard output cannot be written), 2 for a usage error.\n";

constexpr const char* kReportHelp
    = "Describes the project from its pargen.xml, DNET_Net.xml and DefOffset.xml, read as\n"
      "\"Update Device\" reads them, so the report says what the image holds.\n"
      "\n"
      "  --format html   (default) one self-contained page: the gateway settings, the slave\n"
      "                  table, both I/O maps by position, a picture of both EtherNet/IP\n"
      "                  arrays, the problems found, and the SHA-256 and checksum of the\n"
      "                  image that compose writes\n"
      "  --format csv    the I/O map, one line per placed byte: direction, position, slave\n"
      "                  ID, slave mnemonic, byte, byte mnemonic (a mnemonic that a\n"
      "                  spreadsheet would take for a formula gets a leading ')\n"
      "  --format json   everything in the html report, with a schema version\n"
      "  -o, --output FILE   write to FILE (replaced atomically; a pipe or a device such as\n"
      "                      /dev/stdout is written into) instead of standard output;\n"
      "                      never a file the report reads, and a file in a project\n"
      "                      keeps that project's link rule\n"
      "  -h, --help          show this help\n"
      "\n"
      "A project folder PROJECTS/NAME of a workspace is checked against the workspace's\n"
      "device catalogue, its EDS folder beside PROJECTS: a slave whose input or output\n"
      "bytes differ from those of the catalogue's device whose product name is the\n"
      "slave's mnemonic gets a hint in the html and json reports (never an error).\n"
      "\n"
      "Exit status: 0 when the report is written; 1 when the project cannot be composed\n"
      "(nothing is written then) or the file or standard output cannot be written; 2 for\n"
      "a usage error.\n";

constexpr const char* kDiffHelp
    = "Compares two configurations, each a project folder or an image file, in the\n"
      "field's terms: settings changed, slaves added, removed or changed, and where each\n"
      "slave byte moved in the EtherNet/IP arrays. Slave and byte mnemonics and the typed\n"
      "EtherNet/IP port are compared only between two projects; an image holds none.\n"
      "\n"
      "  --json       print the differences as JSON\n"
      "  -h, --help   show this help\n"
      "\n"
      "Exit status: 0 when A and B are equal, 1 when they differ in anything shown (between\n"
      "two projects a mnemonic or the typed port is a difference too, even where the\n"
      "images are the same), 2 when one cannot be read, when standard output cannot be\n"
      "written, or for a usage error.\n";

constexpr const char* kEdsHelp = "Reads each device data sheet (EDS) and prints the device's identity from [Device]\n"
                                 "(vendor, product name, product code and type, revision, catalog number) and the\n"
                                 "input and output bytes a DeviceNet master exchanges with it: those of the polled\n"
                                 "connection; without one, change of state, then cyclic, then strobe; the output\n"
                                 "says which. Every connection of [IO_Info] follows with its default sizes. UTF-8\n"
                                 "and Latin-1 files both read.\n"
                                 "\n"
                                 "  --json       print every file as JSON (schema: src/eds/eds.schema.json), broken\n"
                                 "               ones with their error\n"
                                 "  -h, --help   show this help\n"
                                 "\n"
                                 "Exit status: 0 when every file reads as an EDS; 1 when one does not (its error,\n"
                                 "with the line number, goes to standard error and the other files are still\n"
                                 "printed) or standard output cannot be written; 2 for a usage error.\n";

// The 300 ms near the end is kConnectionLossMs of BusPlan.h, 4 × 75, written out by hand. A change
// of either constant there needs this text changed too.
constexpr const char* kPlanHelp
    = "Plans the DeviceNet side of the project: each scan the gateway sends every slave one\n"
      "poll command with its output bytes and gets one poll response with its input bytes;\n"
      "a message of more than 8 bytes goes in fragments of 7 data bytes. Prints the frames\n"
      "of each slave, the bus time per scan at the rate the image gives the gateway and at\n"
      "the other two (the range from no to the worst bit stuffing; the slaves' reply delays\n"
      "and the gateway's interscan delay are not included), the warnings, and the cable\n"
      "limits of that rate.\n"
      "\n"
      "  --thick M         length of the thick trunk cable in metres\n"
      "  --thin M          length of the thin trunk cable in metres\n"
      "  --drops L1,L2,... length of each drop in metres\n"
      "  --json            print the plan as JSON (the report's \"bus\" member, with\n"
      "                    \"cableChecks\")\n"
      "  -h, --help        show this help\n"
      "\n"
      "Exit status: 0 when every cable rule checked holds and no problem stands; 1 when a\n"
      "rule fails, a scan takes longer than four expected packet rates (300 ms), or the\n"
      "project does not compose; 2 for a usage error.\n";

constexpr const char* kHandoffHelp
    = "Writes the hand-off pack for the PLC programmer into DIR (made when missing): the\n"
      "connection (connection.txt, connection.json), Logix Designer's tag import\n"
      "(logix-tags.csv, one alias per placed byte) and a user-defined type per array\n"
      "(logix-<module>_IN.L5X, logix-<module>_OUT.L5X), the same types in IEC 61131-3\n"
      "structured text (iec-types.st) and PLCopen XML (plcopen-types.xml), and the\n"
      "report (report.html). Every byte has one name in every file. The same project\n"
      "always gives the same bytes.\n"
      "\n"
      "  -o DIR            the folder to write into (required)\n"
      "  --module NAME     the gateway's module name in the PLC (default GW), an IEC\n"
      "                    61131-3 identifier\n"
      "  --gateway-eds FILE the gateway maker's EDS: written as gateway.eds with only its\n"
      "                    I/O sizes set to this project, and its assemblies and RPI range\n"
      "                    named in the connection files\n"
      "  --json            print the names of the files written as JSON\n"
      "  -h, --help        show this help\n"
      "\n"
      "Exit status: 0 on success; 1 when the project does not compose, the EDS is\n"
      "refused or a file cannot be written; 2 for a usage error.\n";
// The default window is stated here as a literal, while busCheck takes it from
// netcheck::kDefaultWindowMicroseconds; the two have to be kept in step.
constexpr const char* kBusCheckHelp
    = "Compares a DeviceNet bus, as a candump log (candump -l) recorded it, with the\n"
      "project: every slave of DNET_Net.xml must answer within the window before the\n"
      "log's last frame, no MAC ID may answer that has no row (the gateway's own\n"
      "DNET_DEV_ID excepted), the poll commands must carry each row's NB_OUT and the\n"
      "poll responses its NB_IN (fragments reassembled where the row's count is above\n"
      "8), no two duplicate MAC ID checks of one MAC ID may carry different serial\n"
      "numbers, and, for a project of a workspace, the vendor ID of a duplicate MAC ID\n"
      "check must be that of the catalogue's device whose product name is the row's\n"
      "mnemonic. Prints one line per finding, then the summary.\n"
      "Record a log without disturbing the bus, the interface listen-only:\n"
      "  ip link set can0 type can bitrate 125000 listen-only on; candump -l can0\n"
      "\n"
      "  --window SECONDS  how long a slave may stay silent (default 2)\n"
      "  --json            print the nodes seen and the findings as JSON\n"
      "  -h, --help        show this help\n"
      "\n"
      "Exit status: 0 when the bus matches the project, 1 when it does not, 2 for a usage\n"
      "error, a log or project that cannot be read.\n";

constexpr const char* kPlaceHelp
    = "Places the project's slave bytes in the EtherNet/IP arrays automatically, or as a\n"
      "placement CSV says, and replaces DefOffset.xml atomically under the project's\n"
      "link rule. Bytes placed already stay where they are and their positions are\n"
      "taken (a new input byte never shares one); only bytes that are not placed are\n"
      "placed, each slave's bytes of a direction on consecutive positions where one\n"
      "run holds them, else in pieces.\n"
      "\n"
      "  --order row|id|size  which slaves get room first: in slave-list order\n"
      "                       (default), by node ID, or the most bytes first\n"
      "  --align 1|2|4        each slave's run starts at a multiple of it (default 1)\n"
      "  --slot IN[,OUT]      the slave with node ID n starts at START + n*IN in the\n"
      "                       input array and START + n*OUT in the output array (OUT\n"
      "                       defaults to IN) and keeps within its slot; a slave\n"
      "                       larger than its slot, or a slot past the array, is refused\n"
      "  --start N            the first position used (default 0)\n"
      "  --all                set every byte to None first, so that all are placed anew\n"
      "  --from-csv FILE      the placement of FILE, as report --format csv and Export\n"
      "                       CSV... write it: every byte it lists on its position with\n"
      "                       its byte mnemonic, every other byte None (none of the\n"
      "                       options above goes with it)\n"
      "  --dry-run            say what would be done; write nothing\n"
      "  --json               print the result as JSON (schema:\n"
      "                       src/offsets/place.schema.json)\n"
      "  -h, --help           show this help\n"
      "\n"
      "Exit status: 0 when every byte is placed and DefOffset.xml is written (or would be,\n"
      "with --dry-run); 1 when a byte found no room, a line of FILE is refused (named by\n"
      "its number), the placement is refused, or a project file cannot be read\n"
      "completely or written: nothing is written then; 2 for a usage error.\n";

// Added to the help of every command that reads a project folder.
constexpr const char* kProjectFolderRule
    = "A project folder holds at least one of pargen.xml, DNET_Net.xml and DefOffset.xml,\n"
      "or, as New project makes it, a bin folder that is empty or holds bank.bin; any\n"
      "other folder is refused.\n";

// What a command's options and operands were read into.
struct CommandInput {
    // In the order typed. By the time a command runs, parseCommandLine has checked their number
    // against the command's row, so commands use front() and the indexes 0 and 1 without testing
    // the size.
    std::vector<std::string> operands;
    // Empty optional means not given. An -o with an empty name is refused during parsing, so a
    // command that sees a value sees a name with at least one character.
    std::optional<std::string> output; // -o FILE
    // The default stands here because CLI11 leaves the variable alone when the option is absent.
    std::string format = "html"; // --format
    bool json = false; // --json
    // From here to fromCsv the values stay as typed. Each command converts and checks its own,
    // with metres or decimalOption for instance, and can quote the user's exact text when it
    // refuses one.
    std::optional<std::string> thick; // --thick M
    std::optional<std::string> thin; // --thin M
    std::optional<std::string> drops; // --drops L1,L2,...
    std::optional<std::string> module; // --module NAME
    std::optional<std::string> gatewayEds; // --gateway-eds FILE
    std::optional<std::string> window; // --window SECONDS
    std::optional<std::string> order; // --order row|id|size
    std::optional<std::string> align; // --align 1|2|4
    std::optional<std::string> slot; // --slot IN[,OUT]
    std::optional<std::string> start; // --start N
    std::optional<std::string> fromCsv; // --from-csv FILE
    bool all = false; // --all
    bool dryRun = false; // --dry-run
};

// The options a command may take; each command names its own in the table
// of commands.
enum CommandOption : unsigned {
    // Each option has a bit of its own, so a row of kCommands can join them: report takes
    // kOutputOption | kFormatOption, 1 | 2 = 3. The test `command.options & definition.option` is
    // nonzero only for options the row names.
    kOutputOption = 1u << 0,
    kFormatOption = 1u << 1,
    kJsonOption = 1u << 2,
    kThickOption = 1u << 3,
    kThinOption = 1u << 4,
    kDropsOption = 1u << 5,
    kModuleOption = 1u << 6,
    kGatewayEdsOption = 1u << 7,
    kWindowOption = 1u << 8,
    kOrderOption = 1u << 9,
    kAlignOption = 1u << 10,
    kSlotOption = 1u << 11,
    kStartOption = 1u << 12,
    kFromCsvOption = 1u << 13,
    kAllOption = 1u << 14,
    kDryRunOption = 1u << 15,
};

// Describes an option once for all commands. A new option needs its bit above, a row in
// kCommandOptions, a field in CommandInput, and either a case of its own in parseCommandLine's
// switch or an entry in valueOptions there.
struct OptionDefinition {
    CommandOption option;
    const char* shortName; // "-o", or nullptr
    const char* longName; // "--output"
    // nullptr is what marks a flag: both message functions test this field to decide whether an
    // argument may carry a value and whether the next argument belongs to it.
    const char* valueName; // for "option -o needs a file name"; nullptr for a flag
    const char* emptyValue; // the message for "--output=" with nothing after it
};

// optionFormMessage counts repeated options by their index in this array. The message for an empty
// --format has two spaces because report would say the same: "unknown format ", then the empty
// name, then " (html, csv or json)".
constexpr OptionDefinition kCommandOptions[] = {
    // -o first: the reading below finds it there.
    { kOutputOption, "-o", "--output", "a file name", "the output file name is empty" },
    { kFormatOption, nullptr, "--format", "a format", "unknown format  (html, csv or json)" },
    { kJsonOption, nullptr, "--json", nullptr, nullptr },
    { kThickOption, nullptr, "--thick", "a length in metres", "the thick trunk's length is empty" },
    { kThinOption, nullptr, "--thin", "a length in metres", "the thin trunk's length is empty" },
    { kDropsOption, nullptr, "--drops", "lengths in metres", "the drops' lengths are empty" },
    { kModuleOption, nullptr, "--module", "a name", "the module name is empty" },
    { kGatewayEdsOption, nullptr, "--gateway-eds", "a file name", "the gateway EDS file name is empty" },
    { kWindowOption, nullptr, "--window", "a number of seconds", "the window is empty" },
    { kOrderOption, nullptr, "--order", "an order", "the order is empty" },
    { kAlignOption, nullptr, "--align", "an alignment", "the alignment is empty" },
    { kSlotOption, nullptr, "--slot", "slot sizes", "the slot sizes are empty" },
    { kStartOption, nullptr, "--start", "a position", "the start position is empty" },
    { kFromCsvOption, nullptr, "--from-csv", "a file name", "the CSV file name is empty" },
    { kAllOption, nullptr, "--all", nullptr, nullptr },
    { kDryRunOption, nullptr, "--dry-run", nullptr, nullptr },
};

// How many operands a command takes, and what is said when they do not fit.
struct Operands {
    // Both limits are inclusive; 2 and 2 for diff means exactly two operands.
    std::size_t min;
    std::size_t max;
    const char* missing; // fewer than min
    // Empty for eds, whose max is SIZE_MAX: no count can exceed that, so its text is not shown.
    const char* extra; // more than max
};

// Declared ahead because kCommands holds the addresses of these functions, while their definitions
// further down use helpers that come after the table.
int compose(const CommandInput& input, std::ostream& out, std::ostream& err);
int inspect(const CommandInput& input, std::ostream& out, std::ostream& err);
int report(const CommandInput& input, std::ostream& out, std::ostream& err);
int diff(const CommandInput& input, std::ostream& out, std::ostream& err);
int edsCommand(const CommandInput& input, std::ostream& out, std::ostream& err);
int plan(const CommandInput& input, std::ostream& out, std::ostream& err);
int handoff(const CommandInput& input, std::ostream& out, std::ostream& err);
int busCheck(const CommandInput& input, std::ostream& out, std::ostream& err);
int place(const CommandInput& input, std::ostream& out, std::ostream& err);

// One row per command: its name and synopsis, its lines in the main help,
// its own help, what it takes, its exit status when the work fails, and the
// function that does the work.
struct Command {
    // Typed exactly like this on the command line; namedCommand compares the whole word, including
    // case.
    const char* name;
    const char* synopsis;
    const char* summary; // its lines in the main help, separated by '\n'
    const char* help; // its own help after the usage line
    bool readsProjects; // its help ends with the project folder rule
    unsigned options;
    Operands operands;
    // The status for a run that breaks down outside the command's own reporting: standard output
    // that did not take the text, or an exception that escaped. It differs by command because
    // status 1 already means "different" for diff and "does not match" for bus-check.
    int failure;
    // Called only when parsing left no status, so the operand count is within the row's limits.
    int (*run)(const CommandInput&, std::ostream& out, std::ostream& err);
};

// The rows appear in the main help in this order. For diff and bus-check the failure status is
// kDiffTrouble and kToolUsage, which keeps a breakdown apart from a comparison that found
// differences.
constexpr Command kCommands[] = {
    { "compose", "compose PROJECT_DIR [-o FILE]", "compose the image that \"Update Device\" writes", kComposeHelp, true,
        kOutputOption, { 1, 1, "no project folder given", "only one project folder may be given" }, kToolFailure,
        compose },
    { "inspect", "inspect FILE [--json]", "decode an image and verify it", kInspectHelp, false, kJsonOption,
        { 1, 1, "no image file given", "only one image file may be given" }, kToolFailure, inspect },
    { "report", "report PROJECT_DIR [--format html|csv|json] [-o FILE]",
        "describe the project: settings, slaves, I/O maps,\nproblems and the image's SHA-256", kReportHelp, true,
        kOutputOption | kFormatOption, { 1, 1, "no project folder given", "only one project folder may be given" },
        kToolFailure, report },
    { "diff", "diff A B [--json]", "compare two projects or images (any mix)", kDiffHelp, true, kJsonOption,
        { 2, 2, "two projects or images are needed, A and B", "two projects or images are needed, A and B" },
        kDiffTrouble, diff },
    { "eds", "eds FILE... [--json]", "identity and I/O sizes of EDS files", kEdsHelp, false, kJsonOption,
        { 1, SIZE_MAX, "no EDS file given", "" }, kToolFailure, edsCommand },
    { "plan", "plan PROJECT_DIR [--thick M] [--thin M] [--drops L1,L2,...] [--json]",
        "the DeviceNet bus: frames, bus time per scan at\neach baud rate, cable limits", kPlanHelp, true,
        kThickOption | kThinOption | kDropsOption | kJsonOption,
        { 1, 1, "no project folder given", "only one project folder may be given" }, kToolFailure, plan },
    { "handoff", "handoff PROJECT_DIR -o DIR [--module NAME] [--gateway-eds FILE] [--json]",
        "the PLC programmer's pack: connection, tags, types", kHandoffHelp, true,
        kOutputOption | kModuleOption | kGatewayEdsOption | kJsonOption,
        { 1, 1, "no project folder given", "only one project folder may be given" }, kToolFailure, handoff },
    { "bus-check", "bus-check PROJECT_DIR LOG [--window SECONDS] [--json]",
        "compare a candump log of the DeviceNet bus with\nthe project", kBusCheckHelp, true,
        kWindowOption | kJsonOption,
        { 2, 2, "a project folder and a candump log are needed", "a project folder and a candump log are needed" },
        kToolUsage, busCheck },
    { "place",
        "place PROJECT_DIR [--order row|id|size] [--align 1|2|4] [--slot IN[,OUT]] [--start N] [--all] "
        "[--from-csv FILE] [--dry-run] [--json]",
        "place the slave bytes in the EtherNet/IP arrays\nautomatically or from a placement CSV", kPlaceHelp, true,
        kOrderOption | kAlignOption | kSlotOption | kStartOption | kAllOption | kFromCsvOption | kDryRunOption
            | kJsonOption,
        { 1, 1, "no project folder given", "only one project folder may be given" }, kToolFailure, place },
};

std::string mainHelp()
{
    // Summaries start at this column when the synopsis leaves two spaces before it. The compose
    // line is 31 characters with its indent, and 31 + 2 = 33 fits, so it is padded to 34; plan's
    // synopsis is longer, so its summary starts on the next line.
    constexpr std::size_t summaryColumn = 34;
    const std::string indent(summaryColumn, ' ');
    std::string text = "Usage: qs20418-image COMMAND ...\n"
                       "Composes and inspects the 8192-byte configuration image of a QS20418 project.\n"
                       "\n"
                       "Commands:\n";
    for (const Command& command : kCommands) {
        std::string line = std::string("  ") + command.synopsis;
        if (line.size() + 2 > summaryColumn)
            line += "\n" + indent;
        else
            line.resize(summaryColumn, ' ');
        // A newline inside a summary is followed by the same 34 spaces, which keeps continuation
        // lines under the first one.
        for (const char* c = command.summary; *c; ++c)
            line += *c == '\n' ? "\n" + indent : std::string(1, *c);
        text += line + "\n";
    }
    return text
        + "\n"
          "Run \"qs20418-image COMMAND --help\" for the options of a command;\n"
          "\"qs20418-image --version\" prints the version.\n";
}

// Joins usage line, help text and, where the row asks for it, the project folder rule after a
// blank line. For diff the first line reads "Usage: qs20418-image diff A B [--json]".
std::string commandHelp(const Command& command)
{
    return std::string("Usage: ") + kProgram + " " + command.synopsis + "\n" + command.help
        + (command.readsProjects ? std::string("\n") + kProjectFolderRule : std::string());
}

// A message on standard error; the names it quotes (a path, an option as
// typed, a line of a file) may hold anything.
void tell(std::ostream& err, std::string_view message)
{
    // Adds the program name and the final newline itself, so callers pass the bare message. A
    // message may hold line breaks of its own, as several of place's do.
    err << kProgram << ": " << terminalText(message) << '\n';
}

// Returns kToolUsage so that a caller can report and leave in one statement. With a command the
// hint names that command's help; with nullptr, as for an unknown command, it points to the main
// help.
int usageError(std::ostream& err, const std::string& message, const char* command)
{
    tell(err, message);
    err << "Try \"" << kProgram << (command ? std::string(" ") + command : std::string()) << " --help\".\n";
    return kToolUsage;
}

// CLI11 tells a missing or unwanted option value in its own words; the tool
// names the first argument that is wrong, as it was typed.
std::string optionValueMessage(
    const Command& command, const std::vector<std::string>& args, const std::string& fallback)
{
    // Index 0 is the command's name. What follows "--" is operands even when it starts with a
    // dash, so the search ends there.
    for (std::size_t i = 1; i < args.size() && args[i] != "--"; ++i) {
        const std::string& arg = args[i];
        for (const OptionDefinition& definition : kCommandOptions) {
            if (!(command.options & definition.option))
                continue;
            const std::string inlineForm = std::string(definition.longName) + "=";
            if (!definition.valueName && arg.rfind(inlineForm, 0) == 0)
                return "unknown option " + arg;
            // Only the bare form "--thick=" counts as empty here. An empty argument after a
            // separate "--thick" is caught after parsing, with the same message.
            if (definition.valueName && arg == inlineForm)
                return definition.emptyValue;
            if (definition.valueName
                && (arg == definition.longName || (definition.shortName && arg == definition.shortName))) {
                // An option that takes a value but stands last has nothing left to take. For "plan
                // DIR --thick" the message is "option --thick needs a length in metres".
                if (i + 1 == args.size())
                    return "option " + arg + " needs " + definition.valueName;
                // Steps over the value, so that it is not examined as an option in the next round.
                ++i; // its value
            }
        }
    }
    // Nothing in the arguments explains the error, so CLI11's own words are the best there is.
    return fallback;
}

// What CLI11 would take in its own way, told in the tool's words: a value
// given to a flag ("--json=true", "--json=1" alike: a flag takes none) and
// an option given twice.
std::optional<std::string> optionFormMessage(const Command& command, const std::vector<std::string>& args)
{
    // One counter per option definition, not per spelling: "-o a --output b" brings the same
    // counter to 2 and is refused as "option -o (--output) may be given only once".
    std::size_t given[std::size(kCommandOptions)] = {};
    for (std::size_t i = 1; i < args.size() && args[i] != "--"; ++i) {
        const std::string& arg = args[i];
        for (std::size_t d = 0; d < std::size(kCommandOptions); ++d) {
            const OptionDefinition& definition = kCommandOptions[d];
            if (!(command.options & definition.option))
                continue;
            const std::string inlineForm = std::string(definition.longName) + "=";
            if (!definition.valueName) {
                // A flag with "=" and anything after it is reported as an unknown option, in the
                // form it was typed. Flags are not counted, so repeating one is no error here.
                if (arg.rfind(inlineForm, 0) == 0)
                    return "unknown option " + arg;
                continue;
            }
            // A value can come as the next argument ("-o FILE") or in the same one
            // ("--output=FILE", "-oFILE"). The two cases are kept apart because only the first
            // uses up a second argument.
            const bool separate = arg == definition.longName || (definition.shortName && arg == definition.shortName);
            // The length test keeps a plain "-o" out of the attached form, since it starts with
            // the short name too but carries no value.
            const bool attached = arg.rfind(inlineForm, 0) == 0
                || (definition.shortName && arg.size() > 2 && arg.rfind(definition.shortName, 0) == 0);
            if (!separate && !attached)
                continue;
            if (++given[d] > 1)
                return std::string("option ")
                    + (definition.shortName ? std::string(definition.shortName) + " (" + definition.longName + ")"
                                            : std::string(definition.longName))
                    + " may be given only once";
            // Without this step the value itself would be examined, and one that looks like an
            // option would be counted.
            if (separate)
                ++i; // its value
        }
    }
    return std::nullopt;
}

// A command line read with CLI11: the command found in the table and what
// its options and operands hold, or what to print and the exit status.
struct ParsedCommandLine {
    // Points into kCommands, so it needs no release. It is not null when `status` is empty, which
    // is what runImageTool relies on before calling through it.
    const Command* command = nullptr;
    CommandInput input;
    // Holds a value after help and version too, as kToolSuccess; a set status means "stop here",
    // not "error".
    std::optional<int> status; // set when there is nothing more to do
};

// The command the arguments name first, if any.
const Command* namedCommand(const std::vector<std::string>& args)
{
    // Looks at the first argument alone and gives nullptr for an empty list or a word that is no
    // command. Both the parser and failureStatus use it, and neither needs CLI11 to have run.
    const auto command = std::find_if(std::begin(kCommands), std::end(kCommands),
        [&](const Command& c) { return !args.empty() && args.front() == c.name; });
    return command == std::end(kCommands) ? nullptr : command;
}

// Works in stages: the tool's own checks of the option forms, then CLI11, then the values and
// operand counts. Each failure prints one message and returns with a status, so the caller has
// nothing more to report.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    ParsedCommandLine parsed;
    // Handled first because the error paths further down use args.front(), which an empty list
    // does not have.
    if (args.empty()) {
        parsed.status = usageError(err, "no command given", nullptr);
        return parsed;
    }
    if (const Command* command = namedCommand(args)) {
        // Comes before CLI11 and therefore before help: "plan --json=1 --help" gets the message
        // about the option, not the help text.
        if (std::optional<std::string> message = optionFormMessage(*command, args)) {
            parsed.status = usageError(err, *message, command->name);
            return parsed;
        }
    }
    CLI::App app(std::string(), kProgram);
    app.set_help_flag("-h,--help");
    app.set_version_flag("-v,--version", std::string(kProgram) + " " + app::kVersion);
    // One command; in it, a folder named like another command is an operand.
    app.require_subcommand(0, 1);
    // CLI11 keeps references to the fields it fills, so operands, format and flags land in the
    // result directly. `parsed` therefore has to stay in place until parsing is over.
    CommandInput& input = parsed.input;
    // Read into a plain string first; it becomes input.output only when CLI11 counted the option,
    // which keeps "not given" apart from "given but empty".
    std::string output;
    // The values of `plan`, `handoff`, `bus-check` and `place`: read as text, each
    // kept in the command's input only when given.
    struct ValueOption {
        CommandOption option;
        std::string text;
        // Where the text goes when the option was given; it points into `parsed.input`.
        std::optional<std::string>* kept;
    };
    // CLI11 holds references to the `text` members from set-up until parsing ends, so the array
    // has to keep its place and size in between.
    ValueOption valueOptions[] = {
        { kThickOption, {}, &input.thick },
        { kThinOption, {}, &input.thin },
        { kDropsOption, {}, &input.drops },
        { kWindowOption, {}, &input.window },
        { kModuleOption, {}, &input.module },
        { kGatewayEdsOption, {}, &input.gatewayEds },
        { kOrderOption, {}, &input.order },
        { kAlignOption, {}, &input.align },
        { kSlotOption, {}, &input.slot },
        { kStartOption, {}, &input.start },
        { kFromCsvOption, {}, &input.fromCsv },
    };
    // Gives nullptr for -o, --format and the flags, which are read elsewhere. The loop after
    // parsing uses that to pass over them.
    const auto valueOption = [&valueOptions](CommandOption option) -> ValueOption* {
        for (ValueOption& value : valueOptions) {
            if (value.option == option)
                return &value;
        }
        return nullptr;
    };
    // Only the command named first is set up, as CLI11 builds every option it
    // is given at each start; without one, all are, for the messages.
    const Command* const named = namedCommand(args);
    for (const Command& command : kCommands) {
        // A first word such as "pln" matches no row, so each command is set up and CLI11 can still
        // find one further along in the arguments.
        if (named != nullptr && named != &command)
            continue;
        // The command inherits the main help flag, "-h,--help".
        CLI::App* sub = app.add_subcommand(command.name);
        // Operands without a limit of their own (the table's counts are checked
        // after reading): CLI11 then keeps whatever follows "--" for them.
        sub->add_option("operands", input.operands)
            ->expected(1 << 20)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        for (const OptionDefinition& definition : kCommandOptions) {
            if (!(command.options & definition.option))
                continue;
            // CLI11 takes the spellings of one option as a comma-separated list, here
            // "-o,--output".
            const std::string names = definition.shortName
                ? std::string(definition.shortName) + "," + definition.longName
                : std::string(definition.longName);
            switch (definition.option) {
            case kOutputOption:
                sub->add_option(names, output);
                break;
            case kFormatOption:
                sub->add_option(names, input.format);
                break;
            case kJsonOption:
                sub->add_flag(names, input.json)->disable_flag_override();
                break;
            case kAllOption:
                sub->add_flag(names, input.all)->disable_flag_override();
                break;
            case kDryRunOption:
                sub->add_flag(names, input.dryRun)->disable_flag_override();
                break;
            default:
                // The pointer is used without a test, so an option that reaches this branch must
                // have an entry in valueOptions.
                sub->add_option(names, valueOption(definition.option)->text);
                break;
            }
        }
    }

    // Finds the table row of the subcommand CLI11 met. The handlers below call it as well, after a
    // parse that stopped half-way, so it has to cope with no subcommand at all and then gives
    // nullptr.
    const auto chosen = [&]() -> const Command* {
        const std::vector<CLI::App*> subs = app.get_subcommands();
        if (subs.empty())
            return nullptr;
        const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
            [&](const Command& c) { return subs.front()->get_name() == c.name; });
        return found == std::end(kCommands) ? nullptr : found;
    };
    try {
        // CLI11's vector overload expects the arguments last to first and uses the vector up. The
        // copy leaves `args` in the order typed, which the messages need.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // "--help compose" asks for the main help, "compose --help" for the command's.
        const bool mainHelpAsked = args.front() == "-h" || args.front() == "--help";
        const Command* command = mainHelpAsked ? nullptr : chosen();
        // Help goes to `out` and counts as success. Without a command met before the flag, the
        // main help is shown.
        out << (command ? commandHelp(*command) : mainHelp());
        parsed.status = kToolSuccess;
        return parsed;
    } catch (const CLI::CallForVersion& version) {
        // For this exception what() is the version text set above, not an error message.
        out << version.what() << '\n';
        parsed.status = kToolSuccess;
        return parsed;
    } catch (const CLI::ParseError& error) {
        const Command* command = chosen();
        // Words left over at the top level belong to no command, so the first of them is named.
        // When CLI11 left none, the first argument stands in for it.
        if (!command || !app.remaining().empty()) {
            const std::vector<std::string> unknown = app.remaining();
            parsed.status
                = usageError(err, "unknown command " + (unknown.empty() ? args.front() : unknown.front()), nullptr);
        } else if (const std::vector<std::string> unknown = app.get_subcommand(command->name)->remaining();
                   !unknown.empty()) {
            // Operands take up plain words without a limit, so what the subcommand leaves over is
            // something that looked like an option and is not among those its row names.
            parsed.status = usageError(err, "unknown option " + unknown.front(), command->name);
        } else {
            // What is left are errors about an option's value; the arguments are searched again to
            // put them in the tool's words.
            parsed.status = usageError(err, optionValueMessage(*command, args, error.what()), command->name);
        }
        return parsed;
    }

    parsed.command = chosen();
    // CLI11 was told that zero commands are acceptable, so their absence arrives here as a normal
    // result and gets the tool's message.
    if (!parsed.command) {
        parsed.status = usageError(err, "no command given", nullptr);
        return parsed;
    }
    const Command& command = *parsed.command;
    // Relies on -o being the first row of kCommandOptions.
    const OptionDefinition& outputOption = kCommandOptions[0];
    if ((command.options & kOutputOption) && app.get_subcommand(command.name)->count(outputOption.longName) > 0)
        input.output = output;
    for (const OptionDefinition& definition : kCommandOptions) {
        const ValueOption* value = valueOption(definition.option);
        // The order of these tests matters: the pointer may be null, and asking CLI11 for the
        // count of an option this command does not have would throw.
        if (!value || !(command.options & definition.option)
            || app.get_subcommand(command.name)->count(definition.longName) == 0)
            continue;
        *value->kept = value->text;
        // Of several empty values only the first is reported. The loop goes on, but the status
        // already set keeps further messages back.
        if (value->text.empty() && !parsed.status)
            parsed.status = usageError(err, definition.emptyValue, command.name);
    }
    if (parsed.status)
        return parsed;
    // "plan A B" has 2 operands against a max of 1 and gets the `extra` text; "diff A" has 1
    // against a min of 2 and gets `missing`. Since these are one chain, at most one message is
    // printed.
    if (input.operands.size() > command.operands.max)
        parsed.status = usageError(err, command.operands.extra, command.name);
    else if (input.operands.size() < command.operands.min)
        parsed.status = usageError(err, command.operands.missing, command.name);
    else if (input.output && input.output->empty())
        parsed.status = usageError(err, outputOption.emptyValue, command.name);
    return parsed;
}

// The project folder a file lands in, in the form the file is named: the
// folder that holds it, or the project whose bin folder does.
std::optional<std::string> projectHolding(const std::string& path)
{
    // Only the folder that directly holds the file and, for an image folder, the one above it are
    // considered; a file deeper inside a project counts as outside.
    const std::string folder = parentFolder(path);
    if (folder.empty())
        return std::nullopt;
    // checkProjectFolder returns an error text for a folder that is no project, so an empty result
    // means that it is one.
    if (!checkProjectFolder(folder))
        return folder;
    // Covers PROJECT/bin/bank.bin: the file's folder is the image folder, and its parent is the
    // project whose rule applies. The test for an empty parent keeps a relative "bin" without a
    // folder before it from being looked up as "".
    if (lastName(folder) == kImageFolderName && !parentFolder(folder).empty()
        && !checkProjectFolder(parentFolder(folder)))
        return parentFolder(folder);
    return std::nullopt;
}

// An output never lands on what the command reads: the same file, whatever
// links lead to it.
ErrorText refuseInput(const std::string& path, const std::vector<std::string>& inputs)
{
    struct stat output { };
    // An output that does not exist yet cannot be one of the inputs.
    if (::stat(path.c_str(), &output) != 0)
        return std::nullopt;
    for (const std::string& input : inputs) {
        struct stat read { };
        // Device and inode together identify a file, so another spelling, a symbolic link or a
        // hard link to an input is recognised too. An input that is missing, as a project file may
        // be, is passed over.
        if (::stat(input.c_str(), &read) == 0 && read.st_dev == output.st_dev && read.st_ino == output.st_ino)
            return "Cannot write to " + qs::quoted(path) + ". It is " + qs::quoted(input)
                + ", which this command reads.";
    }
    return std::nullopt;
}

// -o FILE, the one rule of every command: one of the command's inputs is
// refused; a file in a project folder is written under the project's rule
// (replaceProjectFile); elsewhere a regular file (or a new one) is replaced
// atomically, following links as the user named them; a pipe or a character
// device (/dev/stdout) is written into, never replaced; anything else is
// refused.
ErrorText writeOutput(const std::string& given, std::string_view bytes, const std::vector<std::string>& inputs)
{
    // Runs before any other choice, so the refusal holds for each way of writing below.
    if (ErrorText refused = refuseInput(given, inputs))
        return refused;
    // "./" gives a name in the current folder the folder it lies in.
    const std::string path = isAbsolutePath(given) || given.rfind("./", 0) == 0 ? given : "./" + given;
    struct stat info { };
    // lstat looks at the name itself. A link in a project folder therefore still comes under the
    // project's rule, as does a name that does not exist yet, while a pipe, device or socket lying
    // there skips it and is written into below.
    if (::lstat(path.c_str(), &info) != 0
        || !(S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode))) {
        if (const std::optional<std::string> project = projectHolding(path))
            return replaceProjectFile(*project, path, bytes);
    }
    // Now stat follows links, because outside a project the target decides. /dev/stdout, often a
    // link, is judged by what it leads to. A failing stat means there is nothing there yet, so a
    // new file is made.
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return replaceFileAtomically(given, bytes);
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode))
        return writeIntoExisting(given, bytes);
    // Reached by a folder or a block device, for example; neither can be replaced or written into
    // here.
    return "Cannot create file " + qs::quoted(given)
        + ". It exists and is neither a regular file, a pipe nor a character"
          " device.";
}

// What a command reads of a project: its three files.
std::vector<std::string> projectInputs(const std::string& folder)
{
    // The three paths are given whether or not the files exist. They are what refuseInput guards,
    // so a further file read from a project has to be added here.
    return { parGenFilePath(folder), dnetFilePath(folder), defOffsetFilePath(folder) };
}

// A project folder named on the command line: one that exists, and one the
// tool may write into.
ErrorText checkProjectOperand(const std::string& projectFolder)
{
    const std::string folder = withoutTrailingSeparators(projectFolder);
    // Existence is tested first so that a mistyped path is told as "is not a folder" and not as a
    // folder of the wrong kind. A path of which nothing is left after trimming goes straight to
    // checkProjectFolder.
    if (!folder.empty() && !folderExists(folder))
        return qs::quoted(projectFolder) + " is not a folder.";
    return checkProjectFolder(projectFolder);
}

// Prints nothing on success; the unnamed stream is there because the functions in the table share
// one signature.
int compose(const CommandInput& input, std::ostream&, std::ostream& err)
{
    const std::string& projectFolder = input.operands.front();
    const std::string folder = withoutTrailingSeparators(projectFolder);
    if (ErrorText error = checkProjectOperand(projectFolder)) {
        tell(err, *error);
        return kToolFailure;
    }

    // The composer's tables are large enough to keep off the stack.
    auto composer = std::make_unique<ImageComposer>();
    // Composing is finished before either way of writing starts, so a project that fails here
    // leaves an existing image as it was.
    ErrorText error = composer->composeImage(folder);
    if (!error && input.output) {
        const ConfigImage& image = composer->image();
        // The view does not own the bytes; they belong to the composer, which stays alive until
        // writeOutput has returned.
        const std::string_view bytes(reinterpret_cast<const char*>(image.data()), image.size());
        error = writeOutput(*input.output, bytes, projectInputs(folder));
    } else if (!error) {
        // Without -o the image goes to the project's own place for it, under the composer's care.
        error = composer->saveImage(folder);
    }
    if (error) {
        tell(err, *error);
        return kToolFailure;
    }
    return kToolSuccess;
}

int inspect(const CommandInput& input, std::ostream& out, std::ostream& err)
{
    const std::string& file = input.operands.front();
    // The size first: a file of gigabytes is refused without reading it.
    const Expected<std::size_t> size = regularFileSize(file);
    std::string content;
    ErrorText error = errorOf(size);
    // A wrong size is no reading error. The content stays empty, and the size alone goes to the
    // check, so the user still gets the usual printed result along with status 1.
    if (!error && *size == kImageSize) {
        Expected<std::string> read = readWholeFile(file);
        error = errorOf(read);
        if (read)
            content = std::move(*read);
    }
    if (error) {
        tell(err, *error);
        return kToolFailure;
    }
    // checkImage gets only content read after the size matched kImageSize; for any other size,
    // checkImageSize judges the number.
    const ImageCheck checked = *size == kImageSize ? checkImage(content) : checkImageSize(*size);
    if (input.json) {
        // JSON goes out as it is; only the text form passes through terminalText, since it holds
        // the file name as typed.
        out << imageCheckJson(checked);
    } else {
        out << terminalText("File: " + file + "\n" + imageCheckText(checked));
    }
    if (!checked.sound()) {
        // The full result is printed before this, and the message repeats just the first error. It
        // relies on a check that is not sound having at least one.
        tell(err, qs::quoted(file) + " is not a sound configuration image: " + checked.errors.front());
        return kToolFailure;
    }
    return kToolSuccess;
}

int report(const CommandInput& input, std::ostream& out, std::ostream& err)
{
    const std::string& format = input.format;
    // Tested before the project is loaded, so a mistyped format is a usage error even when the
    // project is broken too.
    if (format != "html" && format != "csv" && format != "json")
        return usageError(err, "unknown format " + format + " (html, csv or json)", "report");

    // The csv states no digest, so it needs no libcrypto.
    ConfigurationLoad load = loadProjectConfiguration(
        input.operands.front(), Mnemonics::Read, format == "csv" ? Digests::Skip : Digests::Take);
    if (load.error) {
        tell(err, *load.error);
        return kToolFailure;
    }
    // A reference that allows changes, because the catalogue hints are added to the loaded
    // configuration before it is rendered.
    Configuration& project = load.configuration;
    // The CSV is the I/O map alone; the other forms say where a row's counts
    // differ from the workspace's device catalogue.
    std::vector<std::string> inputs = projectInputs(withoutTrailingSeparators(input.operands.front()));
    // The catalogue's EDS files and its index join the inputs here, so -o cannot land on one of
    // them. The csv form does not read the catalogue and leaves them out.
    if (format != "csv") {
        if (const std::optional<std::string> catalogue = workspaceCatalogueFolder(input.operands.front())) {
            addCatalogueHints(project, eds::openCatalogue(*catalogue).catalogue);
            const eds::EdsFiles files = eds::listEdsFiles(*catalogue);
            inputs.insert(inputs.end(), files.paths.begin(), files.paths.end());
            inputs.push_back(joinPath(*catalogue, eds::kIndexFileName));
        }
    }
    const std::string text = format == "csv" ? ioMapCsv(project)
        : format == "json"                   ? reportJson(project)
                                             : reportHtml(project);
    // Without -o the report goes to standard output unaltered, the same text that a file would
    // receive.
    if (!input.output) {
        out << text;
        return kToolSuccess;
    }
    if (ErrorText error = writeOutput(*input.output, text, inputs)) {
        tell(err, *error);
        return kToolFailure;
    }
    return kToolSuccess;
}

int diff(const CommandInput& input, std::ostream& out, std::ostream& err)
{
    const auto [a, b] = loadConfigurationPair(input.operands[0], input.operands[1]);
    // A is looked at before B, and the first error ends the command, so two unreadable sides give
    // one message. The status is kDiffTrouble, since a plain failure would read as "they differ".
    for (const ConfigurationLoad* side : { &a, &b }) {
        if (side->error) {
            tell(err, *side->error);
            return kDiffTrouble;
        }
    }
    const ConfigurationDiff difference = diffConfigurations(a.configuration, b.configuration);
    out << (input.json ? diffJson(a.configuration, b.configuration, difference)
                       : terminalText(diffText(a.configuration, b.configuration, difference)));
    // The status follows what the comparison found, for the JSON form just as for the text.
    return difference.equal() ? kDiffEqual : kDiffDiffer;
}

// A length in metres: a plain decimal number, not negative.
std::optional<double> metres(const std::string& text)
{
    // Accepts "12", "12.5" and "5."; refuses "", ".5", "-1", "1e3" and "1.2.3". With these
    // characters alone, strtod has no sign, exponent or word such as "inf" to interpret. busCheck
    // uses it for seconds as well.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos || text.front() == '.'
        || std::count(text.begin(), text.end(), '.') > 1)
        return std::nullopt;
    return std::strtod(text.c_str(), nullptr);
}

// "10 bytes in 2 frames"
std::string framesText(std::uint32_t bytes, std::size_t frames)
{
    // Just the number 1 takes the singular, so 0 reads "0 bytes".
    return std::to_string(bytes) + (bytes == 1 ? " byte in " : " bytes in ") + std::to_string(frames)
        + (frames == 1 ? " frame" : " frames");
}

int plan(const CommandInput& input, std::ostream& out, std::ostream& err)
{
    bus::CableLengths lengths;
    // Pairs each trunk's text with the place for its length, so both go through one loop. A trunk
    // not given keeps an empty length, which is different from a length of 0.
    const std::pair<const std::optional<std::string>*, std::optional<double>*> trunks[]
        = { { &input.thick, &lengths.thick }, { &input.thin, &lengths.thin } };
    for (const auto& [given, length] : trunks) {
        if (!*given)
            continue;
        *length = metres(**given);
        if (!*length)
            return usageError(err, "not a length in metres: " + qs::quoted(**given), "plan");
    }
    if (input.drops) {
        std::string::size_type from = 0;
        // Takes the list apart at its commas. "2,3.5" gives 2 and 3.5; "2,,3" and "2,3," both hold
        // an empty item, which metres refuses, so a stray comma is a usage error and not a drop of
        // 0 m.
        for (;;) {
            const std::string::size_type comma = input.drops->find(',', from);
            // With no comma left, npos as the length takes the rest of the text.
            const std::string item = input.drops->substr(from, comma == std::string::npos ? comma : comma - from);
            const std::optional<double> length = metres(item);
            if (!length)
                return usageError(err, "not a length in metres: " + qs::quoted(item), "plan");
            lengths.drops.push_back(*length);
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
    }
    // The lengths have been read by now, so a bad option gives the usage status whatever state the
    // project is in. Mnemonics and digests are skipped, as nothing below prints them.
    const ConfigurationLoad load = loadProjectConfiguration(input.operands.front(), Mnemonics::Skip, Digests::Skip);
    if (load.error) {
        tell(err, *load.error);
        return kToolFailure;
    }
    const bus::BusPlan busPlan = busPlanOf(load.configuration);
    const std::vector<bus::CableCheck> checks = bus::checkCables(busPlan.rate, lengths);
    // The exit status joins the plan's problems with the cable checks. A note that is only a
    // warning is printed but does not make the command fail.
    bool holds = !busPlan.hasProblem();
    for (const bus::CableCheck& check : checks)
        holds = holds && check.holds;

    std::ostringstream text;
    if (input.json) {
        // The member is built without its closing bracket, which is added where it is handed to
        // busJson to be placed inside the "bus" object.
        std::string cableChecks = "\"cableChecks\": [";
        for (std::size_t i = 0; i < checks.size(); ++i)
            cableChecks += std::string(i ? ", " : "") + "{\"rule\": " + json::quote(checks[i].rule) + ", \"found\": "
                + json::quote(checks[i].found) + ", \"holds\": " + (checks[i].holds ? "true" : "false") + "}";
        text << "{\"schema\": \"qs20418-plan\", \"project\": " << json::quote(load.configuration.name)
             << ",\n  \"bus\": " << busJson(busPlan, cableChecks + "]") << "\n}\n";
    } else {
        text << "DeviceNet bus of " << load.configuration.name << ": " << busPlan.slaves.size() << " slaves at "
             << bus::rateName(busPlan.rate) << "\n"
             << busPlan.summary() << "\n"
             << busPlan.frames
             << " frames per scan; the slaves' reply delays and the gateway's interscan delay are not included.\n";
        // The three escaped bytes are the UTF-8 form of an en dash between the fewest and the most
        // bit times. By the figures in BusPlan.h, a 10-byte message in frames of 8 and 4 takes (47
        // + 64) + (47 + 32) = 190 at fewest and (55 + 80) + (55 + 40) = 230 at most.
        for (const bus::SlaveFrames& s : busPlan.slaves)
            text << "  row " << s.slave.row << ", slave " << s.slave.id << ": poll command "
                 << framesText(s.slave.outputBytes, s.outputFrames.size()) << ", poll response "
                 << framesText(s.slave.inputBytes, s.inputFrames.size()) << ", " << s.bits.fewest << "\xE2\x80\x93"
                 << s.bits.most << " bit times\n";
        for (const bus::BusNote& note : busPlan.notes)
            text << (note.problem ? "Problem: " : "Warning: ") << note.text << "\n";
        text << "Cable limits at " << bus::rateName(busPlan.rate) << ": " << bus::cableLimitsText(busPlan.rate) << "\n";
        for (const bus::CableCheck& check : checks)
            text << "  " << check.rule << ": " << check.found << (check.holds ? ", holds" : ", FAILS") << "\n";
    }
    // The text is collected first so that terminalText can treat it as a whole, project name
    // included.
    out << (input.json ? text.str() : terminalText(text.str()));
    return holds ? kToolSuccess : kToolFailure;
}

const char* findingKindName(netcheck::FindingKind kind)
{
    // These words are the "kind" values of the JSON output, so programs reading it depend on them.
    // The switch has no default, which lets a compiler warn when a new kind is not handled; the
    // empty string after it is for values outside the enumeration.
    switch (kind) {
    case netcheck::FindingKind::Silent:
        return "silent";
    case netcheck::FindingKind::NotInList:
        return "notInList";
    case netcheck::FindingKind::InputBytes:
        return "inputBytes";
    case netcheck::FindingKind::OutputBytes:
        return "outputBytes";
    case netcheck::FindingKind::DuplicateMac:
        return "duplicateMac";
    case netcheck::FindingKind::VendorId:
        return "vendorId";
    }
    return "";
}

int busCheck(const CommandInput& input, std::ostream& out, std::ostream& err)
{
    std::int64_t window = netcheck::kDefaultWindowMicroseconds;
    if (input.window) {
        // Seconds with up to six decimals, at most a day.
        const std::optional<double> seconds = metres(*input.window);
        // metres already refuses negative numbers but lets 0 through, which makes no window.
        if (!seconds || *seconds <= 0 || *seconds > 86400)
            return usageError(
                err, "not a window in seconds (above 0, at most 86400): " + qs::quoted(*input.window), "bus-check");
        // Converts to whole microseconds; adding 0.5 rounds to the nearest instead of cutting off,
        // so a product that falls just short of a whole number is not lowered by one. 1.5 seconds
        // gives 1500000.
        window = static_cast<std::int64_t>(*seconds * 1e6 + 0.5);
    }
    const std::string& folder = input.operands[0];
    // This and the next two failures return kToolUsage, because status 1 is kept for a bus that
    // does not match the project.
    if (ErrorText error = checkProjectFolder(folder)) {
        tell(err, *error);
        return kToolUsage;
    }
    const Expected<netcheck::BusProject> project = netcheck::loadBusProject(withoutTrailingSeparators(folder));
    if (!project) {
        tell(err, project.error());
        return kToolUsage;
    }
    const Expected<std::vector<netcheck::CanFrame>> frames = netcheck::readCandumpFile(input.operands[1]);
    if (!frames) {
        tell(err, frames.error());
        return kToolUsage;
    }
    // Stays empty for a project outside a workspace; compare then gets a null pointer, and vendor
    // IDs have nothing to be checked against.
    std::optional<eds::Catalogue> catalogue;
    if (const std::optional<std::string> catalogueFolder = workspaceCatalogueFolder(folder))
        catalogue = eds::openCatalogue(*catalogueFolder).catalogue;

    netcheck::BusWatch watch(*project);
    // The whole log is fed in, in its recorded order, before anything is compared.
    for (const netcheck::CanFrame& frame : *frames)
        watch.add(frame);
    // "Now" is the time of the log's last frame, not the clock, so an old recording gives the same
    // result whenever it is checked.
    const netcheck::BusComparison comparison
        = watch.compare(watch.lastFrameTime(), window, catalogue ? &*catalogue : nullptr);

    std::ostringstream text;
    if (input.json) {
        text << "{\"schema\": \"qs20418-bus-check\", \"frames\": " << watch.frames()
             << ", \"slaves\": " << comparison.slaves << ", \"answering\": " << comparison.answering
             << ",\n  \"summary\": " << json::quote(comparison.summary()) << ",\n  \"nodes\": [";
        bool first = true;
        // The index is the MAC ID itself. Nodes without a frame are left out, so `first` and not
        // the index decides the comma.
        for (std::size_t mac = 0; mac < netcheck::kMacIds; ++mac) {
            const netcheck::NodeSeen& node = watch.nodes()[mac];
            if (node.frames == 0)
                continue;
            // Turns an optional number into JSON: null says that the log did not show the value,
            // which is different from 0 bytes.
            const auto number = [](const auto& value) { return value ? std::to_string(*value) : std::string("null"); };
            text << (first ? "\n    " : ",\n    ") << "{\"node\": " << mac << ", \"frames\": " << node.frames
                 << ", \"pollCommandBytes\": " << number(node.pollCommandBytes)
                 << ", \"pollResponseBytes\": " << number(node.pollResponseBytes)
                 << ", \"strobeResponse\": " << (node.strobeResponse ? "true" : "false")
                 << ", \"changeOfState\": " << (node.changeOfState ? "true" : "false")
                 << ", \"vendorId\": " << number(node.vendorId) << ", \"serialNumber\": " << number(node.serialNumber)
                 << "}";
            first = false;
        }
        text << "],\n  \"findings\": [";
        for (std::size_t i = 0; i < comparison.findings.size(); ++i) {
            const netcheck::Finding& finding = comparison.findings[i];
            // A finding with row 0 belongs to no row of the slave list and is written with null;
            // real rows count from 1.
            text << (i ? ",\n    " : "\n    ") << "{\"kind\": \"" << findingKindName(finding.kind)
                 << "\", \"node\": " << finding.macId
                 << ", \"row\": " << (finding.row ? std::to_string(finding.row) : std::string("null"))
                 << ", \"text\": " << json::quote(finding.text) << "}";
        }
        text << "]}\n";
        out << text.str();
    } else {
        for (const netcheck::Finding& finding : comparison.findings)
            text << finding.text << "\n";
        text << comparison.summary() << "\n";
        out << terminalText(text.str());
    }
    return comparison.matches() ? kToolSuccess : kToolFailure;
}

int edsCommand(const CommandInput& input, std::ostream& out, std::ostream& err)
{
    std::vector<EdsListing> listings;
    listings.reserve(input.operands.size());
    bool sound = true;
    for (const std::string& path : input.operands) {
        listings.push_back(listEdsFile(path));
        // The fault is told at once and the loop goes on, so each broken file gets its message,
        // and all messages are written before the listing.
        if (listings.back().fault) {
            tell(err, listings.back().faultText);
            sound = false;
        }
    }
    // edsJson shows broken files as entries with an error, whereas edsText leaves them to the
    // messages above.
    out << (input.json ? edsJson(listings) : terminalText(edsText(listings)));
    return sound ? kToolSuccess : kToolFailure;
}

// The error status of the command the arguments name.
int handoff(const CommandInput& input, std::ostream& out, std::ostream& err)
{
    // To the parser -o is optional for each command; here it is the folder to write into and has
    // no default.
    if (!input.output)
        return usageError(err, "no folder given (-o DIR)", "handoff");
    handoff::HandoffRequest request;
    request.project = input.operands.front();
    request.folder = *input.output;
    if (input.module) {
        // Four characters are held back from the limit. The help shows names made of the module
        // name with _IN or _OUT, and the longer ending takes four.
        if (!handoff::isIecIdentifier(*input.module) || input.module->size() > handoff::kMaxNameLength - 4)
            return usageError(err,
                "the module name " + qs::quoted(*input.module) + " is no IEC 61131-3 identifier of at most "
                    + std::to_string(handoff::kMaxNameLength - 4) + " characters",
                "handoff");
        request.module = *input.module;
    }
    request.gatewayEds = input.gatewayEds;
    const Expected<std::vector<std::string>> written = handoff::writeHandoffPack(request);
    if (!written) {
        tell(err, written.error());
        return kToolFailure;
    }
    // JSON names the folder once and the files without it; the text form joins the folder to each
    // name, one path per line.
    if (input.json) {
        out << "{\"folder\": " << json::quote(request.folder) << ", \"files\": [";
        for (std::size_t i = 0; i < written->size(); ++i)
            out << (i ? ", " : "") << json::quote((*written)[i]);
        out << "]}\n";
    } else {
        for (const std::string& name : *written)
            out << joinPath(withoutTrailingSeparators(request.folder), name) << '\n';
    }
    return kToolSuccess;
}

// A whole number of decimal digits from `least` to `most`, as an option gives it.
std::optional<std::int32_t> decimalOption(const std::string& text, std::int32_t least, std::int32_t most)
{
    // Nine digits are at most 999999999, which fits std::int32_t, so stoll cannot overflow and the
    // cast below loses nothing. Signs, blanks and the empty text are refused; leading zeros are
    // accepted.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const std::int64_t value = std::stoll(text);
    if (value < least || value > most)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// What `place` did, for both forms of its output.
struct Placement {
    AutomapResult result; // an import fills `placed` and `unset` alone
    // Made by the import or by the automatic placement, whichever ran, so the output code need not
    // know which it was.
    std::string summary;
};

std::string placeJson(const std::string& folder, const OffsetMap& map, const Placement& placement,
    const CommandInput& input, bool written)
{
    // Writes both lists of the result in one form. The caller names the last member, because the
    // same count means bytes without room in `unplaced` and pieces in `split`.
    const auto slaves = [&](const std::vector<AutomapSlaveCount>& counts, const char* name) {
        std::string text = "[";
        for (std::size_t i = 0; i < counts.size(); ++i) {
            const AutomapSlaveCount& each = counts[i];
            // The slave is an index from 0 and the row a number from 1, so index 0 is written as
            // row 1. The node ID is looked up in the map by the same index.
            text += std::string(i ? ", " : "") + "{\"row\": " + std::to_string(each.slave + 1)
                + ", \"id\": " + std::to_string(map[each.slave].ID) + ", \"direction\": \""
                + directionName(each.direction) + "\", \"" + name + "\": " + std::to_string(each.count) + "}";
        }
        return text + "]";
    };
    const AutomapResult& result = placement.result;
    // "dryRun" and "written" are separate because neither follows from the other: both are false
    // when a byte found no room in a normal run.
    return "{\"schema\": \"qs20418-place\", \"schemaVersion\": 1, " + json::pathMember("project", folder)
        + ",\n  \"source\": "
        + (input.fromCsv ? "{\"kind\": \"csv\", " + json::pathMember("csv", *input.fromCsv) + "}"
                         : std::string("{\"kind\": \"automap\"}"))
        + ", \"dryRun\": " + (input.dryRun ? "true" : "false") + ", \"written\": " + (written ? "true" : "false")
        + ",\n  \"placed\": " + std::to_string(result.placed) + ", \"unset\": " + std::to_string(result.unset)
        + ", \"unplacedBytes\": " + std::to_string(result.unplacedBytes())
        + ",\n  \"unplaced\": " + slaves(result.unplaced, "bytes") + ",\n  \"split\": " + slaves(result.split, "pieces")
        + ",\n  \"summary\": " + json::quote(placement.summary) + "}\n";
}

int place(const CommandInput& input, std::ostream& out, std::ostream& err)
{
    // A CSV fixes each position, which leaves nothing for the automatic options to decide. Giving
    // both is refused before any file is opened.
    if (input.fromCsv && (input.order || input.align || input.slot || input.start || input.all))
        return usageError(err,
            "--from-csv places as the file says: --order, --align, --slot, --start and --all do not go with it",
            "place");
    AutomapOptions options;
    options.replaceAll = input.all;
    if (input.order) {
        const std::pair<const char*, AutomapOrder> orders[]
            = { { "row", AutomapOrder::Row }, { "id", AutomapOrder::NodeId }, { "size", AutomapOrder::Size } };
        // An exact comparison with the three words; the pairs hold the order each stands for, so a
        // new word needs only a new pair and the message changed.
        const auto found = std::find_if(
            std::begin(orders), std::end(orders), [&](const auto& order) { return *input.order == order.first; });
        if (found == std::end(orders))
            return usageError(err, "unknown order " + qs::quoted(*input.order) + " (row, id or size)", "place");
        options.order = found->second;
    }
    if (input.align) {
        // The range lets 1 to 4 through and the second test takes out 3, which leaves 1, 2 and 4.
        const std::optional<std::int32_t> alignment = decimalOption(*input.align, 1, 4);
        if (!alignment || *alignment == 3)
            return usageError(err, "not an alignment: " + qs::quoted(*input.align) + " (1, 2 or 4)", "place");
        options.alignment = *alignment;
    }
    // A position of the image is 16 bits.
    constexpr std::int32_t kPositions = 65536;
    if (input.slot) {
        // "8" gives 8 for both directions and "8,4" gives 8 for input and 4 for output. "8,"
        // leaves an empty output size, which decimalOption refuses.
        const std::string::size_type comma = input.slot->find(',');
        const std::string in = input.slot->substr(0, comma);
        const std::string outText = comma == std::string::npos ? in : input.slot->substr(comma + 1);
        // A slot size is a number of positions and may be 65536, the whole range; a start is
        // itself a position and ends at 65535.
        const std::optional<std::int32_t> inSlot = decimalOption(in, 1, kPositions);
        const std::optional<std::int32_t> outSlot = decimalOption(outText, 1, kPositions);
        if (!inSlot || !outSlot)
            return usageError(err,
                "not slot sizes: " + qs::quoted(*input.slot) + " (IN or IN,OUT, positions per node ID from 1 to "
                    + std::to_string(kPositions) + ")",
                "place");
        // Input first, then output, the order in which PerDirection is filled here and the option
        // is typed.
        options.slot = PerDirection<std::int32_t> { { *inSlot, *outSlot } };
    }
    if (input.start) {
        const std::optional<std::int32_t> start = decimalOption(*input.start, 0, kPositions - 1);
        if (!start)
            return usageError(err,
                "not a start position: " + qs::quoted(*input.start) + " (0 to " + std::to_string(kPositions - 1) + ")",
                "place");
        options.start = *start;
    }

    const std::string& projectFolder = input.operands.front();
    const std::string folder = withoutTrailingSeparators(projectFolder);
    if (ErrorText error = checkProjectOperand(projectFolder)) {
        tell(err, *error);
        return kToolFailure;
    }
    const std::string offsetMapFile = defOffsetFilePath(folder);
    OffsetProject project = loadOffsetProject({ folder, parGenFilePath(folder), offsetMapFile });
    // A placement needs the array sizes, every slave and every byte placed
    // before; and the command line has no way to ask before replacing a file
    // that was not read completely.
    if (!project.errors.empty()) {
        // The longer ending about Define Offset appears only when the offset file is the sole
        // thing that failed, since otherwise rewriting that file would not be enough to go on.
        tell(err,
            project.errors.front() + "\nNothing was placed or written"
                + (project.offsetMapError && project.errors.size() == 1
                        ? ": a file that was not read completely is replaced only in Define Offset, with the user's "
                          "word."
                        : "."));
        return kToolFailure;
    }

    Placement placement;
    // Both branches work on the loaded project's map and fill `placement`; the writing comes later
    // in one place, so an error in either ends the command before that step.
    if (input.fromCsv) {
        const Expected<std::string> csv = readWholeFile(*input.fromCsv);
        if (!csv) {
            tell(err, csv.error());
            return kToolFailure;
        }
        const Expected<PlacementImport> imported = importPlacementCsv(*csv, project.map, project.rows, project.sizes);
        if (!imported) {
            // The import's message is joined with the CSV file's name, so the user can tell it
            // from an error in a project file.
            tell(err, fileError(*input.fromCsv, imported.error()) + "\nNothing was written.");
            return kToolFailure;
        }
        placement.result.placed = imported->placed;
        placement.result.unset = imported->unset;
        placement.summary = placementImportSummary(*imported);
    } else {
        Expected<AutomapResult> result = automap(project.map, project.sizes, options);
        if (!result) {
            tell(err, result.error() + "\nNothing was placed or written.");
            return kToolFailure;
        }
        placement.result = std::move(*result);
        // Made after the placement, from the result and the map together.
        placement.summary = automapSummary(placement.result, project.map);
    }

    const std::size_t unplaced = placement.result.unplacedBytes();
    bool written = false;
    // All or nothing: one byte without room keeps the whole placement from being written, and a
    // dry run stops at the same point.
    if (!input.dryRun && unplaced == 0) {
        const OffsetSave saved = checkAndSaveOffsets(project, offsetMapFile);
        // Any outcome other than Saved is a failure, and the message comes from the save itself.
        // `written` is set after this, so the output cannot claim a file that was not saved.
        if (saved.outcome != OffsetSave::Outcome::Saved) {
            tell(err, saved.message + "\nNothing was written.");
            return kToolFailure;
        }
        written = true;
    }
    // The result is printed even when bytes found no room, so the user sees which slaves are
    // affected before the failure is told.
    if (input.json) {
        out << placeJson(folder, project.map, placement, input, written);
    } else {
        const std::string outcome = written ? "Wrote " + offsetMapFile + ".\n"
            : input.dryRun                  ? "Dry run: nothing was written.\n"
                                            : "Nothing was written.\n";
        out << terminalText(placement.summary + outcome);
    }
    // Applies to a dry run too: it ends with the same status the real run would have for lack of
    // room.
    if (unplaced > 0) {
        tell(err,
            std::to_string(unplaced) + (unplaced == 1 ? " byte found" : " bytes found")
                + " no room; nothing was written.");
        return kToolFailure;
    }
    return kToolSuccess;
}

// Looks the command up again from the arguments, as the callers may have no parse result to ask.
// diff gives kDiffTrouble; with no known command it is kToolFailure.
int failureStatus(const std::vector<std::string>& args)
{
    const Command* const command = namedCommand(args);
    return command == nullptr ? kToolFailure : command->failure;
}

} // namespace

int runImageTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const ParsedCommandLine parsed = parseCommandLine(args, out, err);
    // The command pointer is followed only when parsing set no status, which is when it is known
    // to be set.
    const int status = parsed.status ? *parsed.status : parsed.command->run(parsed.input, out, err);
    // What did not reach standard output (a full disk, a closed output) is a
    // failure, never a success.
    out.flush();
    // With the stream in order the command's status stands, including a nonzero one.
    if (out)
        return status;
    // Only a DescriptorOutput can tell the system error. With any other stream buffer, such as one
    // that writes to a string, the cast gives nullptr and the message goes without a reason.
    const auto* output = dynamic_cast<const DescriptorOutput*>(out.rdbuf());
    const int reason = output ? output->error() : 0;
    err << kProgram << ": Cannot write to standard output."
        << (reason ? std::string(" ") + std::strerror(reason) + "." : std::string()) << '\n';
    // Replaces the status the command gave, so a diff that found both sides equal still ends with
    // kDiffTrouble when its output was lost.
    return failureStatus(args);
}

// Must be called from inside a catch handler, since the bare `throw` raises the exception being
// handled again in order to sort it by type. With none being handled, it would end the program.
int unexpectedErrorStatus(const std::vector<std::string>& args, std::ostream& err) noexcept
{
    // The outer try catches what goes wrong while the message is made or written. The function is
    // noexcept, so an exception that got past it would end the program without a status.
    try {
        try {
            throw;
        } catch (const std::bad_alloc&) {
            // Written straight to the stream, without building a string, because memory has just
            // run out.
            err << kProgram << ": not enough memory.\n";
        } catch (const std::exception& error) {
            tell(err, std::string("unexpected error: ") + error.what());
        } catch (...) {
            err << kProgram << ": unexpected error.\n";
        }
    } catch (...) {
        // No message can be written; the status still tells.
    }
    // Looking up the status only compares strings that exist already, so it needs no new memory.
    return failureStatus(args);
}

} // namespace qs
