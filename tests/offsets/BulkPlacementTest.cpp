/*
 * Checks the functions that place, move and clear bytes of a slave map in bulk, and the index that
 * answers which bytes claim a position. The placing functions edit the map in place and report
 * counts or a message, so the tests keep a copy and compare both. One rule runs through them: an
 * output position belongs to a single byte, while input bytes may be put on a shared position by
 * request. The index is a separate reading of the map that has to be told of each edit, and its
 * test compares it with a newly built one.
 */
#include "ProjectBuilder.h"

#include "offsets/BulkPlacement.h"
#include "offsets/PlacementIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using qs::ArraySizes;
using qs::ByteDirection;
using qs::OffsetMap;
using qs::SlaveOffsets;
using qs::test::Texts;

// The inputs come first and the outputs second, which is the order to read the tables below in.
SlaveOffsets record(int id, Texts in, Texts out)
{
    return qs::test::slaveOffsets(id, std::move(in), std::move(out));
}

Texts nones(std::size_t count)
{
    return Texts(count, qs::kOffsetNone);
}

// For example, positions(0, 498) gives "0" to "497".
Texts positions(int first, int count)
{
    return qs::test::consecutivePositions(first, count);
}

// The positions of one direction that a map leaves free below `positions`.
std::vector<std::int32_t> freePositions(const OffsetMap& map, ByteDirection direction, std::int32_t positions)
{
    // A set suffices because input bytes may share a position. Placed positions beyond the array
    // end up in it too, without effect on the loop below.
    std::set<std::int32_t> taken;
    for (const qs::PlacedByte& placed : qs::placedBytes(map, direction))
        taken.insert(placed.position);
    std::vector<std::int32_t> free;
    // Counting upward gives the list in ascending order, which the caller relies on for "lowest
    // free". A size of 0 or -1 gives an empty list.
    for (std::int32_t p = 0; p < positions; ++p) {
        if (taken.count(p) == 0)
            free.push_back(p);
    }
    return free;
}

// What auto-placement must do whatever the starting map: placed bytes stay
// where they are, the unplaced ones take the lowest free positions in record
// and byte order, no output position is used twice, and what found no room
// is counted and named.
void expectSoundPlacement(
    const OffsetMap& before, const OffsetMap& after, const ArraySizes& sizes, const qs::BulkPlacementResult& result)
{
    std::size_t unplacedBefore = 0;
    std::size_t unplacedAfter = 0;
    for (const ByteDirection direction : qs::kByteDirections) {
        const std::vector<std::int32_t> free
            = freePositions(before, direction, qs::placeablePositions(direction, sizes));
        // The counter runs on across slaves and restarts for each direction. In the "fragmented"
        // case the outputs hold 4 (written "$4"), 6 and 1, leaving 0, 2, 3, 5 and 7: slave 4's two
        // open bytes must get 0 and 2, slave 9's three bytes 3, 5 and 7.
        std::size_t next = 0;
        for (std::size_t s = 0; s < before.size(); ++s) {
            const Texts was = qs::test::texts(qs::offsetTexts(before[s], direction));
            const Texts now = qs::test::texts(qs::offsetTexts(after[s], direction));
            ASSERT_EQ(was.size(), now.size());
            for (std::size_t b = 0; b < was.size(); ++b) {
                SCOPED_TRACE("slave " + std::to_string(s) + " byte " + std::to_string(b));
                // A text such as "abc" or "-3" has a negative position here and so falls through
                // to the unplaced bytes.
                if (qs::offsetPosition(was[b]) >= 0) {
                    EXPECT_EQ(now[b], was[b]) << "a placed byte moved";
                    continue;
                }
                ++unplacedBefore;
                if (next < free.size()) {
                    EXPECT_EQ(now[b], std::to_string(free[next++])) << "not the lowest free position";
                } else {
                    // Without room the old text has to stay as it was, even one that is no
                    // position, and not be turned into "None".
                    EXPECT_EQ(now[b], was[b]) << "an unplaced byte changed";
                    ++unplacedAfter;
                }
            }
        }
    }
    // This requires that the starting map has no output duplicates either, since placed bytes are
    // not moved.
    EXPECT_EQ(qs::checkOutputDuplicates(after), std::nullopt);
    EXPECT_EQ(result.placed, unplacedBefore - unplacedAfter);
    EXPECT_EQ(result.unplaced, unplacedAfter);
    // A message appears exactly when some byte was left without a position.
    EXPECT_EQ(result.message.has_value(), unplacedAfter > 0);
}

TEST(BulkPlacementTest, PlaceInFreePositionsNeverMovesAPlacedByte)
{
    struct Case {
        const char* name;
        OffsetMap map;
        ArraySizes sizes;
        std::size_t unplaced;
    };
    // Two input and two output arrays of 8 positions; texts that are no
    // position ("None", "", "-3", "abc") count as not placed.
    const Case cases[] = {
        { "empty", { record(4, nones(3), nones(3)), record(9, nones(2), nones(4)) }, { 8, 8 }, 0 },
        { "half full", { record(4, { "0", "1", "2", "3" }, { "0", "1", "2", "3" }), record(9, nones(3), nones(3)) },
            { 8, 8 }, 0 },
        { "fragmented",
            { record(4, { "1", "None", "6", "abc" }, { "$4", "None", "6", "" }),
                record(9, { "-3", "1", "None" }, nones(3)), record(2, {}, { "1" }) },
            { 8, 8 }, 0 },
        { "fragmented, more bytes than room",
            { record(4, { "1", "None", "6" }, { "1", "None", "6", "None" }), record(9, nones(6), nones(6)) }, { 8, 8 },
            1 + 2 },
        { "full",
            { record(4, { "0", "1", "2", "3", "4", "5", "6", "7" }, { "7", "6", "5", "4", "3", "2", "1", "0" }),
                record(9, nones(2), nones(3)) },
            { 8, 8 }, 5 },
        { "placed beyond the array keeps its place",
            { record(4, { "450" }, { "450", "None" }), record(9, { "None" }, { "None" }) }, { 2, 2 }, 0 },
        { "no positions at all", { record(4, nones(1), nones(2)) }, { 0, -1 }, 3 },
        { "output beyond the checked positions is never used",
            { record(4, {}, positions(0, 498)), record(9, {}, nones(4)) }, { 0, 600 }, 2 },
    };
    // The expected counts follow from the room left. In "fragmented, more bytes than room" six
    // positions are free each way, for seven input and eight output bytes, so 1 + 2 stay open. In
    // the last case the output array has 600 positions, but just those up to 499 are used: 498 are
    // taken, two of slave 9's four bytes get 498 and 499, and two remain.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The function edits its argument, so it works on a copy and c.map stays as the "before"
        // side.
        OffsetMap map = c.map;
        const qs::BulkPlacementResult result = qs::placeAllInFreePositions(map, c.sizes);
        expectSoundPlacement(c.map, map, c.sizes, result);
        EXPECT_EQ(result.unplaced, c.unplaced);
    }
}

TEST(BulkPlacementTest, UnplacedBytesAreNamedInOneMessage)
{
    OffsetMap map
        = { record(4, { "0", "1" }, { "0", "None", "1" }), record(9, { "None" }, { "None", "None", "4", "None" }) };
    // Both input positions are taken. Among output positions 0 to 2 just 2 is free, and slave 4's
    // byte 1 gets it as the first open byte in record order. Slave 9 keeps one input and three
    // output bytes open, and the message joins neighbouring byte numbers: 0 to 1, 3.
    const qs::BulkPlacementResult result = qs::placeAllInFreePositions(map, { 2, 3 });
    EXPECT_EQ(result.placed, 1u);
    EXPECT_EQ(result.unplaced, 4u);
    EXPECT_EQ(qs::test::texts(map[0].OffsetOUT), (Texts { "0", "2", "1" }));
    ASSERT_TRUE(result.message);
    EXPECT_EQ(*result.message,
        "4 bytes were not placed: the EtherNet/IP input and output arrays have no free position left.\n"
        "ID 9 Byte IN: 0\n"
        "ID 9 Byte OUT: 0 to 1, 3");

    // Many slaves: the message stays one message of a readable length.
    OffsetMap many;
    for (int id = 0; id < 64; ++id)
        many.push_back(record(id, {}, nones(255)));
    // Slave 0 takes 255 of the 500 positions and slave 1 the other 245, so slave 1's open bytes
    // begin at 245.
    const qs::BulkPlacementResult crowded = qs::placeAllInFreePositions(many, { 500, 500 });
    EXPECT_EQ(crowded.placed, 500u);
    EXPECT_EQ(crowded.unplaced, 64u * 255 - 500);
    ASSERT_TRUE(crowded.message);
    // Eleven line breaks make twelve lines: the heading, ten slaves and the closing count. IDs 1
    // to 63 have open bytes, and 63 - 10 = 53 are summed up.
    EXPECT_EQ(std::count(crowded.message->begin(), crowded.message->end(), '\n'), 11);
    EXPECT_NE(crowded.message->find("ID 1 Byte OUT: 245 to 254\nID 2 Byte OUT: 0 to 254\n"), std::string::npos);
    EXPECT_NE(crowded.message->find("\n(and 53 more)"), std::string::npos);
}

TEST(BulkPlacementTest, SelectedBytesOnlyAndInTheirOrder)
{
    OffsetMap map = { record(4, {}, { "None", "None", "3", "None", "None" }), record(9, {}, { "0", "None" }) };
    const OffsetMap before = map;
    // The third argument is the slave's index in the map, not its ID. The list is out of order,
    // names byte 4 twice and names a byte 99 that does not exist. Positions are still given in
    // byte order, the repeat counts once and 99 is ignored, so two bytes are placed.
    const qs::BulkPlacementResult result
        = qs::placeInFreePositions(map, ByteDirection::Output, 0, { 4, 2, 1, 4, 99 }, { 8, 8 });
    EXPECT_EQ(result.placed, 2u);
    EXPECT_FALSE(result.message);
    // Bytes 1 and 4 get 1 and 2; byte 2 stays on 3; bytes 0 and 3 were not selected.
    EXPECT_EQ(qs::test::texts(map[0].OffsetOUT), (Texts { "None", "1", "3", "None", "2" }));
    EXPECT_EQ(map[1], before[1]);

    // Input bytes avoid each other too, so the overlap the user sees is one they made.
    OffsetMap inputs = { record(4, { "0", "None" }, {}), record(9, { "0", "None" }, {}) };
    // Byte 0 shares position 0 with slave 4 and stays, since inputs may overlap. Byte 1 gets 1,
    // the lowest position that no input byte of either slave holds.
    qs::placeInFreePositions(inputs, ByteDirection::Input, 1, { 0, 1 }, { 8, 8 });
    EXPECT_EQ(qs::test::texts(inputs[1].OffsetIN), (Texts { "0", "1" }));

    // Byte 17 does not exist and is ignored, and byte 1, which is not listed, keeps its position.
    qs::setToNone(map, ByteDirection::Output, 0, { 2, 4, 17 });
    EXPECT_EQ(qs::test::texts(map[0].OffsetOUT), (Texts { "None", "1", "None", "None", "None" }));
}

// A byte that shares its position where sharing is refused moves; of two
// listed on one position the first; a byte alone, or an input byte beside
// another, stays, and when nothing moved the message says why.
TEST(BulkPlacementTest, PlaceInFreePositionsMovesOnlyBytesThatMayNotShareTheirPosition)
{
    struct Case {
        const char* name;
        ByteDirection direction;
        Texts before; // of slave 4; slave 9's byte lies on 5
        std::vector<std::size_t> bytes; // of slave 4
        Texts after;
        const char* message;
    };
    // In the first case byte 1 lies on 5 together with slave 9's byte and moves to 0, the lowest
    // free position. In the second both bytes lie on 3: moving the first to 0 leaves the second
    // alone there, so it stays.
    const Case cases[] = {
        { "output collision", ByteDirection::Output, { "2", "5" }, { 1 }, { "2", "0" }, "" },
        { "two listed on one position", ByteDirection::Output, { "3", "3" }, { 0, 1 }, { "0", "3" }, "" },
        { "alone", ByteDirection::Output, { "2", "5" }, { 0 }, { "2", "5" },
            "Nothing was placed: the selected output bytes have positions already, none of them shared with another "
            "output byte." },
        { "input overlap", ByteDirection::Input, { "2", "5" }, { 1 }, { "2", "5" },
            "Nothing was placed: the selected input bytes have positions already." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same texts serve as inputs and outputs, so one table covers both directions. The
        // check afterwards reads the direction of the case.
        OffsetMap map = { record(4, c.before, c.before), record(9, { "5" }, { "5" }) };
        const qs::BulkPlacementResult result = qs::placeInFreePositions(map, c.direction, 0, c.bytes, { 8, 8 });
        // A moved byte counts as placed. The table moves at most one byte per case, so a changed
        // text means exactly one.
        EXPECT_EQ(result.placed, c.after == c.before ? 0u : 1u);
        // An absent message is compared as empty text, which is how the table writes the cases
        // that moved something.
        EXPECT_EQ(result.message.value_or(""), c.message);
        EXPECT_EQ(qs::test::texts(qs::offsetTexts(map[0], c.direction)), c.after);
    }
}

TEST(BulkPlacementTest, SetAllToNoneCountsOnlyThePlacedBytes)
{
    // "abc" and "-3" count as not placed and stay as they are; "450" lies
    // beyond the array yet is placed.
    OffsetMap map = { record(4, { "0", "abc", "None" }, { "450", "-3" }), record(9, { "0" }, {}), record(2, {}, {}) };
    // The three are slave 4's input on 0 and output on 450, and slave 9's input on 0. Two bytes
    // that share a position count separately.
    EXPECT_EQ(qs::setAllToNone(map), 3u);
    EXPECT_EQ(qs::test::texts(map[0].OffsetIN), (Texts { "None", "abc", "None" }));
    EXPECT_EQ(qs::test::texts(map[0].OffsetOUT), (Texts { "None", "-3" }));
    EXPECT_EQ(qs::test::texts(map[1].OffsetIN), nones(1));
    // A second call finds nothing placed any more, although "abc" and "-3" are still there.
    EXPECT_EQ(qs::setAllToNone(map), 0u);
}

TEST(BulkPlacementTest, PlaceFromPositionRefusesRunsThatDoNotFitAndChangesNothing)
{
    struct Case {
        const char* name;
        ByteDirection direction;
        std::vector<std::size_t> bytes; // of slave 9
        std::int32_t start;
        ArraySizes sizes;
        // This also selects which checks run: a text means the map must be unchanged, nullptr
        // means the positions in "after" must be reached.
        const char* error; // nullptr: placed
        Texts after; // slave 9's offsets in that direction when placed
    };
    // Slave 4 holds output positions 3 and 6 and input position 2; slave 9
    // has three bytes each way, its output byte 1 on position 5.
    const Case cases[] = {
        { "fits", ByteDirection::Output, { 0, 2 }, 0, { 8, 8 }, nullptr, { "0", "5", "1" } },
        { "its own positions are free to it", ByteDirection::Output, { 0, 1 }, 4, { 8, 8 }, nullptr,
            { "4", "5", "None" } },
        { "the run ends on the last position", ByteDirection::Input, { 0, 1 }, 6, { 8, 8 }, nullptr,
            { "6", "7", "None" } },
        { "starts on a taken output position", ByteDirection::Output, { 0, 2 }, 6, { 8, 8 },
            "No byte was placed: position 6 of the EtherNet/IP output array is already taken by ID 4 Byte 1.", {} },
        { "passes the end", ByteDirection::Output, { 0, 2 }, 7, { 8, 8 },
            "No byte was placed: 2 bytes from position 7 would need positions up to 8, but the EtherNet/IP output "
            "array has positions 0 to 7.",
            {} },
        { "lands on a taken output position", ByteDirection::Output, { 0, 1, 2 }, 1, { 8, 8 },
            "No byte was placed: position 3 of the EtherNet/IP output array is already taken by ID 4 Byte 0.", {} },
        { "input bytes may share a position", ByteDirection::Input, { 0, 1, 2 }, 1, { 8, 8 }, nullptr,
            { "1", "2", "3" } },
        { "input passes the end", ByteDirection::Input, { 1 }, 8, { 8, 8 },
            "No byte was placed: 1 byte from position 8 would need positions up to 8, but the EtherNet/IP input array "
            "has positions 0 to 7.",
            {} },
        { "output stops at 499 whatever the size", ByteDirection::Output, { 0, 1, 2 }, 498, { 8, 600 },
            "No byte was placed: 3 bytes from position 498 would need positions up to 500, but the EtherNet/IP output "
            "array has positions 0 to 499.",
            {} },
        { "no positions", ByteDirection::Input, { 0 }, 0, { 0, 8 },
            "No byte was placed: the EtherNet/IP input array has no positions.", {} },
        { "negative start", ByteDirection::Output, { 0 }, -1, { 8, 8 },
            "No byte was placed: the positions of the EtherNet/IP output array start at 0.", {} },
    };
    // A run covers as many positions as bytes are listed. Two bytes from 7 need 7 and 8, past the
    // end of 8 positions; three from 1 need 1 to 3 and meet slave 4's byte on 3. Bytes being
    // placed do not block themselves: bytes 0 and 1 from 4 take 4 and 5, although byte 1 lies on 5
    // already. Input bytes from 1 may cover slave 4's input position 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OffsetMap map
            = { record(4, { "2" }, { "3", "6" }), record(9, { "None", "None", "None" }, { "None", "5", "None" }) };
        const OffsetMap before = map;
        // Slave 9 is addressed by its index 1 in the map. The return value is empty on success and
        // holds the refusal otherwise.
        const qs::ErrorText error = qs::placeFromPosition(map, c.direction, 1, c.bytes, c.start, c.sizes);
        if (c.error != nullptr) {
            EXPECT_EQ(error, std::string(c.error));
            EXPECT_EQ(map, before);
        } else {
            EXPECT_EQ(error, std::nullopt);
            EXPECT_EQ(qs::test::texts(qs::offsetTexts(map[1], c.direction)), c.after);
            // Placing a run for one slave must not touch the other slave's record.
            EXPECT_EQ(map[0], before[0]);
            EXPECT_EQ(qs::checkOutputDuplicates(map), std::nullopt);
        }
    }
}

TEST(BulkPlacementTest, FirstFreeRunIsTheStartOfferedForPlacingFromAPosition)
{
    // Input: 0, 1 and 4 taken; output: 0 to 3 taken in an array of 5.
    const OffsetMap map = { record(1, { "0", "1", "4" }, { "0", "1", "2", "3" }) };
    qs::PlacementIndex index;
    // The search reads taken positions from the index and not from the map, so the index has to be
    // built first.
    index.rebuild(map);
    const ArraySizes sizes { 8, 5 };
    struct Case {
        ByteDirection direction;
        std::size_t count;
        std::int32_t start;
    };
    // Free input positions are 2, 3, 5, 6 and 7: runs of one or two start at 2, a run of three at
    // 5, and four in a row do not exist. The one free output position is 4, so a run of two falls
    // back to 0 as well. That 0 is a default and can be a taken position, as it is in both of
    // these cases.
    for (const Case& c : {
             Case { ByteDirection::Input, 1, 2 },
             Case { ByteDirection::Input, 2, 2 },
             Case { ByteDirection::Input, 3, 5 },
             Case { ByteDirection::Input, 4, 0 }, // no run that long: 0 is offered
             Case { ByteDirection::Output, 1, 4 },
             Case { ByteDirection::Output, 2, 0 },
         })
        EXPECT_EQ(qs::firstFreeRun(index, c.direction, c.count, sizes), c.start) << c.count;
}

TEST(PlacementIndexTest, FollowsEditsLikeAFreshReading)
{
    OffsetMap map = { record(4, { "5", "None", "5" }, { "0", "1" }), record(9, { "5", "x" }, { "None" }) };
    qs::PlacementIndex index;
    index.rebuild(map);
    using Refs = std::vector<qs::SlaveByte>;
    // Each pair is the slave's index in the map and the byte number, sorted by slave and then by
    // byte. Input bytes may share a position, so there can be several.
    EXPECT_EQ(index.claimants(ByteDirection::Input, 5), (Refs { { 0, 0 }, { 0, 2 }, { 1, 0 } }));
    // Output byte 0 of slave 4 lies on 0, but the two directions are kept apart.
    EXPECT_TRUE(index.claimants(ByteDirection::Input, 0).empty());

    // Byte 0 of slave 4 leaves 5, byte 1 of slave 9 joins it, and an output
    // byte moves far beyond the arrays.
    map[0].OffsetIN.setText(0, "None");
    // "$5" is another way to write position 5, so this byte must join the claimants written as
    // "5".
    map[1].OffsetIN.setText(1, "$5");
    map[0].OffsetOUT.setText(1, "700");
    map[1].OffsetOUT.setText(0, "None"); // no change of position
    // The index does not follow the map by itself: each edited byte has to be named after its text
    // has changed. The return value tells whether its position is a different one now.
    EXPECT_TRUE(index.update(map, ByteDirection::Input, { 0, 0 }));
    EXPECT_TRUE(index.update(map, ByteDirection::Input, { 1, 1 }));
    EXPECT_TRUE(index.update(map, ByteDirection::Output, { 0, 1 }));
    EXPECT_FALSE(index.update(map, ByteDirection::Output, { 1, 0 }));
    // An index past the end of the map is answered with false and changes nothing.
    EXPECT_FALSE(index.update(map, ByteDirection::Output, { 5, 0 })); // no such slave

    // An index built from the edited map is the reference. The updated one has to give the same
    // answers in both directions.
    qs::PlacementIndex fresh;
    fresh.rebuild(map);
    for (const ByteDirection direction : qs::kByteDirections) {
        // The range takes in -1, which is no position, and goes past 700, the farthest position in
        // use.
        for (std::int32_t p = -1; p < 800; ++p)
            EXPECT_EQ(index.claimants(direction, p), fresh.claimants(direction, p)) << p;
    }
    // The byte that left is gone, and the one that joined stands in its sorted place by slave and
    // byte.
    EXPECT_EQ(index.claimants(ByteDirection::Input, 5), (Refs { { 0, 2 }, { 1, 0 }, { 1, 1 } }));
    // Counts the bytes placed on 500 or beyond, which is the output byte moved to 700.
    EXPECT_EQ(index.countFrom(ByteDirection::Output, 500), 1u);
    EXPECT_EQ(index.countFrom(ByteDirection::Input, 500), 0u);
}

} // namespace
