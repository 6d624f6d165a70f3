// Composing the largest project the image takes, against parsing its three
// files with pugixml alone: the composer's own work on top of the parse should
// stay small (goal: composition within 1.5 times the parse). The report and the
// diff of that project are measured against the composition (goal: each within
// 2 times it).
//
// BM_ComposeFirstRun measures the composition in a fresh process (a child
// forked for it), CPU time and the growth of the resident set at its peak,
// median of runs taken in turns, with the ratio of the composition to
// pugixml's parse of the same three files (goal: at most 1). The real
// `qs20418-image compose` started afresh, saving included, is measured in
// ProgramRunsBenchmark.cpp.
//
// BM_ComposeOwnWork measures the composer's own work against pugixml's parse:
// in a fresh process with glibc's trimming off, so that memory freed stays
// with the process, one untimed run brings in every page the work needs, and
// the CPU time of the second run is the work alone, without the page faults
// that on a virtual machine can outweigh it (goal: at most 1.5).
//
// `qs20418-bench --large` (scripts/bench --large) writes the largest map the
// files allow (64 slaves of 65,535 bytes each way, a DefOffset.xml of about
// 268 MB) into a scratch folder and measures Define Offset's OK (the map's
// load, check and save) as a first run, against pugixml's parse of the three
// files; the programs on that project are measured in
// ProgramRunsBenchmark.cpp.
#include "image/ImageComposer.h"
#include "offsets/OffsetMap.h"
#include "offsets/OffsetProject.h"
#include "review/Configuration.h"
#include "review/ConfigurationDiff.h"
#include "review/ProjectReport.h"

#include "BenchProjects.h"
#include "ProcessFigures.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pugixml.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kSlaves = 64;
constexpr int kBytesPerSlave = 255;
constexpr int kPlacedPerSlave = 8; // 64 x 8 = 512 placed bytes in each direction

std::string g_project;
std::string g_changed; // the same project with one byte moved and one slave renamed
std::string g_image; // the image composed from g_project

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The three files as the dialogs write them: compact, every attribute present.
void writeLargeProject(const std::string& folder)
{
    writeFile(folder + "/pargen.xml",
        "<Par_Gen><Eth_IP1>192</Eth_IP1><Eth_IP2>168</Eth_IP2><Eth_IP3>0</Eth_IP3><Eth_IP4>5</Eth_IP4>"
        "<Eth_SM1>255</Eth_SM1><Eth_SM2>255</Eth_SM2><Eth_SM3>255</Eth_SM3><Eth_SM4>0</Eth_SM4>"
        "<Eth_GAT1>192</Eth_GAT1><Eth_GAT2>168</Eth_GAT2><Eth_GAT3>0</Eth_GAT3><Eth_GAT4>1</Eth_GAT4>"
        "<Eth_EN_GAT>1</Eth_EN_GAT><Eth_PORT>44818</Eth_PORT><Eth_NumByte_IN>500</Eth_NumByte_IN>"
        "<Eth_NumByte_OUT>500</Eth_NumByte_OUT><DNET_DEV_ID>0</DNET_DEV_ID><DNET_BAUD>2</DNET_BAUD></Par_Gen>");

    std::string slaves = "<DNET_Net>";
    for (int s = 0; s < kSlaves; ++s)
        slaves += "<row ID=\"" + std::to_string(s) + "\" NB_IN=\"255\" NB_OUT=\"255\" Mnemonic=\"Slave "
            + std::to_string(s) + "\"/>";
    writeFile(folder + "/DNET_Net.xml", slaves + "</DNET_Net>");

    std::string offsets = "<Define_Offset>";
    const auto rows = [&](int slave) {
        for (int b = 0; b < kBytesPerSlave; ++b) {
            const std::string offset = b < kPlacedPerSlave ? std::to_string(slave * kPlacedPerSlave + b) : "None";
            offsets += "<row Offset=\"" + offset + "\" Mnemonic=\"\"/>";
        }
    };
    for (int s = 0; s < kSlaves; ++s) {
        offsets += "<Nodo_DNET><ByteIN>";
        rows(s);
        offsets += "</ByteIN><ByteOUT>";
        rows(s);
        offsets += "</ByteOUT></Nodo_DNET>";
    }
    writeFile(folder + "/DefOffset.xml", offsets + "</Define_Offset>");
}

void BM_ComposeImage(benchmark::State& state)
{
    auto composer = std::make_unique<qs::ImageComposer>();
    for (auto _ : state) {
        if (composer->composeImage(g_project))
            state.SkipWithError("the project does not compose");
        benchmark::DoNotOptimize(composer->image().data());
    }
    if (composer->settings().InputEntryCount != 512 || composer->settings().OutputEntryCount != 512)
        state.SkipWithError("the project does not place 512 bytes in each direction");
}
BENCHMARK(BM_ComposeImage)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ParseThreeFilesWithPugixml(benchmark::State& state)
{
    pugi::xml_document document;
    const std::string files[]
        = { g_project + "/DNET_Net.xml", g_project + "/DefOffset.xml", g_project + "/pargen.xml" };
    for (const std::string& file : files) {
        if (!document.load_file(file.c_str())) {
            state.SkipWithError("cannot parse");
            return;
        }
    }
    for (auto _ : state) {
        for (const std::string& file : files) {
            document.load_file(file.c_str());
            benchmark::DoNotOptimize(document.first_child());
        }
    }
}
BENCHMARK(BM_ParseThreeFilesWithPugixml)->Unit(benchmark::kMicrosecond);

constexpr unsigned int kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;

using qs::bench::cpuSeconds;
using qs::bench::statusBytes;

struct RunFigures {
    double seconds = 0; // CPU
    double wallSeconds = 0; // what the user waits, writing and flushing files included
    double peakGrowth = 0; // bytes the resident set grew by at its peak
    bool sound = false;
};

// `work` as the first run in a fresh process: a child forked for it, where
// `before` runs first, unmeasured.
RunFigures firstRun(const std::function<bool()>& work, const std::function<bool()>& before = {})
{
    int channel[2];
    if (::pipe(channel) != 0)
        std::abort();
    const pid_t child = ::fork();
    if (child == 0) {
        RunFigures figures;
        if (before && !before())
            ::_exit(1);
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
        const double residentBefore = statusBytes("VmRSS:");
        const double start = cpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        figures.sound = work();
        figures.seconds = cpuSeconds() - start;
        figures.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        figures.peakGrowth = statusBytes("VmHWM:") - residentBefore;
        const ssize_t written = ::write(channel[1], &figures, sizeof figures);
        ::_exit(written == sizeof figures ? 0 : 1);
    }
    ::close(channel[1]);
    RunFigures figures;
    const ssize_t got = ::read(channel[0], &figures, sizeof figures);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (got != sizeof figures || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        figures.sound = false;
    return figures;
}

bool composeOnce(const std::string& folder)
{
    auto composer = std::make_unique<qs::ImageComposer>();
    return !composer->composeImage(folder);
}

// pugixml's parse of the three files, as the loaders parsed them.
bool parseWithPugixml(const std::string& folder)
{
    for (const char* name : { "DNET_Net.xml", "DefOffset.xml", "pargen.xml" }) {
        pugi::xml_document document;
        if (!document.load_file((folder + "/" + name).c_str(), kParseOptions))
            return false;
        benchmark::DoNotOptimize(document.first_child());
    }
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_ComposeFirstRun(benchmark::State& state)
{
    constexpr int kRuns = 9;
    std::vector<double> compose, parse, composePeak, parsePeak;
    for (auto _ : state) {
        for (int i = 0; i < kRuns; ++i) {
            const RunFigures parsed = firstRun([] { return parseWithPugixml(g_project); });
            const RunFigures composed = firstRun([] { return composeOnce(g_project); });
            if (!parsed.sound || !composed.sound) {
                state.SkipWithError("the project does not parse or compose");
                return;
            }
            parse.push_back(parsed.seconds);
            compose.push_back(composed.seconds);
            parsePeak.push_back(parsed.peakGrowth);
            composePeak.push_back(composed.peakGrowth);
        }
    }
    state.counters["compose_us"] = median(compose) * 1e6;
    state.counters["pugixml_us"] = median(parse) * 1e6;
    state.counters["ratio"] = median(compose) / median(parse);
    state.counters["compose_peak_KiB"] = median(composePeak) / 1024;
    state.counters["pugixml_peak_KiB"] = median(parsePeak) / 1024;
}
BENCHMARK(BM_ComposeFirstRun)->Unit(benchmark::kMillisecond)->Iterations(1);

// The second of two runs in a fresh process with glibc's trimming off. The
// child is forked, so it is told with mallopt (GLIBC_TUNABLES is read only
// when a program starts): no free memory goes back to the system, and no
// block is mapped on its own, which would go back when freed, so the second
// run finds every page it needs in place.
RunFigures ownWork(const std::function<bool()>& work)
{
    const auto keepMemory = [&work] {
        ::mallopt(M_TRIM_THRESHOLD, INT_MAX);
        ::mallopt(M_MMAP_THRESHOLD, 32 << 20); // the largest glibc takes
        return work();
    };
    return firstRun(work, keepMemory);
}

void BM_ComposeOwnWork(benchmark::State& state)
{
    constexpr int kRuns = 9;
    std::vector<double> compose, parse;
    for (auto _ : state) {
        for (int i = 0; i < kRuns; ++i) {
            const RunFigures parsed = ownWork([] { return parseWithPugixml(g_project); });
            const RunFigures composed = ownWork([] { return composeOnce(g_project); });
            if (!parsed.sound || !composed.sound) {
                state.SkipWithError("the project does not parse or compose");
                return;
            }
            parse.push_back(parsed.seconds);
            compose.push_back(composed.seconds);
        }
    }
    state.counters["compose_us"] = median(compose) * 1e6;
    state.counters["pugixml_us"] = median(parse) * 1e6;
    state.counters["ratio"] = median(compose) / median(parse);
}
BENCHMARK(BM_ComposeOwnWork)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReportHtml(benchmark::State& state)
{
    for (auto _ : state) {
        const qs::ConfigurationLoad load = qs::loadProjectConfiguration(g_project);
        if (load.error)
            state.SkipWithError("the project does not load");
        benchmark::DoNotOptimize(qs::reportHtml(load.configuration));
    }
}
BENCHMARK(BM_ReportHtml)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ReportJson(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(qs::reportJson(qs::loadProjectConfiguration(g_project).configuration));
}
BENCHMARK(BM_ReportJson)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ReportCsv(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(qs::ioMapCsv(qs::loadProjectConfiguration(g_project).configuration));
}
BENCHMARK(BM_ReportCsv)->Unit(benchmark::kMicrosecond)->UseRealTime();

void diff(benchmark::State& state, const std::string& a, const std::string& b, bool expectEqual)
{
    for (auto _ : state) {
        const auto [loadA, loadB] = qs::loadConfigurationPair(a, b);
        const qs::ConfigurationDiff difference = qs::diffConfigurations(loadA.configuration, loadB.configuration);
        if (loadA.error || loadB.error || difference.equal() != expectEqual)
            state.SkipWithError("unexpected diff");
        benchmark::DoNotOptimize(qs::diffText(loadA.configuration, loadB.configuration, difference));
    }
}

void BM_DiffTwoProjects(benchmark::State& state)
{
    diff(state, g_project, g_changed, false);
}
BENCHMARK(BM_DiffTwoProjects)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DiffProjectAgainstItsImage(benchmark::State& state)
{
    diff(state, g_project, g_image, true);
}
BENCHMARK(BM_DiffProjectAgainstItsImage)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DiffTwoImages(benchmark::State& state)
{
    diff(state, g_image, g_image, true);
}
BENCHMARK(BM_DiffTwoImages)->Unit(benchmark::kMicrosecond)->UseRealTime();

int runLarge()
{
    std::string pattern = (fs::temp_directory_path() / "qs-bench-large-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return 1;
    const std::string folder = pattern;
    qs::bench::writeLargestProject(folder);
    const double fileSize = static_cast<double>(fs::file_size(folder + "/DefOffset.xml"));
    std::printf("DefOffset.xml: %.1f MB (64 slaves x 65,535 bytes each way), each figure a first run in a fresh "
                "process (CPU time, wall-clock time, resident-set growth at the peak)\n",
        fileSize / 1e6);

    const auto loadAndSave = [&folder] {
        qs::OffsetProject project
            = qs::loadOffsetProject({ folder, folder + "/pargen.xml", folder + "/DefOffset.xml" });
        const qs::OffsetSave saved = qs::checkAndSaveOffsets(project, folder + "/saved.xml");
        return project.errors.empty() && saved.outcome == qs::OffsetSave::Outcome::Saved;
    };
    struct Case {
        const char* name;
        std::function<bool()> work;
    };
    const Case cases[] = {
        { "pugixml parse of the three files", [&folder] { return parseWithPugixml(folder); } },
        { "offset map load and save (OK)", loadAndSave },
    };
    constexpr int kRuns = 3;
    double baseline = 0;
    int result = 0;
    for (const Case& c : cases) {
        std::vector<double> seconds, wallSeconds, peaks;
        for (int i = 0; i < kRuns; ++i) {
            const RunFigures figures = firstRun(c.work);
            if (!figures.sound) {
                std::printf("%-40s failed\n", c.name);
                result = 1;
                break;
            }
            seconds.push_back(figures.seconds);
            wallSeconds.push_back(figures.wallSeconds);
            peaks.push_back(figures.peakGrowth);
        }
        if (seconds.size() != kRuns)
            continue;
        const double time = median(seconds);
        const double peak = median(peaks);
        if (baseline == 0)
            baseline = time;
        std::printf("%-40s %7.2f s CPU  %5.2fx pugixml  %7.2f s wall  peak +%7.1f MiB  %.2f B per map byte\n", c.name,
            time, time / baseline, median(wallSeconds), peak / (1024 * 1024), peak / fileSize);
    }
    std::error_code ignored;
    fs::remove_all(pattern, ignored);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--large") == 0)
        return runLarge();

    std::string pattern = (fs::temp_directory_path() / "qs-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return 1;
    g_project = pattern + "/large";
    g_changed = pattern + "/changed";
    g_image = pattern + "/large.bin";
    fs::create_directory(g_project);
    fs::create_directory(g_changed);
    writeLargeProject(g_project);
    writeLargeProject(g_changed);
    {
        std::ifstream in(g_changed + "/DefOffset.xml", std::ios::binary);
        std::ostringstream whole;
        whole << in.rdbuf();
        std::string offsets = std::move(whole).str();
        offsets.replace(offsets.find("Offset=\"3\""), 10, "Offset=\"499\"");
        writeFile(g_changed + "/DefOffset.xml", offsets);
    }
    {
        auto composer = std::make_unique<qs::ImageComposer>();
        if (composer->composeImage(g_project))
            return 1;
        writeFile(
            g_image, std::string(reinterpret_cast<const char*>(composer->image().data()), composer->image().size()));
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::error_code ignored;
    fs::remove_all(pattern, ignored);
    return 0;
}
