/*
 * Exercises atomic replacement, whole-file reading and the clean-up of leftover temporaries on a
 * real file system. Each test works in its own TempDir, calls the qs functions and checks what is
 * then on disk; counting folder entries or listing names exposes a temporary left behind. An
 * ErrorText that tests false means success, so ASSERT_FALSE around a save demands that it worked.
 * The last tests fork real writers and hold them at known points with pipes, so the order of their
 * sendByte, awaitByte, kill and wait calls matters.
 */
#include "common/Files.h"
#include "common/ProjectFiles.h"

#include "TempDir.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qs::test::readFile;
using qs::test::TempDir;
using qs::test::writeFile;
namespace fs = std::filesystem;

// Counts direct children only, folders and links included, without descending. A leftover
// temporary beside the target therefore raises the count by one.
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
    // The explicit length 7 (2 + NUL + 4) keeps the bytes after the NUL; built from the literal
    // alone, the string would end at "se".
    ASSERT_FALSE(qs::replaceFileAtomically(path, std::string("se\0cond", 7)));
    EXPECT_EQ(readFile(path), std::string("se\0cond", 7));
    EXPECT_EQ(entriesIn(dir.path()), 1U);
}

TEST(ReplaceKeepingUnreadableCopy, KeepsTheOldBytesThenSavesAndSavesNothingWhenTheyCannotBeKept)
{
    TempDir dir;
    const std::string path = dir / "DNET_Net.xml";
    const std::string copy = dir / "DNET_Net.xml.unreadable";
    EXPECT_EQ(qs::unreadableCopyPath(path), copy);
    // Passed as the step that runs after the copy is kept. It always writes "new", so finding
    // "old" at the path later proves the step did not run.
    const auto save = [&] { return qs::replaceFileAtomically(path, "new"); };

    // Nothing to keep: the file is gone.
    ASSERT_FALSE(qs::replaceKeepingUnreadableCopy(dir.path(), path, save));
    EXPECT_EQ(readFile(path), "new");
    EXPECT_FALSE(fs::exists(copy));

    // An older copy is replaced.
    writeFile(path, std::string("<DNET_Net><row\0", 15));
    // The content written above is 15 bytes: 10 for the opening tag, 4 for the cut-off row and one
    // NUL. It shows the copy is made byte for byte, even for text that is not valid XML.
    writeFile(copy, "older");
    ASSERT_FALSE(qs::replaceKeepingUnreadableCopy(dir.path(), path, save));
    EXPECT_EQ(readFile(copy), std::string("<DNET_Net><row\0", 15));
    EXPECT_EQ(readFile(path), "new");

    // A copy that cannot be written: nothing is saved.
    writeFile(path, "old");
    fs::remove(copy);
    // A folder at the copy's path makes writing the copy fail. The earlier copy has to be removed
    // first, because a folder cannot be created over a file.
    fs::create_directory(copy);
    bool saved = false;
    const qs::ErrorText error = qs::replaceKeepingUnreadableCopy(dir.path(), path, [&] {
        saved = true;
        return save();
    });
    ASSERT_TRUE(error);
    // The message must name the copy's path, since that is the file that could not be written.
    EXPECT_NE(error->find(copy), std::string::npos) << *error;
    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile(path), "old");
}

// Where the link leads outside the project, its target's bytes must not be copied into the
// project. With replaceProjectFile as the save step, the link itself gives way to a regular file
// and the target stays untouched; replaceFileAtomically, tested further down, writes through a
// link instead.
TEST(ReplaceKeepingUnreadableCopy, KeepsNothingOfAFileOutsideTheProjectThatALinkLeadsTo)
{
    TempDir outside;
    const std::string secret = outside / "id_rsa";
    writeFile(secret, "private");
    TempDir project;
    const std::string path = project / "pargen.xml";
    ASSERT_EQ(::symlink(secret.c_str(), path.c_str()), 0);

    ASSERT_FALSE(qs::replaceKeepingUnreadableCopy(
        project.path(), path, [&] { return qs::replaceProjectFile(project.path(), path, "new"); }));
    EXPECT_FALSE(fs::exists(qs::unreadableCopyPath(path)));
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(readFile(secret), "private");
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
    // The mask drops the file type bits that st_mode also carries, leaving only the permissions to
    // compare with 0640.
    EXPECT_EQ(info.st_mode & 0777, 0640U);
}

// One way for a replacement to fail. An empty keptContent means there is no file content to
// compare afterwards, as when the path is missing or is a folder.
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
                // Renaming over a file needs write permission on its folder, not on the file, so
                // mode 0444 alone would not stop a rename. This case requires the replacement to
                // be refused all the same.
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
        // Only the missing folder case creates nothing in advance. Each of the others leaves one
        // entry of its own: plain, ro.xml or dir.xml.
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
    // 1000 pieces of 6 characters each make 6000 bytes, so no piece is lost or written twice.
    EXPECT_EQ(fs::file_size(dir / "big.xml"), 6000U);
}

TEST(ReadWholeFile, RefusesWhatIsNotARegularFile)
{
    TempDir dir;
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here. A reader
    // that opened it that way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((dir / "pargen.xml").c_str(), 0600), 0);
    const qs::ErrorText error = qs::errorOf(qs::readWholeFile(dir / "pargen.xml")); // must not block
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(dir / "pargen.xml"), std::string::npos);
    EXPECT_NE(error->find("not a regular file"), std::string::npos);
}

TEST(ReadWholeFile, ReadsBytesAndNamesAMissingFile)
{
    TempDir dir;
    writeFile(dir / "a.bin", std::string("\0\xFF", 2));
    const qs::Expected<std::string> content = qs::readWholeFile(dir / "a.bin");
    ASSERT_TRUE(content);
    EXPECT_EQ(*content, std::string("\0\xFF", 2));
    const qs::ErrorText error = qs::errorOf(qs::readWholeFile(dir / "b.bin"));
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(dir / "b.bin"), std::string::npos);
}

TEST(ReadWholeFile, ReadsIntoTheCallersBlock)
{
    TempDir dir;
    writeFile(dir / "a.bin", "abc");
    std::string block;
    // The callback receives the file's size and returns the memory to fill. The string must
    // outlive the returned FileBlock, whose data points into it, and must not be resized while
    // that is in use.
    const qs::Expected<qs::FileBlock> read = qs::readWholeFile(dir / "a.bin", [&](std::size_t size) {
        block.resize(size);
        return block.data();
    });
    ASSERT_TRUE(read);
    EXPECT_EQ(read->data, block.data());
    EXPECT_EQ(std::string(read->data, read->size), "abc");
    const qs::Expected<qs::FileBlock> refused
        = qs::readWholeFile(dir / "a.bin", [](std::size_t) -> char* { return nullptr; });
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("Not enough memory"), std::string::npos);
}

} // namespace

namespace {

// What a kill between creating and renaming the temporary file leaves behind
// goes at the next save of that file; nothing else does.
TEST(RemoveStaleTemporaries, RemovesOnlyTemporariesOfOurOwnNaming)
{
    TempDir dir;
    const char* const stale[] = { "DefOffset.xml.tmp-aB3xY9", "DefOffset.xml.tmp-000000" };
    // Each name misses the pattern of target name, ".tmp-" and exactly six letters or digits in
    // one way: five characters, seven, an underscore, another file's name, a prefix, a suffix, or
    // no resemblance at all.
    const char* const kept[] = { "DefOffset.xml.tmp-aB3xY", "DefOffset.xml.tmp-aB3xY9z", "DefOffset.xml.tmp-aB_xY9",
        "Other.xml.tmp-aB3xY9", "xDefOffset.xml.tmp-aB3xY9", "DefOffset.xml.tmp-aB3xY9.bak", "notes.txt" };
    for (const char* name : stale)
        writeFile(dir / name, "partial");
    for (const char* name : kept)
        writeFile(dir / name, "keep");
    // "FOLDER" has six letters, so the name does match; only being a folder spares it.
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
        // The message carries the path as the caller gave it, so for the link it names the link
        // and not the FIFO behind it.
        EXPECT_EQ(*error, "Cannot create file \"" + path + "\". It exists and is not a regular file.");
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(entriesIn(dir.path()), 2u);
}

} // namespace

namespace {

// The temporaries of `path` in its folder.
std::set<std::string> temporariesOf(const std::string& path)
{
    std::set<std::string> names;
    const fs::path file(path);
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        const std::string name = entry.path().filename().string();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. It is looser than the clean-up's own pattern and also catches oddly named
        // leftovers.
        if (name.rfind(file.filename().string() + ".tmp-", 0) == 0)
            names.insert(name);
    }
    return names;
}

// A child process that replaces `path`, calling `during` while its temporary
// is written, and exits 0 when the replacement succeeded.
pid_t startWriter(const std::string& path, const std::string& content, const std::function<void()>& during)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const qs::ErrorText error = qs::replaceFileAtomically(path, [&](const qs::ContentSink& write) {
            write(content);
            during();
        });
        if (error)
            std::fprintf(stderr, "%s\n", error->c_str());
        // _Exit ends the child without running destructors or exit handlers, so it neither returns
        // into the test nor goes on as a second test run.
        std::_Exit(error ? 1 : 0);
    }
    return child;
}

// Waits for the child to end and reaps it. Returns its exit code, or -1 when it did not exit
// normally, for instance when a signal killed it.
int exitStatusOf(pid_t child)
{
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void sendByte(int fd)
{
    const char byte = 1;
    ASSERT_EQ(::write(fd, &byte, 1), 1);
}

void awaitByte(int fd)
{
    char byte = 0;
    // Retries only when a signal interrupts the read. It returns on a byte and also on end of
    // file, which is how closing a pipe can release several waiters at once.
    while (::read(fd, &byte, 1) < 0 && errno == EINTR) { }
}

// Two writers of one file at the same moment (two "report -o" to one file, a
// second window restoring the project while the first saves): neither takes
// the other's temporary for a leftover, so neither fails.
TEST(ConcurrentWriters, TwoProcessesReplacingOneFileNeverFailEachOther)
{
    TempDir dir;
    const std::string path = dir / "report.html";
    const std::string contents[] = { std::string(20000, 'a'), std::string(30000, 'b') };
    constexpr int kRounds = 300;
    for (int round = 0; round < kRounds; ++round) {
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        pid_t writers[2];
        for (int i = 0; i < 2; ++i) {
            writers[i] = ::fork();
            ASSERT_GE(writers[i], 0);
            if (writers[i] == 0) {
                ::close(go[1]);
                // The child has just closed its own copy of the write end. If any process kept one
                // open, the read would never see end of file and the writers would wait forever.
                awaitByte(go[0]); // both start together
                for (int save = 0; save < 2; ++save) {
                    if (const qs::ErrorText error = qs::replaceFileAtomically(path, contents[i])) {
                        std::fprintf(stderr, "%s\n", error->c_str());
                        std::_Exit(1);
                    }
                }
                std::_Exit(0);
            }
        }
        ::close(go[0]);
        ::close(go[1]); // the end of the pipe lets both go
        for (const pid_t writer : writers)
            ASSERT_EQ(exitStatusOf(writer), 0) << "round " << round;
        const std::string now = readFile(path);
        // The contents differ in both letter and length, so a mixed or cut-off file equals
        // neither. Which writer finishes last is left open.
        ASSERT_TRUE(now == contents[0] || now == contents[1]) << "round " << round;
    }
    EXPECT_TRUE(temporariesOf(path).empty());
}

// The clean-up takes what a killed writer left, and leaves the temporary of a
// writer still at work, which then completes its replacement.
TEST(RemoveStaleTemporaries, TakesADeadWritersTemporaryAndLeavesALiveOnes)
{
    TempDir dir;
    const std::string path = dir / "DefOffset.xml";
    writeFile(path, "old");

    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    const pid_t dead = startWriter(path, "dead", [&] {
        // The byte goes out after the content was handed to the sink, so the temporary already
        // exists when the parent wakes. The pause then holds the child there until SIGKILL, which
        // it cannot catch to tidy up.
        sendByte(started[1]);
        ::pause();
    });
    awaitByte(started[0]);
    ::kill(dead, SIGKILL);
    // Waiting here makes sure the writer is gone before the clean-up is tried; -1 confirms that
    // the signal ended it.
    ASSERT_EQ(exitStatusOf(dead), -1);
    const std::set<std::string> deadOnes = temporariesOf(path);
    ASSERT_EQ(deadOnes.size(), 1u);

    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t live = startWriter(path, "live", [&] {
        sendByte(started[1]);
        awaitByte(go[0]);
    });
    awaitByte(started[0]);
    std::set<std::string> liveOnes = temporariesOf(path);
    // Erasing by name works whether or not the live writer's own save has already removed the dead
    // one's temporary, so exactly one name must remain either way.
    for (const std::string& name : deadOnes)
        liveOnes.erase(name);
    ASSERT_EQ(liveOnes.size(), 1u);

    qs::removeStaleTemporaries(path);
    EXPECT_EQ(temporariesOf(path), liveOnes);
    // Another writer's save cleans up the same way.
    ASSERT_FALSE(qs::replaceFileAtomically(path, "other"));
    EXPECT_EQ(temporariesOf(path), liveOnes);

    sendByte(go[1]);
    // Exit code 0 shows that the live writer's temporary survived both clean-ups. Its replacement
    // completes after the one that wrote "other", so "live" is what stays.
    EXPECT_EQ(exitStatusOf(live), 0);
    EXPECT_EQ(readFile(path), "live");
    EXPECT_TRUE(temporariesOf(path).empty());
    for (const int fd : { started[0], started[1], go[0], go[1] })
        ::close(fd);
}

} // namespace
