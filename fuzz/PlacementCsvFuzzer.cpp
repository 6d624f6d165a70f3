// A placement CSV read back into a small project, then automap over the
// result. The input's first byte chooses the array sizes and the automap
// options, the rest is the file. Reading never crashes; a refusal names a
// line, is valid UTF-8 without control characters (a tab aside, as messages
// show it) and leaves the map as it was; an accepted file leaves no output
// position taken twice and every placed byte inside its array, and exporting
// the map and reading it again changes nothing. Automap then keeps what was
// placed, and leaves no output position taken twice and every byte it placed
// inside its array.
#include "FuzzSupport.h"

#include "offsets/Automap.h"
#include "offsets/BulkPlacement.h"
#include "offsets/PlacementCsv.h"

namespace {

qs::SlaveOffsets slave(int id, std::size_t in, std::size_t out)
{
    qs::SlaveOffsets record;
    record.ID = static_cast<std::uint8_t>(id);
    record.NumByteIN = static_cast<std::uint16_t>(in);
    record.NumByteOUT = static_cast<std::uint16_t>(out);
    record.OffsetIN = qs::OffsetList(in);
    record.OffsetOUT = qs::OffsetList(out);
    record.MnemonicIN = qs::SparseTexts(in);
    record.MnemonicOUT = qs::SparseTexts(out);
    return record;
}

// Every placed byte of the map lies inside its array, and no two output bytes share a position.
bool soundPlacement(const qs::OffsetMap& map, const qs::ArraySizes& sizes)
{
    std::vector<bool> outputs(static_cast<std::size_t>(qs::placeablePositions(qs::ByteDirection::Output, sizes)));
    for (const qs::SlaveOffsets& record : map) {
        for (const qs::ByteDirection direction : qs::kByteDirections) {
            const std::int32_t positions = qs::placeablePositions(direction, sizes);
            for (std::size_t byte = 0; byte < qs::byteCount(record, direction); ++byte) {
                const std::int32_t position = qs::offsetTexts(record, direction).position(byte);
                if (position < 0)
                    continue;
                if (position >= positions)
                    return false;
                if (direction == qs::ByteDirection::Output) {
                    if (outputs[static_cast<std::size_t>(position)])
                        return false;
                    outputs[static_cast<std::size_t>(position)] = true;
                }
            }
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t choice = data[0];
    const std::string_view csv(reinterpret_cast<const char*>(data + 1), size - 1);
    const qs::ArraySizes sizes { 4 + (choice & 0x0F), 2 + ((choice >> 4) & 0x07) };
    const qs::OffsetMap project = { slave(3, 3, 2), slave(12, 2, 3), slave(1, 1, 1), slave(40, 0, 2) };
    const std::vector<qs::SlaveRow> rows = { { "3", "3", "2", "Pump, left" }, { "12", "2", "3", "Valve \"V2\"" },
        { "1", "1", "1", "'=x" }, { "40", "0", "2", "" } };

    qs::OffsetMap map = project;
    const qs::Expected<qs::PlacementImport> imported = qs::importPlacementCsv(csv, map, rows, sizes);
    if (!imported) {
        const std::string& error = imported.error();
        qs::fuzz::require(error.rfind("line ", 0) == 0, "a refusal names its line");
        qs::fuzz::require(qs::fuzz::validUtf8(error), "a refusal is valid UTF-8");
        for (const char c : error)
            qs::fuzz::require(c == '\t' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F),
                "a refusal holds no control character");
        qs::fuzz::require(map == project, "a refused file changes nothing");
        return 0;
    }
    qs::fuzz::require(soundPlacement(map, sizes), "an accepted file places inside the arrays, outputs once each");
    qs::OffsetMap again = map;
    const qs::Expected<qs::PlacementImport> reread
        = qs::importPlacementCsv(qs::placementCsv(map, rows), again, rows, sizes);
    qs::fuzz::require(reread && again == map, "the map exports and reads back as it is");

    qs::AutomapOptions options;
    options.order = static_cast<qs::AutomapOrder>(choice % 3);
    options.alignment = 1 << ((choice >> 2) % 3);
    options.start = (choice >> 5) & 0x03;
    if (choice & 0x80)
        options.slot = qs::PerDirection<std::int32_t> { { options.alignment, options.alignment } };
    const qs::OffsetMap before = map;
    const qs::Expected<qs::AutomapResult> placed = qs::automap(map, sizes, options);
    if (!placed) {
        qs::fuzz::require(map == before, "a refused automap changes nothing");
        return 0;
    }
    for (std::size_t s = 0; s < map.size(); ++s) {
        for (const qs::ByteDirection direction : qs::kByteDirections) {
            const qs::OffsetList& was = qs::offsetTexts(before[s], direction);
            for (std::size_t byte = 0; byte < was.size(); ++byte)
                qs::fuzz::require(
                    was.position(byte) < 0 || qs::offsetTexts(map[s], direction).text(byte) == was.text(byte),
                    "automap keeps what was placed");
        }
    }
    qs::fuzz::require(soundPlacement(map, sizes), "automap places inside the arrays, outputs once each");
    return 0;
}
