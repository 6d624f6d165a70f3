// The Define Offset dialog on the largest projects it is meant to stay fluid
// with. Goals: opening a project of 64 slaves x 1,000 input and 1,000 output
// bytes under 50 ms the first time in a fresh process; selecting a slave of
// 65,535 bytes each way under 100 ms; OK (store, check, save the map) on the
// 64-slave project under 400 ms; the heap the opening keeps under 3 times
// the size of the map file.
// Runs on Qt's offscreen platform.
#include "common/gui/Messages.h"
#include "offsets/gui/OffsetMapDialog.h"
#include "shell/MainWindow.h"
#include "workspace/Workspace.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QPushButton>
#include <QTableView>

#include "ProcessFigures.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qs::Workspace;

constexpr int kSlaves = 64;
constexpr int kBytesEachWay = 1000;
constexpr int kLargestSlave = 65535;
constexpr int kPlacedOutputsPerSlave = 7; // 64 x 7 = 448 distinct output positions

std::string g_manySlaves; // 64 slaves x 1,000 bytes each way
std::string g_largeSlaves; // 2 slaves x 65,535 bytes each way
std::string g_emptyProject; // no files at all
std::string g_workspaceFolder; // the main window's, for a first opening
int g_messages = 0;

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A project as the dialogs write it: every byte placed or "None", every byte
// with a short mnemonic.
void writeProject(const std::string& folder, int slaves, int bytes)
{
    fs::create_directories(folder);
    writeFile(folder + "/pargen.xml",
        "<Par_Gen><Eth_NumByte_IN>500</Eth_NumByte_IN><Eth_NumByte_OUT>500</Eth_NumByte_OUT></Par_Gen>");
    std::string list = "<DNET_Net>";
    for (int s = 0; s < slaves; ++s)
        list += "<row ID=\"" + std::to_string(s) + "\" NB_IN=\"" + std::to_string(bytes) + "\" NB_OUT=\""
            + std::to_string(bytes) + "\" Mnemonic=\"Slave " + std::to_string(s) + "\"/>";
    writeFile(folder + "/DNET_Net.xml", list + "</DNET_Net>");

    std::string map = "<Define_Offset>";
    for (int s = 0; s < slaves; ++s) {
        map += "<Nodo_DNET><ByteIN>";
        for (int b = 0; b < bytes; ++b)
            map += "<row Offset=\"" + std::to_string((s * bytes + b) % 500) + "\" Mnemonic=\"s" + std::to_string(s)
                + "i" + std::to_string(b) + "\"/>";
        map += "</ByteIN><ByteOUT>";
        for (int b = 0; b < bytes; ++b) {
            const std::string offset = b < kPlacedOutputsPerSlave && s * kPlacedOutputsPerSlave + b < 500
                ? std::to_string(s * kPlacedOutputsPerSlave + b)
                : "None";
            map += "<row Offset=\"" + offset + "\" Mnemonic=\"s" + std::to_string(s) + "o" + std::to_string(b) + "\"/>";
        }
        map += "</ByteOUT></Nodo_DNET>";
    }
    writeFile(folder + "/DefOffset.xml", map + "</Define_Offset>");
}

Workspace workspaceFor(const std::string& folder)
{
    Workspace workspace;
    workspace.ProjectFolder = folder;
    workspace.updateProjectFiles();
    return workspace;
}

QTableView& grid(QWidget& dialog, const char* name)
{
    return *dialog.findChild<QTableView*>(QString::fromLatin1(name));
}

int shownBytes(QWidget& dialog)
{
    return grid(dialog, "ACG_ByteIN").model()->rowCount() + grid(dialog, "ACG_ByteOUT").model()->rowCount();
}

std::size_t heapInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Resident set of the process now and its peak since the last reset, in bytes.
std::size_t statusField(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stoull(line.substr(std::string(field).size())) * 1024;
    }
    return 0;
}

void resetPeakResidentSet()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// FormShow to the first slave shown and painted.
void BM_OpenDialog(benchmark::State& state)
{
    const Workspace workspace = workspaceFor(g_manySlaves);
    qs::OffsetMapDialog dialog(workspace);
    for (auto _ : state) {
        dialog.show();
        QApplication::processEvents();
        state.PauseTiming();
        if (shownBytes(dialog) != 2 * kBytesEachWay)
            state.SkipWithError("the first slave is not shown");
        dialog.reject();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenDialog)->Unit(benchmark::kMillisecond);

// Stores the slave shown, then shows the other one of 65,535 bytes each way.
void BM_SelectLargestSlave(benchmark::State& state)
{
    const Workspace workspace = workspaceFor(g_largeSlaves);
    qs::OffsetMapDialog dialog(workspace);
    dialog.show();
    QApplication::processEvents();
    QTableView& slaves = grid(dialog, "ACG_DN_Slaves");
    int row = 0;
    for (auto _ : state) {
        row = 1 - row;
        slaves.setCurrentIndex(slaves.model()->index(row, 0));
        QApplication::processEvents();
    }
    if (shownBytes(dialog) != 2 * kLargestSlave)
        state.SkipWithError("the slave is not shown");
    dialog.reject();
}
BENCHMARK(BM_SelectLargestSlave)->Unit(benchmark::kMillisecond);

// OK: store, duplicate check, atomic save of the whole map.
void BM_OkSavesTheMap(benchmark::State& state)
{
    const Workspace workspace = workspaceFor(g_manySlaves);
    qs::OffsetMapDialog dialog(workspace);
    dialog.ensureForm();
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("bitbtn1"));
    const std::size_t fileSize = fs::file_size(workspace.DefOffsetFile);
    g_messages = 0;
    dialog.show();
    QApplication::processEvents();
    for (auto _ : state) {
        ok->click();
        state.PauseTiming();
        if (dialog.isVisible() || g_messages != 0 || fs::file_size(workspace.DefOffsetFile) != fileSize)
            state.SkipWithError("OK did not save the map unchanged");
        dialog.show();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["map_MB"] = static_cast<double>(fileSize) / 1e6;
    dialog.reject();
}
BENCHMARK(BM_OkSavesTheMap)->Unit(benchmark::kMillisecond);

// The heap an opening keeps (and the peak resident set during it), against
// the size of the map file. The dialog has been shown once on an empty
// project, so what Qt allocates for any first showing is not counted.
void BM_OpenDialogHeap(benchmark::State& state)
{
    Workspace workspace = workspaceFor(g_emptyProject);
    qs::OffsetMapDialog dialog(workspace);
    dialog.show();
    QApplication::processEvents();
    dialog.reject();
    QApplication::processEvents();
    const double mapSize = static_cast<double>(fs::file_size(g_manySlaves + "/DefOffset.xml"));
    workspace = workspaceFor(g_manySlaves);
    for (auto _ : state) {
        ::malloc_trim(0);
        const std::size_t before = heapInUse();
        const std::size_t residentBefore = statusField("VmRSS:");
        resetPeakResidentSet();
        dialog.show();
        QApplication::processEvents();
        const std::size_t after = heapInUse();
        const std::size_t peak = statusField("VmHWM:");
        state.counters["map_MB"] = mapSize / 1e6;
        state.counters["kept_MB"] = static_cast<double>(after - before) / 1e6;
        state.counters["kept_per_map"] = static_cast<double>(after - before) / mapSize;
        state.counters["peak_rss_MB"] = static_cast<double>(peak - residentBefore) / 1e6;
        state.counters["peak_rss_per_map"] = static_cast<double>(peak - residentBefore) / mapSize;
        dialog.reject();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_OpenDialogHeap)->Unit(benchmark::kMillisecond)->Iterations(1);

// The first opening in a fresh process, as a user meets it: the main window
// is up, the dialog was made at start-up, and show() reads the project,
// builds the dialog's form and paints the first slave. This program runs
// again with `--first-opening <project> <workspace folder>` for each figure
// and prints wall and CPU milliseconds and the bytes shown.
constexpr const char* kFirstOpening = "--first-opening";

int openOnce(const std::string& folder, const std::string& workspaceFolder)
{
    qs::MainWindow window(QString::fromStdString(workspaceFolder));
    window.show();
    QApplication::processEvents();
    const Workspace workspace = workspaceFor(folder);
    qs::OffsetMapDialog dialog(workspace, &window);
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = qs::bench::cpuSeconds();
    dialog.show();
    QApplication::processEvents();
    const double cpu = qs::bench::cpuSeconds() - cpuStart;
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallStart;
    std::printf("%f %f %d\n", wall.count() * 1e3, cpu * 1e3, shownBytes(dialog));
    return 0;
}

struct Opening {
    double wallMs = 0;
    double cpuMs = 0;
    int shown = -1;
};

Opening openInFreshProcess(const std::string& folder)
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        ::execl(self.c_str(), self.c_str(), kFirstOpening, folder.c_str(), g_workspaceFolder.c_str(),
            static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    Opening opening;
    if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0
        || std::sscanf(text.c_str(), "%lf %lf %d", &opening.wallMs, &opening.cpuMs, &opening.shown) != 3)
        return {};
    return opening;
}

// Show to the first slave painted, each run a fresh process; the empty
// project gives what any first showing of the dialog costs.
void BM_OpenDialogFirstRun(benchmark::State& state)
{
    const std::string& folder = state.range(0) == 0 ? g_emptyProject : g_manySlaves;
    const int expected = state.range(0) == 0 ? 0 : 2 * kBytesEachWay;
    std::vector<double> wall;
    std::vector<double> cpu;
    for (auto _ : state) {
        const Opening opening = openInFreshProcess(folder);
        if (opening.shown != expected) {
            state.SkipWithError("the first slave is not shown");
            break;
        }
        wall.push_back(opening.wallMs);
        cpu.push_back(opening.cpuMs);
    }
    if (wall.empty())
        return;
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    state.counters["first_opening_ms"] = wall[wall.size() / 2];
    state.counters["first_opening_cpu_ms"] = cpu[cpu.size() / 2];
}
BENCHMARK(BM_OpenDialogFirstRun)
    ->ArgName("slaves_64x1000")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    qs::ui::setMessageSink([](const qs::ui::Message&) { ++g_messages; });
    if (argc == 4 && std::strcmp(argv[1], kFirstOpening) == 0)
        return openOnce(argv[2], argv[3]);

    std::string pattern = (fs::temp_directory_path() / "qs-bench-offsets-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return 1;
    g_manySlaves = pattern + "/many";
    g_largeSlaves = pattern + "/large";
    g_emptyProject = pattern + "/empty";
    g_workspaceFolder = pattern + "/workspace";
    writeProject(g_manySlaves, kSlaves, kBytesEachWay);
    writeProject(g_largeSlaves, 2, kLargestSlave);
    fs::create_directories(g_emptyProject);
    fs::create_directories(g_workspaceFolder);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::error_code ignored;
    fs::remove_all(pattern, ignored);
    return 0;
}
