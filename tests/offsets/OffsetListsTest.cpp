/*
 * Checks the two lists behind the offset map: one keeps an offset text for each byte and reads a
 * position from it, the other keeps texts of which many may be empty. The cases build the same
 * content by different routes and compare the results, so equality has to follow from the content
 * and not from the edits that led to it. The last case does this with copies, which must part on
 * an edit and be equal again once edited back.
 */
#include "offsets/OffsetLists.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(OffsetList, KeepsEveryTextAsItStandsAndReadsItsPosition)
{
    struct Case {
        std::string text;
        // -1 stands for no position: "None", unreadable text, negative numbers and a number one
        // past the 32-bit maximum all read as -1.
        std::int32_t position;
        bool keptAsText; // not "None" nor a plain position
    };
    const Case cases[] = {
        { "None", -1, false },
        { "0", 0, false },
        { "499", 499, false },
        { "2147483647", std::numeric_limits<std::int32_t>::max(), false },
        { "2147483648", -1, true },
        { "007", 7, true },
        { "+5", 5, true },
        { "$5", 5, true },
        { " 7", 7, true },
        { "-1", -1, true },
        { "-5", -1, true },
        { "none", -1, true },
        { "abc", -1, true },
        { "", -1, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        qs::OffsetList list(3);
        list.setText(1, c.text);
        EXPECT_EQ(list.text(1), c.text);
        EXPECT_EQ(list.position(1), c.position);
        EXPECT_EQ(list.position(1), qs::offsetPosition(c.text));
        // The empty text is not "None" either, but it leaves otherTexts() all empty, so the check
        // of text(1) is what tells the two apart.
        EXPECT_EQ(!list.otherTexts().allEmpty(), c.keptAsText && !c.text.empty());
        EXPECT_EQ(list.text(0), "None");
        EXPECT_EQ(list.text(2), "None");

        // Whatever the byte held before, the same text gives the same list.
        qs::OffsetList overwritten(3);
        // "abc" is kept among the other texts, so a plain "499" written over it has to remove that
        // entry as well.
        overwritten.setText(1, "abc");
        overwritten.setText(1, c.text);
        EXPECT_EQ(overwritten, list);
    }
}

TEST(OffsetList, SetPositionWritesThePlainFormOrNone)
{
    qs::OffsetList list(2);
    list.setText(0, "007");
    list.setPosition(0, 12);
    // A negative position means no position, so -7 is stored as "None" and not as the text "-7".
    list.setPosition(1, -7);
    EXPECT_EQ(list.text(0), "12");
    EXPECT_EQ(list.text(1), "None");
    EXPECT_TRUE(list.otherTexts().allEmpty());
    EXPECT_EQ(list, [] {
        qs::OffsetList typed(2);
        typed.setText(0, "12");
        return typed;
    }());
}

TEST(SparseTexts, HoldsOnlyTheTextsThatAreNotEmpty)
{
    qs::SparseTexts texts(5);
    texts.set(3, "three");
    texts.set(1, "one");
    texts.set(4, "four");
    // Setting an empty text takes the entry out again: index 4 is still within size() but is no
    // longer visited.
    texts.set(4, "");
    texts.set(1, "uno");
    EXPECT_EQ(texts.size(), 5U);
    EXPECT_EQ(texts[0], "");
    EXPECT_EQ(texts[1], "uno");
    EXPECT_EQ(texts[3], "three");
    EXPECT_EQ(texts[4], "");
    std::vector<std::size_t> visited;
    texts.visitNonEmpty([&visited](std::size_t index, std::string_view) {
        visited.push_back(index);
        return true;
    });
    EXPECT_EQ(visited, (std::vector<std::size_t> { 1, 3 }));

    // Built in index order and without the detours, this list must equal the one filled in the
    // order 3, 1, 4.
    qs::SparseTexts inOrder(5);
    inOrder.set(1, "uno");
    inOrder.set(3, "three");
    EXPECT_EQ(texts, inOrder);
}

// The dialog keeps the map as read beside the one being edited: the two
// share their lists until one changes, and neither sees the other's edits.
TEST(OffsetList, CopiesAreIndependentOnceEitherIsEdited)
{
    qs::OffsetList read(3);
    read.setText(0, "7");
    read.setText(1, "abc");
    qs::SparseTexts readMnemonics(3);
    readMnemonics.set(2, "temp");

    qs::OffsetList edited = read;
    qs::SparseTexts editedMnemonics = readMnemonics;
    EXPECT_EQ(edited, read);
    edited.setText(1, "9");
    edited.setPosition(2, 4);
    editedMnemonics.set(2, "pressure");
    editedMnemonics.set(0, "flow");

    EXPECT_EQ(read.text(0), "7");
    EXPECT_EQ(read.text(1), "abc");
    EXPECT_EQ(read.text(2), "None");
    EXPECT_EQ(readMnemonics[0], "");
    EXPECT_EQ(readMnemonics[2], "temp");
    EXPECT_NE(edited, read);
    EXPECT_NE(editedMnemonics, readMnemonics);

    // Edited back, they are equal again by content.
    edited.setText(1, "abc");
    edited.setText(2, "None");
    editedMnemonics.set(2, "temp");
    editedMnemonics.set(0, "");
    EXPECT_EQ(edited, read);
    EXPECT_EQ(editedMnemonics, readMnemonics);
}

} // namespace
