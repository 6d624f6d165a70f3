// "Place in free positions" for every byte of every slave on the largest slave
// list the gateway takes: 64 slaves of 255 bytes each way. Goal: under 50 ms.
#include "offsets/BulkPlacement.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kSlaves = 64;
constexpr int kBytesEachWay = 255;

// Every byte "None", or every other position of both arrays taken by the
// first slaves' bytes, so that the free positions lie scattered.
qs::OffsetMap slaves(bool halfFull)
{
    qs::OffsetMap map(kSlaves);
    int next = 0;
    for (int s = 0; s < kSlaves; ++s) {
        qs::SlaveOffsets& record = map[static_cast<std::size_t>(s)];
        record.ID = static_cast<std::uint8_t>(s);
        record.NumByteIN = record.NumByteOUT = kBytesEachWay;
        record.MnemonicIN = record.MnemonicOUT = qs::SparseTexts(kBytesEachWay);
        record.OffsetIN = record.OffsetOUT = qs::OffsetList(kBytesEachWay);
        for (std::size_t b = 0; b < kBytesEachWay; ++b) {
            const std::int32_t position = halfFull && next < 500 ? next : -1;
            next += halfFull && next < 500 ? 2 : 0;
            record.OffsetIN.setPosition(b, position);
            record.OffsetOUT.setPosition(b, position);
        }
    }
    return map;
}

void BM_PlaceAllInFreePositions(benchmark::State& state)
{
    const qs::OffsetMap start = slaves(state.range(0) != 0);
    std::size_t placed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        qs::OffsetMap map = start;
        state.ResumeTiming();
        placed = qs::placeAllInFreePositions(map, { 500, 500 }).placed;
        benchmark::DoNotOptimize(map);
    }
    state.counters["placed"] = static_cast<double>(placed);
}
BENCHMARK(BM_PlaceAllInFreePositions)->ArgName("half_full")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
