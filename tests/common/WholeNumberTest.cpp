/*
 * Holds the parser of 32-bit whole numbers to a table of accepted and refused texts, then checks
 * its fallback and range helpers. Leading spaces, a sign and the hex prefixes "$", "x" and "0x"
 * are accepted; trailing characters and overflow are refused.
 */
#include "common/WholeNumber.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct Case {
    std::string text;
    std::optional<std::int32_t> value;
};

class WholeNumberTest : public ::testing::TestWithParam<Case> { };

TEST_P(WholeNumberTest, ParsesOrFails)
{
    // The brackets make leading and trailing blanks visible in a failure message.
    EXPECT_EQ(qs::parseWholeNumber(GetParam().text), GetParam().value) << "text: [" << GetParam().text << "]";
}

// $7FFFFFFF is the largest value; $80000000 is refused, not wrapped to a negative number. The
// smallest value is written as -2147483647 - 1 because 2147483648 does not fit an int.
INSTANTIATE_TEST_SUITE_P(Forms, WholeNumberTest,
    ::testing::Values(Case { "0", 0 }, Case { "12", 12 }, Case { "007", 7 }, Case { " 12", 12 }, Case { "   -5", -5 },
        Case { "+8", 8 }, Case { "-0", 0 }, Case { "$FF", 255 }, Case { "$ff", 255 }, Case { "x1F", 31 },
        Case { "X1f", 31 }, Case { "0x10", 16 }, Case { "0X10", 16 }, Case { "-$10", -16 },
        Case { "2147483647", 2147483647 }, Case { "-2147483648", -2147483647 - 1 }, Case { "$7FFFFFFF", 2147483647 },
        // failures
        Case { "", std::nullopt }, Case { " ", std::nullopt }, Case { "12 ", std::nullopt },
        Case { "1 2", std::nullopt }, Case { "abc", std::nullopt }, Case { "None", std::nullopt },
        Case { "-", std::nullopt }, Case { "+", std::nullopt }, Case { "$", std::nullopt }, Case { "0x", std::nullopt },
        Case { "$G", std::nullopt }, Case { "12a", std::nullopt }, Case { "1.5", std::nullopt },
        Case { "\t1", std::nullopt }, Case { "- 1", std::nullopt }, Case { "--1", std::nullopt },
        Case { "2147483648", std::nullopt }, Case { "-2147483649", std::nullopt }, Case { "$80000000", std::nullopt },
        Case { "99999999999999999999", std::nullopt }));

TEST(WholeNumber, FallbackAndRange)
{
    EXPECT_EQ(qs::wholeNumberOr("None", -1), -1);
    EXPECT_EQ(qs::wholeNumberOr("499", -1), 499);
    EXPECT_TRUE(qs::wholeNumberInRange("255", 0, 255));
    EXPECT_FALSE(qs::wholeNumberInRange("256", 0, 255));
    EXPECT_FALSE(qs::wholeNumberInRange("-1", 0, 255));
    // An empty text is no number, so it lies in no range.
    EXPECT_FALSE(qs::wholeNumberInRange("", 0, 255));
}

} // namespace
