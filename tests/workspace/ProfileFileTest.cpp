/*
 * Tests ProfileFile, which looks up and changes values in a text of [section] headers and
 * key=value lines. Most tests make the same round trip: write a file, load it, set values, save,
 * then compare the bytes or load the result into a second object. load() and save() give a result
 * that tests true on failure, while setValue() returns true on success, hence the mix of
 * ASSERT_FALSE and ASSERT_TRUE.
 */
#include "workspace/ProfileFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using qs::test::readFile;
using qs::test::TempDir;
using qs::test::writeFile;

TEST(ProfileFile, ReadsNamesWithoutRegardToCase)
{
    TempDir dir;
    // Blanks around a key and its value are dropped, so the second entry reads as ProjectName with
    // the value /Plant1; the quotes around the address are dropped too.
    writeFile(dir / "a.ini",
        "; comment\n[LASTPROJ]\n  ProjectName  =  /Plant1  \nother=1\n[settings]\nIp_Address=\"10.0.0.1\"\n");
    qs::ProfileFile file;
    ASSERT_FALSE(file.load(dir / "a.ini"));
    EXPECT_EQ(file.value("lastproj", "projectname"), "/Plant1");
    EXPECT_EQ(file.value("Settings", "IP_ADDRESS"), "10.0.0.1");
    // A missing key gives nullopt and not an empty string, so callers can tell it from a key with
    // an empty value.
    EXPECT_EQ(file.value("Settings", "missing"), std::nullopt);
    EXPECT_EQ(file.value("nosection", "projectname"), std::nullopt);
    EXPECT_EQ(file.value("lastproj", "; comment"), std::nullopt);
}

TEST(ProfileFile, EditsInPlaceLeavingEveryOtherByte)
{
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    // In the first case "PROJECTNAME = old" becomes "PROJECTNAME =/Plant1": the key's spelling and
    // the blank before the equals sign stay, and all after the sign up to the line ending is
    // replaced. In the second, the new key goes before the blank line that ends the section, not
    // after it.
    const std::vector<Case> cases = {
        { "replace in place",
            "; keep me\r\n[Other]\r\nx = 1\r\n\r\n[LastProj]\r\nPROJECTNAME = "
            "old\r\nmore=2\r\n[Settings]\r\nIP_ADDRESS=1.2.3.4\r\n[Tail]\r\n",
            "; keep me\r\n[Other]\r\nx = 1\r\n\r\n[LastProj]\r\nPROJECTNAME "
            "=/Plant1\r\nmore=2\r\n[Settings]\r\nIP_ADDRESS=127.0.0.1\r\n[Tail]\r\n" },
        { "missing key goes after the section's last entry", "[lastproj]\nfoo=1\n\n[Settings]\n",
            "[lastproj]\nfoo=1\nprojectname=/Plant1\n\n[Settings]\nIP_ADDRESS=127.0.0.1\n" },
        { "missing sections are appended, a last line without ending is closed", "[x]\ny=1",
            "[x]\ny=1\n[lastproj]\nprojectname=/Plant1\n[Settings]\nIP_ADDRESS=127.0.0.1\n" },
        { "new file", "", "[lastproj]\nprojectname=/Plant1\n[Settings]\nIP_ADDRESS=127.0.0.1\n" },
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir / "Strandel_QS20418.ini";
        // For the "new file" case nothing is written, so load() must take a file that does not
        // exist as an empty one and report no error.
        if (!c.before.empty())
            writeFile(path, c.before);
        qs::ProfileFile file;
        ASSERT_FALSE(file.load(path)) << c.name;
        file.setValue("lastproj", "projectname", "/Plant1");
        file.setValue("Settings", "IP_ADDRESS", "127.0.0.1");
        ASSERT_FALSE(file.save(path)) << c.name;
        EXPECT_EQ(readFile(path), c.after) << c.name;
    }
}

} // namespace

namespace {

// Whatever a value holds (but a line break), it reads back unchanged after a
// save: the writer quotes what the reader would trim or unquote.
TEST(ProfileFile, EveryValueReadsBackUnchanged)
{
    const std::string values[] = { "", "/Plant1", " Plant", "Plant ", "\t", "\"Plant\"", "'Plant'", "\"\"", "\"", "a\"",
        "\"a", " \"a\" ", "'a\"", "x=y", "; not a comment", "[not a section]", "C:\\Projects\\Plant" };
    TempDir dir;
    for (const std::string& value : values) {
        SCOPED_TRACE("[" + value + "]");
        writeFile(dir / "a.ini", "[lastproj]\nprojectname=old\n");
        qs::ProfileFile file;
        ASSERT_FALSE(file.load(dir / "a.ini"));
        ASSERT_TRUE(file.setValue("lastproj", "projectname", value));
        // The file has no Settings section, so this value goes through the appending path, while
        // projectname above is replaced in place.
        ASSERT_TRUE(file.setValue("Settings", "IP_ADDRESS", value));
        ASSERT_FALSE(file.save(dir / "a.ini"));
        // A second object, so that the values come from the disk and not from the memory of the
        // first.
        qs::ProfileFile again;
        ASSERT_FALSE(again.load(dir / "a.ini"));
        EXPECT_EQ(again.value("lastproj", "projectname"), value);
        EXPECT_EQ(again.value("Settings", "IP_ADDRESS"), value);
    }
}

} // namespace

namespace {

// A byte-order mark is no part of the first section's header, and it is kept.
TEST(ProfileFile, AByteOrderMarkIsSkippedAndKept)
{
    TempDir dir;
    // A hex escape takes in every hex digit that follows it; the mark ends where it should because
    // "[" is not one.
    writeFile(dir / "a.ini", "\xEF\xBB\xBF[lastproj]\r\nprojectname=/Plant1\r\n");
    qs::ProfileFile file;
    ASSERT_FALSE(file.load(dir / "a.ini"));
    EXPECT_EQ(file.value("lastproj", "projectname"), "/Plant1");
    ASSERT_TRUE(file.setValue("lastproj", "projectname", "/Plant2"));
    ASSERT_FALSE(file.save(dir / "a.ini"));
    // Were the mark read as part of the header, the section would not be found and a second
    // [lastproj] would be appended.
    EXPECT_EQ(readFile(dir / "a.ini"), "\xEF\xBB\xBF[lastproj]\r\nprojectname=/Plant2\r\n");
}

// Load, set, save, load: the value set is the value read, whatever the file
// held and whatever its line endings. The starting files are the ones that
// lost a value, then random texts over the characters that matter.
TEST(ProfileFile, ASetValueAlwaysReadsBackAfterASave)
{
    // Among these are headers without a closing bracket, lone carriage returns as line endings, a
    // key without an equals sign, a section that occurs twice and a key that is commented out.
    std::vector<std::string> starts = { "", "[lastproj", "[lastproj\r", "[lastproj]\r", "[lastproj]\rprojectname=a\r",
        "\xEF\xBB\xBF", "\xEF\xBB\xBF[lastproj]", "x\r\n[lastproj]\r\nprojectname\r\n",
        "[LastProj]\n[lastproj]\nprojectname=1\n", "[lastproj]\n;projectname=1\n", "\r\r\n\n",
        "[lastproj]projectname=1", "[Settings]\nIP_ADDRESS=1\n[lastproj]\n", "[lastproj]\n projectname = \" x \" \n" };
    const std::string pieces[] = { "[", "]", "=", "\r", "\n", ";", "\"", " ", "lastproj", "projectname", "Settings",
        "IP_ADDRESS", "\xEF\xBB\xBF", "x" };
    // The fixed seed gives the same texts on every run, so a failure can be repeated. The
    // remainder is taken directly because the standard fixes this generator's output but not that
    // of its distributions.
    std::mt19937 random(20418);
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        // From 0 to 11 pieces, so empty texts occur as well.
        const int count = static_cast<int>(random() % 12);
        for (int p = 0; p < count; ++p)
            text += pieces[random() % std::size(pieces)];
        starts.push_back(text);
    }
    TempDir dir;
    for (const std::string& start : starts) {
        writeFile(dir / "a.ini", start);
        qs::ProfileFile file;
        // However malformed the text is, loading it must not fail.
        ASSERT_FALSE(file.load(dir / "a.ini"));
        ASSERT_TRUE(file.setValue("lastproj", "projectname", "/Plant 7"));
        ASSERT_TRUE(file.setValue("Settings", "IP_ADDRESS", "127.0.0.1"));
        writeFile(dir / "a.ini", file.text()); // what save() writes, without a flush to disk per round
        qs::ProfileFile again;
        ASSERT_FALSE(again.load(dir / "a.ini"));
        // PrintToString shows line breaks and other control characters as escapes, so the text
        // that failed can be read and copied into the list above.
        EXPECT_EQ(again.value("lastproj", "projectname"), "/Plant 7") << testing::PrintToString(start);
        EXPECT_EQ(again.value("Settings", "IP_ADDRESS"), "127.0.0.1") << testing::PrintToString(start);
    }
}

} // namespace
