// The device catalogue over 2,000 data sheets, as a user meets it: the first
// opening reads every file and writes the index (goal: under 2 s), a later
// one reads the index (goal: under 200 ms). Each runs once, in this fresh
// process, and is given as a ratio to the baseline measured first in the
// same run: reading the same files' bytes and nothing more.
#include "common/Files.h"
#include "common/Paths.h"
#include "eds/Catalogue.h"
#include "eds/EdsText.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The number of sheets main writes and also the number of entries the catalogue must hold, so both
// sides of the check in openCatalogue follow this one value.
constexpr int kFiles = 2000;
constexpr int kParams = 60;

std::string g_folder;
// Wall-clock seconds of the baseline, shared between benchmarks; it stays 0 when a filter leaves
// the baseline out, and then no ratio is reported.
double g_readingSeconds = 0;

// A data sheet of the usual size (about 20 kB): identity, I/O, and a
// parameter section and icon that the catalogue passes over.
std::string dataSheet(int n)
{
    // The number n spreads the identities: 123 gives VendCode 123 with "Vendor 23", ProdCode 123,
    // MajRev 1 and an Input1 size of 27. ProdCode differs in each sheet, while the vendors repeat
    // after 50.
    std::string text = "$ Generated data sheet " + std::to_string(n)
        + "\n[File]\n  DescText = \"Benchmark device\";\n  CreateDate = 01-02-2020;\n  Revision = 1.1;\n"
          "[Device]\n  VendCode = "
        + std::to_string(100 + n % 50) + ";\n  VendName = \"Vendor " + std::to_string(n % 50)
        + "\";\n  ProdType = 7;\n  ProdTypeStr = \"General Purpose Discrete I/O\";\n  ProdCode = " + std::to_string(n)
        + ";\n  MajRev = " + std::to_string(1 + n % 3) + ";\n  MinRev = 1;\n  ProdName = \"Device " + std::to_string(n)
        + "\";\n  Catalog = \"CAT-" + std::to_string(n) + "\";\n  Icon = \"device.ico\";\n  IconContents =\n";
    for (int i = 0; i < 40; ++i)
        text += "    \"AAABAAEAMDAAAAEACACoDgAAFgAAACgAAAAwAAAAYAAAAAEACAAAAAAAAAkA\"\n";
    // The leading semicolon ends the IconContents entry that the loop above filled.
    text += "    ;\n[Device Classification]\n  Class1 = DeviceNet;\n[IO_Info]\n  Default = 0x0001;\n"
            "  PollInfo = 0x000F, 1, 1;\n  COSInfo = 0x000F, 2, 1;\n"
            "  Input1 =\n    "
        + std::to_string(n % 32)
        + ",   $ size\n    0, 0x000F, \"Inputs\", 6, \"20 04 24 64 30 03\", \"Inputs and status\";\n"
          "  Input2 = 2, 0, 0x000F, \"Status\", 6, \"20 04 24 65 30 03\", \"\";\n"
          "  Output1 = 4, 0, 0x000F, \"Outputs\", 6, \"20 04 24 66 30 03\", \"\";\n[Params]\n";
    for (int p = 1; p <= kParams; ++p)
        text += "  Param" + std::to_string(p)
            + " =\n    0,            $ reserved\n    ,,            $ link path\n    0x0012,       $ descriptor\n"
              "    0xC7, 2,      $ data type and size\n    \"Parameter "
            + std::to_string(p)
            + "\", \"ms\", \"Help for the parameter\",\n    0, 65535, 10,\n    ,,,,\n    ,,,,\n    0;\n";
    return text;
}

std::vector<std::string> edsFiles()
{
    std::vector<std::string> files;
    DIR* dir = ::opendir(g_folder.c_str());
    // The name is copied at once, because the next readdir may overwrite the entry.
    while (const dirent* item = ::readdir(dir)) {
        const std::string name(item->d_name);
        // The length test comes first because size() - 4 is unsigned and would wrap for shorter
        // names such as "." and "..". For "device7.eds", 11 characters, the comparison starts at
        // 7.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".eds") == 0)
            files.push_back(qs::joinPath(g_folder, name));
    }
    ::closedir(dir);
    return files;
}

void BM_ReadTheFilesBytes(benchmark::State& state)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& file : edsFiles()) {
            const qs::Expected<std::string> content = qs::readWholeFile(file);
            if (!content)
                state.SkipWithError("a file did not read");
            // SkipWithError does not leave the function, so a file that failed still passes here
            // and adds 0.
            bytes += content ? content->size() : 0;
        }
        g_readingSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["files"] = kFiles;
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
// Registered first because benchmarks run in the order of registration and the later ones divide
// by the time stored here.
BENCHMARK(BM_ReadTheFilesBytes)->Unit(benchmark::kMillisecond)->Iterations(1);

// Brings the index into the state the case needs before timing starts, then times one opening with
// its own clock, since the ratio needs the seconds as a value.
void openCatalogue(benchmark::State& state, bool throughIndex)
{
    if (!throughIndex)
        fs::remove(qs::joinPath(g_folder, qs::eds::kIndexFileName));
    else if (!fs::exists(qs::joinPath(g_folder, qs::eds::kIndexFileName)))
        qs::eds::openCatalogue(g_folder);
    // Declared outside the loop so that the result can be checked, and is destroyed, outside the
    // timed part.
    qs::eds::CatalogueOpen opened;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        opened = qs::eds::openCatalogue(g_folder);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // The last test fails the run when the files read do not fit the case: without an index,
    // reading 0 files is wrong; over the index, reading even 1 is.
    if (opened.error || opened.catalogue.entries.size() != kFiles || (opened.filesRead == 0) == !throughIndex)
        state.SkipWithError("the catalogue did not open as expected");
    state.counters["files_read"] = static_cast<double>(opened.filesRead);
    if (g_readingSeconds > 0)
        state.counters["ratio_to_reading"] = seconds / g_readingSeconds;
}

void BM_IndexCatalogue(benchmark::State& state)
{
    openCatalogue(state, false);
}
// One iteration only: the index is removed before the loop, so a second pass would find the one
// the first wrote.
BENCHMARK(BM_IndexCatalogue)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_OpenCatalogueOverIndex(benchmark::State& state)
{
    openCatalogue(state, true);
}
BENCHMARK(BM_OpenCatalogueOverIndex)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// One data sheet of 8 MB, the largest read, in one entry of about 2 million
// fields: parsing stays linear (compare MB/s with the catalogue's files).
void BM_ParseLargestDataSheet(benchmark::State& state)
{
    std::string text = "[Params]\nParam1 = ";
    // Whole rows of 32 bytes are added until the limit is reached, so the text ends slightly above
    // it, at 8,000,020 bytes with the closing semicolon.
    while (text.size() < 8 * 1000 * 1000)
        text += "0x0F, ,\"part\" \"part\", $ comment\n";
    text += ";\n";
    for (auto _ : state) {
        auto read = qs::eds::parseDocument(text, [](std::string_view) { return false; });
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseLargestDataSheet)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    std::string pattern = (fs::temp_directory_path() / "qs-eds-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        return 1;
    g_folder = pattern;
    for (int n = 0; n < kFiles; ++n)
        std::ofstream(g_folder + "/device" + std::to_string(n) + ".eds", std::ios::binary) << dataSheet(n);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    // With an error code passed, a failed removal does not throw and leaves the exit status at 0.
    fs::remove_all(g_folder, ignored);
    return 0;
}
