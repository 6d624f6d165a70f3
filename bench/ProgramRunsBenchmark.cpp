// The programs as a user meets them: each run the real program started afresh
// (posix_spawn), its output saved to a real file on disk and flushed, CPU
// time (user and system of the child, loading and linking included, from
// wait4) and peak resident set (ru_maxrss), beside two baselines measured in
// the same run:
//
//   (a) qs20418-pugixml-parse PROJECT FILE (PugixmlParse.cpp, linked with
//       pugixml alone): parses the three project files and saves 8192 bytes
//       as the tool saves an image;
//   (b) qs20418-reading-floor PROJECT (ReadingFloor.cpp): reads the three
//       files through one 1 MiB buffer and counts every '<', the least any
//       reading of them costs.
//
// The programs take turns, the order rotating every round, so that a busy
// machine weighs on all alike; a ratio is the median of the rounds' ratios,
// since a round's runs lie close together in time.
//
// BM_TypicalProject: `qs20418-image compose PROJECT -o FILE` and `report
// PROJECT -o FILE.html` on a project of 64 slaves x 8 bytes each way, against
// (a) and (b). Goal: compose within 1.05 times (a).
//
// BM_EdsOfNumberedEntries: `qs20418-image eds FILE` on a data sheet of 99,999
// InputN and 99,999 OutputN, against the same command on a usual one. Goal:
// under 1 s.
//
// `qs20418-programs-bench --large [ROUNDS]` (scripts/bench --large) writes the
// largest project the files allow (DefOffset.xml of about 268 MB) into a
// scratch workspace and prints one table: compose, report, `diff` against a
// second such project with one byte moved, and Define Offset's opening in
// the real program `qs20418` (the preloaded OpeningProbe.cpp clicks the main
// window's Define Offset button and stops at the painted dialog, its first
// slave shown), each as a ratio to (b); their peak resident set against the
// map file's size; and the typical project's compose against (a).
#include "BenchProjects.h"
#include "ProcessFigures.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qs::bench::Launch;
using qs::bench::ProgramFigures;

constexpr const char* kDefineOffsetCaption = "Define Offset";

struct Figures {
    double cpuSeconds = 0;
    double wallSeconds = 0;
    double peakBytes = 0;
};

struct Program {
    std::string name;
    std::vector<std::string> arguments;
    int expectedExit = 0; // diff exits 1 when the projects differ
    int openedBytes = -1; // Define Offset: the bytes the painted dialog must show; -1 for a command
};

// Define Offset's opening: the probe's line from the click to the paint, with
// the peak resident set of the whole program.
std::optional<Figures> openDefineOffset(const Program& program)
{
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return std::nullopt;
    ::fcntl(report[1], F_SETFD, 0); // the program writes here
    const Launch launch { { std::string("LD_PRELOAD=") + QS_OPENING_PROBE,
                              "QS_OPENING_PROBE_FD=" + std::to_string(report[1]),
                              "QS_OPENING_PROBE_BUTTON=btn_DefByte" },
        true };
    const ProgramFigures run = qs::bench::runProgram(QS_LAUNCH, program.arguments, launch);
    ::close(report[1]);
    std::string line;
    char buffer[256];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
        line.append(buffer, static_cast<std::size_t>(got));
    ::close(report[0]);
    Figures figures;
    int shown = -1;
    int titleAt = 0;
    if (!run.succeeded
        || std::sscanf(line.c_str(), "%lf %lf %d %n", &figures.cpuSeconds, &figures.wallSeconds, &shown, &titleAt) != 3
        || shown != program.openedBytes
        || line.compare(static_cast<std::size_t>(titleAt), std::strlen(kDefineOffsetCaption), kDefineOffsetCaption)
            != 0)
        return std::nullopt;
    figures.peakBytes = run.peakResidentBytes;
    return figures;
}

std::optional<Figures> runOnce(const Program& program)
{
    if (program.openedBytes >= 0)
        return openDefineOffset(program);
    const ProgramFigures run = qs::bench::runProgram(QS_LAUNCH, program.arguments);
    if (run.exitStatus != program.expectedExit)
        return std::nullopt;
    return Figures { run.seconds, run.wallSeconds, run.peakResidentBytes };
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Every program's figures, one per round.
struct Rounds {
    std::vector<std::vector<Figures>> runs; // [program][round]

    double cpu(std::size_t program) const { return medianOf(program, &Figures::cpuSeconds); }
    double wall(std::size_t program) const { return medianOf(program, &Figures::wallSeconds); }
    double peak(std::size_t program) const { return medianOf(program, &Figures::peakBytes); }

    // The median of the rounds' ratios of CPU time.
    double ratio(std::size_t program, std::size_t baseline) const
    {
        std::vector<double> ratios;
        for (std::size_t r = 0; r < runs[program].size(); ++r)
            ratios.push_back(runs[program][r].cpuSeconds / runs[baseline][r].cpuSeconds);
        return median(ratios);
    }

private:
    double medianOf(std::size_t program, double Figures::*field) const
    {
        std::vector<double> values;
        for (const Figures& figures : runs[program])
            values.push_back(figures.*field);
        return median(values);
    }
};

// Drops a file from the page cache, so that the next run reads it from the
// disk. A program just linked sits in the cache as the linker wrote it,
// which the kernel maps in fewer, larger steps than what it reads from the
// disk: measured as found, a freshly built program would start faster than a
// baseline built long ago.
void dropFromCache(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fdatasync(fd); // written pages cannot be dropped
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// How the kernel lays out a program it reads back differs from one reading
// to the next, by a few per cent of a short run: the rounds are taken in
// blocks, each after every program is dropped from the page cache and run
// once unmeasured (the project files come from the cache from then on, as for
// a user who has just saved them), so that a figure spans several readings.
constexpr int kRoundsPerReading = 20;

// `rounds` rounds, each in an order rotated by one from the last. Nothing when
// a program fails; its name then goes to standard error.
std::optional<Rounds> runInTurns(const std::vector<Program>& programs, int rounds)
{
    Rounds result;
    result.runs.resize(programs.size());
    const auto failed = [](const Program& program) {
        std::fprintf(stderr, "%s did not run as expected\n", program.name.c_str());
        return std::nullopt;
    };
    for (int r = 0; r < rounds; ++r) {
        if (r % kRoundsPerReading == 0) {
            for (const Program& program : programs)
                dropFromCache(program.arguments.front());
            for (const Program& program : programs) {
                if (!runOnce(program))
                    return failed(program);
            }
        }
        for (std::size_t i = 0; i < programs.size(); ++i) {
            const std::size_t index = (i + static_cast<std::size_t>(r)) % programs.size();
            const std::optional<Figures> figures = runOnce(programs[index]);
            if (!figures)
                return failed(programs[index]);
            result.runs[index].push_back(*figures);
        }
    }
    return result;
}

// Rounds of the typical project: its runs take about 2 ms, in which the
// machine's noise is a few per cent of a round.
constexpr int kTypicalRounds = 101;

// The typical project's four programs, in this order.
enum TypicalProgram : std::size_t { kCompose, kReport, kPugixml, kFloor };

std::vector<Program> typicalPrograms(const std::string& project, const std::string& output)
{
    return {
        { "compose -o FILE", { QS_IMAGE_TOOL, "compose", project, "-o", output + "/bank.bin" } },
        { "report -o FILE.html", { QS_IMAGE_TOOL, "report", project, "-o", output + "/report.html" } },
        { "pugixml parse and save (a)", { QS_PUGIXML_PARSE, project, output + "/pugixml.bin" } },
        { "reading floor (b)", { QS_READING_FLOOR, project } },
    };
}

// A scratch folder, removed with this object.
class ScratchFolder {
public:
    explicit ScratchFolder(const char* name)
    {
        std::string pattern = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_path = pattern;
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// A workspace (PROJECTS/ and the preferences file that reopens `project`)
// with an output folder beside it; the project's path.
std::string makeWorkspace(const std::string& folder, const std::string& project)
{
    fs::create_directories(folder + "/workspace/PROJECTS/" + project);
    fs::create_directories(folder + "/output");
    qs::bench::writeFile(folder + "/workspace/Strandel_QS20418.ini", "[lastproj]\nprojectname=" + project + "\n");
    return folder + "/workspace/PROJECTS/" + project;
}

void BM_TypicalProject(benchmark::State& state)
{
    const ScratchFolder scratch("qs-bench-programs");
    const std::string project = makeWorkspace(scratch.path(), "Typical");
    qs::bench::writeTypicalProject(project);
    const std::vector<Program> programs = typicalPrograms(project, scratch.path() + "/output");
    std::optional<Rounds> rounds;
    for (auto _ : state) {
        rounds = runInTurns(programs, kTypicalRounds);
        if (!rounds) {
            state.SkipWithError("a program did not run as expected");
            return;
        }
    }
    state.counters["compose_ms"] = rounds->cpu(kCompose) * 1e3;
    state.counters["report_ms"] = rounds->cpu(kReport) * 1e3;
    state.counters["pugixml_ms"] = rounds->cpu(kPugixml) * 1e3;
    state.counters["floor_ms"] = rounds->cpu(kFloor) * 1e3;
    state.counters["compose_to_pugixml"] = rounds->ratio(kCompose, kPugixml);
    state.counters["report_to_pugixml"] = rounds->ratio(kReport, kPugixml);
    state.counters["compose_to_floor"] = rounds->ratio(kCompose, kFloor);
    state.counters["report_to_floor"] = rounds->ratio(kReport, kFloor);
    state.counters["compose_peak_MiB"] = rounds->peak(kCompose) / (1 << 20);
    state.counters["report_peak_MiB"] = rounds->peak(kReport) / (1 << 20);
    state.counters["pugixml_peak_MiB"] = rounds->peak(kPugixml) / (1 << 20);
    state.counters["floor_peak_MiB"] = rounds->peak(kFloor) / (1 << 20);
}
BENCHMARK(BM_TypicalProject)->Unit(benchmark::kSecond)->Iterations(1);

// The most numbered entries a data sheet can hold: [IO_Info] with 99,999
// InputN and 99,999 OutputN (about 2.9 MB). Each seen keyword is checked
// against the earlier ones, so this measures that check, not only the parse.
std::string numberedDataSheet()
{
    std::string text = "[Device]\nVendCode = 1;\nProdCode = 2;\nMajRev = 1;\nMinRev = 0;\nProdName = \"Numbered\";\n"
                       "[IO_Info]\nDefault = 0x0001;\nPollInfo = 0x0001, 1, 1;\n";
    for (int n = 1; n <= 99999; ++n)
        text += "Input" + std::to_string(n) + " = 4;\nOutput" + std::to_string(n) + " = 2;\n";
    return text;
}

// `qs20418-image eds FILE` on that data sheet, against the same command on a
// data sheet of the usual size (the program's start and one small file).
// Goal: under 1 s.
void BM_EdsOfNumberedEntries(benchmark::State& state)
{
    const ScratchFolder scratch("qs-bench-eds");
    const std::string numbered = scratch.path() + "/numbered.eds";
    const std::string usual = scratch.path() + "/usual.eds";
    const std::string text = numberedDataSheet();
    qs::bench::writeFile(numbered, text);
    qs::bench::writeFile(usual, text.substr(0, text.find("Input2 =")));
    const std::vector<Program> programs {
        { "eds numbered.eds", { QS_IMAGE_TOOL, "eds", numbered } },
        { "eds usual.eds", { QS_IMAGE_TOOL, "eds", usual } },
    };
    std::optional<Rounds> rounds;
    for (auto _ : state) {
        rounds = runInTurns(programs, 7);
        if (!rounds) {
            state.SkipWithError("a program did not run as expected");
            return;
        }
    }
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
    state.counters["numbered_ms"] = rounds->cpu(0) * 1e3;
    state.counters["numbered_wall_ms"] = rounds->wall(0) * 1e3;
    state.counters["usual_ms"] = rounds->cpu(1) * 1e3;
    state.counters["numbered_to_usual"] = rounds->ratio(0, 1);
    state.counters["numbered_peak_MiB"] = rounds->peak(0) / (1 << 20);
}
BENCHMARK(BM_EdsOfNumberedEntries)->Unit(benchmark::kSecond)->Iterations(1);

double loadAverage()
{
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

int runLarge(int rounds)
{
    const ScratchFolder scratch("qs-bench-programs-large");
    const std::string project = makeWorkspace(scratch.path(), "Largest");
    const std::string moved = scratch.path() + "/workspace/PROJECTS/Moved";
    const std::string output = scratch.path() + "/output";
    fs::create_directories(moved);
    qs::bench::writeLargestProject(project);
    qs::bench::writeLargestProject(moved, true);
    const double mapSize = static_cast<double>(fs::file_size(project + "/DefOffset.xml"));
    const double loadBefore = loadAverage();

    enum LargeProgram : std::size_t {
        kLargeFloor,
        kBothFloor,
        kLargePugixml,
        kLargeCompose,
        kLargeReport,
        kDiff,
        kOpen
    };
    const std::vector<Program> programs {
        { "reading floor (b)", { QS_READING_FLOOR, project } },
        { "reading floor, both projects", { QS_READING_FLOOR, project, moved } },
        { "pugixml parse and save (a)", { QS_PUGIXML_PARSE, project, output + "/pugixml.bin" } },
        { "compose -o FILE", { QS_IMAGE_TOOL, "compose", project, "-o", output + "/bank.bin" } },
        { "report -o FILE.html", { QS_IMAGE_TOOL, "report", project, "-o", output + "/report.html" } },
        { "diff P P2", { QS_IMAGE_TOOL, "diff", project, moved }, 1 },
        { "Define Offset opens", { QS_PROGRAM, "--workspace", scratch.path() + "/workspace" }, 0,
            2 * qs::bench::kLargestSize },
    };
    const std::optional<Rounds> large = runInTurns(programs, rounds);
    if (!large)
        return 1;

    const std::string typical = makeWorkspace(scratch.path(), "Typical");
    qs::bench::writeTypicalProject(typical);
    const std::optional<Rounds> small = runInTurns(typicalPrograms(typical, output), kTypicalRounds);
    if (!small)
        return 1;

    std::printf("\nThe largest project: DefOffset.xml %.1f MB (64 slaves x 65,535 bytes each way), each run the real "
                "program in a fresh process;\nmedians of %d rounds in turns; load average %.1f before, %.1f after "
                "(%ld cores)\n\n",
        mapSize / 1e6, rounds, loadBefore, loadAverage(), ::sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("%-32s %9s %9s %9s %10s %11s\n", "", "CPU s", "x floor", "wall s", "peak MiB", "peak / map");
    const auto row = [&](std::size_t program, std::size_t floor, const char* note) {
        std::printf("%-32s %9.3f %9.2f %9.3f %10.1f %11.2f%s%s\n", programs[program].name.c_str(), large->cpu(program),
            large->ratio(program, floor), large->wall(program), large->peak(program) / (1 << 20),
            large->peak(program) / mapSize, *note != 0 ? "  " : "", note);
    };
    row(kLargeFloor, kLargeFloor, "");
    row(kBothFloor, kBothFloor, "");
    row(kLargePugixml, kLargeFloor, "");
    row(kLargeCompose, kLargeFloor, "");
    row(kLargeReport, kLargeFloor, "");
    row(kDiff, kBothFloor, "x the floor of both projects; peak / one map file");
    row(kOpen, kLargeFloor, "click to painted dialog; peak of the whole program");

    std::printf(
        "\nThe typical project (64 slaves x 8 bytes each way), medians of %d rounds in turns\n\n", kTypicalRounds);
    std::printf("%-32s %9s %9s %9s %10s\n", "", "CPU ms", "x (a)", "x floor", "peak MiB");
    for (const std::size_t program : { kCompose, kReport, kPugixml, kFloor })
        std::printf("%-32s %9.2f %9.2f %9.2f %10.1f\n", typicalPrograms(typical, output)[program].name.c_str(),
            small->cpu(program) * 1e3, small->ratio(program, kPugixml), small->ratio(program, kFloor),
            small->peak(program) / (1 << 20));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc > 1 && std::strcmp(argv[1], "--large") == 0)
        return runLarge(argc > 2 ? std::max(1, std::atoi(argv[2])) : 7);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
