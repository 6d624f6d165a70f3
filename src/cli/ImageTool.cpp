#include "cli/ImageTool.h"

#include "AppInfo.h"
#include "common/Error.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "image/ImageComposer.h"
#include "image/ImageInspection.h"
#include "review/Configuration.h"
#include "review/ConfigurationDiff.h"
#include "review/ProjectReport.h"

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

// A project folder as given, without trailing separators (paths never end in one).
std::string withoutTrailingSeparators(std::string path)
{
    while (!path.empty() && path.back() == kPathSeparator)
        path.pop_back();
    return path;
}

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
    std::optional<std::string> projectFolder;
    std::optional<std::string> output;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && isHelp(arg)) {
            out << kComposeHelp;
            return kToolSuccess;
        }
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "-o" || arg == "--output")) {
            if (i + 1 >= args.size())
                return usageError(err, "option " + arg + " needs a file name", "compose");
            output = args[++i];
        } else if (!optionsEnded && arg.rfind("--output=", 0) == 0) {
            output = arg.substr(9);
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return usageError(err, "unknown option " + arg, "compose");
        } else if (projectFolder) {
            return usageError(err, "only one project folder may be given", "compose");
        } else {
            projectFolder = arg;
        }
    }
    if (!projectFolder)
        return usageError(err, "no project folder given", "compose");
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
    std::optional<std::string> file;
    bool json = false;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && isHelp(arg)) {
            out << kInspectHelp;
            return kToolSuccess;
        }
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == "--json") {
            json = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return usageError(err, "unknown option " + arg, "inspect");
        } else if (file) {
            return usageError(err, "only one image file may be given", "inspect");
        } else {
            file = arg;
        }
    }
    if (!file)
        return usageError(err, "no image file given", "inspect");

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
    const ImageInspection inspection = size == kImageSize ? inspectImage(content) : inspectImageSize(size);
    if (json) {
        out << inspectionJson(inspection);
    } else {
        out << "File: " << *file << '\n' << inspectionText(inspection);
    }
    if (!inspection.sound()) {
        err << kProgram << ": \"" << *file << "\" is not a sound configuration image: " << inspection.errors.front()
            << '\n';
        return kToolFailure;
    }
    return kToolSuccess;
}

int report(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::optional<std::string> projectFolder;
    std::optional<std::string> output;
    std::string format = "html";
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && isHelp(arg)) {
            out << kReportHelp;
            return kToolSuccess;
        }
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "-o" || arg == "--output" || arg == "--format")) {
            if (i + 1 >= args.size())
                return usageError(
                    err, "option " + arg + (arg == "--format" ? " needs a format" : " needs a file name"), "report");
            if (arg == "--format")
                format = args[++i];
            else
                output = args[++i];
        } else if (!optionsEnded && arg.rfind("--output=", 0) == 0) {
            output = arg.substr(9);
        } else if (!optionsEnded && arg.rfind("--format=", 0) == 0) {
            format = arg.substr(9);
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return usageError(err, "unknown option " + arg, "report");
        } else if (projectFolder) {
            return usageError(err, "only one project folder may be given", "report");
        } else {
            projectFolder = arg;
        }
    }
    if (!projectFolder)
        return usageError(err, "no project folder given", "report");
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
    std::vector<std::string> sides;
    bool json = false;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && isHelp(arg)) {
            out << kDiffHelp;
            return kToolSuccess;
        }
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == "--json") {
            json = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return usageError(err, "unknown option " + arg, "diff");
        } else {
            sides.push_back(arg);
        }
    }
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
