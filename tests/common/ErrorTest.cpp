/*
 * Pins down which final characters make the text of an unhandled error gain a full stop.
 */
#include "common/Error.h"

#include <gtest/gtest.h>

namespace {

TEST(UnhandledErrorText, FullStopAppendedOnlyAfterCharactersSortingAfterIt)
{
    EXPECT_EQ(qs::unhandledErrorText("Disk full"), "Disk full.");
    // '/' is 0x2F, one above '.' at 0x2E, so it still gains a stop.
    EXPECT_EQ(qs::unhandledErrorText("Line: 2\nab/"), "Line: 2\nab/.");
    EXPECT_EQ(qs::unhandledErrorText("Done."), "Done.");
    EXPECT_EQ(qs::unhandledErrorText("Why? "), "Why? ");
    EXPECT_EQ(qs::unhandledErrorText("(x)"), "(x)");
    EXPECT_EQ(qs::unhandledErrorText("a-"), "a-");
    EXPECT_EQ(qs::unhandledErrorText(""), "");
}

} // namespace
