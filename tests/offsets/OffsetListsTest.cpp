#include "offsets/OffsetLists.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

TEST(OffsetList, KeepsEveryTextAsItStandsAndReadsItsPosition)
{
    struct Case {
        std::string text;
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
        EXPECT_EQ(!list.otherTexts().nonEmpty().empty(), c.keptAsText && !c.text.empty());
        EXPECT_EQ(list.text(0), "None");
        EXPECT_EQ(list.text(2), "None");

        // Whatever the byte held before, the same text gives the same list.
        qs::OffsetList overwritten(3);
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
    list.setPosition(1, -7);
    EXPECT_EQ(list.text(0), "12");
    EXPECT_EQ(list.text(1), "None");
    EXPECT_TRUE(list.otherTexts().nonEmpty().empty());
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
    texts.set(4, "");
    texts.set(1, "uno");
    EXPECT_EQ(texts.size(), 5U);
    EXPECT_EQ(texts[0], "");
    EXPECT_EQ(texts[1], "uno");
    EXPECT_EQ(texts[3], "three");
    EXPECT_EQ(texts[4], "");
    ASSERT_EQ(texts.nonEmpty().size(), 2U);
    EXPECT_EQ(texts.nonEmpty()[0].first, 1U);
    EXPECT_EQ(texts.nonEmpty()[1].first, 3U);

    qs::SparseTexts inOrder(5);
    inOrder.set(1, "uno");
    inOrder.set(3, "three");
    EXPECT_EQ(texts, inOrder);
}

} // namespace
