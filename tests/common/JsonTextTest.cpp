#include "TextCheck.h"

#include "common/JsonText.h"

#include <gtest/gtest.h>

using qs::test::unshowableAt;

namespace {

// Whatever bytes a name holds, the literal is valid UTF-8 without a raw
// control character: bytes that are not UTF-8 are U+FFFD, each on its own,
// and controls are escaped, so that the text itself survives.
TEST(JsonQuote, AlwaysValidUtf8)
{
    const std::pair<std::string, std::string> cases[] = {
        { "Pump 1", "\"Pump 1\"" },
        { "M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x98\x80", "\"M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x98\x80\"" },
        { "say \"hi\" \\", "\"say \\\"hi\\\" \\\\\"" },
        { "a\tb\nc\rd\x01\x1B\x7F", "\"a\\tb\\nc\\rd\\u0001\\u001b\\u007f\"" },
        { std::string("nul\0", 4), "\"nul\\u0000\"" }, { "C1 \xC2\x85\xC2\x9B", "\"C1 \\u0085\\u009b\"" },
        { "Ger\xE4t", "\"Ger\xEF\xBF\xBDt\"" }, // Latin-1
        { "cut \xC3", "\"cut \xEF\xBF\xBD\"" }, { "\xE2\x82", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"" },
        { "overlong \xC0\xAF", "\"overlong \xEF\xBF\xBD\xEF\xBF\xBD\"" },
        { "surrogate \xED\xA0\x80", "\"surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"" },
        { "beyond \xF4\x90\x80\x80", "\"beyond \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"" },
        { "\xFF\xFE", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"" },
        { "\xE4\"", "\"\xEF\xBF\xBD\\\"\"" }, // the quote after a broken byte still escaped
    };
    for (const auto& [text, literal] : cases) {
        const std::string quoted = qs::json::quote(text);
        EXPECT_EQ(quoted, literal) << text;
        EXPECT_EQ(unshowableAt(quoted, ""), "") << text;
    }
}

// A path that is not UTF-8 keeps its exact bytes beside the shown form, so
// that a program can open it again; one that is UTF-8 needs none.
TEST(JsonQuote, PathsThatAreNotUtf8KeepTheirBytes)
{
    const std::pair<std::string, std::string> cases[] = {
        { "/tmp/Pl\xC3\xA4nt", "\"folder\": \"/tmp/Pl\xC3\xA4nt\"" },
        { "", "\"folder\": \"\"" },
        { "/t/\xE4", "\"folder\": \"/t/\xEF\xBF\xBD\", \"folderBytes\": \"2f742fe4\"" },
        { "/t/\x1B\xC3", "\"folder\": \"/t/\\u001b\xEF\xBF\xBD\", \"folderBytes\": \"2f742f1bc3\"" },
    };
    for (const auto& [path, member] : cases)
        EXPECT_EQ(qs::json::pathMember("folder", path), member) << path;
}

} // namespace
