/*
 * Checks the automatic mapping that gives array positions to the unplaced bytes of a slave map,
 * editing the map in place and returning counts or an error. Fixed tables pin the exact positions
 * for each combination of order, alignment and slots, then the wording of summaries and refusals.
 * A last test builds 300 seeded random projects and checks the rules that must hold for any input:
 * bytes stay in bounds, aligned and unshared, and a refusal leaves the map as it was. Successful
 * maps must also survive a CSV export and import.
 */
#include "ProjectBuilder.h"

#include "dnet/SlaveList.h"
#include "offsets/Automap.h"
#include "offsets/BulkPlacement.h"
#include "offsets/PlacementCsv.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using qs::ArraySizes;
using qs::AutomapOptions;
using qs::AutomapOrder;
using qs::ByteDirection;
using qs::OffsetMap;
using qs::test::Texts;

// Turns a braced list of literals into the string list that offsets are compared with, which keeps
// the tables below short.
Texts at(std::initializer_list<const char*> texts)
{
    return Texts(texts.begin(), texts.end());
}

// Rows 0 to 2 are slaves 3, 1 and 2 with 3, 2 and 1 input bytes and 1, 2 and
// 3 output bytes; slave 1's input byte 1 is placed by hand on 4.
OffsetMap fixture()
{
    // The arguments of unplacedSlave are the node ID, the input bytes and the output bytes. Slave
    // 1 has its second input byte placed and its first one not, so results such as { "3", "4" }
    // show the new position first and the kept 4 after it.
    return { qs::test::unplacedSlave(3, 3, 1), qs::test::slaveOffsets(1, { "None", "4" }, { "None", "None" }),
        qs::test::unplacedSlave(2, 1, 3) };
}

// The sizes fit the slots exactly: with 4 input and 8 output positions per node ID, slave 3's
// slots are 12 to 15 and 24 to 31, the last ones of each array.
constexpr ArraySizes kSizes { 16, 32 };

TEST(AutomapTest, HandComputedPlacements)
{
    struct Case {
        AutomapOrder order;
        std::int32_t alignment;
        bool slots; // 4 input, 8 output positions per node ID
        Texts in[3]; // of rows 0 to 2
        Texts out[3];
        std::size_t unplaced;
    };
    const AutomapOrder row = AutomapOrder::Row;
    const AutomapOrder id = AutomapOrder::NodeId;
    const AutomapOrder size = AutomapOrder::Size;
    // Alignment binds the start of a run, not each byte. In row order at alignment 2, slave 3
    // takes inputs 0 to 2; slave 1's open byte finds 4 held and goes to 6; slave 2 goes to 8. A
    // run also moves past a held position whole if it can: in node ID order at alignment 1, slave
    // 3 needs three in a row, finds just 2 and 3 before the held 4, and starts at 5.
    const Case cases[] = {
        { row, 1, false, { at({ "0", "1", "2" }), at({ "3", "4" }), at({ "5" }) },
            { at({ "0" }), at({ "1", "2" }), at({ "3", "4", "5" }) }, 0 },
        { row, 2, false, { at({ "0", "1", "2" }), at({ "6", "4" }), at({ "8" }) },
            { at({ "0" }), at({ "2", "3" }), at({ "4", "5", "6" }) }, 0 },
        { row, 4, false, { at({ "0", "1", "2" }), at({ "8", "4" }), at({ "12" }) },
            { at({ "0" }), at({ "4", "5" }), at({ "8", "9", "10" }) }, 0 },
        { id, 1, false, { at({ "5", "6", "7" }), at({ "0", "4" }), at({ "1" }) },
            { at({ "5" }), at({ "0", "1" }), at({ "2", "3", "4" }) }, 0 },
        { id, 2, false, { at({ "6", "7", "8" }), at({ "0", "4" }), at({ "2" }) },
            { at({ "6" }), at({ "0", "1" }), at({ "2", "3", "4" }) }, 0 },
        { id, 4, false, { at({ "12", "13", "14" }), at({ "0", "4" }), at({ "8" }) },
            { at({ "8" }), at({ "0", "1" }), at({ "4", "5", "6" }) }, 0 },
        // Input sizes give row order; output sizes the reverse.
        { size, 1, false, { at({ "0", "1", "2" }), at({ "3", "4" }), at({ "5" }) },
            { at({ "5" }), at({ "3", "4" }), at({ "0", "1", "2" }) }, 0 },
        { size, 2, false, { at({ "0", "1", "2" }), at({ "6", "4" }), at({ "8" }) },
            { at({ "6" }), at({ "4", "5" }), at({ "0", "1", "2" }) }, 0 },
        { size, 4, false, { at({ "0", "1", "2" }), at({ "8", "4" }), at({ "12" }) },
            { at({ "8" }), at({ "4", "5" }), at({ "0", "1", "2" }) }, 0 },
        // Slots: slave n from 4n (input) and 8n (output), whatever the order;
        // slave 1's slot holds the byte placed by hand on 4, so its other
        // input byte follows it, aligned, or finds no room at alignment 4.
        { row, 1, true, { at({ "12", "13", "14" }), at({ "5", "4" }), at({ "8" }) },
            { at({ "24" }), at({ "8", "9" }), at({ "16", "17", "18" }) }, 0 },
        { row, 2, true, { at({ "12", "13", "14" }), at({ "6", "4" }), at({ "8" }) },
            { at({ "24" }), at({ "8", "9" }), at({ "16", "17", "18" }) }, 0 },
        { row, 4, true, { at({ "12", "13", "14" }), at({ "None", "4" }), at({ "8" }) },
            { at({ "24" }), at({ "8", "9" }), at({ "16", "17", "18" }) }, 1 },
        { id, 1, true, { at({ "12", "13", "14" }), at({ "5", "4" }), at({ "8" }) },
            { at({ "24" }), at({ "8", "9" }), at({ "16", "17", "18" }) }, 0 },
        { id, 2, true, { at({ "12", "13", "14" }), at({ "6", "4" }), at({ "8" }) },
            { at({ "24" }), at({ "8", "9" }), at({ "16", "17", "18" }) }, 0 },
        { id, 4, true, { at({ "12", "13", "14" }), at({ "None", "4" }), at({ "8" }) },
            { at({ "24" }), at({ "8", "9" }), at({ "16", "17", "18" }) }, 1 },
        { size, 1, true, { at({ "12", "13", "14" }), at({ "5", "4" }), at({ "8" }) },
            { at({ "24" }), at({ "8", "9" }), at({ "16", "17", "18" }) }, 0 },
        { size, 2, true, { at({ "12", "13", "14" }), at({ "6", "4" }), at({ "8" }) },
            { at({ "24" }), at({ "8", "9" }), at({ "16", "17", "18" }) }, 0 },
        { size, 4, true, { at({ "12", "13", "14" }), at({ "None", "4" }), at({ "8" }) },
            { at({ "24" }), at({ "8", "9" }), at({ "16", "17", "18" }) }, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("order " + std::to_string(static_cast<int>(c.order)) + ", alignment " + std::to_string(c.alignment)
            + (c.slots ? ", slots" : ""));
        // Automap edits the map it is given, so each case starts from a new fixture.
        OffsetMap map = fixture();
        AutomapOptions options;
        options.order = c.order;
        options.alignment = c.alignment;
        // Without this the slot stays unset, and the bytes may go anywhere in the array. The pair
        // holds input first, then output.
        if (c.slots)
            options.slot = qs::PerDirection<std::int32_t> { { 4, 8 } };
        const qs::Expected<qs::AutomapResult> result = qs::automap(map, kSizes, options);
        ASSERT_TRUE(result) << result.error();
        for (std::size_t r = 0; r < 3; ++r) {
            EXPECT_EQ(qs::test::texts(map[r].OffsetIN), c.in[r]) << "row " << r;
            EXPECT_EQ(qs::test::texts(map[r].OffsetOUT), c.out[r]) << "row " << r;
        }
        EXPECT_EQ(result->unplacedBytes(), c.unplaced);
        // The sum lists the open input bytes of rows 0 to 2 and then their output bytes, 11 in
        // all. Slave 1's hand-placed byte is left out, since it was not placed by this call. With
        // slots at alignment 4 one byte finds no room and 10 remain.
        EXPECT_EQ(result->placed, 3u + 1 + 1 + 1 + 2 + 3 - c.unplaced);
        // No slave's bytes are broken into pieces in these cases, not even where slave 1's new
        // byte lands apart from its kept one.
        EXPECT_TRUE(result->split.empty());
    }
}

TEST(AutomapTest, TheResultSaysWhatItDid)
{
    // Input positions 2 and 5 are held: slave 7's four bytes find no run of
    // four below 7 and go in two pieces, 0 to 1 and 3 to 4.
    OffsetMap map = { qs::test::slaveOffsets(9, { "2", "5" }, { "3" }), qs::test::unplacedSlave(7, 4, 2) };
    // Default options keep the bytes already placed, start at position 0 and need no alignment.
    AutomapOptions options;
    const qs::Expected<qs::AutomapResult> result = qs::automap(map, { 7, 8 }, options);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(qs::test::texts(map[1].OffsetIN), at({ "0", "1", "3", "4" }));
    EXPECT_EQ(qs::test::texts(map[1].OffsetOUT), at({ "0", "1" }));
    EXPECT_EQ(qs::automapSummary(*result, map), "Placed 6 bytes.\nSlave 7 input in 2 pieces.\n");

    // With 6 input positions and 2 and 5 held, four are free for five bytes, so the last stays
    // None. Of 8 output positions 3 is held, leaving seven for nine bytes in the pieces 0 to 2 and
    // 4 to 7. That makes 4 + 7 = 11 placed and 1 + 2 = 3 left over.
    OffsetMap crowded = { qs::test::slaveOffsets(9, { "2", "5" }, { "3" }), qs::test::unplacedSlave(7, 5, 9) };
    const qs::Expected<qs::AutomapResult> short_ = qs::automap(crowded, { 6, 8 }, options);
    ASSERT_TRUE(short_) << short_.error();
    EXPECT_EQ(qs::test::texts(crowded[1].OffsetIN), at({ "0", "1", "3", "4", "None" }));
    EXPECT_EQ(short_->unplacedBytes(), 3u);
    EXPECT_EQ(qs::automapSummary(*short_, crowded),
        "Placed 11 bytes.\n"
        "Slave 7 input: 1 byte found no room.\n"
        "Slave 7 output: 2 bytes found no room.\n"
        "Slave 7 input in 2 pieces.\n"
        "Slave 7 output in 2 pieces.\n");

    // Re-place all: nothing stays, and the summary counts what was unset.
    options.replaceAll = true;
    // The map still holds the first call's result, nine placed bytes, and all of them are cleared.
    // Starting at 1 leaves input positions 1 to 6 of an array of 7, just enough for the six input
    // bytes of both slaves. With nothing held any more, slave 7 gets one run, and the summary has
    // no line about pieces.
    options.start = 1;
    const qs::Expected<qs::AutomapResult> again = qs::automap(map, { 7, 8 }, options);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(qs::test::texts(map[0].OffsetIN), at({ "1", "2" }));
    EXPECT_EQ(qs::test::texts(map[1].OffsetIN), at({ "3", "4", "5", "6" }));
    EXPECT_EQ(qs::automapSummary(*again, map), "Placed 9 bytes. 9 bytes were set to None first.\n");
}

TEST(AutomapTest, RefusalsNameTheirCauseAndChangeNothing)
{
    struct Case {
        std::int32_t alignment;
        std::int32_t start;
        std::optional<std::pair<std::int32_t, std::int32_t>> slot;
        const char* error;
    };
    // The last three refusals come from slave 3. A slot of 2 cannot hold its three input bytes.
    // Input slots of 5 put it on 3 * 5 = 15 to 17 in an array that ends at 15. Output slots of 11
    // put its single output byte on 33, past 31.
    const Case cases[] = {
        { 3, 0, std::nullopt, "The alignment 3 is none of 1, 2 and 4." },
        { 1, -1, std::nullopt, "The start position -1 is below 0." },
        { 1, 0, std::pair { 0, 8 }, "The input slot of 0 positions is below 1." },
        { 4, 0, std::pair { 4, 6 }, "The output slot of 6 positions is not a multiple of the alignment 4." },
        { 4, 2, std::pair { 4, 8 }, "The start position 2 is not a multiple of the alignment 4." },
        { 1, 0, std::pair { 2, 8 }, "Slave 3 has 3 input bytes, more than its slot of 2 positions." },
        { 1, 0, std::pair { 5, 8 },
            "Slave 3 would need input positions 15 to 17 in its slot, but the EtherNet/IP input array ends at 15." },
        { 1, 0, std::pair { 4, 11 },
            "Slave 3 would need output position 33 in its slot, but the EtherNet/IP output array ends at 31." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        OffsetMap map = fixture();
        AutomapOptions options;
        options.alignment = c.alignment;
        options.start = c.start;
        // Re-placing everything makes the unchanged-map check below stricter: if automap cleared
        // slave 1's byte on 4 before it found the error, the map would differ from the fixture.
        options.replaceAll = true;
        if (c.slot)
            options.slot = qs::PerDirection<std::int32_t> { { c.slot->first, c.slot->second } };
        const qs::Expected<qs::AutomapResult> result = qs::automap(map, kSizes, options);
        // The error text may be read just when there is no result, so this has to stop the test
        // first.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(map, fixture());
    }
    // A slave whose bytes are all placed needs no slot.
    OffsetMap placed = { qs::test::slaveOffsets(3, { "0", "1", "2" }, { "0" }) };
    AutomapOptions options;
    // The same input slot of 2 was refused above for three input bytes. It passes for this slave
    // because none of its bytes is left to place.
    options.slot = qs::PerDirection<std::int32_t> { { 2, 8 } };
    EXPECT_TRUE(qs::automap(placed, kSizes, options));
}

// Random maps and options: what automap places lies in its array (and its
// slot), aligned, never on a position another byte of its direction holds,
// the bytes placed before stay, and the map exports and imports unchanged.
TEST(AutomapTest, PropertiesHoldOnRandomProjects)
{
    // The seeds are fixed and named in the trace, so a failing project can be rebuilt from its
    // number. The C++ standard fixes the sequence of mt19937, and the plain remainder avoids
    // library distributions, whose results may differ between implementations.
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        // Gives 0 to n - 1, so n must be at least 1.
        const auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        // Either size can be 0, which leaves that direction without any room.
        const ArraySizes sizes { below(80), below(80) };
        OffsetMap map;
        std::set<int> ids;
        std::set<int> outputsHeld;
        const int slaves = below(10);
        for (int s = 0; s < slaves; ++s) {
            int id = below(64);
            // Node IDs must differ, so a repeated one is drawn again. With at most nine slaves and
            // 64 IDs a free one is soon found.
            while (!ids.insert(id).second)
                id = below(64);
            Texts in(static_cast<std::size_t>(below(12)), qs::kOffsetNone);
            Texts out(static_cast<std::size_t>(below(12)), qs::kOffsetNone);
            for (std::string& text : in) {
                // About one input byte in ten starts on a position and one in ten holds a text
                // that is no position, which counts as not placed.
                const int choice = below(10);
                if (choice == 0)
                    text = std::to_string(below(100)); // inside the array or not, maybe shared
                else if (choice == 1)
                    text = "abc";
            }
            for (std::string& text : out) {
                const int position = below(100);
                // A position is recorded just when the one-in-eight draw has succeeded, so the
                // order of the two conditions matters. The set spans all slaves: no two output
                // bytes start on the same position, and a duplicate found after the run must come
                // from automap.
                if (below(8) == 0 && outputsHeld.insert(position).second)
                    text = std::to_string(position);
            }
            map.push_back(qs::test::slaveOffsets(id, in, out));
        }
        AutomapOptions options;
        options.order = static_cast<AutomapOrder>(below(3));
        // Gives 1, 2 or 4. The start and the slots below are multiples of it and the slots are at
        // least 1, which rules out the refusals about those values.
        options.alignment = 1 << below(3);
        options.replaceAll = below(4) == 0;
        options.start = options.alignment * below(4);
        if (below(3) == 0)
            options.slot = qs::PerDirection<std::int32_t> { { options.alignment * (1 + below(3)),
                options.alignment * (1 + below(3)) } };

        // Automap changes the map in place, so the starting state is copied for the comparisons.
        const OffsetMap before = map;
        const qs::Expected<qs::AutomapResult> result = qs::automap(map, sizes, options);
        if (!result) {
            EXPECT_EQ(map, before) << result.error();
            // With alignment and start valid by construction, what can still be refused is a slave
            // that does not fit its slot.
            EXPECT_TRUE(options.slot) << result.error();
            continue;
        }
        std::size_t toPlace = 0;
        for (const ByteDirection direction : qs::kByteDirections) {
            const std::int32_t positions = qs::placeablePositions(direction, sizes);
            // This is filled from all slaves before any new position is checked, because a byte
            // kept by a later slave also blocks an earlier one.
            std::set<std::int32_t> held; // by bytes automap left alone
            for (std::size_t s = 0; s < map.size(); ++s) {
                const qs::OffsetList& was = qs::offsetTexts(before[s], direction);
                for (std::size_t b = 0; b < was.size(); ++b) {
                    // A negative position means the byte is not placed. Under re-place all nothing
                    // counts as kept, so the set starts empty.
                    if (!options.replaceAll && was.position(b) >= 0) {
                        EXPECT_EQ(qs::offsetTexts(map[s], direction).text(b), was.text(b)) << "a placed byte moved";
                        held.insert(was.position(b));
                    }
                }
            }
            for (std::size_t s = 0; s < map.size(); ++s) {
                const qs::OffsetList& was = qs::offsetTexts(before[s], direction);
                const qs::OffsetList& now = qs::offsetTexts(map[s], direction);
                // Previous + 1 is then -1, which matches no position, so the first byte placed is
                // treated as the start of a run. With -1 as the start value, position 0 would pass
                // for a continuation.
                std::int32_t previous = -2;
                for (std::size_t b = 0; b < was.size(); ++b) {
                    if (!options.replaceAll && was.position(b) >= 0)
                        continue;
                    ++toPlace;
                    const std::int32_t position = now.position(b);
                    if (position < 0) {
                        // After a byte without room the next placed byte starts a new run and must
                        // be aligned again.
                        previous = -2;
                        continue;
                    }
                    EXPECT_LT(position, positions);
                    EXPECT_GE(position, options.start);
                    // Inserting fails both for a position that a kept byte holds and for one given
                    // out earlier in this pass.
                    EXPECT_TRUE(held.insert(position).second) << "position " << position << " placed twice";
                    if (position != previous + 1) {
                        EXPECT_EQ(position % options.alignment, 0) << "a run starts unaligned on " << position;
                    }
                    if (options.slot) {
                        // With start 4, an input slot of 6 and node ID 3, the slot begins at 4 + 6
                        // * 3 = 22 and ends before 28.
                        const std::int32_t first = options.start + (*options.slot)[direction] * map[s].ID;
                        EXPECT_GE(position, first);
                        EXPECT_LT(position, first + (*options.slot)[direction]);
                    }
                    previous = position;
                }
            }
        }
        // Each byte that was open to placement, over both directions, must be reported either as
        // placed or as left without room.
        EXPECT_EQ(result->placed + result->unplacedBytes(), toPlace);
        EXPECT_EQ(qs::checkOutputDuplicates(map), std::nullopt);

        // What automap left exports and imports as it is.
        std::vector<qs::SlaveRow> rows;
        // One row per record, in map order and with the same ID, so that the export and the import
        // can match them.
        for (const qs::SlaveOffsets& record : map)
            rows.push_back({ std::to_string(record.ID), "", "", "S" + std::to_string(record.ID) });
        // The import writes into a copy, which leaves the map as the reference.
        OffsetMap imported = map;
        const auto import = qs::importPlacementCsv(qs::placementCsv(map, rows), imported, rows, sizes);
        if (import) {
            EXPECT_EQ(imported, map);
        } else {
            // Only a byte placed by hand outside its array is refused.
            EXPECT_NE(import.error().find("lies outside"), std::string::npos) << import.error();
        }
    }
}

} // namespace
