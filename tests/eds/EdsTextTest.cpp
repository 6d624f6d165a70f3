// The syntax of a data sheet: fields, strings, comments and lines, printing
// back to the same document, and inputs far larger than any real data sheet.
#include "FolderTest.h"

#include "eds/EdsDevice.h"
#include "eds/EdsText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qs::eds {
namespace {

// Leaves out the line of each field, so that the expected lists need only text and quoting. The
// flag is what tells an empty string ("") from a field with nothing in it.
std::vector<std::pair<std::string, bool>> fieldsOf(const Entry& entry)
{
    std::vector<std::pair<std::string, bool>> fields;
    for (const Field& field : entry.fields)
        fields.emplace_back(field.text, field.quoted);
    return fields;
}

TEST(EdsText, SplitsEntriesIntoFields)
{
    const DocumentRead read = parseDocument("[S]\n"
                                            "A = 1, 0x1F ,, \"x, y; $ z\";\n"
                                            "B = ;  C=\"\";\n"
                                            "D = \"one \" $ comment between the parts\n"
                                            "    \"two\"   \"\",\n"
                                            "    bare words  here,\n"
                                            "    \"quote \\\" and backslash \\\\ and \\n\";\n"
                                            "[ Second Section ]   $ trailing comment\n"
                                            "E = 09-29-2008;\n");
    ASSERT_FALSE(read.fault) << read.fault->message;
    ASSERT_EQ(read.document.sections.size(), 2u);
    const auto& entries = read.document.sections[0].entries;
    ASSERT_EQ(entries.size(), 4u);
    using F = std::vector<std::pair<std::string, bool>>;
    // Commas, semicolons and dollar signs inside quotes are plain text, and two commas with only
    // blanks between them make an empty field.
    EXPECT_EQ(fieldsOf(entries[0]), (F { { "1", false }, { "0x1F", false }, { "", false }, { "x, y; $ z", true } }));
    // An entry without a value still has one field, so reading the first field of a parsed entry
    // finds something here too.
    EXPECT_EQ(fieldsOf(entries[1]), (F { { "", false } }));
    EXPECT_EQ(fieldsOf(entries[2]), (F { { "", true } }));
    EXPECT_EQ(fieldsOf(entries[3]),
        (F { { "one two", true }, { "bare words here", false }, { "quote \" and backslash \\ and \\n", true } }));
    EXPECT_EQ(entries[3].line, 4u);
    EXPECT_EQ(entries[3].fields[1].line, 6u);
    EXPECT_EQ(read.document.sections[1].name, "Second Section");
    EXPECT_EQ(read.document.sections[1].line, 8u);
}

TEST(EdsText, SyntaxFaults)
{
    struct Case {
        const char* text;
        std::size_t line;
        const char* message;
    };
    const Case cases[] = {
        { "", 0, "" },
        { "[S\nA = 1;\n", 1, "the section name \"[S\" has no \"]\"" },
        { "[]\n", 1, "a section without a name" },
        { "[S] x\n", 1, "text after [S]: \"x\"" },
        { "[S]\n= 1;\n", 2, "expected \"Keyword = value;\" but found \"= 1;\"" },
        { "[S]\nA B = 1;\n", 2, "expected \"Keyword = value;\" but found \"A B = 1;\"" },
        { "[S]\nA = 1", 2, "the entry \"A\" has no \";\" at its end" },
        { "[S]\nA = \"x\" y;\n", 2, "text after a string in a field of \"A\"" },
        { "[S]\nA = y \"x\";\n", 2, "a string follows \"y\" in a field of \"A\"" },
        { "[S]\nA = \"x\n\";\n", 2, "a string has no closing quote on its line" },
        { "[S]\nA = 1,\n\n 2\nB = 3;\n", 5, "\"=\" inside the entry \"A\" of line 2: is its \";\" missing?" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const DocumentRead read = parseDocument(c.text);
        if (c.line == 0 && c.message[0] == 0) {
            EXPECT_FALSE(read.fault);
            continue;
        }
        ASSERT_TRUE(read.fault);
        EXPECT_EQ(read.fault->line, c.line);
        EXPECT_EQ(read.fault->message, c.message);
    }
    // The sections and entries before the fault stay.
    const DocumentRead partial = parseDocument("[A]\nX = 1;\n[B]\nY = 2;\nZ = \"open\n");
    // Section B is kept although the fault lies inside it, but it holds only Y: the unfinished Z
    // is dropped.
    ASSERT_EQ(partial.document.sections.size(), 2u);
    EXPECT_EQ(partial.document.sections[1].entries.size(), 1u);
}

TEST(EdsText, PrintsWhatParsesBackTheSame)
{
    for (const auto& file : std::filesystem::directory_iterator(QS_FIXTURES_DIR)) {
        SCOPED_TRACE(file.path().filename().string());
        const std::string text = decodeEdsBytes(test::readFile(file.path().string()));
        const DocumentRead first = parseDocument(text);
        // Only syntax faults are passed over. A fixture that parses but has a bad value, such as
        // 12a for a number, still takes part in the comparison.
        if (first.fault)
            continue;
        const DocumentRead second = parseDocument(printDocument(first.document));
        ASSERT_FALSE(second.fault) << second.fault->message;
        EXPECT_EQ(second.document, first.document);
        // Compares the devices alone; for a fixture with a bad value that is what was read before
        // the fault.
        EXPECT_EQ(readDevice(second.document).device, readDevice(first.document).device);
    }
}

TEST(EdsText, DecodesUtf8AndLatin1)
{
    // The byte order mark is dropped and the rest passes through unchanged.
    EXPECT_EQ(decodeEdsBytes("\xEF\xBB\xBFGr\xC3\xB6\xC3\x9F"
                             "e"),
        "Gr\xC3\xB6\xC3\x9F"
        "e");
    EXPECT_EQ(decodeEdsBytes("Gr\xF6\xDF"
                             "e \xB1"),
        "Gr\xC3\xB6\xC3\x9F"
        "e \xC2\xB1");
    // One byte that is not UTF-8 makes the whole file Latin-1.
    EXPECT_EQ(decodeEdsBytes("\xC3\xB6 \xFF"), "\xC3\x83\xC2\xB6 \xC3\xBF");
}

class EdsLargeInput : public test::FolderTest { };

TEST_F(EdsLargeInput, ReadsAnEntryOf100000FieldsAndRefusesFilesAboveTheLimit)
{
    std::string text = "[Device]\nVendCode = 1;\nProdCode = 2;\nMajRev = 1;\nMinRev = 0;\nProdName = \"P\";\n"
                       "[IO_Info]\nPollInfo = 1, 1, 0;\nInput1 = 7";
    // Adds hex numbers and two-part strings in turn after the size 7. With that first field,
    // Input1 has 100001 fields, and the size must still be read from the first.
    for (int i = 0; i < 100000; ++i)
        text += i % 2 == 0 ? ", 0x0F" : ", \"a\" \"b\"";
    text += ";\n[Params]\nParam1 = ";
    // Filled up to just below the limit with one long entry of empty fields
    // and a long string in parts.
    while (text.size() < kMaxFileSize - 64)
        text += ",,,,,,,,\"abcdefgh\" \"ijklmnop\"\n";
    text += ";\n";
    // Each piece added above is 30 bytes long and goes in only while the text is more than 64
    // bytes short of the limit, so even with the closing two bytes it ends at least 33 bytes
    // below.
    ASSERT_LE(text.size(), kMaxFileSize);
    const DeviceRead read = readDeviceFile(write("large.eds", text));
    ASSERT_FALSE(read.fault) << read.fault->message;
    EXPECT_EQ(read.device.counts.input, 7u);
    // The predicate picks the sections to keep. [Device] is left out, which makes IO_Info section
    // 0, and Input1 is its entry 1 after PollInfo.
    const DocumentRead document = parseDocument(text, [](std::string_view name) { return name == "IO_Info"; });
    ASSERT_FALSE(document.fault);
    EXPECT_EQ(document.document.sections.at(0).entries.at(1).fields.size(), 100001u);

    // A million entries on one line.
    std::string line = "[S]\n";
    for (int i = 0; i < 1000000; ++i)
        line += "A=1;";
    // No section is kept, yet the parser still has to get through about 4 MB on a single line.
    const DocumentRead oneLine = parseDocument(line, [](std::string_view) { return false; });
    EXPECT_FALSE(oneLine.fault);

    // Blanks pad the accepted text to exactly 10000000 bytes, so its size is the only new reason
    // to refuse it.
    text.resize(10 * 1000 * 1000, ' ');
    const DeviceRead refused = readDeviceFile(write("ten.eds", text));
    ASSERT_TRUE(refused.fault);
    EXPECT_EQ(refused.fault->line, 0u);
    EXPECT_EQ(refused.fault->message, "the file holds 10000000 bytes; an EDS file is at most 8 MB");
}

} // namespace
} // namespace qs::eds
