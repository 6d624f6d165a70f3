// The program's command line (qs20418, read before Qt starts): the input is
// a byte of flags (installed, program folder writable, XDG_DATA_HOME and
// HOME set), then the arguments after the program name, cut at NULs. The
// environment is given, not read, and the folders named lie in the scratch
// folder; reading only looks at files (for the updater), never creates one.
// Nothing crashes; a run that goes on has status 0 and prints nothing; one
// that stops prints on one side only: a usage error (2) on standard error
// in the program's name, help and version (0) on standard output; and a
// --workspace folder taken is absolute and normal, and one given in that
// form is taken byte for byte.
#include "FuzzSupport.h"

#include "shell/CommandLine.h"

namespace {

// "/a/b": absolute, no empty, "." or ".." part, no trailing separator.
bool normalFolder(const std::string& folder)
{
    if (folder.size() < 2 || folder[0] != '/' || folder.back() == '/')
        return false;
    for (std::size_t start = 1; start <= folder.size();) {
        const std::size_t end = std::min(folder.find('/', start), folder.size());
        const std::string_view part = std::string_view(folder).substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned flags = data[0];
    std::vector<std::string> arguments { "qs20418" };
    std::optional<std::string> workspace;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    while (!rest.empty()) {
        const std::size_t nul = rest.find('\0');
        arguments.emplace_back(rest.substr(0, nul));
        rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    }
    for (std::size_t i = 1; i + 1 < arguments.size(); ++i)
        if (arguments[i] == "--workspace")
            workspace = arguments[i + 1];

    const std::string scratch = qs::fuzz::scratchFolder();
    const auto inputs = [&](std::optional<std::string> explicitFolder) {
        qs::WorkspaceFolderInputs given;
        given.programPath = scratch + "/bin/qs20418";
        given.installed = flags & 1u;
        given.explicitFolder = std::move(explicitFolder);
        if (flags & 4u)
            given.xdgDataHome = scratch + "/data";
        if (flags & 8u)
            given.home = scratch + "/home";
        return given;
    };
    const auto writable = [&](const std::string&) { return (flags & 2u) != 0; };
    const qs::CommandLineOutcome outcome = qs::parseCommandLine(arguments, inputs, writable);

    if (!outcome.exitNow) {
        qs::fuzz::require(
            outcome.exitCode == qs::kExitSuccess && outcome.output.isEmpty() && outcome.errorOutput.isEmpty(),
            "a run that goes on prints nothing");
    } else if (outcome.exitCode == qs::kExitUsage) {
        qs::fuzz::require(outcome.output.isEmpty() && outcome.errorOutput.startsWith(QStringLiteral("qs20418: ")),
            "a usage error is told on standard error in the program's name");
    } else {
        qs::fuzz::require(
            outcome.exitCode == qs::kExitSuccess && !outcome.output.isEmpty() && outcome.errorOutput.isEmpty(),
            "help and version go to standard output");
    }
    if (outcome.workspace.source == qs::WorkspaceFolderChoice::Source::Explicit) {
        qs::fuzz::require(normalFolder(outcome.workspace.appFolder), "a workspace taken is absolute and normal");
        if (workspace && normalFolder(*workspace) && arguments.size() == 3)
            qs::fuzz::require(outcome.workspace.appFolder == *workspace, "a normal --workspace is taken byte for byte");
    }
    return 0;
}
