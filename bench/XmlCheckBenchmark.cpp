// The well-formedness check every project file passes before pugixml parses
// it, against that parse, on the largest offset map the Define Offset dialog
// allows (64 slaves of 65535 input and 65535 output bytes, about 270 MB).
// Goal: the check costs under 20 % of the parse.
#include "common/Xml.h"
#include "common/XmlCheck.h"
#include "offsets/DefOffsetNames.h"
#include "offsets/OffsetMap.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstring>
#include <string>

namespace {

// The map as saveOffsets writes it, built in memory.
const std::string& largestOffsetMap()
{
    // Built on the first call and kept for the rest of the run, so both benchmarks read the very
    // same text. Each asks for it before its timing loop, which keeps the building out of the
    // measured time.
    static const std::string text = [] {
        qs::OffsetMap map(64);
        for (qs::SlaveOffsets& record : map) {
            record.NumByteIN = 65535;
            record.NumByteOUT = 65535;
            record.OffsetIN = record.OffsetOUT = qs::OffsetList(65535);
            record.MnemonicIN = record.MnemonicOUT = qs::SparseTexts(65535);
        }
        // Only the first 500 input bytes of the first slave are placed and named; the rest keep
        // what the new lists hold. 500 stays under the 512 placed bytes per direction that the
        // composer accepts.
        for (std::size_t i = 0; i < 500; ++i) {
            map[0].OffsetIN.setPosition(i, static_cast<std::int32_t>(i));
            map[0].MnemonicIN.set(i, "Byte " + std::to_string(i));
        }
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child("Define_Offset");
        for (const qs::SlaveOffsets& record : map) {
            pugi::xml_node node = root.append_child(qs::defoffsetfile::kSlave);
            for (int direction = 0; direction < 2; ++direction) {
                pugi::xml_node bytes = node.append_child(
                    direction == 0 ? qs::defoffsetfile::kInputBytes : qs::defoffsetfile::kOutputBytes);
                const auto& offsets = direction == 0 ? record.OffsetIN : record.OffsetOUT;
                const auto& mnemonics = direction == 0 ? record.MnemonicIN : record.MnemonicOUT;
                // 64 slaves with two directions of 65535 rows make 8,388,480 rows, each with two
                // attributes.
                for (std::size_t i = 0; i < offsets.size(); ++i) {
                    pugi::xml_node row = bytes.append_child(qs::defoffsetfile::kRow);
                    // set_value copies the characters into the document, so the temporary string
                    // may end with the statement.
                    row.append_attribute(qs::defoffsetfile::kOffset).set_value(offsets.text(i).c_str());
                    row.append_attribute(qs::defoffsetfile::kMnemonic).set_value(std::string(mnemonics[i]).c_str());
                }
            }
        }
        return qs::xml::serializeRaw(doc);
    }();
    return text;
}

void BM_PugixmlParseInPlace(benchmark::State& state)
{
    const std::string& text = largestOffsetMap();
    // Declared outside the loop so that later copies reuse its capacity.
    std::string buffer;
    for (auto _ : state) {
        // Parsing in place writes into the buffer, so each iteration needs a fresh copy of the
        // text. The copy is made while the clock stands still.
        state.PauseTiming();
        buffer = text;
        pugi::xml_document doc;
        state.ResumeTiming();
        const auto result = doc.load_buffer_inplace(buffer.data(), buffer.size(),
            pugi::parse_default | pugi::parse_comments | pugi::parse_pi, pugi::encoding_utf8);
        benchmark::DoNotOptimize(result);
        // The tree is freed off the clock. It points into the buffer, so it must be gone before
        // the next iteration overwrites those bytes.
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PugixmlParseInPlace)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WellFormednessCheck(benchmark::State& state)
{
    const std::string& text = largestOffsetMap();
    for (auto _ : state) {
        // The check leaves the text unchanged, so no copy and no pause are needed here.
        auto fault = qs::xml::checkWellFormed(text);
        benchmark::DoNotOptimize(fault);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_WellFormednessCheck)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
