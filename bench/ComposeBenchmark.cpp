// Composing the largest project the image takes, against parsing its three
// files with pugixml alone: the composer's own work on top of the parse should
// stay small (goal: composition within 1.5 times the parse). The report and the
// diff of that project are measured against the composition (goal: each within
// 2 times it).
#include "image/ImageComposer.h"
#include "review/Configuration.h"
#include "review/ConfigurationDiff.h"
#include "review/ProjectReport.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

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

} // namespace

int main(int argc, char** argv)
{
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
        std::string offsets((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
