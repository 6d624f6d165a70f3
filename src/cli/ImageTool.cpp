#include "cli/ImageTool.h"

#include "common/Error.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "image/ImageInspection.h"
#include "image/ImageComposer.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string_view>
#include <sys/stat.h>

namespace qs {
namespace {

constexpr const char* kProgram = "qs20418-image";

constexpr const char* kMainHelp =
    "Usage: qs20418-image COMMAND ...\n"
    "Composes and inspects the 8192-byte configuration image of a QS20418 project.\n"
    "\n"
    "Commands:\n"
    "  compose PROJECT_DIR [-o FILE]   compose the image that \"Update Device\" writes\n"
    "  inspect FILE [--json]           decode an image and verify it\n"
    "\n"
    "Run \"qs20418-image COMMAND --help\" for the options of a command.\n";

constexpr const char* kComposeHelp =
    "Usage: qs20418-image compose PROJECT_DIR [-o FILE]\n"
    "Composes the configuration image from the project's pargen.xml, DNET_Net.xml and\n"
    "DefOffset.xml and writes it, replacing the file atomically.\n"
    "\n"
    "  -o, --output FILE   write the image to FILE instead of PROJECT_DIR/bin/bank.bin\n"
    "  -h, --help          show this help\n"
    "\n"
    "Exit status: 0 when the image is written; 1 when the project cannot be composed\n"
    "or the file cannot be written (the message goes to standard error and no file is\n"
    "written or changed); 2 for a usage error.\n";

constexpr const char* kInspectHelp =
    "Usage: qs20418-image inspect FILE [--json]\n"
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

int usageError(std::ostream& err, const std::string& message, const char* command)
{
    err << kProgram << ": " << message << '\n';
    err << "Try \"" << kProgram << (command ? std::string(" ") + command : std::string()) << " --help\".\n";
    return kToolUsage;
}

bool isHelp(std::string_view arg) { return arg == "-h" || arg == "--help"; }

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
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return replaceFileAtomically(path, bytes);
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode))
        return writeIntoExisting(path, bytes);
    return "Cannot create file " + quoted(path) + ". It exists and is neither a regular file, a pipe nor a character"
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
    if (command == "compose")
        return compose(args, out, err);
    if (command == "inspect")
        return inspect(args, out, err);
    return usageError(err, "unknown command " + command, nullptr);
}

} // namespace qs
