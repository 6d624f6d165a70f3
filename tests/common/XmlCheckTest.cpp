/*
 * Runs the shared documents through the well-formedness check, directly or by loading a file, so
 * that decoding is covered too. Refusals are judged by the message, which ends with the line
 * number and the start of that line; accepted files are judged by the document read. Two generated
 * texts cover many attributes and deep nesting.
 */
#include "common/XmlCheck.h"
#include "common/Xml.h"

#include "TempDir.h"
#include "XmlCases.h"

#include <gtest/gtest.h>

namespace {

using qs::test::TempDir;
using qs::test::writeFile;
namespace cases = qs::test::xmlcases;

// Files pugixml would read as if sound: each is refused with the reason, the
// line and that line's start.
TEST(XmlWellFormedness, NotWellFormedFilesAreRefusedWithReasonAndLine)
{
    TempDir dir;
    for (const cases::Refused& c : cases::notWellFormed()) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "a.xml";
        writeFile(path, c.content);
        pugi::xml_document doc;
        const qs::ErrorText error = qs::xml::loadFile(path, doc);
        ASSERT_TRUE(error);
        EXPECT_NE(error->find(c.reason), std::string::npos) << *error;
        const std::string tail = "\nLine: " + std::to_string(c.line) + "\n" + c.shownLine.substr(0, 40);
        // Comparing from "\nLine: " to the end also proves that nothing follows the shown line.
        EXPECT_EQ(error->substr(error->find("\nLine: ")), tail);
        // A refused file must leave no root element for a caller to read.
        EXPECT_FALSE(qs::xml::rootElement(doc));
    }
}

TEST(XmlWellFormedness, SoundDocumentsPass)
{
    // The streamed part is evaluated only on failure, so the absent fault is not dereferenced when
    // a document passes.
    for (const std::string& text : cases::soundDocuments())
        EXPECT_FALSE(qs::xml::checkWellFormed(text)) << text << ": " << qs::xml::checkWellFormed(text)->reason;
}

TEST(XmlWellFormedness, ManyAttributesStillFindADuplicate)
{
    std::string text = "<r";
    for (int i = 0; i < 40; ++i)
        text += " a" + std::to_string(i) + "=\"\"";
    // The names a0 to a39 differ; this 41st attribute repeats the fourth.
    text += " a3=\"\"/>";
    const auto fault = qs::xml::checkWellFormed(text);
    ASSERT_TRUE(fault);
    EXPECT_NE(fault->reason.find("\"a3\" appears twice"), std::string::npos);
}

TEST(XmlWellFormedness, DeepNestingIsCheckedWithoutRecursion)
{
    std::string text;
    // A check that called itself for each level would need 200000 nested calls here and could
    // exhaust the stack.
    for (int i = 0; i < 200000; ++i)
        text += "<a>";
    for (int i = 0; i < 200000; ++i)
        text += "</a>";
    EXPECT_FALSE(qs::xml::checkWellFormed(text));
}

// The encodings a project file is read in, each giving the same document.
TEST(XmlEncodings, AcceptedEncodingsReadTheSameDocument)
{
    TempDir dir;
    for (const cases::Encoded& c : cases::acceptedEncodings()) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "a.xml", c.content);
        pugi::xml_document doc;
        const qs::ErrorText error = qs::xml::loadFile(dir / "a.xml", doc);
        ASSERT_FALSE(error) << *error;
        // pugixml holds its text as UTF-8 here, so each source encoding must end as C3 A4.
        EXPECT_STREQ(qs::xml::rootElement(doc).attribute("a").value(), "\xC3\xA4");
    }
}

TEST(XmlEncodings, LinesAreCountedInEveryEncodingAndShownAsText)
{
    TempDir dir;
    for (const cases::FaultLine& c : cases::faultLinesInEveryEncoding()) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "a.xml", c.content);
        pugi::xml_document doc;
        const qs::ErrorText error = qs::xml::loadFile(dir / "a.xml", doc);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->substr(error->find("\nLine: ")), "\nLine: " + std::to_string(c.line) + "\n" + c.shown);
        // A NUL would mean that UTF-16 bytes were copied into the message unconverted.
        EXPECT_EQ(error->find('\0'), std::string::npos);
    }
}

// A declared encoding the reader cannot honour is refused, never read as
// raw bytes (which a save would turn into invalid UTF-8).
TEST(XmlEncodings, UnsupportedOrContradictoryEncodingsAreRefused)
{
    TempDir dir;
    for (const cases::RefusedEncoding& c : cases::refusedEncodings()) {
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
