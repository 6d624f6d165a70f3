#include "common/XmlCheck.h"
#include "common/Xml.h"

#include "TempDir.h"

#include <gtest/gtest.h>

namespace {

using qs::test::TempDir;
using qs::test::writeFile;

struct Refused {
    const char* what;
    std::string content;
    const char* reason; // part of the reason
    int line;
    std::string shownLine;
};

// Files pugixml would read as if sound: each is refused with the reason, the
// line and that line's start.
TEST(XmlWellFormedness, NotWellFormedFilesAreRefusedWithReasonAndLine)
{
    const Refused cases[] = {
        { "two roots", "<r/>\n<r2/>", "second root element", 2, "<r2/>" },
        { "text before the root", "junk<r/>", "Text before the root", 1, "junk<r/>" },
        { "text after the root", "<r/>\ntrailing", "Text after the root", 2, "trailing" },
        { "bare ampersand", "<r>\n<a>1 & 2</a></r>", "\"&\" that starts no", 2, "<a>1 & 2</a></r>" },
        { "undefined entity", "<r a=\"&nbsp;\"/>", "undefined entity \"&nbsp;\"", 1, "<r a=\"&nbsp;\"/>" },
        { "duplicate attribute", "<r>\n<row ID=\"1\" ID=\"2\"/></r>", "\"ID\" appears twice", 2,
            "<row ID=\"1\" ID=\"2\"/></r>" },
        { "< in an attribute value", "<r a=\"x<y\"/>", "\"<\" inside an attribute value", 1, "<r a=\"x<y\"/>" },
        { "raw control character", "<r>\n<a>x\x01y</a></r>", "control character U+0001", 2,
            "<a>x\xEF\xBF\xBDy</a></r>" },
        { "second XML declaration", "<?xml version=\"1.0\"?><r/>\n<?xml version=\"1.0\"?>", "not at the very start", 2,
            "<?xml version=\"1.0\"?>" },
        { "DOCTYPE with an internal entity", "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>", "DOCTYPE", 1,
            "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>" },
        { "mismatched end tag", "<r><a></b></r>", "does not match", 1, "<r><a></b></r>" },
        { "unclosed root", "<r><a/>", "ends before the element <r>", 1, "<r><a/>" },
        { "no root", "<!-- only -->", "no root element", 1, "<!-- only -->" },
        { "empty file", "", "no root element", 1, "" },
        { "character reference to NUL", "<r>&#0;</r>", "does not allow", 1, "<r>&#0;</r>" },
        { "-- in a comment", "<r><!-- a -- b --></r>", "\"--\" inside a comment", 1, "<r><!-- a -- b --></r>" },
        { "]]> in text", "<r>a]]>b</r>", "\"]]>\" in text", 1, "<r>a]]>b</r>" },
        { "invalid UTF-8", "<r>\n\xC3(</r>", "Invalid UTF-8", 2, "\xEF\xBF\xBD(</r>" },
        { "overlong UTF-8", "<r>\xC0\xAF</r>", "Invalid UTF-8", 1, "<r>\xEF\xBF\xBD\xEF\xBF\xBD</r>" },
        { "unquoted attribute", "<r a=1/>", "must be quoted", 1, "<r a=1/>" },
        { "attributes without a blank", "<r a=\"1\"b=\"2\"/>", "separated by blanks", 1, "<r a=\"1\"b=\"2\"/>" },
        { "lone CR ends a line", "<r>\r<a>\r</r>", "does not match", 3, "</r>" },
        { "NUL byte", std::string("<r>\n\0</r>", 9), "control character U+0000", 2, "\xEF\xBF\xBD</r>" },
    };
    TempDir dir;
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "a.xml";
        writeFile(path, c.content);
        pugi::xml_document doc;
        const qs::ErrorText error = qs::xml::loadFile(path, doc);
        ASSERT_TRUE(error);
        EXPECT_NE(error->find(c.reason), std::string::npos) << *error;
        const std::string tail = "\nLine: " + std::to_string(c.line) + "\n" + c.shownLine.substr(0, 40);
        EXPECT_EQ(error->substr(error->find("\nLine: ")), tail);
        EXPECT_FALSE(qs::xml::rootElement(doc));
    }
}

TEST(XmlWellFormedness, SoundDocumentsPass)
{
    const char* const sound[] = {
        "<r/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<!-- c -->\n<?pi data?>\n<r/>\n",
        "<r a='1' b=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x42;\"><![CDATA[<&]]></r>",
        "<r>a]b]]c</r><!-- after --> <?after?>",
        "<\xC3\xA4r \xC3\xA4=\"\xE2\x82\xAC\xF0\x9F\x98\x80\">\t\r\n</\xC3\xA4r >",
        "<r><a><b><c/></b></a></r>",
        "<r a1=\"\" a2=\"\" a3=\"\" a4=\"\" a5=\"\" a6=\"\" a7=\"\" a8=\"\" a9=\"\" a10=\"\" a11=\"\" a12=\"\" "
        "a13=\"\" "
        "a14=\"\" a15=\"\" a16=\"\" a17=\"\" a18=\"\"/>",
    };
    for (const char* text : sound)
        EXPECT_FALSE(qs::xml::checkWellFormed(text)) << text << ": " << qs::xml::checkWellFormed(text)->reason;
}

TEST(XmlWellFormedness, ManyAttributesStillFindADuplicate)
{
    std::string text = "<r";
    for (int i = 0; i < 40; ++i)
        text += " a" + std::to_string(i) + "=\"\"";
    text += " a3=\"\"/>";
    const auto fault = qs::xml::checkWellFormed(text);
    ASSERT_TRUE(fault);
    EXPECT_NE(fault->reason.find("\"a3\" appears twice"), std::string::npos);
}

TEST(XmlWellFormedness, DeepNestingIsCheckedWithoutRecursion)
{
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += "<a>";
    for (int i = 0; i < 200000; ++i)
        text += "</a>";
    EXPECT_FALSE(qs::xml::checkWellFormed(text));
}

std::string utf16(const std::string& ascii, bool littleEndian, bool bom)
{
    std::string out = bom ? (littleEndian ? std::string("\xFF\xFE") : std::string("\xFE\xFF")) : std::string();
    for (const char c : ascii) {
        out += littleEndian ? c : '\0';
        out += littleEndian ? '\0' : c;
    }
    return out;
}

// The encodings a project file is read in, each giving the same document.
TEST(XmlEncodings, AcceptedEncodingsReadTheSameDocument)
{
    const struct {
        const char* what;
        std::string content;
    } accepted[] = {
        { "UTF-8", "<r a=\"\xC3\xA4\"/>" },
        { "UTF-8 with BOM", "\xEF\xBB\xBF<r a=\"\xC3\xA4\"/>" },
        { "UTF-16LE with BOM", utf16("<r a=\"\xE4\"/>", true, true) },
        { "UTF-16BE with BOM", utf16("<r a=\"\xE4\"/>", false, true) },
        { "UTF-16LE without BOM", utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r a=\"\xE4\"/>", true, false) },
        { "ISO-8859-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xE4\"/>" },
        { "US-ASCII declared", "<?xml version='1.0' encoding='us-ascii'?><r a=\"&#228;\"/>" },
    };
    TempDir dir;
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.what);
        // utf16() widens bytes: E4 becomes U+00E4 in those rows.
        writeFile(dir / "a.xml", c.content);
        pugi::xml_document doc;
        const qs::ErrorText error = qs::xml::loadFile(dir / "a.xml", doc);
        ASSERT_FALSE(error) << *error;
        EXPECT_STREQ(qs::xml::rootElement(doc).attribute("a").value(), "\xC3\xA4");
    }
}

TEST(XmlEncodings, LinesAreCountedInEveryEncodingAndShownAsText)
{
    const struct {
        const char* what;
        std::string content;
        int line;
        std::string shown;
    } cases[] = {
        { "UTF-8 BOM counted once", "\xEF\xBB\xBF<r>\n<a>\n</r>", 3, "</r>" },
        { "UTF-16LE", utf16("<r>\r\n<a>\r\n</r>", true, true), 3, "</r>" },
        { "UTF-16BE", utf16("<r>\n<a x=\"1 & 2\"/>\n</r>", false, true), 2, "<a x=\"1 & 2\"/>" },
        { "ISO-8859-1", "<?xml version=\"1.0\" encoding=\"latin1\"?>\n<r>\n<\xE4></r>", 3, "<\xC3\xA4></r>" },
        { "UTF-16 broken surrogate", utf16("<r>\n<a/>", true, true) + std::string("\x00\xD8<\x00", 4), 2, "<a/>" },
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "a.xml", c.content);
        pugi::xml_document doc;
        const qs::ErrorText error = qs::xml::loadFile(dir / "a.xml", doc);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->substr(error->find("\nLine: ")), "\nLine: " + std::to_string(c.line) + "\n" + c.shown);
        EXPECT_EQ(error->find('\0'), std::string::npos);
    }
}

// A declared encoding the reader cannot honour is refused, never read as
// raw bytes (which a save would turn into invalid UTF-8).
TEST(XmlEncodings, UnsupportedOrContradictoryEncodingsAreRefused)
{
    const struct {
        const char* what;
        std::string content;
        const char* reason;
    } cases[] = {
        { "windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r a=\"\x80\"/>",
            "\"windows-1252\", which is not supported" },
        { "Shift_JIS", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r/>", "not supported" },
        { "UTF-32", std::string("\xFF\xFE\x00\x00<\x00\x00\x00", 8), "UTF-32" },
        { "UTF-16 declared, UTF-8 bytes", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>", "not in UTF-16" },
        { "UTF-16 bytes, UTF-8 declared", utf16("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>", true, true),
            "is in UTF-16 but declares" },
        { "UTF-8 BOM, Latin-1 declared", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>",
            "byte-order mark but declares" },
        { "Latin-1 bytes undeclared", "<r a=\"\xE4\"/>", "Invalid UTF-8" },
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "a.xml", c.content);
        pugi::xml_document doc;
        const qs::ErrorText error = qs::xml::loadFile(dir / "a.xml", doc);
        ASSERT_TRUE(error);
        EXPECT_NE(error->find(c.reason), std::string::npos) << *error;
        EXPECT_NE(error->find("\nLine: 1\n"), std::string::npos) << *error;
    }
}

} // namespace
