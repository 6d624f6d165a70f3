#include "common/Files.h"

#include "TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using qs::test::readFile;
using qs::test::TempDir;
using qs::test::writeFile;
namespace fs = std::filesystem;

std::size_t entriesIn(const std::string& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(ReplaceFileAtomically, CreatesAndReplacesLeavingNoTemporaryFile)
{
    TempDir dir;
    const std::string path = dir / "pargen.xml";
    ASSERT_FALSE(qs::replaceFileAtomically(path, "first"));
    EXPECT_EQ(readFile(path), "first");
    ASSERT_FALSE(qs::replaceFileAtomically(path, std::string("se\0cond", 7)));
    EXPECT_EQ(readFile(path), std::string("se\0cond", 7));
    EXPECT_EQ(entriesIn(dir.path()), 1U);
}

TEST(ReplaceFileAtomically, KeepsTheModeOfTheFileItReplaces)
{
    TempDir dir;
    const std::string path = dir / "a.ini";
    writeFile(path, "old");
    ::chmod(path.c_str(), 0640);
    ASSERT_FALSE(qs::replaceFileAtomically(path, "new"));
    struct stat info { };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640U);
}

struct FailingTarget {
    const char* name;
    std::function<std::string(const TempDir&)> prepare; // returns the path to write
    std::string keptContent; // what must still be at the path afterwards
};

TEST(ReplaceFileAtomically, FailureNamesThePathAndLeavesTheOldFile)
{
    const std::vector<FailingTarget> targets = {
        { "missing folder", [](const TempDir& d) { return d / "gone/DNET_Net.xml"; }, "" },
        { "parent is a file",
            [](const TempDir& d) {
                writeFile(d / "plain", "x");
                return d / "plain/DNET_Net.xml";
            },
            "" },
        { "read-only file",
            [](const TempDir& d) {
                writeFile(d / "ro.xml", "<keep/>");
                ::chmod((d / "ro.xml").c_str(), 0444);
                return d / "ro.xml";
            },
            "<keep/>" },
        { "folder in the way",
            [](const TempDir& d) {
                fs::create_directory(d / "dir.xml");
                return d / "dir.xml";
            },
            "" },
    };
    for (const auto& target : targets) {
        TempDir dir;
        const std::string path = target.prepare(dir);
        const qs::ErrorText error = qs::replaceFileAtomically(path, "new content");
        ASSERT_TRUE(error) << target.name;
        EXPECT_NE(error->find(path), std::string::npos) << target.name << ": " << *error;
        if (!target.keptContent.empty()) {
            EXPECT_EQ(readFile(path), target.keptContent) << target.name;
        }
        const std::size_t expectedEntries = std::string(target.name) == "missing folder" ? 0U : 1U;
        EXPECT_EQ(entriesIn(dir.path()), expectedEntries) << target.name << ": a temporary file was left";
    }
}

TEST(ReplaceFileAtomically, ReplacesTheFileALinkPointsToAndKeepsTheLink)
{
    TempDir dir;
    fs::create_directory(dir / "shared");
    writeFile(dir / "shared/pargen.xml", "old");
    fs::create_symlink(dir / "shared/pargen.xml", dir / "pargen.xml");
    ASSERT_FALSE(qs::replaceFileAtomically(dir / "pargen.xml", "new"));
    EXPECT_TRUE(fs::is_symlink(dir / "pargen.xml"));
    EXPECT_EQ(readFile(dir / "shared/pargen.xml"), "new");
}

TEST(ReplaceFileAtomically, WritesContentProducedPieceByPiece)
{
    TempDir dir;
    ASSERT_FALSE(qs::replaceFileAtomically(dir / "big.xml", [](const qs::ContentSink& write) {
        for (int i = 0; i < 1000; ++i)
            write("<row/>");
    }));
    EXPECT_EQ(fs::file_size(dir / "big.xml"), 6000U);
}

TEST(ReadWholeFile, RefusesWhatIsNotARegularFile)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pargen.xml").c_str(), 0600), 0);
    std::string content;
    const qs::ErrorText error = qs::readWholeFile(dir / "pargen.xml", content); // must not block
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(dir / "pargen.xml"), std::string::npos);
    EXPECT_NE(error->find("not a regular file"), std::string::npos);
}

TEST(ReadWholeFile, ReadsBytesAndNamesAMissingFile)
{
    TempDir dir;
    writeFile(dir / "a.bin", std::string("\0\xFF", 2));
    std::string content;
    ASSERT_FALSE(qs::readWholeFile(dir / "a.bin", content));
    EXPECT_EQ(content, std::string("\0\xFF", 2));
    const qs::ErrorText error = qs::readWholeFile(dir / "b.bin", content);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(dir / "b.bin"), std::string::npos);
}

} // namespace

namespace {

// What a kill between creating and renaming the temporary file leaves behind
// goes at the next save of that file; nothing else does.
TEST(RemoveStaleTemporaries, RemovesOnlyTemporariesOfOurOwnNaming)
{
    TempDir dir;
    const char* const stale[] = { "DefOffset.xml.tmp-aB3xY9", "DefOffset.xml.tmp-000000" };
    const char* const kept[] = { "DefOffset.xml.tmp-aB3xY", "DefOffset.xml.tmp-aB3xY9z", "DefOffset.xml.tmp-aB_xY9",
        "Other.xml.tmp-aB3xY9", "xDefOffset.xml.tmp-aB3xY9", "DefOffset.xml.tmp-aB3xY9.bak", "notes.txt" };
    for (const char* name : stale)
        writeFile(dir / name, "partial");
    for (const char* name : kept)
        writeFile(dir / name, "keep");
    fs::create_directory(dir / "DefOffset.xml.tmp-FOLDER");

    ASSERT_FALSE(qs::replaceFileAtomically(dir / "DefOffset.xml", "<Define_Offset/>"));
    for (const char* name : stale)
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const char* name : kept)
        EXPECT_EQ(readFile(dir / name), "keep") << name;
    EXPECT_TRUE(fs::is_directory(dir / "DefOffset.xml.tmp-FOLDER"));
    EXPECT_EQ(readFile(dir / "DefOffset.xml"), "<Define_Offset/>");
}

} // namespace

namespace {

TEST(ReplaceFileAtomically, NeverReplacesWhatIsNotARegularFile)
{
    TempDir dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, dir / "link");
    for (const std::string& path : { fifo, dir / "link" }) {
        const qs::ErrorText error = qs::replaceFileAtomically(path, "x");
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, "Cannot create file \"" + path + "\". It exists and is not a regular file.");
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(entriesIn(dir.path()), 2u);
}

} // namespace
