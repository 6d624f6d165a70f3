// The data sheets of the fixtures folder, as a master reads them: identity,
// the byte counts it exchanges and the connection they come from, or the
// fault with its line.
#include "eds/EdsDevice.h"

#include <gtest/gtest.h>

#include <string>

namespace qs::eds {
namespace {

// Feeds data sheets to the reader by two routes, fixture files through readDeviceFile and literal
// text through readDeviceText, and checks the DeviceRead that comes back. The table tests walk an
// array of cases under SCOPED_TRACE, so that a failure names its row. They first assert whether a
// fault is set, because only then may the fault be dereferenced or the device be compared in full.
// Messages are compared whole, so a change of wording in the reader has to be made here too. The
// tests share no state and can run in any order.
std::string fixture(const std::string& name)
{
    return std::string(QS_FIXTURES_DIR) + "/" + name;
}

TEST(EdsReader, ReadsTheFixtures)
{
    struct Case {
        const char* file;
        const char* prodName;
        std::uint32_t vendCode;
        std::uint32_t prodCode;
        // Major and minor revision joined by a dot, compared as text: "1.10" is MajRev 1 and
        // MinRev 10, which a decimal number could not tell from 1.1.
        const char* revision;
        Connection connection;
        std::uint32_t input;
        std::uint32_t output;
    };
    // The expected names are UTF-8 whatever encoding the file has. Their literals are split before
    // the "e" because a hex escape takes in each hex digit that follows: "\x9Fe" would be read as
    // one escape, too large for a char.
    const Case cases[] = {
        { "poll_only.eds", "DN-IO 8/8", 90, 1201, "2.1", Connection::Poll, 2, 1 },
        { "poll_cos.eds", "DN-Valve 16", 90, 1302, "1.4", Connection::Poll, 4, 2 },
        { "cos_only.eds", "Photo eye PE-44", 311, 44, "3.0", Connection::ChangeOfState, 1, 0 },
        { "cyclic_only.eds", "Encoder EN-45", 311, 45, "1.2", Connection::Cyclic, 6, 0 },
        { "strobe_only.eds", "Proximity PX-12", 311, 12, "1.0", Connection::Strobe, 1, 0 },
        { "hex_sizes.eds", "DN-Analog 4", 90, 1234, "1.10", Connection::Poll, 16, 8 },
        { "multiline.eds", "DN-Mixed 32", 90, 1450, "1.0", Connection::Poll, 8, 4 },
        { "latin1.eds",
            "Drucksensor DS-7 Gr\xC3\xB6\xC3\x9F"
            "e 2",
            512, 7, "1.0", Connection::Poll, 4, 0 },
        { "utf8_bom.eds",
            "Drucksensor DS-8 Gr\xC3\xB6\xC3\x9F"
            "e 3",
            512, 8, "1.0", Connection::Poll, 4, 0 },
        { "no_io.eds", "Terminator", 90, 5, "1.0", Connection::None, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const DeviceRead read = readDeviceFile(fixture(c.file));
        // An unexpected fault ends the whole test here, so the rows after it do not run. The
        // streamed text is evaluated only when the assertion fails, which is when the fault is
        // there to dereference.
        ASSERT_FALSE(read.fault) << faultText(*read.fault, c.file);
        const Identity& id = read.device.identity;
        EXPECT_EQ(id.ProdName, c.prodName);
        EXPECT_EQ(id.VendCode, c.vendCode);
        EXPECT_EQ(id.ProdCode, c.prodCode);
        EXPECT_EQ(std::to_string(id.MajRev) + "." + std::to_string(id.MinRev), c.revision);
        // Connection and both counts are compared as one value; the streamed text spells out what
        // was read, with the connection by name.
        EXPECT_EQ(read.device.counts, (ByteCounts { c.connection, c.input, c.output })) << connectionName(
            read.device.counts.connection) << " " << read.device.counts.input << "/" << read.device.counts.output;
    }
}

TEST(EdsReader, GivesEveryIdentityFieldAndTheIoEntries)
{
    const DeviceRead read = readDeviceFile(fixture("poll_only.eds"));
    ASSERT_FALSE(read.fault);
    const Identity& id = read.device.identity;
    EXPECT_EQ(id.VendName, "Tavrix Test Devices");
    EXPECT_EQ(id.ProdType, 7u);
    EXPECT_EQ(id.ProdTypeStr, "General Purpose Discrete I/O");
    EXPECT_EQ(id.Catalog, "TX-1201");
    const IoInfo& io = read.device.io;
    EXPECT_EQ(io.defaultMask, kPollBit);
    // The second and third values are entry numbers, not byte counts: this poll connection names
    // Input1 and Output1, whose sizes are looked up below.
    EXPECT_EQ(io.poll, (ConnectionInfo { kPollBit, 1, 1 }));
    // A connection that the file does not describe stays empty, so all three must test false.
    EXPECT_FALSE(io.strobe || io.changeOfState || io.cyclic);
    // The key is the number in the keyword, here Input1. A missing entry makes at() throw, which
    // fails the test. The sizes 2 and 1 are the counts that ReadsTheFixtures expects for the same
    // file.
    EXPECT_EQ(io.inputs.at(1), (IoData { 2, "Inputs" }));
    EXPECT_EQ(io.outputs.at(1), (IoData { 1, "Outputs" }));

    // Strings in parts, Latin-1 and an escaped quote.
    EXPECT_EQ(readDeviceFile(fixture("multiline.eds")).device.identity.VendName, "Tavrix Test Devices");
    EXPECT_EQ(readDeviceFile(fixture("multiline.eds")).device.io.inputs.at(1).name, "Inputs and status");
    // Copied out by value, since the DeviceRead it comes from is a temporary that ends with this
    // statement.
    const Identity latin = readDeviceFile(fixture("latin1.eds")).device.identity;
    EXPECT_EQ(latin.VendName, "M\xC3\xBCller Me\xC3\x9Ftechnik");
    EXPECT_EQ(latin.Catalog, "DS-7-G2 (\xC2\xBD\")");
    // Both connections of a polled + COS device are read; the master's counts are the polled ones.
    const IoInfo both = readDeviceFile(fixture("poll_cos.eds")).device.io;
    // Entry number 2 is Input2, and the 0 in the place of the output names no entry.
    EXPECT_EQ(both.changeOfState, (ConnectionInfo { 0x0005, 2, 0 }));
    EXPECT_EQ(both.defaultMask, kPollBit | kChangeOfStateBit);
}

TEST(EdsReader, BrokenFilesGiveTheirLine)
{
    struct Case {
        const char* file;
        // Counted from 1; 0 marks a fault of the file as a whole, such as a missing [Device]
        // section.
        std::size_t line;
        const char* message;
    };
    const Case cases[] = {
        { "broken_not_eds.eds", 1, "text before the first [section]: this is not an EDS file" },
        { "broken_no_device.eds", 0, "this is not an EDS file: it has no [Device] section" },
        { "broken_semicolon.eds", 4, "\"=\" inside the entry \"ProdCode\" of line 3: is its \";\" missing?" },
        { "broken_string.eds", 6, "a string has no closing quote on its line" },
        { "broken_number.eds", 3, "ProdCode: the value \"12a\" is not a number" },
        { "broken_missing_input.eds", 9, "PollInfo names Input3, which [IO_Info] does not hold" },
        { "broken_no_prodname.eds", 1, "[Device] has no ProdName" },
        { "broken_short_info.eds", 9, "PollInfo has no default output" },
        { "broken_unclosed_entry.eds", 6, "the entry \"ProdName\" has no \";\" at its end" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const DeviceRead read = readDeviceFile(fixture(c.file));
        ASSERT_TRUE(read.fault);
        EXPECT_EQ(read.fault->line, c.line);
        EXPECT_EQ(read.fault->message, c.message);
    }
    // What was read before the fault stays.
    const DeviceRead partial = readDeviceFile(fixture("broken_string.eds"));
    EXPECT_EQ(partial.device.identity.VendCode, 90u);
    EXPECT_EQ(partial.device.identity.MinRev, 0u);
    // faultText puts the name it is given, in quotes, and the line ahead of the message.
    EXPECT_EQ(faultText(*partial.fault, "broken_string.eds"),
        "\"broken_string.eds\", line 6: a string has no closing quote on its line");
}

TEST(EdsReader, SemanticFaults)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t line;
        const char* message;
    };
    const std::string device = "[Device]\nVendCode = 1;\nProdCode = 2;\nMajRev = 1;\nMinRev = 0;\nProdName = \"P\";\n";
    // Rows without the common device text show that a bad value is reported ahead of the keywords
    // that are still absent. The last two rows hold the same character, U+009B, once as UTF-8 and
    // once as a Latin-1 byte, and so expect the same message with U+FFFD in its place.
    const Case cases[] = {
        { "keyword twice", device + "prodcode = 3;\n", 7, "prodcode appears again (first on line 3)" },
        { "section twice", device + "[IO_Info]\n[device]\n", 8, "[device] appears again (first on line 1)" },
        { "revision too large", "[Device]\nMajRev = 256;\n", 2, "MajRev: the value 256 is larger than 255" },
        { "two fields", "[Device]\nVendCode = 1, 2;\n", 2, "VendCode holds 2 fields where one belongs" },
        { "quoted number", "[Device]\nVendCode = \"1\";\n", 2, "VendCode: the value \"1\" is not a number" },
        { "empty size", device + "[IO_Info]\nInput1 = , 0;\n", 8,
            "Input1: the size \"\" is not a number (it is empty)" },
        { "negative size", device + "[IO_Info]\nInput1 = -1;\n", 8, "Input1: the size \"-1\" is not a number" },
        { "output missing", device + "[IO_Info]\nCOSInfo = 4, 0, 2;\n", 8,
            "COSInfo names Output2, which [IO_Info] does not hold" },
        { "control character", "[Device]\nVendCode = 1\x01;\n", 2,
            "a control character (code 1): this is not an EDS text file" },
        // Messages quote the file without what a terminal would act on.
        { "escape in a value", "[Device]\nVendCode = \"\x1B[2J\";\n", 2, "a control character (code 27) in a string" },
        { "C1 control in a value",
            "[Device]\nVendCode = \"\xC2\x9B"
            "2J\";\n",
            2,
            "VendCode: the value \"\xEF\xBF\xBD"
            "2J\" is not a number" },
        { "Latin-1 C1 control",
            "[Device]\nVendCode = \"\x9B"
            "2J\";\n",
            2,
            "VendCode: the value \"\xEF\xBF\xBD"
            "2J\" is not a number" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeviceRead read = readDeviceText(c.text);
        ASSERT_TRUE(read.fault);
        EXPECT_EQ(read.fault->line, c.line);
        EXPECT_EQ(read.fault->message, c.message);
    }
}

// One data sheet as editors on three systems save it.
TEST(EdsReader, ReadsEveryLineEndAndUtf16)
{
    // The comments after "$" are part of the check: a comment runs to the end of its line, so if a
    // lone CR did not end one, the first comment would swallow the rest of the sheet.
    const std::string lines[] = { "[Device] $ identity", "VendCode = 1;", "ProdCode = 2;", "MajRev = 1;", "MinRev = 0;",
        "ProdName = \"Gr\xC3\xB6\xC3\x9F"
        "e\";",
        "[IO_Info]", "PollInfo = 1, 1, 0;", "Input1 = 3; $ status" };
    const auto joined = [&lines](const std::string& end) {
        std::string text;
        for (const std::string& line : lines)
            text += line + end;
        return text;
    };
    // Turns the UTF-8 text into UTF-16 behind a byte order mark. It handles one-byte and two-byte
    // characters only, so a longer one must not be added to the lines above.
    const auto utf16 = [](const std::string& text, bool littleEndian) {
        std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
        for (std::size_t at = 0; at < text.size(); ++at) {
            // Through unsigned char, because a plain char may be signed and a byte such as 0xC3
            // would then become a huge code.
            char32_t code = static_cast<unsigned char>(text[at]);
            if (code >= 0xC0) // the two-byte characters of this text
                code = (code & 0x1F) << 6 | (static_cast<unsigned char>(text[++at]) & 0x3F);
            const char high = static_cast<char>(code >> 8);
            const char low = static_cast<char>(code & 0xFF);
            // The braces build a string of exactly two chars, so the zero high bytes are kept.
            bytes += littleEndian ? std::string { low, high } : std::string { high, low };
        }
        return bytes;
    };
    // Without the last CR the text ends inside the comment after Input1, which must be closed by
    // the end of the text alone.
    const std::pair<const char*, std::string> cases[] = {
        { "LF", joined("\n") },
        { "CRLF", joined("\r\n") },
        { "CR", joined("\r") },
        { "CR without the last", joined("\r").substr(0, joined("\r").size() - 1) },
        { "UTF-16LE, CRLF", utf16(joined("\r\n"), true) },
        { "UTF-16BE, CR", utf16(joined("\r"), false) },
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const DeviceRead read = readDeviceText(bytes);
        ASSERT_FALSE(read.fault) << read.fault->line << ": " << read.fault->message;
        EXPECT_EQ(read.device.identity.ProdName,
            "Gr\xC3\xB6\xC3\x9F"
            "e");
        EXPECT_EQ(read.device.counts, (ByteCounts { Connection::Poll, 3, 0 }));
    }
    // Lines are counted at a lone CR.
    const DeviceRead twice = readDeviceText(joined("\r") + "input1 = 4;\r");
    ASSERT_TRUE(twice.fault);
    EXPECT_EQ(twice.fault->line, 10u);
    EXPECT_EQ(twice.fault->message, "input1 appears again (first on line 9)");
}

TEST(EdsReader, PassesOverUnknownSectionsAndKeywordsInAnyCase)
{
    // Unknown names are passed over at both levels: whole sections such as [Params], and keywords
    // within a known section. InputX begins like a numbered input but has no number, so it counts
    // as unknown too. VendName and Catalog are absent without a fault.
    const DeviceRead read = readDeviceText("$ comment\n[File]\nDescText = \"x\"; Weird = ,,;\n"
                                           "[device]\nvendcode = 1; PRODCODE = 2; MajRev = 1; MinRev = 0;\n"
                                           "ProdName = \"P\"; 1_Vendor_Key = \"y\"; Icon = \"a.ico\";\n"
                                           "[Params]\nParam1 = 0,,, \"z\";\n"
                                           "[io_info]\n1_COSetPathNotSupported = 1; InputX = 9;\n"
                                           "pollinfo = 1, 1, 0; INPUT1 = 3;\n");
    ASSERT_FALSE(read.fault) << read.fault->message;
    EXPECT_EQ(read.device.identity.ProdCode, 2u);
    EXPECT_EQ(read.device.counts, (ByteCounts { Connection::Poll, 3, 0 }));
}

} // namespace
} // namespace qs::eds
