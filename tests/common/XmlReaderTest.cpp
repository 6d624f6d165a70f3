/*
 * Compares the streaming reader with loadFile() and pugixml on the same content: refusals must
 * give the same message and place, and sound documents the same items. A reader is advanced by
 * next() or skipElement() until it reports End or Fault, while finish() reads the rest and returns
 * the error, if any. Further tests check the decoded items and the depth.
 */
#include "common/XmlReader.h"
#include "common/Xml.h"
#include "common/XmlCheck.h"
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

// loadFile() on a file holding `content`.
qs::ErrorText loadContent(const std::string& content, pugi::xml_document& doc)
{
    TempDir dir;
    writeFile(dir / "a.xml", content);
    return qs::xml::loadFile(dir / "a.xml", doc);
}

std::string itemsOf(const std::string& content)
{
    XmlReader reader(content);
    XmlEvent last {};
    const auto items = qs::test::readerItems(reader, last);
    // A fault would cut the items short, so the test also checks that the reading reached End.
    EXPECT_EQ(last, XmlEvent::End) << reader.faultText();
    return qs::test::describe(items);
}

// Every refusal of the check, and of the encodings, comes out of the reader
// with the very message loadFile() gives, at the same place.
TEST(XmlReader, RefusesWhatTheCheckRefusesWithTheSameMessage)
{
    std::vector<std::pair<std::string, std::string>> refused;
    for (const auto& c : cases::notWellFormed())
        refused.emplace_back(c.what, c.content);
    for (const auto& c : cases::faultLinesInEveryEncoding())
        refused.emplace_back(c.what, c.content);
    for (const auto& c : cases::refusedEncodings())
        refused.emplace_back(c.what, c.content);
    refused.emplace_back("many attributes, one twice", [] {
        std::string text = "<r";
        for (int i = 0; i < 40; ++i)
            text += " a" + std::to_string(i) + "=\"\"";
        return text + " a3=\"\"/>";
    }());
    for (const auto& [what, content] : refused) {
        SCOPED_TRACE(what);
        pugi::xml_document doc;
        const qs::ErrorText expected = loadContent(content, doc);
        ASSERT_TRUE(expected);
        XmlReader reader(content);
        // finish() runs to the fault by itself; comparing the whole optional covers both its
        // presence and its text.
        EXPECT_EQ(reader.finish(), expected);
        // A fault is final: next() after it reports Fault again, and fault() still gives the
        // details.
        EXPECT_EQ(reader.next(), XmlEvent::Fault);
        ASSERT_TRUE(reader.fault());

        const qs::xml::EncodingCheck encoding = qs::xml::detectEncoding(content);
        std::string converted;
        std::string_view text;
        // Offsets can be compared only when the content became UTF-8 without an encoding fault;
        // otherwise there is no usable text to give checkWellFormed().
        if (!qs::xml::utf8Text(content, encoding.found, converted, text) && !encoding.fault) {
            const auto checked = qs::xml::checkWellFormed(text);
            ASSERT_TRUE(checked);
            EXPECT_EQ(reader.fault()->reason, checked->reason);
            EXPECT_EQ(reader.fault()->offset, checked->offset);
        }
    }
}

TEST(XmlReader, ReadsSoundDocumentsAsPugixmlDoes)
{
    std::vector<std::string> sound = cases::soundDocuments();
    for (const auto& c : cases::acceptedEncodings())
        sound.push_back(c.content);
    // A CRLF typed in an attribute becomes one blank, while the references 10 and 13 stay a real
    // line feed and carriage return; both readers must agree on this.
    sound.push_back("<r>\r\n <a x=\"1\r\n2\t3\n4\rb\" y='&#10;&#13;'>one &amp;\r\ntwo<![CDATA[a\r\nb]]>"
                    "<!--c\r\nd--><?p  q\r\n?> </a>&#32;</r>");
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    for (int i = 0; i < 200000; ++i)
        deep += "</a>";
    sound.push_back(deep);
    for (const std::string& content : sound) {
        // Cut to 80 bytes because the nested document is 1.4 million bytes long.
        SCOPED_TRACE(content.substr(0, 80));
        XmlReader reader(content);
        XmlEvent last {};
        const auto items = qs::test::readerItems(reader, last);
        ASSERT_EQ(last, XmlEvent::End) << reader.faultText();
        EXPECT_EQ(reader.next(), XmlEvent::End);

        pugi::xml_document doc;
        ASSERT_FALSE(loadContent(content, doc));
        // The described form gives a readable difference; the item comparison after it also finds
        // what the description might not show.
        EXPECT_EQ(qs::test::describe(items), qs::test::describe(qs::test::pugixmlItems(doc)));
        EXPECT_TRUE(items == qs::test::pugixmlItems(doc));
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

} // namespace
