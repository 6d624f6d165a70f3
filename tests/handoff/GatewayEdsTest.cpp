/*
 * Checks that resizing a gateway's EDS text changes the size fields and leaves the other bytes
 * alone, and that unusable sheets or sizes are refused with a telling message. The first test
 * takes the result through the project's own parser and compares chosen fields, then rebuilds the
 * expected text from the source by plain replacement and compares the bytes. The refusal test
 * derives its broken sheets from the same fixture, so a changed fixture affects both.
 */
#include "handoff/GatewayEds.h"

#include "eds/EdsDevice.h"
#include "eds/EdsText.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace qs::test {
namespace {

std::string adapterSheet()
{
    return readFile(QS_FIXTURES_DIR "/adapter.eds");
}

// Takes the first match, and returns null when the section or keyword is absent. The pointer leads
// into `document`, which must outlive it.
const eds::Entry* entryOf(const eds::Document& document, std::string_view section, std::string_view keyword)
{
    for (const eds::Section& s : document.sections)
        if (eds::sameName(s.name, section))
            for (const eds::Entry& e : s.entries)
                if (eds::sameName(e.keyword, keyword))
                    return &e;
    return nullptr;
}

TEST(GatewayEds, SetsOnlyTheSizeFieldsOfTheArraysAssemblies)
{
    const std::string source = adapterSheet();
    // 12 is the input size and 7 the output size. They differ, so swapped sizes would show in the
    // checks below.
    const auto resized = handoff::resizeGatewayEds(source, 12, 7);
    ASSERT_TRUE(resized) << resized.error();
    EXPECT_EQ(resized->inputAssembly, "Assem100");
    EXPECT_EQ(resized->outputAssembly, "Assem150");
    EXPECT_EQ(resized->inputInstance, 100u);
    EXPECT_EQ(resized->outputInstance, 150u);
    EXPECT_EQ(resized->rpiMin, 2000u);
    EXPECT_EQ(resized->rpiMax, 3200000u);

    // Read back by our reader: the sizes are the arrays', the rest as it was.
    const eds::DocumentRead read = eds::parseDocument(eds::decodeEdsBytes(resized->bytes));
    ASSERT_FALSE(read.fault) << read.fault->message;
    const eds::DocumentRead before = eds::parseDocument(eds::decodeEdsBytes(source));
    EXPECT_FALSE(eds::readDeviceText(resized->bytes).fault);
    struct Field {
        const char* section;
        // `field` counts from 0. Connection1 holds the output size itself in field 3, but names
        // Param2 for the input size in field 6, so the 12 belongs in Param2 and that reference
        // stays.
        const char* keyword;
        std::size_t field;
        const char* value;
    } const fields[] = { { "Connection Manager", "Connection1", 3, "7" },
        { "Connection Manager", "Connection1", 6, "Param2" }, { "Connection Manager", "Connection2", 3, "0" },
        { "Params", "Param2", 11, "12" }, { "Params", "Param1", 11, "10000" }, { "Assembly", "Assem100", 2, "12" },
        { "Assembly", "Assem150", 2, "7" }, { "Assembly", "Assem199", 2, "0" } };
    for (const Field& f : fields) {
        const eds::Entry* entry = entryOf(read.document, f.section, f.keyword);
        ASSERT_TRUE(entry && entry->fields.size() > f.field) << f.keyword;
        EXPECT_EQ(entry->fields[f.field].text, f.value) << f.keyword << " field " << f.field;
    }
    ASSERT_EQ(read.document.sections.size(), before.document.sections.size());

    // Byte for byte: the text between the changed fields is the source's.
    std::string expected = source;
    // Each search text carries its neighbours, because a bare "32" would not tell which field is
    // meant.
    for (const auto& [from, to] : { std::pair { "Param1, 32, Assem150", "Param1, 7, Assem150" },
             std::pair { "496, 32,", "496, 12," }, std::pair { "\"20 04 24 64\", 32,", "\"20 04 24 64\", 12," },
             std::pair { "\"20 04 24 96\", 32,", "\"20 04 24 96\", 7," } }) {
        const std::size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, std::string(from).size(), to);
    }
    EXPECT_EQ(resized->bytes, expected);
}

TEST(GatewayEds, Refusals)
{
    std::string noOwner = adapterSheet();
    // The 10 is the length of the replaced number. If the fixture loses that number, find gives
    // npos and replace throws instead of testing an unchanged sheet.
    noOwner.replace(noOwner.find("0x04010002"), 10, "0x02010002");
    struct Case {
        const char* what;
        std::string sheet;
        std::uint32_t input;
        const char* says;
    } const cases[] = {
        { "input beyond its parameter", adapterSheet(), 500, "Param2" },
        { "input under its parameter", adapterSheet(), 0, "allows 1 to 496" },
        { "no exclusive owner", noOwner, 12, "exclusive-owner" },
        // Which of two entries of one name would be edited is left open.
        { "a keyword twice",
            [] {
                // Copies the entry from its keyword through the semicolon and puts the copy in
                // front of it.
                std::string twice = adapterSheet();
                const std::size_t at = twice.find("Assem100 =");
                return twice.insert(at, twice.substr(at, twice.find(';', at) + 1 - at) + "\n");
            }(),
            12, "does not read as an EDS" },
        { "text before the first section", "junk\n" + adapterSheet(), 12, "does not read as an EDS: line 1" },
        { "a control character named, never quoted raw", "\x1b[2J\n" + adapterSheet(), 12,
            "a control character (code 27)" },
    };
    for (const Case& c : cases) {
        const auto resized = handoff::resizeGatewayEds(c.sheet, c.input, 4);
        ASSERT_FALSE(resized) << c.what;
        EXPECT_NE(resized.error().find(c.says), std::string::npos) << c.what << ": " << resized.error();
    }
}

} // namespace
} // namespace qs::test
