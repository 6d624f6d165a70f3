// The device picker over a catalogue of 2,000 data sheets whose index is
// written, as the user meets it in a fresh process: from "Catalogue…" to the
// list shown (goal: under 200 ms), and one keystroke in the filter. Each is
// given as a ratio to the baseline measured first in the same run: opening
// the catalogue over its index, without a window. Runs on Qt's offscreen
// platform.
#include "common/gui/Messages.h"
#include "eds/Catalogue.h"
#include "eds/gui/CataloguePickerDialog.h"
#include "workspace/Workspace.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QLineEdit>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 2000;

qs::Workspace g_workspace;
std::unique_ptr<qs::CataloguePickerDialog> g_picker; // created before, as at start-up
double g_baselineSeconds = 0;

std::string dataSheet(int n)
{
    return "[Device]\nVendCode = " + std::to_string(100 + n % 50) + ";\nVendName = \"Vendor " + std::to_string(n % 50)
        + "\";\nProdCode = " + std::to_string(n) + ";\nMajRev = " + std::to_string(1 + n % 3)
        + ";\nMinRev = 1;\nProdName = \"Device " + std::to_string(n) + "\";\nCatalog = \"CAT-" + std::to_string(n)
        + "\";\n[IO_Info]\nDefault = 0x0001;\nPollInfo = 0x0001, 1, 1;\nInput1 = " + std::to_string(n % 32)
        + ", 0, 0x0001, \"Inputs\", 0, \"\", \"\";\nOutput1 = 4, 0, 0x0001, \"Outputs\", 0, \"\", \"\";\n";
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_OpenCatalogueOverIndex(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const qs::eds::CatalogueOpen opened = qs::eds::openCatalogue(g_workspace.EdsFolder);
        g_baselineSeconds = secondsSince(start);
        if (opened.catalogue.entries.size() != kFiles || opened.filesRead != 0)
            state.SkipWithError("the catalogue did not open over its index");
    }
}
BENCHMARK(BM_OpenCatalogueOverIndex)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// show() to the list filled and painted.
void BM_OpenPicker(benchmark::State& state)
{
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        g_picker->show();
        QApplication::processEvents();
        seconds = secondsSince(start);
    }
    const auto* list = g_picker->findChild<QTableView*>(QStringLiteral("CatalogueList"));
    if (list == nullptr || list->model()->rowCount() != kFiles)
        state.SkipWithError("the picker does not list the catalogue");
    if (g_baselineSeconds > 0)
        state.counters["ratio_to_core_open"] = seconds / g_baselineSeconds;
}
BENCHMARK(BM_OpenPicker)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// One character typed into the filter, to the list shown anew.
void BM_FilterKeystroke(benchmark::State& state)
{
    auto* filter = g_picker->findChild<QLineEdit*>(QStringLiteral("E_Filter"));
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        filter->setText(QStringLiteral("device 1"));
        QApplication::processEvents();
        seconds = secondsSince(start);
    }
    if (g_baselineSeconds > 0)
        state.counters["ratio_to_core_open"] = seconds / g_baselineSeconds;
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    qs::ui::setMessageSink([](const qs::ui::Message&) {});

    std::string pattern = (fs::temp_directory_path() / "qs-bench-picker-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return 1;
    g_workspace.initialize(pattern);
    fs::create_directories(g_workspace.EdsFolder);
    for (int n = 0; n < kFiles; ++n)
        std::ofstream(g_workspace.EdsFolder + "/device" + std::to_string(n) + ".eds", std::ios::binary) << dataSheet(n);
    if (qs::eds::openCatalogue(g_workspace.EdsFolder).catalogue.entries.size() != kFiles) // writes the index
        return 1;
    g_picker = std::make_unique<qs::CataloguePickerDialog>(g_workspace);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    g_picker.reset();
    std::error_code ignored;
    fs::remove_all(pattern, ignored);
    return 0;
}
