// Only "no such file" is a missing project file. Anything else that keeps a
// reader from a file is an error naming it, in every reader and the composer:
// defaults standing in for a file that exists would be composed into the
// image, or shown in a dialog whose next save replaces the real file.
#include "common/ProjectFiles.h"
#include "dnet/SlaveList.h"
#include "image/ImageComposer.h"
#include "offsets/OffsetMap.h"
#include "settings/CommSettings.h"
#include "workspace/ProfileFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qs::test::TempDir;

using Reader = std::function<qs::ErrorText(const std::string& projectFolder)>;

// A function that reads from the project folder, paired with the file to obstruct so that it
// fails.
struct NamedReader {
    const char* name;
    const char* file; // the file it reads in the project folder
    // Returns the error alone; an empty result means the read succeeded.
    Reader read;
};

// The lambdas bring loaders with different parameters and results to one signature. composeImage
// stands here three times because it reads three files: each row obstructs another one while the
// other two are missing, and since a missing file is no error, the message must come from the
// obstructed one.
const NamedReader kReaders[] = {
    { "loadCommSettings", qs::kParGenFileName,
        [](const std::string& f) { return qs::loadCommSettings(qs::parGenFilePath(f)).error; } },
    { "loadSlaveList", qs::kDNetFileName,
        [](const std::string& f) { return qs::loadSlaveList(qs::dnetFilePath(f)).error; } },
    { "loadSlaves", qs::kDNetFileName, [](const std::string& f) { return qs::loadSlaves(f).error; } },
    { "loadOffsets", qs::kDefOffsetFileName,
        [](const std::string& f) { return qs::loadOffsets(qs::defOffsetFilePath(f), {}).error; } },
    { "ProfileFile::load", "Strandel_QS20418.ini",
        [](const std::string& f) {
            qs::ProfileFile profile;
            return profile.load(f + "/Strandel_QS20418.ini");
        } },
    { "composeImage (pargen.xml)", qs::kParGenFileName,
        [](const std::string& f) { return std::make_unique<qs::ImageComposer>()->composeImage(f); } },
    { "composeImage (DNET_Net.xml)", qs::kDNetFileName,
        [](const std::string& f) { return std::make_unique<qs::ImageComposer>()->composeImage(f); } },
    { "composeImage (DefOffset.xml)", qs::kDefOffsetFileName,
        [](const std::string& f) { return std::make_unique<qs::ImageComposer>()->composeImage(f); } },
};

struct Obstacle {
    const char* what;
    // Creates the obstacle at path, where nothing may exist yet.
    std::function<void(const std::string& path)> make;
    // Words the error must contain besides the path, so that the kinds of obstacle are told apart.
    const char* reason;
};

// The dangling link points to a name that is never created, the looping one to itself. Opening a
// FIFO for reading normally blocks until a writer comes, so a reader that opened it before looking
// at its type would hang the test instead of failing it.
const Obstacle kObstacles[] = {
    { "a folder", [](const std::string& p) { fs::create_directory(p); }, "It is a folder" },
    { "a dangling link", [](const std::string& p) { fs::create_symlink(p + ".gone", p); }, "link to nothing" },
    { "a link loop", [](const std::string& p) { fs::create_symlink(p, p); }, "symbolic links" },
    { "a FIFO", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, "not a regular file" },
};

TEST(UnreachableFiles, EveryReaderNamesTheFileItCannotRead)
{
    for (const NamedReader& reader : kReaders) {
        for (const Obstacle& obstacle : kObstacles) {
            SCOPED_TRACE(std::string(reader.name) + " with " + obstacle.what);
            // A new folder for each pair keeps the name free and makes the obstacle the only thing
            // in it.
            TempDir project;
            const std::string path = project / reader.file;
            obstacle.make(path);
            const qs::ErrorText error = reader.read(project.path());
            // Ends the test if there is no error, since the lines below dereference it.
            ASSERT_TRUE(error);
            EXPECT_NE(error->find(path), std::string::npos) << *error;
            EXPECT_NE(error->find(obstacle.reason), std::string::npos) << *error;
        }
    }
}

TEST(UnreachableFiles, MissingFilesStillGiveDefaults)
{
    // One folder serves all readers, because the test puts nothing into it.
    TempDir project;
    for (const NamedReader& reader : kReaders) {
        SCOPED_TRACE(reader.name);
        EXPECT_FALSE(reader.read(project.path()));
    }
}

TEST(UnreachableFiles, AProjectFolderThatCannotBeSearchedIsAnError)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root searches any folder, so permissions cannot make one unsearchable";
    TempDir project;
    // Replaces the mode with 0600. Without the execute bit no name inside the folder can be looked
    // up, so a reader cannot tell that its file is missing and must report an error rather than
    // give defaults, even though the folder is empty.
    fs::permissions(project.path(), fs::perms::owner_read | fs::perms::owner_write);
    for (const NamedReader& reader : kReaders) {
        SCOPED_TRACE(reader.name);
        const qs::ErrorText error = reader.read(project.path());
        ASSERT_TRUE(error);
        EXPECT_NE(error->find("Permission denied"), std::string::npos) << *error;
    }
}

} // namespace
