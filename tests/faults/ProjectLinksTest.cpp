// Projects travel between people as archives, links and all: no writer of a
// project file follows a link out of the project. A link at the file that
// leads out (or nowhere) is replaced by the new file, one that stays inside
// is followed; a bin folder that leads out is refused with a message naming
// it. Nothing outside the project changes, temporaries included.
#include "common/Error.h"

#include "ProjectWriters.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;
using qs::test::readFile;
using qs::test::TempDir;
using qs::test::writeFile;

const std::string kVictim = "alias ll='ls -l'\n";
const std::string kOldInside = "old inside";

enum class Outcome { ReplacesTheLink, FollowsTheLink, Refused };

struct Place {
    std::string project;
    std::string file; // the writer's file, below the project
    std::string outside; // a folder beside the project
};

struct LinkCase {
    const char* name;
    bool binOnly; // a case of the bin folder, for the files in it
    std::function<void(const Place&)> prepare;
    Outcome outcome;
    std::string followedTo; // for FollowsTheLink: where the new content lands, below the project
};

// Another file of the project than the writer's, with bytes its readers take.
std::string otherProjectFile(const Place& at)
{
    return at.file == qs::kParGenFileName ? qs::kDNetFileName : qs::kParGenFileName;
}
const std::string kOtherFileBytes = "<Par_Gen/>\n";

// Links to a file the program reads or writes in the project: replaced, so
// that an output never lands on an input. The file keeps its bytes.
const std::vector<LinkCase>& linkToOwnFileCases()
{
    static const std::vector<LinkCase> cases = {
        { "a link to another project file", false,
            [](const Place& at) {
                writeFile(at.project + "/" + otherProjectFile(at), kOtherFileBytes);
                fs::create_symlink(fs::relative(at.project + "/" + otherProjectFile(at),
                                       fs::path(at.project + "/" + at.file).parent_path()),
                    at.project + "/" + at.file);
            },
            Outcome::ReplacesTheLink, "" },
        { "a link to a kept unreadable copy", false,
            [](const Place& at) {
                writeFile(at.project + "/" + otherProjectFile(at) + ".unreadable", kOtherFileBytes);
                fs::create_symlink(at.project + "/" + otherProjectFile(at) + ".unreadable", at.project + "/" + at.file);
            },
            Outcome::ReplacesTheLink, "" },
    };
    return cases;
}

const std::vector<LinkCase>& linkCases()
{
    static const std::vector<LinkCase> cases = {
        { "ln -s of the file to a file outside", false,
            [](const Place& at) { fs::create_symlink(at.outside + "/.bashrc", at.project + "/" + at.file); },
            Outcome::ReplacesTheLink, {} },
        { "a relative link through ..", false,
            [](const Place& at) {
                const fs::path file = at.project + "/" + at.file;
                fs::create_symlink(fs::relative(at.outside + "/.bashrc", file.parent_path()), file);
            },
            Outcome::ReplacesTheLink, {} },
        { "a link to nothing outside", false,
            [](const Place& at) { fs::create_symlink(at.outside + "/gone", at.project + "/" + at.file); },
            Outcome::ReplacesTheLink, {} },
        { "a link to a file inside the project", false,
            [](const Place& at) {
                writeFile(at.project + "/shared", kOldInside);
                fs::create_symlink(at.project + "/shared", at.project + "/" + at.file);
            },
            Outcome::FollowsTheLink, "shared" },
        { "bin a link out of the project", true,
            [](const Place& at) {
                fs::remove(at.project + "/bin");
                fs::create_directory_symlink(at.outside, at.project + "/bin");
            },
            Outcome::Refused, {} },
        { "bin a link to nothing", true,
            [](const Place& at) {
                fs::remove(at.project + "/bin");
                fs::create_directory_symlink(at.outside + "/gone", at.project + "/bin");
            },
            Outcome::Refused, {} },
        { "bin a link to a folder inside the project", true,
            [](const Place& at) {
                fs::remove(at.project + "/bin");
                fs::create_directory(at.project + "/images");
                fs::create_directory_symlink("images", at.project + "/bin");
            },
            Outcome::FollowsTheLink, "images/" },
    };
    return cases;
}

// Every entry below `folder` with its content, links not followed.
std::map<std::string, std::string> snapshot(const std::string& folder)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string(); // the link itself, not its target
        if (entry.is_symlink())
            entries[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            entries[name] = readFile(entry.path().string());
        else
            entries[name] = "(folder)";
    }
    return entries;
}

TEST(ProjectLinks, NoWriterFollowsALinkOutOfTheProject)
{
    for (const qs::test::Writer& writer : qs::test::projectWriters()) {
        const bool inBin = writer.file.rfind(std::string(qs::kImageFolderName) + "/", 0) == 0;
        std::vector<LinkCase> cases = linkCases();
        cases.insert(cases.end(), linkToOwnFileCases().begin(), linkToOwnFileCases().end());
        for (const LinkCase& c : cases) {
            if (c.binOnly && !inBin)
                continue;
            SCOPED_TRACE(std::string(writer.name) + ", " + c.name);
            TempDir dir;
            const Place at { dir / "Shared", writer.file, dir / "victim" };
            fs::create_directories(at.project + "/bin");
            fs::create_directory(at.outside);
            // What a save that followed the link would overwrite, and what
            // its clean-up would take for its own leftovers.
            writeFile(at.outside + "/.bashrc", kVictim);
            writeFile(at.outside + "/.bashrc.tmp-aB3xY9", "someone's");
            writeFile(at.outside + "/" + fs::path(writer.file).filename().string(), kVictim);
            writeFile(at.outside + "/" + fs::path(writer.file).filename().string() + ".tmp-aB3xY9", "someone's");
            c.prepare(at);
            const auto outsideBefore = snapshot(at.outside);
            // The other files of the project, as the writer must leave them.
            auto othersBefore = snapshot(at.project);
            othersBefore.erase(writer.file);

            const qs::ErrorText error = writer.write(at.project);
            const std::string path = at.project + "/" + writer.file;
            switch (c.outcome) {
            case Outcome::ReplacesTheLink:
                ASSERT_FALSE(error) << *error;
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
                EXPECT_EQ(readFile(path).find("alias"), std::string::npos);
                break;
            case Outcome::FollowsTheLink: {
                ASSERT_FALSE(error) << *error;
                const std::string target = at.project + "/" + c.followedTo
                    + (c.followedTo.back() == '/' ? fs::path(writer.file).filename().string() : "");
                EXPECT_TRUE(fs::is_symlink(c.followedTo.back() == '/' ? at.project + "/bin" : path));
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
                EXPECT_NE(readFile(target), kOldInside);
                EXPECT_FALSE(readFile(target).empty());
                break;
            }
            case Outcome::Refused:
                ASSERT_TRUE(error);
                EXPECT_EQ(*error,
                    "Cannot write into folder " + qs::quoted(at.project + "/bin")
                        + ". It is a link that leads out of the project " + qs::quoted(at.project) + ".");
                break;
            }
            auto othersAfter = snapshot(at.project);
            othersAfter.erase(writer.file);
            if (c.outcome == Outcome::ReplacesTheLink) {
                EXPECT_EQ(othersAfter, othersBefore);
            }
            // Opening the project cleans up after killed saves, inside it only.
            qs::removeStaleProjectTemporaries(at.project);
            EXPECT_EQ(snapshot(at.outside), outsideBefore);
            for (const auto& [name, content] : snapshot(at.project))
                EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
        }
    }
}

// Keeping the old bytes of a file that could not be read completely: a copy
// that is a link to another file of the project (or to the file itself) is
// replaced by the copy, so no save destroys a file or its kept bytes.
TEST(ProjectLinks, TheUnreadableCopyNeverLandsOnAProjectFile)
{
    struct Case {
        const char* name;
        const char* linkTo; // from DNET_Net.xml.unreadable, in the project
    };
    const Case cases[] = {
        { "the copy a link to pargen.xml", qs::kParGenFileName },
        { "the copy a link to the file itself", qs::kDNetFileName },
        { "the copy a link to another copy", "DefOffset.xml.unreadable" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string project = dir / "P";
        const std::string file = qs::dnetFilePath(project);
        writeFile(qs::parGenFilePath(project), "<Par_Gen/>\n");
        writeFile(project + "/DefOffset.xml.unreadable", "kept before");
        writeFile(file, "<DNET_Net><broken");
        fs::create_symlink(c.linkTo, qs::unreadableCopyPath(file));
        auto before = snapshot(project);
        before.erase(qs::kDNetFileName);
        before.erase(std::string(qs::kDNetFileName) + ".unreadable");

        const qs::ErrorText error = qs::replaceKeepingUnreadableCopy(project, file, [&] {
            qs::SlaveList list;
            list[0] = { "1", "2", "3", "Valve" };
            return qs::saveSlaveList(file, list);
        });
        ASSERT_FALSE(error) << *error;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(qs::unreadableCopyPath(file))));
        EXPECT_EQ(readFile(qs::unreadableCopyPath(file)), "<DNET_Net><broken");
        EXPECT_NE(readFile(file).find("Valve"), std::string::npos);
        auto after = snapshot(project);
        after.erase(qs::kDNetFileName);
        after.erase(std::string(qs::kDNetFileName) + ".unreadable");
        EXPECT_EQ(after, before);
    }
}

} // namespace
