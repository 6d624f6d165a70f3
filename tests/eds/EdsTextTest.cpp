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

// Checks the stages below the device reader, each by its own call: decodeEdsBytes turns raw bytes
// into UTF-8, parseDocument splits that text into sections, entries and fields, and printDocument
// writes a document back as text. fieldsOf reduces an entry to pairs of text and quoted flag, so
// that one comparison covers all its fields while their lines are checked apart. The round trip
// and the large inputs go on through readDevice, readDeviceFile and readDeviceText, to show that
// the result still holds for a whole device.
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
    // Comma, semicolon and "$" inside quotes are plain text, and nothing between two commas still
    // makes a field, empty and unquoted.
    EXPECT_EQ(fieldsOf(entries[0]), (F { { "1", false }, { "0x1F", false }, { "", false }, { "x, y; $ z", true } }));
    // An entry without a value has one empty field, not none; only the quoted flag tells it from
    // the empty string of C.
    EXPECT_EQ(fieldsOf(entries[1]), (F { { "", false } }));
    EXPECT_EQ(fieldsOf(entries[2]), (F { { "", true } }));
    // Adjacent strings join with nothing between them, so the blank in "one two" comes from the
    // first part. Runs of blanks between bare words shrink to one. Only the quote and the
    // backslash are escapes: a backslash before "n" stays as two characters.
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
        std::string text;
        std::size_t line;
        std::string message;
    };
    const auto times = [](std::string_view text, int count) {
        std::string result;
        for (int i = 0; i < count; ++i)
            result += text;
        return result;
    };
    // Two bytes long, so that an excerpt cut by bytes alone could split it. "[" with 39 of them is
    // 79 bytes and the next would end at byte 81; the long row expects the cut before it.
    constexpr std::string_view kUmlaut = "\xC3\xA4";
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
        // A lone CR ends a line as LF and CRLF do.
        { "[S]\rA = 1,\r\r 2\rB = 3;\r", 5, "\"=\" inside the entry \"A\" of line 2: is its \";\" missing?" },
        { "[S]\r\nA = 1,\r\n\r 2\r\nB = 3;\r\n", 5, "\"=\" inside the entry \"A\" of line 2: is its \";\" missing?" },
        { "[S]\rA = \"x\r\";\r", 2, "a string has no closing quote on its line" },
        { "[S] $ c\rA\r= 1;\r", 2, "expected \"Keyword = value;\" but found \"A\"" },
        { "[S\rA = 1;\r", 1, "the section name \"[S\" has no \"]\"" },
        // Excerpts are cut between characters, and what a terminal would act
        // on never reaches a message raw.
        { "[" + times(kUmlaut, 30) + "\n", 1, "the section name \"[" + times(kUmlaut, 30) + "\" has no \"]\"" },
        { "[" + times(kUmlaut, 50) + "\n", 1, "the section name \"[" + times(kUmlaut, 39) + "...\" has no \"]\"" },
        { "[Device] \x1B[2J\n", 1, "text after [Device]: \"\xEF\xBF\xBD[2J\"" },
        { "[De\x1B[2Jvice]\n", 1, "the section name \"De\xEF\xBF\xBD[2Jvice\" holds a control character (code 27)" },
        { "[S]\nA\xC2\x9B 1;\n", 2, "expected \"Keyword = value;\" but found \"A\xEF\xBF\xBD 1;\"" },
        { "[S] \xC3\n", 1, "text after [S]: \"\xEF\xBF\xBD\"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const DocumentRead read = parseDocument(c.text);
        if (c.line == 0 && c.message.empty()) {
            EXPECT_FALSE(read.fault);
            continue;
        }
        ASSERT_TRUE(read.fault);
        EXPECT_EQ(read.fault->line, c.line);
        EXPECT_EQ(read.fault->message, c.message);
    }
    // The sections and entries before the fault stay.
    const DocumentRead partial = parseDocument("[A]\nX = 1;\n[B]\nY = 2;\nZ = \"open\n");
    ASSERT_EQ(partial.document.sections.size(), 2u);
    // Only Y is left in [B]; the entry with the open string is dropped, not kept half read.
    EXPECT_EQ(partial.document.sections[1].entries.size(), 1u);
}

TEST(EdsText, PrintsWhatParsesBackTheSame)
{
    // Takes in each file of the folder, so a new fixture is covered without a change here.
    for (const auto& file : std::filesystem::directory_iterator(QS_FIXTURES_DIR)) {
        SCOPED_TRACE(file.path().filename().string());
        const std::string text = decodeEdsBytes(test::readFile(file.path().string()));
        const DocumentRead first = parseDocument(text);
        // A document cut short by a syntax fault is no basis for the comparison. Faults that only
        // readDevice finds do not show here, so such files are still compared.
        if (first.fault)
            continue;
        const DocumentRead second = parseDocument(printDocument(first.document));
        ASSERT_FALSE(second.fault) << second.fault->message;
        // Compares the parsed documents, not the texts, so the printer is free to lay out the file
        // in its own way.
        EXPECT_EQ(second.document, first.document);
        EXPECT_EQ(readDevice(second.document).device, readDevice(first.document).device);
    }
}

TEST(EdsText, DecodesUtf8AndLatin1)
{
    EXPECT_EQ(decodeEdsBytes("\xEF\xBB\xBFGr\xC3\xB6\xC3\x9F"
                             "e"),
        "Gr\xC3\xB6\xC3\x9F"
        "e");
    // Each Latin-1 byte from 0x80 up becomes two bytes: F6 gives C3 B6, DF gives C3 9F and B1
    // gives C2 B1.
    EXPECT_EQ(decodeEdsBytes("Gr\xF6\xDF"
                             "e \xB1"),
        "Gr\xC3\xB6\xC3\x9F"
        "e \xC2\xB1");
    // One byte that is not UTF-8 makes the whole file Latin-1.
    EXPECT_EQ(decodeEdsBytes("\xC3\xB6 \xFF"), "\xC3\x83\xC2\xB6 \xC3\xBF");
}

TEST(EdsText, DecodesUtf16WithItsByteOrderMark)
{
    // The lengths are given because the texts hold zero bytes, at which a plain literal would end.
    // In the third row the units D83D and DE00 combine to 0x10000 + (0x3D << 10) + 0x200 =
    // U+1F600. After a lone surrogate the "x" is kept, so only the bad unit is replaced.
    const std::pair<std::string, std::string> cases[] = {
        { std::string("\xFF\xFE[\0\xF6\0]\0", 8), "[\xC3\xB6]" },
        { std::string("\xFE\xFF\0[\0\xF6\0]", 8), "[\xC3\xB6]" },
        // A pair of surrogates is one character; a lone one, or an odd last
        // byte, is U+FFFD.
        { std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80" },
        { std::string("\xFF\xFE\x3D\xD8x\0", 6), "\xEF\xBF\xBDx" },
        { std::string("\xFF\xFE\x00\xDEx\0", 6), "\xEF\xBF\xBDx" },
        { std::string("\xFF\xFEx\0y", 5), "x\xEF\xBF\xBD" },
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(decodeEdsBytes(bytes), text) << bytes;
}

// Gives the test below the folder and the write() of FolderTest, whose result is handed to
// readDeviceFile.
class EdsLargeInput : public test::FolderTest { };

TEST_F(EdsLargeInput, ReadsAnEntryOf100000FieldsAndRefusesFilesAboveTheLimit)
{
    std::string text = "[Device]\nVendCode = 1;\nProdCode = 2;\nMajRev = 1;\nMinRev = 0;\nProdName = \"P\";\n"
                       "[IO_Info]\nPollInfo = 1, 1, 0;\nInput1 = 7";
    // Input1 is still open here, so each round adds one field, by turns a bare number and a string
    // in two parts. With the leading 7 that makes 100001.
    for (int i = 0; i < 100000; ++i)
        text += i % 2 == 0 ? ", 0x0F" : ", \"a\" \"b\"";
    text += ";\n[Params]\nParam1 = ";
    // Filled up to just below the limit with one long entry of empty fields
    // and a long string in parts.
    while (text.size() < kMaxFileSize - 64)
        text += ",,,,,,,,\"abcdefgh\" \"ijklmnop\"\n";
    text += ";\n";
    // Each filler line is 30 bytes and none is added within 64 bytes of the limit, so the text
    // ends at least 33 bytes below it, closing \";\" included.
    ASSERT_LE(text.size(), kMaxFileSize);
    const DeviceRead read = readDeviceFile(write("large.eds", text));
    ASSERT_FALSE(read.fault) << read.fault->message;
    // Only the first field of Input1 is its size; the others neither add to it nor cause a fault.
    EXPECT_EQ(read.device.counts.input, 7u);
    // The filter keeps only the sections whose name it accepts, so [IO_Info] is section 0 although
    // [Device] comes first in the text. Entry 1 is Input1, after PollInfo.
    const DocumentRead document = parseDocument(text, [](std::string_view name) { return name == "IO_Info"; });
    ASSERT_FALSE(document.fault);
    EXPECT_EQ(document.document.sections.at(0).entries.at(1).fields.size(), 100001u);

    // A million entries on one line.
    std::string line = "[S]\n";
    // All on one line and in a section the filter refuses: the parser must still get through them,
    // and any step that went back to the start of the line for each entry would grow with the
    // square of their count.
    for (int i = 0; i < 1000000; ++i)
        line += "A=1;";
    const DocumentRead oneLine = parseDocument(line, [](std::string_view) { return false; });
    EXPECT_FALSE(oneLine.fault);

    // The most numbered entries a section can hold, then one again.
    std::string io = "[Device]\nVendCode = 1;\nProdCode = 2;\nMajRev = 1;\nMinRev = 0;\nProdName = \"P\";\n"
                     "[IO_Info]\nPollInfo = 1, 60000, 1;\n";
    for (int n = 1; n <= 99999; ++n)
        io += "Input" + std::to_string(n) + " = " + std::to_string(n % 7) + ";\nOutput" + std::to_string(n) + " = 2;\n";
    const DeviceRead numbered = readDeviceText(io);
    ASSERT_FALSE(numbered.fault) << numbered.fault->message;
    EXPECT_EQ(numbered.device.io.inputs.size(), 99999u);
    EXPECT_EQ(numbered.device.io.outputs.size(), 99999u);
    // PollInfo names Input60000, which holds 60000 % 7 = 3, so the entry must be found by its
    // number and not by its place.
    EXPECT_EQ(numbered.device.counts, (ByteCounts { Connection::Poll, 60000 % 7, 2 }));
    const DeviceRead again = readDeviceText(io + "INPUT5000 = 1;\n");
    ASSERT_TRUE(again.fault);
    EXPECT_EQ(again.fault->line, 200007u);
    EXPECT_EQ(again.fault->message, "INPUT5000 appears again (first on line 10007)");

    // Padded with blanks after the last entry of a text that was read without a fault above, so
    // the size is the only reason to refuse it.
    text.resize(10 * 1000 * 1000, ' ');
    const DeviceRead refused = readDeviceFile(write("ten.eds", text));
    ASSERT_TRUE(refused.fault);
    EXPECT_EQ(refused.fault->line, 0u);
    EXPECT_EQ(refused.fault->message, "the file holds 10000000 bytes; an EDS file is at most 8 MB");
}

} // namespace
} // namespace qs::eds
