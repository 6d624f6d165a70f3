#include "cli/ImageTool.h"

#include "AppInfo.h"
#include "common/Error.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "image/ImageCheck.h"
#include "image/ImageComposer.h"
#include "review/Configuration.h"
#include "review/ConfigurationDiff.h"
#include "review/ProjectReport.h"

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>
#include <sys/stat.h>

namespace qs {
namespace {

constexpr const char* kProgram = "qs20418-image";

constexpr const char* kMainHelp
    = "Usage: qs20418-image COMMAND ...\n"
      "Composes and inspects the 8192-byte configuration image of a QS20418 project.\n"
      "\n"
      "Commands:\n"
      "  compose PROJECT_DIR [-o FILE]   compose the image that \"Update Device\" writes\n"
      "  inspect FILE [--json]           decode an image and verify it\n"
      "  report PROJECT_DIR [--format html|csv|json] [-o FILE]\n"
      "                                  describe the project: settings, slaves, I/O maps,\n"
      "                                  problems and the image's SHA-256\n"
      "  diff A B [--json]               compare two projects or images (any mix)\n"
      "\n"
      "Run \"qs20418-image COMMAND --help\" for the options of a command;\n"
      "\"qs20418-image --version\" prints the version.\n";

constexpr const char* kComposeHelp
    = "Usage: qs20418-image compose PROJECT_DIR [-o FILE]\n"
      "Composes the configuration image from the project's pargen.xml, DNET_Net.xml and\n"
      "DefOffset.xml and writes it, replacing the file atomically.\n"
      "\n"
      "  -o, --output FILE   write the image to FILE instead of PROJECT_DIR/bin/bank.bin\n"
      "  -h, --help          show this help\n"
      "\n"
      "Exit status: 0 when the image is written; 1 when the project cannot be composed\n"
      "or the file cannot be written (the message goes to standard error and no file is\n"
      "written or changed); 2 for a usage error.\n";

constexpr const char* kInspectHelp
    = "Usage: qs20418-image inspect FILE [--json]\n"
      "Decodes a configuration image (settings, slave table, input and output maps) and\n"
      "verifies its size, checksum, fixed and reserved fields, the counts against the\n"
      "tables and the fill after the last entries. Two bytes on one EtherNet/IP\n"
      "position and positions beyond the array size are reported as warnings.\n"
      "\n"
      "  --json       print the result as JSON\n"
      "  -h, --help   show this help\n"
      "\n"
      "Exit status: 0 when the image is sound, 1 when it is not (or cannot be read),\n"
      "2 for a usage error.\n";

constexpr const char* kReportHelp
    = "Usage: qs20418-image report PROJECT_DIR [--format html|csv|json] [-o FILE]\n"
      "Describes the project from its pargen.xml, DNET_Net.xml and DefOffset.xml, read as\n"
      "\"Update Device\" reads them, so the report says what the image holds.\n"
      "\n"
      "  --format html   (default) one self-contained page: the gateway settings, the slave\n"
      "                  table, both I/O maps by position, a picture of both EtherNet/IP\n"
      "                  arrays, the problems found, and the SHA-256 and checksum of the\n"
      "                  image that compose writes\n"
      "  --format csv    the I/O map, one line per placed byte: direction, position, slave\n"
      "                  ID, slave mnemonic, byte, byte mnemonic\n"
      "  --format json   everything in the html report, with a schema version\n"
      "  -o, --output FILE   write to FILE (replaced atomically) instead of standard output\n"
      "  -h, --help          show this help\n"
      "\n"
      "Exit status: 0 when the report is written; 1 when the project cannot be composed\n"
      "or the file cannot be written (nothing is written then); 2 for a usage error.\n";

constexpr const char* kDiffHelp = "Usage: qs20418-image diff A B [--json]\n"
                                  "Compares two configurations, each a project folder or an image file, in the\n"
                                  "field's terms: settings changed, slaves added, removed or changed, and where each\n"
                                  "slave byte moved in the EtherNet/IP arrays. Slave and byte mnemonics are compared\n"
                                  "only between two projects; an image holds none.\n"
                                  "\n"
                                  "  --json       print the differences as JSON\n"
                                  "  -h, --help   show this help\n"
                                  "\n"
                                  "Exit status: 0 when A and B give the gateway the same configuration, 1 when they\n"
                                  "differ, 2 when one cannot be read or for a usage error.\n";

int usageError(std::ostream& err, const std::string& message, const char* command)
{
    err << kProgram << ": " << message << '\n';
    err << "Try \"" << kProgram << (command ? std::string(" ") + command : std::string()) << " --help\".\n";
    return kToolUsage;
}

bool isHelp(std::string_view arg)
{
    return arg == "-h" || arg == "--help";
}

// One option a command takes: a flag, or one that takes a value
// ("-o FILE", "--output FILE", "--output=FILE").
struct CommandOption {
    const char* shortName; // nullptr when there is none
    const char* longName;
    const char* valueName; // nullptr for a flag; else what the value is, for the message
};

// A command's arguments read the one way every command reads them: options
// and operands in any order, "--" ends the options, -h or --help asks for the
// command's help. Reading stops at the first argument that is not right.
struct CommandArguments {
    bool help = false;
    std::map<std::string, std::string, std::less<>> options; // by long name; a flag's value is empty
    std::vector<std::string> operands;
    std::optional<std::string> usageError;

    bool has(std::string_view longName) const { return options.find(longName) != options.end(); }
    std::optional<std::string> value(std::string_view longName) const
    {
        const auto found = options.find(longName);
        return found == options.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
};

CommandArguments readCommandArguments(const std::vector<std::string>& args, std::initializer_list<CommandOption> known)
{
    CommandArguments result;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            result.operands.push_back(arg);
            continue;
        }
        if (isHelp(arg)) {
            result.help = true;
            return result;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const CommandOption* matched = nullptr;
        std::optional<std::string> inlineValue;
        for (const CommandOption& candidate : known) {
            const std::string longForm = std::string("--") + candidate.longName;
            if ((candidate.shortName && arg == candidate.shortName) || arg == longForm) {
                matched = &candidate;
            } else if (candidate.valueName && arg.rfind(longForm + "=", 0) == 0) {
                matched = &candidate;
                inlineValue = arg.substr(longForm.size() + 1);
            }
            if (matched)
                break;
        }
        if (!matched) {
            result.usageError = "unknown option " + arg;
            return result;
        }
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (matched->valueName) {
            if (i + 1 >= args.size()) {
                result.usageError = "option " + arg + " needs " + matched->valueName;
                return result;
            }
            value = args[++i];
        }
        result.options[matched->longName] = value;
    }
    return result;
}

constexpr CommandOption kOutputOption { "-o", "output", "a file name" };

// -o FILE: a regular file (or a new one) is replaced atomically, following
// links as the user named them; a pipe or a character device (/dev/stdout)
// is written into, never replaced; anything else is refused.
ErrorText writeOutput(const std::string& path, std::string_view bytes)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return replaceFileAtomically(path, bytes);
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode))
        return writeIntoExisting(path, bytes);
    return "Cannot create file " + quoted(path)
        + ". It exists and is neither a regular file, a pipe nor a character"
          " device.";
}

int compose(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const CommandArguments command = readCommandArguments(args, { kOutputOption });
    if (command.help) {
        out << kComposeHelp;
        return kToolSuccess;
    }
    if (command.usageError)
        return usageError(err, *command.usageError, "compose");
    if (command.operands.size() > 1)
        return usageError(err, "only one project folder may be given", "compose");
    if (command.operands.empty())
        return usageError(err, "no project folder given", "compose");
    const std::optional<std::string> projectFolder = command.operands.front();
    const std::optional<std::string> output = command.value("output");
    if (output && output->empty())
        return usageError(err, "the output file name is empty", "compose");

    const std::string folder = withoutTrailingSeparators(*projectFolder);
    if (!folder.empty() && !folderExists(folder)) {
        err << kProgram << ": \"" << *projectFolder << "\" is not a folder.\n";
        return kToolFailure;
    }

    // The composer's tables are large enough to keep off the stack.
    auto composer = std::make_unique<ImageComposer>();
    ErrorText error = composer->composeImage(folder);
    if (!error && output) {
        const ConfigImage& image = composer->image();
        const std::string_view bytes(reinterpret_cast<const char*>(image.data()), image.size());
        error = writeOutput(*output, bytes);
    } else if (!error) {
        error = composer->saveImage(folder);
    }
    if (error) {
        err << kProgram << ": " << *error << '\n';
        return kToolFailure;
    }
    return kToolSuccess;
}

int inspect(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const CommandArguments command = readCommandArguments(args, { { nullptr, "json", nullptr } });
    if (command.help) {
        out << kInspectHelp;
        return kToolSuccess;
    }
    if (command.usageError)
        return usageError(err, *command.usageError, "inspect");
    if (command.operands.size() > 1)
        return usageError(err, "only one image file may be given", "inspect");
    if (command.operands.empty())
        return usageError(err, "no image file given", "inspect");
    const std::optional<std::string> file = command.operands.front();
    const bool json = command.has("json");

    // The size first: a file of gigabytes is refused without reading it.
    std::size_t size = 0;
    std::string content;
    ErrorText error = regularFileSize(*file, size);
    if (!error && size == kImageSize)
        error = readWholeFile(*file, content);
    if (error) {
        err << kProgram << ": " << *error << '\n';
        return kToolFailure;
    }
    const ImageCheck checked = size == kImageSize ? checkImage(content) : checkImageSize(size);
    if (json) {
        out << imageCheckJson(checked);
    } else {
        out << "File: " << *file << '\n' << imageCheckText(checked);
    }
    if (!checked.sound()) {
        err << kProgram << ": \"" << *file << "\" is not a sound configuration image: " << checked.errors.front()
            << '\n';
        return kToolFailure;
    }
    return kToolSuccess;
}

int report(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const CommandArguments command = readCommandArguments(args, { kOutputOption, { nullptr, "format", "a format" } });
    if (command.help) {
        out << kReportHelp;
        return kToolSuccess;
    }
    if (command.usageError)
        return usageError(err, *command.usageError, "report");
    if (command.operands.size() > 1)
        return usageError(err, "only one project folder may be given", "report");
    if (command.operands.empty())
        return usageError(err, "no project folder given", "report");
    const std::optional<std::string> projectFolder = command.operands.front();
    const std::optional<std::string> output = command.value("output");
    const std::string format = command.value("format").value_or("html");
    if (format != "html" && format != "csv" && format != "json")
        return usageError(err, "unknown format " + format + " (html, csv or json)", "report");
    if (output && output->empty())
        return usageError(err, "the output file name is empty", "report");

    const ConfigurationLoad load = loadProjectConfiguration(*projectFolder);
    if (load.error) {
        err << kProgram << ": " << *load.error << '\n';
        return kToolFailure;
    }
    const Configuration& project = load.configuration;
    const std::string text = format == "csv" ? ioMapCsv(project)
        : format == "json"                   ? reportJson(project)
                                             : reportHtml(project);
    if (!output) {
        out << text;
        return kToolSuccess;
    }
    if (ErrorText error = replaceFileAtomically(*output, text)) {
        err << kProgram << ": " << *error << '\n';
        return kToolFailure;
    }
    return kToolSuccess;
}

int diff(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const CommandArguments command = readCommandArguments(args, { { nullptr, "json", nullptr } });
    if (command.help) {
        out << kDiffHelp;
        return kToolSuccess;
    }
    if (command.usageError)
        return usageError(err, *command.usageError, "diff");
    const std::vector<std::string>& sides = command.operands;
    const bool json = command.has("json");
    if (sides.size() != 2)
        return usageError(err, "two projects or images are needed, A and B", "diff");

    const auto [a, b] = loadConfigurationPair(sides[0], sides[1]);
    for (const ConfigurationLoad* side : { &a, &b }) {
        if (side->error) {
            err << kProgram << ": " << *side->error << '\n';
            return kDiffTrouble;
        }
    }
    const ConfigurationDiff difference = diffConfigurations(a.configuration, b.configuration);
    out << (json ? diffJson(a.configuration, b.configuration, difference)
                 : diffText(a.configuration, b.configuration, difference));
    return difference.equal() ? kDiffEqual : kDiffDiffer;
}

} // namespace

int runImageTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.empty())
        return usageError(err, "no command given", nullptr);
    const std::string& command = args.front();
    if (isHelp(command)) {
        out << kMainHelp;
        return kToolSuccess;
    }
    if (command == "--version" || command == "-v") {
        out << kProgram << ' ' << app::kVersion << '\n';
        return kToolSuccess;
    }
    if (command == "compose")
        return compose(args, out, err);
    if (command == "inspect")
        return inspect(args, out, err);
    if (command == "report")
        return report(args, out, err);
    if (command == "diff")
        return diff(args, out, err);
    return usageError(err, "unknown command " + command, nullptr);
}

} // namespace qs
