// The streaming reader against pugixml's parse of the same bytes, on
// DefOffset.xml as the Define Offset dialog writes it: 64 slaves of 255 input
// and 255 output bytes (the compose benchmark's map) and 64 slaves of 8,192
// each way. Goal: the whole read, check included, at or below the cost of
// pugixml's parse (ratio <= 1), with no allocation per element.
//
// BM_XmlReadFirstRun measures what a user meets: each run is the first in a
// fresh process (a child forked for it, so every page the run needs is
// touched first there), CPU time, median of 7 runs of each, taken in turns.
// BM_XmlReadWarm repeats each read in this process. Both print the ratio of
// the reader to pugixml.
//
// BM_OffsetMapSave writes the same maps from memory: the streaming writer
// against building pugixml's tree and saving it, as the offset map saves
// today (goal: the streaming save well below that).
#include "common/XmlReader.h"
#include "common/XmlWriter.h"

#include "ProcessFigures.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <vector>

// Every operator new of the process counted, so that a run can tell how many
// allocations it made (pugixml allocates with malloc, the reader with new).
namespace {
std::size_t g_allocations = 0;
} // namespace

void* operator new(std::size_t size)
{
    ++g_allocations;
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

// GCC takes the block freed here for one from the library's operator new.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

constexpr int kSlaves = 64;
constexpr int kPlacedPerSlave = 8;
constexpr unsigned int kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;

// The map as the dialog saves it: every row with both attributes, a few
// bytes placed and named.
const std::string& offsetMap(int bytesPerSlave)
{
    static std::map<int, std::string> texts;
    std::string& text = texts[bytesPerSlave];
    if (!text.empty())
        return text;
    text = "<Define_Offset>";
    for (int s = 0; s < kSlaves; ++s) {
        text += "<Nodo_DNET>";
        for (const char* direction : { "ByteIN", "ByteOUT" }) {
            text += std::string("<") + direction + ">";
            for (int b = 0; b < bytesPerSlave; ++b) {
                const bool placed = b < kPlacedPerSlave;
                text += "<row Offset=\"" + (placed ? std::to_string(s * kPlacedPerSlave + b) : std::string("None"))
                    + "\" Mnemonic=\"" + (placed ? "Valve " + std::to_string(b) + " &amp; pump" : std::string())
                    + "\"/>";
            }
            text += std::string("</") + direction + ">";
        }
        text += "</Nodo_DNET>";
    }
    text += "</Define_Offset>";
    return text;
}

using qs::bench::cpuSeconds;
using qs::bench::statusBytes;

struct Figures {
    double seconds = 0;
    double peakGrowth = 0; // bytes the resident set grew by at its peak
    double allocations = 0;
    bool sound = false;
};

// The reader as a loader uses it: every row's two attributes taken.
bool streamingRead(std::string_view text)
{
    qs::xml::XmlReader reader(text);
    std::size_t rows = 0;
    std::size_t placed = 0;
    for (;;) {
        const qs::xml::XmlEvent event = reader.next();
        if (event == qs::xml::XmlEvent::End)
            break;
        if (event == qs::xml::XmlEvent::Fault)
            return false;
        if (event == qs::xml::XmlEvent::StartElement && reader.depth() == 4) {
            const auto offset = reader.attribute("Offset");
            const auto mnemonic = reader.attribute("Mnemonic");
            if (!offset || !mnemonic)
                return false;
            ++rows;
            placed += *offset != "None";
        }
    }
    benchmark::DoNotOptimize(placed);
    return rows > 0;
}

enum class Read { Pugixml, Reader };

// One read of `text`; `buffer` is the copy pugixml parses in place, made
// before the clock starts.
Figures measure(Read read, const std::string& text, std::string& buffer)
{
    Figures figures;
    if (read != Read::Reader)
        buffer = text;
    pugi::xml_document doc;
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
    const double residentBefore = statusBytes("VmRSS:");
    const std::size_t allocationsBefore = g_allocations;
    const double start = cpuSeconds();
    switch (read) {
    case Read::Pugixml:
        figures.sound = doc.load_buffer_inplace(buffer.data(), buffer.size(), kParseOptions, pugi::encoding_utf8);
        break;
    case Read::Reader:
        figures.sound = streamingRead(text);
        break;
    }
    figures.seconds = cpuSeconds() - start;
    figures.allocations = static_cast<double>(g_allocations - allocationsBefore);
    figures.peakGrowth = statusBytes("VmHWM:") - residentBefore;
    return figures;
}

// The same in a child forked for it: a first run in a fresh process.
Figures measureFirstRun(Read read, const std::string& text)
{
    int channel[2];
    if (::pipe(channel) != 0)
        std::abort();
    const pid_t child = ::fork();
    if (child == 0) {
        std::string buffer;
        const Figures figures = measure(read, text, buffer);
        const ssize_t written = ::write(channel[1], &figures, sizeof figures);
        ::_exit(written == sizeof figures ? 0 : 1);
    }
    ::close(channel[1]);
    Figures figures;
    const ssize_t got = ::read(channel[0], &figures, sizeof figures);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (got != sizeof figures || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        figures.sound = false;
    return figures;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Measure> void compare(benchmark::State& state, int runs, bool firstRun, Measure&& run)
{
    const std::string& text = offsetMap(static_cast<int>(state.range(0)));
    std::vector<double> pugixml, reader;
    Figures readerFigures;
    Figures pugixmlFigures;
    for (auto _ : state) {
        for (int i = 0; i < runs; ++i) {
            pugixmlFigures = run(Read::Pugixml, text);
            readerFigures = run(Read::Reader, text);
            if (!pugixmlFigures.sound || !readerFigures.sound) {
                state.SkipWithError("a read failed");
                return;
            }
            pugixml.push_back(pugixmlFigures.seconds);
            reader.push_back(readerFigures.seconds);
        }
        state.SetIterationTime(median(reader));
    }
    const double size = static_cast<double>(text.size());
    state.counters["map_MB"] = size / 1e6;
    state.counters["pugixml_ms"] = median(pugixml) * 1e3;
    state.counters["reader_ms"] = median(reader) * 1e3;
    state.counters["reader/pugixml"] = median(reader) / median(pugixml);
    state.counters["reader_allocs"] = readerFigures.allocations;
    if (firstRun) {
        // Memory per map byte: what the read adds to the resident set at its peak.
        state.counters["reader_peak/map"] = readerFigures.peakGrowth / size;
        state.counters["pugixml_peak/map"] = pugixmlFigures.peakGrowth / size;
    }
}

void BM_XmlReadFirstRun(benchmark::State& state)
{
    compare(state, 7, true, [](Read read, const std::string& text) { return measureFirstRun(read, text); });
}
BENCHMARK(BM_XmlReadFirstRun)->Arg(255)->Arg(8192)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_XmlReadWarm(benchmark::State& state)
{
    std::string buffer;
    compare(state, 21, false, [&buffer](Read read, const std::string& text) { return measure(read, text, buffer); });
}
BENCHMARK(BM_XmlReadWarm)->Arg(255)->Arg(8192)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The maps above as the dialog holds them: one text per byte and column.
struct MapTexts {
    std::vector<std::vector<std::string>> offsets; // per slave and direction
    std::vector<std::vector<std::string>> mnemonics;
};

MapTexts mapTexts(int bytesPerSlave)
{
    MapTexts texts;
    for (int s = 0; s < kSlaves; ++s) {
        for (int direction = 0; direction < 2; ++direction) {
            std::vector<std::string> offsets;
            std::vector<std::string> mnemonics;
            for (int b = 0; b < bytesPerSlave; ++b) {
                const bool placed = b < kPlacedPerSlave;
                offsets.push_back(placed ? std::to_string(s * kPlacedPerSlave + b) : std::string("None"));
                mnemonics.push_back(placed ? "Valve " + std::to_string(b) + " & pump" : std::string());
            }
            texts.offsets.push_back(std::move(offsets));
            texts.mnemonics.push_back(std::move(mnemonics));
        }
    }
    return texts;
}

std::size_t savedWithPugixml(const MapTexts& texts)
{
    class CountingWriter : public pugi::xml_writer {
    public:
        void write(const void*, std::size_t size) override { bytes += size; }
        std::size_t bytes = 0;
    };
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Define_Offset");
    for (std::size_t s = 0; s < texts.offsets.size(); s += 2) {
        pugi::xml_node node = root.append_child("Nodo_DNET");
        for (std::size_t direction = 0; direction < 2; ++direction) {
            pugi::xml_node bytes = node.append_child(direction == 0 ? "ByteIN" : "ByteOUT");
            const auto& offsets = texts.offsets[s + direction];
            const auto& mnemonics = texts.mnemonics[s + direction];
            for (std::size_t i = 0; i < offsets.size(); ++i) {
                pugi::xml_node row = bytes.append_child("row");
                row.append_attribute("Offset").set_value(offsets[i].c_str());
                row.append_attribute("Mnemonic").set_value(mnemonics[i].c_str());
            }
        }
    }
    CountingWriter writer;
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return writer.bytes;
}

std::size_t streamed(const MapTexts& texts)
{
    std::size_t bytes = 0;
    const qs::ContentSink sink = [&bytes](std::string_view piece) { bytes += piece.size(); };
    qs::xml::XmlWriter writer(sink);
    writer.startElement("Define_Offset");
    for (std::size_t s = 0; s < texts.offsets.size(); s += 2) {
        writer.startElement("Nodo_DNET");
        for (std::size_t direction = 0; direction < 2; ++direction) {
            writer.startElement(direction == 0 ? "ByteIN" : "ByteOUT");
            const auto& offsets = texts.offsets[s + direction];
            const auto& mnemonics = texts.mnemonics[s + direction];
            for (std::size_t i = 0; i < offsets.size(); ++i) {
                writer.startElement("row");
                writer.attribute("Offset", offsets[i]);
                writer.attribute("Mnemonic", mnemonics[i]);
                writer.endElement();
            }
            writer.endElement();
        }
        writer.endElement();
    }
    writer.finish();
    return bytes;
}

void BM_OffsetMapSave(benchmark::State& state)
{
    const MapTexts texts = mapTexts(static_cast<int>(state.range(0)));
    std::vector<double> tree, stream;
    for (auto _ : state) {
        for (int i = 0; i < 7; ++i) {
            double start = cpuSeconds();
            const std::size_t treeBytes = savedWithPugixml(texts);
            tree.push_back(cpuSeconds() - start);
            start = cpuSeconds();
            const std::size_t streamBytes = streamed(texts);
            stream.push_back(cpuSeconds() - start);
            if (treeBytes != streamBytes || treeBytes != offsetMap(static_cast<int>(state.range(0))).size()) {
                state.SkipWithError("the two saves differ");
                return;
            }
        }
        state.SetIterationTime(median(stream));
    }
    state.counters["pugixml_tree+save_ms"] = median(tree) * 1e3;
    state.counters["stream_ms"] = median(stream) * 1e3;
    state.counters["stream/pugixml"] = median(stream) / median(tree);
}
BENCHMARK(BM_OffsetMapSave)->Arg(255)->Arg(8192)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
