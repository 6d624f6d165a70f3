/*
 * Exercises reading, error reporting and writing of XML through real files in a temporary
 * directory, plus the full stop rule for unhandled error texts. Loading fills a document the
 * caller owns and gives back an optional error text, so ASSERT_FALSE on the result means success.
 * The root element is then looked up separately and comes out false after a failed parse. The
 * writing test closes the circle: it serializes a document built in memory, saves it, loads it
 * back and compares the attribute.
 */
#include "common/Xml.h"
#include "common/Error.h"

#include "TempDir.h"

#include <gtest/gtest.h>

namespace {

using qs::test::TempDir;
using qs::test::writeFile;

TEST(Xml, RootIsFoundWhateverPrecedesItAndWhitespaceIsDropped)
{
    TempDir dir;
    const std::string path = dir / "a.xml";
    // A byte order mark, a declaration, a comment and a processing instruction all stand before
    // the root, so taking the document's first child would not find it.
    writeFile(
        path, "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- note -->\n<?pi x?>\n<Other>\n  <b>7</b>\n  <c/>\n</Other>\n");
    pugi::xml_document doc;
    ASSERT_FALSE(qs::xml::loadFile(path, doc));
    const pugi::xml_node root = qs::xml::rootElement(doc);
    EXPECT_STREQ(root.name(), "Other");
    // Indentation is no child: the root has exactly its two elements.
    EXPECT_EQ(std::distance(root.children().begin(), root.children().end()), 2);
    EXPECT_STREQ(root.child("b").child_value(), "7");
}

TEST(Xml, CommentsInsideTheRootCountAsChildren)
{
    TempDir dir;
    const std::string path = dir / "a.xml";
    writeFile(path, "<r><a/><!-- c --><b/></r>");
    pugi::xml_document doc;
    ASSERT_FALSE(qs::xml::loadFile(path, doc));
    const auto children = qs::xml::rootElement(doc).children();
    ASSERT_EQ(std::distance(children.begin(), children.end()), 3);
    // The comment is the second of three children, so code that walks the rows of a file meets it
    // and has to check the node type.
    EXPECT_EQ(std::next(children.begin())->type(), pugi::node_comment);
}

TEST(Xml, ParseErrorNamesReasonLineAndFirst40Characters)
{
    TempDir dir;
    const std::string path = dir / "bad.xml";
    // The wrong end tag sits on the second line, far beyond its 40th character. The two leading
    // blanks count towards the 40, so the shown text is the untrimmed start of the line.
    const std::string longLine = "  <row ID=\"1\" NB_IN=\"2\" NB_OUT=\"3\" Mnemonic=\"abcdefghijklmnop\"></wrong>";
    writeFile(path, "<DNET_Net>\r\n" + longLine + "\r\n</DNET_Net>\r\n");
    pugi::xml_document doc;
    const qs::ErrorText error = qs::xml::loadFile(path, doc);
    ASSERT_TRUE(error);
    const auto firstBreak = error->find('\n');
    ASSERT_NE(firstBreak, std::string::npos);
    EXPECT_FALSE(error->substr(0, firstBreak).empty());
    // The parser's own reason, before the first line break, is only required to be non-empty. The
    // rest is exact, and a CR LF pair counts as one line break.
    EXPECT_EQ(error->substr(firstBreak), "\nLine: 2\n" + longLine.substr(0, 40));
    EXPECT_FALSE(qs::xml::rootElement(doc));
}

TEST(Xml, ParseErrorLineIsCountedTheSameWithAByteOrderMark)
{
    TempDir dir;
    const std::string path = dir / "bad.xml";
    writeFile(path, "\xEF\xBB\xBF<r>\n<a>\n</r>");
    pugi::xml_document doc;
    const qs::ErrorText error = qs::xml::loadFile(path, doc);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("\nLine: 3\n</r>"), std::string::npos) << *error;
}

TEST(Xml, ShownLineNeverCutsACharacter)
{
    std::string line;
    // 45 characters of two bytes each make 90 bytes. The limit of 40 counts characters, so 80
    // bytes remain; a limit of 40 bytes would show only 20 characters.
    for (int i = 0; i < 45; ++i)
        line += "\xC3\xA4"; // ä
    const std::string text = qs::xml::parseErrorText("why", 4, line);
    EXPECT_EQ(text, "why\nLine: 4\n" + line.substr(0, 80));
}

TEST(Xml, MissingFileIsAnErrorNamingThePath)
{
    TempDir dir;
    pugi::xml_document doc;
    const qs::ErrorText error = qs::xml::loadFile(dir / "none.xml", doc);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(dir / "none.xml"), std::string::npos);
}

TEST(Xml, WritesRawUtf8WithoutDeclarationAndEscapesAttributes)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("DNET_Net");
    pugi::xml_node row = root.append_child("row");
    // The leading blank has to come out unchanged, as the expected text below shows.
    row.append_attribute("ID").set_value(" 7");
    row.append_attribute("Mnemonic").set_value("a<b & \"c\" \xC3\xA4");
    root.append_child("e").text().set("x");
    const std::string expected
        = "<DNET_Net><row ID=\" 7\" Mnemonic=\"a&lt;b &amp; &quot;c&quot; \xC3\xA4\"/><e>x</e></DNET_Net>";
    EXPECT_EQ(qs::xml::serializeRaw(doc), expected);

    TempDir dir;
    ASSERT_FALSE(qs::xml::saveFile(dir / "out.xml", doc));
    pugi::xml_document back;
    ASSERT_FALSE(qs::xml::loadFile(dir / "out.xml", back));
    EXPECT_STREQ(qs::xml::rootElement(back).child("row").attribute("Mnemonic").value(), "a<b & \"c\" \xC3\xA4");
}

TEST(UnhandledErrorText, FullStopAppendedOnlyAfterCharactersSortingAfterIt)
{
    EXPECT_EQ(qs::unhandledErrorText("Disk full"), "Disk full.");
    // The last character decides by its code: "/" is 0x2F, just above the full stop at 0x2E, while
    // "-" is 0x2D and gets nothing. The blank and ")" sort lower still, and an empty text stays
    // empty.
    EXPECT_EQ(qs::unhandledErrorText("Line: 2\nab/"), "Line: 2\nab/.");
    EXPECT_EQ(qs::unhandledErrorText("Done."), "Done.");
    EXPECT_EQ(qs::unhandledErrorText("Why? "), "Why? ");
    EXPECT_EQ(qs::unhandledErrorText("(x)"), "(x)");
    EXPECT_EQ(qs::unhandledErrorText("a-"), "a-");
    EXPECT_EQ(qs::unhandledErrorText(""), "");
}

} // namespace
