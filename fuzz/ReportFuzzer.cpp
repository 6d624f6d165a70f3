// report on a project of three fuzzed files (pargen.xml, DNET_Net.xml and
// DefOffset.xml, cut at NULs) in a workspace whose EDS folder holds two
// devices, so that catalogue hints are given too, as the command-line tool
// runs it: html, csv and json each end with 0 or 1, all three alike, since
// they read the same files; a failure is told on standard error and prints
// nothing, a success prints its report and says nothing there; the output
// is UTF-8, the json is JSON, and -o FILE writes what standard output gets.
#include "FuzzSupport.h"
#include "JsonCheck.h"

#include "cli/ImageTool.h"

#include <sstream>

namespace {

constexpr const char* kFormats[] = { "html", "csv", "json" };

const std::string& workspace()
{
    static const std::string folder = [] {
        const std::string made = qs::fuzz::freshFolder("workspace");
        std::filesystem::create_directories(made + "/PROJECTS/p");
        std::filesystem::create_directories(made + "/EDS");
        qs::fuzz::writeBytes(made + "/EDS/valve.eds",
            "[Device]\nVendCode = 90;\nProdCode = 1302;\nMajRev = 1;\nMinRev = 4;\nProdName = \"Valve island\";\n\n"
            "[IO_Info]\nDefault = 0x0001;\nPollInfo = 0x0001, 1, 1;\n"
            "Input1 = 4, 0, 0x0001, \"Status\", 0, \"\", \"\";\nOutput1 = 2, 0, 0x0001, \"Valves\", 0, \"\", \"\";\n");
        qs::fuzz::writeBytes(made + "/EDS/sensor.eds",
            "[Device]\nVendCode = 311;\nProdCode = 12;\nMajRev = 1;\nMinRev = 0;\nProdName = \"Sensor\";\n\n"
            "[IO_Info]\nDefault = 0x0002;\nStrobeInfo = 0x0002, 1, 0;\n"
            "Input1 = 1, 1, 0x0002, \"Present\", 0, \"\", \"\";\n");
        return made;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto files = qs::fuzz::parts(data, size, 3);
    const std::string project = workspace() + "/PROJECTS/p";
    qs::fuzz::writeBytes(project + "/pargen.xml", files[0]);
    qs::fuzz::writeBytes(project + "/DNET_Net.xml", files[1]);
    qs::fuzz::writeBytes(project + "/DefOffset.xml", files[2]);

    int first = -1;
    for (const char* format : kFormats) {
        std::ostringstream out;
        std::ostringstream err;
        const int status = qs::runImageTool({ "report", project, "--format", format }, out, err);
        qs::fuzz::require(status == qs::kToolSuccess || status == qs::kToolFailure, "report ends with 0 or 1");
        if (first < 0)
            first = status;
        qs::fuzz::require(status == first, "the three formats succeed or fail alike");
        const std::string text = out.str();
        if (status == qs::kToolFailure) {
            qs::fuzz::require(err.str().rfind("qs20418-image: ", 0) == 0, "a failure is told in the tool's name");
            qs::fuzz::require(text.empty(), "a failed report prints nothing");
            qs::fuzz::require(qs::fuzz::validUtf8(err.str()), "the message is UTF-8");
            continue;
        }
        qs::fuzz::require(err.str().empty() && !text.empty(), "a report is printed and nothing else");
        qs::fuzz::require(qs::fuzz::validUtf8(text), "the report is UTF-8");
        if (std::string_view(format) == "json")
            qs::fuzz::require(qs::fuzz::JsonCheck::isJson(text), "the json report is JSON");
        if (std::string_view(format) == "csv") {
            const std::string path = qs::fuzz::scratchFolder() + "/report.csv";
            std::ostringstream none;
            qs::fuzz::require(
                qs::runImageTool({ "report", project, "--format", format, "-o", path }, none, err) == status,
                "-o FILE gives the same status");
            std::ifstream file(path, std::ios::binary);
            qs::fuzz::require(std::string(std::istreambuf_iterator<char>(file), {}) == text && none.str().empty()
                    && err.str().empty(),
                "-o FILE writes what standard output gets");
        }
    }
    return 0;
}
