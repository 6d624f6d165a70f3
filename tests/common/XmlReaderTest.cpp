#include "common/XmlReader.h"
#include "common/Xml.h"
#include "common/XmlEncoding.h"

#include "TempDir.h"
#include "XmlCases.h"
#include "XmlItems.h"

#include <gtest/gtest.h>

namespace {

using qs::test::TempDir;
using qs::test::writeFile;
using qs::xml::XmlEvent;
using qs::xml::XmlReader;
namespace cases = qs::test::xmlcases;

// Buffers small enough that a piece ends inside every kind of markup of the
// cases, beside the buffer the program reads with.
constexpr std::size_t kPieceSizes[] = { 64, 65, 67, 96, 127, XmlReader::kPieceSize };

std::string itemsOf(const std::string& content)
{
    XmlReader reader(content);
    XmlEvent last {};
    const auto items = qs::test::readerItems(reader, last);
    // A fault would cut the items short, so the test also checks that the reading reached End.
    EXPECT_EQ(last, XmlEvent::End) << reader.faultText();
    return qs::test::describe(items);
}

// Every document read as a file, through each buffer size, and held whole.
template <typename Check> void readEveryWay(const std::string& content, Check&& check)
{
    TempDir dir;
    writeFile(dir / "a.xml", content);
    {
        SCOPED_TRACE("held whole");
        XmlReader reader(content);
        check(reader);
    }
    for (const std::size_t pieceSize : kPieceSizes) {
        SCOPED_TRACE("piece size " + std::to_string(pieceSize));
        XmlReader reader;
        ASSERT_FALSE(reader.open(dir / "a.xml", {}, pieceSize));
        check(reader);
    }
}

// What pugixml would read as if sound: each is refused with the reason, the
// line and that line's start, wherever the pieces of the file end.
TEST(XmlReader, RefusesWithReasonLineAndThatLinesStart)
{
    for (const cases::Refused& c : cases::notWellFormed()) {
        SCOPED_TRACE(c.what);
        readEveryWay(c.content, [&](XmlReader& reader) {
            const qs::ErrorText error = reader.finish();
            ASSERT_TRUE(error);
            EXPECT_NE(error->find(c.reason), std::string::npos) << *error;
            ASSERT_NE(error->find("\nLine: "), std::string::npos) << *error;
            EXPECT_EQ(error->substr(error->find("\nLine: ")),
                "\nLine: " + std::to_string(c.line) + "\n" + c.shownLine.substr(0, 40));
            EXPECT_EQ(reader.next(), XmlEvent::Fault);
        });
    }
    for (const cases::FaultLine& c : cases::faultLinesInEveryEncoding()) {
        SCOPED_TRACE(c.what);
        readEveryWay(c.content, [&](XmlReader& reader) {
            const qs::ErrorText error = reader.finish();
            ASSERT_TRUE(error);
            EXPECT_NE(error->find("\nLine: " + std::to_string(c.line) + "\n" + c.shown), std::string::npos) << *error;
        });
    }
    for (const cases::RefusedEncoding& c : cases::refusedEncodings()) {
        SCOPED_TRACE(c.what);
        readEveryWay(c.content, [&](XmlReader& reader) {
            const qs::ErrorText error = reader.finish();
            ASSERT_TRUE(error);
            EXPECT_NE(error->find(c.reason), std::string::npos) << *error;
        });
    }
}

// A fault far into a file that is read in many pieces: its line is counted
// from the file's start, and its offset is the same as when held whole.
TEST(XmlReader, AFaultManyPiecesInIsToldAtItsLine)
{
    const std::string row = "<row Offset=\"None\" Mnemonic=\"\"/>";
    struct Case {
        const char* what;
        std::string content;
        std::string line; // the fault's line, as shown
        std::size_t lineNumber;
    };
    std::string rows;
    for (int i = 0; i < 40000; ++i)
        rows += row + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    const std::string oneLine = [&] {
        std::string text;
        for (int i = 0; i < 40000; ++i)
            text += row;
        return text;
    }();
    const Case all[] = {
        { "many lines", "<r>\n" + rows + "<a x=\"1\" x=\"2\"/>\n</r>", "<a x=\"1\" x=\"2\"/>", 40002 },
        { "one long line", "<r>" + oneLine + "<a x=\"1\" x=\"2\"/></r>", "<r>" + row, 1 },
        { "a comment open from far back", "<r>\n" + rows + "<!-- open\n" + rows, "<!-- open", 40002 },
    };
    for (const Case& c : all) {
        SCOPED_TRACE(c.what);
        XmlReader whole(c.content);
        const qs::ErrorText expected = whole.finish();
        ASSERT_TRUE(expected);
        EXPECT_NE(
            expected->find("\nLine: " + std::to_string(c.lineNumber) + "\n" + c.line.substr(0, 40)), std::string::npos)
            << *expected;
        TempDir dir;
        writeFile(dir / "a.xml", c.content);
        for (const std::size_t pieceSize : { std::size_t { 4096 }, XmlReader::kPieceSize }) {
            XmlReader reader;
            ASSERT_FALSE(reader.open(dir / "a.xml", {}, pieceSize));
            EXPECT_EQ(reader.finish(), expected);
            EXPECT_EQ(reader.fault()->offset, whole.fault()->offset);
            // Passing over the rows' copies, the same fault at the same place.
            XmlReader copies;
            ASSERT_FALSE(copies.open(dir / "a.xml", {}, pieceSize));
            XmlEvent last {};
            qs::test::readerItems(copies, last, qs::test::Copies::Skip);
            ASSERT_EQ(last, XmlEvent::Fault);
            EXPECT_EQ(copies.faultText(), *expected);
            EXPECT_EQ(copies.fault()->offset, whole.fault()->offset);
        }
    }
}

TEST(XmlReader, ReadsSoundDocumentsAsPugixmlDoes)
{
    std::vector<std::string> sound = cases::soundDocuments();
    for (const auto& c : cases::acceptedEncodings())
        sound.push_back(c.content);
    sound.push_back("<r>\r\n <a x=\"1\r\n2\t3\n4\rb\" y='&#10;&#13;'>one &amp;\r\ntwo<![CDATA[a\r\nb]]>"
                    "<!--c\r\nd--><?p  q\r\n?> </a>&#32;</r>");
    sound.push_back("<Define_Offset><Nodo_DNET><ByteIN>" + [] {
        std::string rows;
        for (int i = 0; i < 50; ++i)
            rows += "<row Offset=\"" + std::to_string(i) + "\" Mnemonic=\"m&amp;" + std::to_string(i) + "\"/>";
        return rows;
    }() + "</ByteIN><ByteOUT/></Nodo_DNET></Define_Offset>");
    // Rows of one form, then of others, over many pieces: the form a row
    // repeats, and where it stops repeating.
    std::string rows = "<Define_Offset><Nodo_DNET><ByteIN>";
    for (int i = 0; i < 3000; ++i) {
        rows += i % 700 == 5 ? "<row Mnemonic=\"x&amp;\" Offset='1'/>"
            : i % 500 == 7   ? "<row  Offset=\"None\"\n Mnemonic=\"\"></row>"
                             : "<row Offset=\"" + std::to_string(i % 13) + "\" Mnemonic=\"\"/>";
    }
    sound.push_back(rows + "</ByteIN><ByteOUT/></Nodo_DNET></Define_Offset>");
    // Runs of copies of one row, broken by others and by a blank.
    rows = "<Define_Offset><Nodo_DNET><ByteIN>";
    for (int i = 0; i < 3000; ++i) {
        rows += i % 400 == 9 ? "<row Offset=\"7\" Mnemonic=\"\"/>"
            : i % 650 == 3   ? "<row Offset=\"None\" Mnemonic=\"\"/> "
            : i % 900 == 1   ? "<row Offset=\"None\" Mnemonic=\"&#65;\"/>"
                             : "<row Offset=\"None\" Mnemonic=\"\"/>";
    }
    sound.push_back(rows + "</ByteIN><ByteOUT><x/><x/><x></x><x></x><x/></ByteOUT></Nodo_DNET></Define_Offset>");
    // Two forms taking turns at one depth, long names and values (past 16
    // bytes) and values that only the general reading may take: another
    // quote inside, a character above 0x7F, a reference, a tab.
    rows = "<Define_Offset>";
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        rows += "<Nodo_DNET><ByteIN a_rather_long_attribute_name=\""
            + std::string(static_cast<std::size_t>(i % 33), 'v') + n + "\"><row Offset=\"" + n + "\" Mnemonic=\""
            + (i % 7 == 1        ? "it's"
                    : i % 7 == 2 ? "\xC3\xA4"
                    : i % 7 == 3 ? "a&amp;b"
                    : i % 7 == 4 ? "\t"
                                 : "m" + n)
            + "\"/></ByteIN" + (i % 5 == 0 ? " " : "") + "><ByteOUT b='" + n + "'/></Nodo_DNET>";
    }
    sound.push_back(rows + "</Define_Offset>");
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    for (int i = 0; i < 200000; ++i)
        deep += "</a>";
    sound.push_back(deep);
    for (const std::string& content : sound) {
        SCOPED_TRACE(content.substr(0, 80));
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_buffer(content.data(), content.size(), qs::test::kPugixmlProjectOptions));
        const std::string expected = qs::test::describe(qs::test::pugixmlItems(doc));
        for (const qs::test::Copies copies : { qs::test::Copies::Read, qs::test::Copies::Skip }) {
            readEveryWay(content, [&](XmlReader& reader) {
                XmlEvent last {};
                const auto items = qs::test::readerItems(reader, last, copies);
                ASSERT_EQ(last, XmlEvent::End) << reader.faultText();
                EXPECT_EQ(reader.next(), XmlEvent::End);
                EXPECT_EQ(qs::test::describe(items), expected);
            });
        }
    }
}

// The digest's hand-over sees every byte of the file once, in order, in
// every encoding; of a document that is not sound, those up to the fault.
TEST(XmlReader, HandsOverEveryByteReadOnce)
{
    std::vector<std::string> contents;
    for (const auto& c : cases::acceptedEncodings())
        contents.push_back(c.content);
    contents.push_back("<r>" + std::string(300, 'x') + "</r>");
    contents.push_back("<r>" + std::string(300, 'x') + "</a>" + std::string(300, 'y'));
    TempDir dir;
    for (const std::string& content : contents) {
        writeFile(dir / "a.xml", content);
        for (const std::size_t pieceSize : kPieceSizes) {
            std::string seen;
            XmlReader reader;
            ASSERT_FALSE(reader.open(
                dir / "a.xml", [&](std::string_view piece) { seen += piece; }, pieceSize));
            if (reader.finish())
                EXPECT_EQ(content.substr(0, seen.size()), seen);
            else
                EXPECT_EQ(seen, content);
        }
    }
}

// What the reader hands out: names, attributes with references decoded and
// white space read as blanks, text with line ends read as "\n", blanks
// between elements dropped.
TEST(XmlReader, HandsOutElementsAttributesAndText)
{
    // In the expected items t(...) is text, c(...) CDATA, !(...) a comment and ?pi(...) an
    // instruction; the XML declaration yields no item. In "1\r\n2\t3" the CRLF gives one blank and
    // the tab another, so "1 2 3", but a tab written as character reference 9 stays a tab.
    const struct {
        std::string content;
        const char* items;
    } cases[] = {
        { "<Define_Offset><Nodo_DNET><ByteIN><row Offset=\"3\" Mnemonic=\"\"/></ByteIN><ByteOUT/></Nodo_DNET>"
          "</Define_Offset>",
            "<Define_Offset><Nodo_DNET><ByteIN><row Offset=\"3\" Mnemonic=\"\"></row></ByteIN><ByteOUT></ByteOUT>"
            "</Nodo_DNET></Define_Offset>" },
        { "<r m=\"a&lt;b &amp; &quot;c&quot; &apos;d&apos; &gt;\" n='&#228;&#x20AC;' o=\"x\"/>",
            "<r m=\"a<b & \"c\" 'd' >\" n=\"\xC3\xA4\xE2\x82\xAC\" o=\"x\"></r>" },
        { "<r a=\"1\r\n2\t3\n4\r5\" b=\"&#9;\"/>", "<r a=\"1 2 3 4 5\" b=\"\t\"></r>" },
        { "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- note -->\n<Par_Gen>\n  <Eth_IP1>192</Eth_IP1>\n"
          "  <E>a &amp; b\r\nc</E>\n</Par_Gen>\n",
            "!( note )<Par_Gen><Eth_IP1>t(192)</Eth_IP1><E>t(a & b\nc)</E></Par_Gen>" },
        { "<r>x<!--c-->y<![CDATA[<z>]]><?pi  v?></r>", "<r>t(x)!(c)t(y)c(<z>)?pi(v)</r>" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(itemsOf(c.content), c.items);
}

TEST(XmlReader, DepthAndSkippingAnElement)
{
    XmlReader reader("<r><a x=\"1\"><b/>text<c></c></a><d/></r>");
    EXPECT_EQ(reader.next(), XmlEvent::StartElement);
    // Depth counts the open elements, with the one just started included.
    EXPECT_EQ(reader.depth(), 1u);
    EXPECT_EQ(reader.next(), XmlEvent::StartElement);
    EXPECT_EQ(reader.name(), "a");
    EXPECT_EQ(reader.attribute("x"), std::optional<std::string_view>("1"));
    EXPECT_FALSE(reader.attribute("y"));
    EXPECT_EQ(reader.depth(), 2u);
    // Passes over b, the text and c and stops at the end of a, which is then already taken off the
    // depth: 2 becomes 1.
    EXPECT_EQ(reader.skipElement(), XmlEvent::EndElement);
    EXPECT_EQ(reader.name(), "a");
    EXPECT_EQ(reader.depth(), 1u);
    EXPECT_EQ(reader.next(), XmlEvent::StartElement);
    EXPECT_EQ(reader.name(), "d");
    EXPECT_EQ(reader.depth(), 2u);
    EXPECT_EQ(reader.next(), XmlEvent::EndElement);
    EXPECT_EQ(reader.depth(), 1u);
    // finish() consumes the remaining end tag of r, so no element is open after it.
    EXPECT_FALSE(reader.finish());
    EXPECT_EQ(reader.depth(), 0u);

    // A fault inside the skipped element still stops the reading.
    XmlReader damaged("<r><a><b></a></r>");
    // Two steps reach the element a; its end tag then comes while b is still open.
    damaged.next();
    damaged.next();
    EXPECT_EQ(damaged.skipElement(), XmlEvent::Fault);
    EXPECT_NE(damaged.faultText().find("does not match"), std::string::npos);
}

// The copies of a row passed over at once: as many as follow it byte for
// byte within the buffer, the rest by the next reading, and none where a
// tag is not a plain copy of an empty element just ended.
TEST(XmlReader, PassesOverTheCopiesOfAnEmptyElementsTag)
{
    const std::string row = "<row Offset=\"None\" Mnemonic=\"\"/>";
    std::string rows;
    for (int i = 0; i < 300; ++i)
        rows += row;
    readEveryWay("<r>" + rows + "<row Offset=\"1\" Mnemonic=\"\"/></r>", [&](XmlReader& reader) {
        ASSERT_EQ(reader.next(), XmlEvent::StartElement);
        std::size_t read = 0;
        while (reader.next() == XmlEvent::StartElement && reader.attribute("Offset") == "None") {
            EXPECT_EQ(reader.skipCopies(), 0u) << "before its end tag";
            ASSERT_EQ(reader.skipElement(), XmlEvent::EndElement);
            ++read;
            const std::size_t copies = reader.skipCopies();
            read += copies;
            if (copies > 0) {
                EXPECT_EQ(reader.name(), "row");
                EXPECT_EQ(reader.attribute("Offset"), "None");
                EXPECT_EQ(reader.attribute("Mnemonic"), "");
                EXPECT_EQ(reader.depth(), 1u);
            }
            EXPECT_EQ(reader.skipCopies(), 0u) << "passed over once";
        }
        EXPECT_EQ(read, 300u);
        EXPECT_EQ(reader.attribute("Offset"), "1");
        EXPECT_FALSE(reader.finish());
    });
    const std::string held = "<r>" + rows + "</r>";
    XmlReader whole(held);
    whole.next();
    whole.next();
    whole.skipElement();
    EXPECT_EQ(whole.skipCopies(), 299u);
    EXPECT_EQ(whole.next(), XmlEvent::EndElement);
    EXPECT_EQ(whole.name(), "r");

    const struct {
        const char* what;
        const char* content;
        std::size_t copies; // after the first <a>'s end
    } cases[] = {
        { "copies", "<r><a x=\"1\"/><a x=\"1\"/><a x=\"1\"/><a x=\"2\"/></r>", 2 },
        { "an element with an end tag", "<r><a x=\"1\"></a><a x=\"1\"></a></r>", 0 },
        { "values decoded", "<r><a x=\"&amp;\"/><a x=\"&amp;\"/></r>", 0 },
        { "a blank between", "<r><a/> <a/></r>", 0 },
        { "another name", "<r><a/><ab/></r>", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        XmlReader reader(c.content);
        reader.next();
        reader.next();
        EXPECT_EQ(reader.skipElement(), XmlEvent::EndElement);
        EXPECT_EQ(reader.skipCopies(), c.copies);
        EXPECT_FALSE(reader.finish());
    }
    // After the root's end, and after other events, none.
    XmlReader root("<a/><!--c-->");
    root.next();
    root.next();
    EXPECT_EQ(root.skipCopies(), 0u);
    XmlReader text("<r><a/>t<a/></r>");
    text.next();
    text.next();
    text.next();
    EXPECT_EQ(text.next(), XmlEvent::Text);
    EXPECT_EQ(text.skipCopies(), 0u);
}

TEST(XmlReader, AMissingFileIsAnErrorNamingThePath)
{
    TempDir dir;
    XmlReader reader;
    const qs::ErrorText error = reader.open(dir / "none.xml");
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(dir / "none.xml"), std::string::npos);
}

TEST(Xml, ShownLineNeverCutsACharacter)
{
    std::string line;
    for (int i = 0; i < 45; ++i)
        line += "\xC3\xA4"; // ä
    const std::string text = qs::xml::parseErrorText("why", 4, line);
    EXPECT_EQ(text, "why\nLine: 4\n" + line.substr(0, 80));
}

TEST(Xml, SavedDocumentIsRawUtf8WithoutDeclaration)
{
    TempDir dir;
    ASSERT_FALSE(qs::xml::saveDocument(dir / "out.xml", [](qs::xml::XmlWriter& writer) {
        writer.startElement("DNET_Net");
        writer.startElement("row");
        writer.attribute("ID", " 7");
        writer.attribute("Mnemonic", "a<b & \"c\" \xC3\xA4");
        writer.endElement();
        writer.startElement("e");
        writer.text("x");
    }));
    EXPECT_EQ(qs::test::readFile(dir / "out.xml"),
        "<DNET_Net><row ID=\" 7\" Mnemonic=\"a&lt;b &amp; &quot;c&quot; \xC3\xA4\"/><e>x</e></DNET_Net>");
}

} // namespace
