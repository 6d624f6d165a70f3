// Every writer under a failing write: the caller gets the error, the old file
// stays byte for byte, and no temporary file is left behind. The faults are a
// read-only folder, a missing folder and a full file system (a small tmpfs,
// mounted where the tests run as root, skipped with the reason otherwise).
#include "workspace/Workspace.h"

#include "ProjectWriters.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qs::test::readFile;
using qs::test::TempDir;
using qs::test::writeFile;

// The preferences writer reports "Unable to write to <path>" whatever the
// cause, as the user has always seen it; the others add the system's reason.
bool expectReason(const std::string& error, const char* reason)
{
    return error.find(reason) != std::string::npos || error.rfind("Unable to write to ", 0) == 0;
}

using qs::test::Writer;

// The project's writers and the preferences file's.
std::vector<Writer> writers()
{
    std::vector<Writer> all = qs::test::projectWriters();
    all.push_back({ "preferences", qs::kPreferencesFileName, [](const std::string& folder) {
                       qs::Workspace workspace;
                       workspace.AppFolder = folder;
                       workspace.ProjectName = "/Plant1";
                       workspace.LastIpAddress = "127.0.0.1";
                       return workspace.savePreferences();
                   } });
    return all;
}

// A tmpfs mounted on a folder for the life of the object.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const std::string& folder, const char* options)
        : m_folder(folder)
    {
        m_mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options) == 0;
        m_error = errno;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    std::string why() const { return std::string("cannot mount a tmpfs: ") + std::strerror(m_error); }
    bool remountReadOnly() const
    {
        return ::mount("tmpfs", m_folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    std::string m_folder;
    bool m_mounted = false;
    int m_error = 0;
};

// Writes the file everything else depends on; the old content to keep.
const std::string kOldContent = std::string("old content \x01\xFF", 14);

void writeOldFile(const std::string& folder, const std::string& file)
{
    fs::create_directories(fs::path(folder + "/" + file).parent_path());
    writeFile(folder + "/" + file, kOldContent);
}

void fillUp(const std::string& folder)
{
    const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) { }
    while (::write(fd, "f", 1) > 0) { }
    ::close(fd);
}

// The folder holds the old file and nothing that looks like a temporary one.
void expectOldFileIntact(const std::string& folder, const std::string& file)
{
    EXPECT_EQ(readFile(folder + "/" + file), kOldContent);
    const fs::path path(folder + "/" + file);
    for (const auto& entry : fs::directory_iterator(path.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

TEST(WriteFaults, AFullFileSystemKeepsTheOldFile)
{
    for (const Writer& writer : writers()) {
        SCOPED_TRACE(writer.name);
        TempDir dir;
        SmallFileSystem small(dir.path(), "size=256k");
        if (!small.mounted())
            GTEST_SKIP() << small.why() << " (the full file system needs root)";
        writeOldFile(dir.path(), writer.file);
        fillUp(dir.path());
        const qs::ErrorText error = writer.write(dir.path());
        ASSERT_TRUE(error);
        EXPECT_TRUE(expectReason(*error, "No space left on device")) << *error;
        expectOldFileIntact(dir.path(), writer.file);
    }
}

TEST(WriteFaults, AReadOnlyFolderKeepsTheOldFile)
{
    for (const Writer& writer : writers()) {
        SCOPED_TRACE(writer.name);
        TempDir dir;
        // Root writes into any folder whatever its permissions: a read-only
        // mount stands in for one then.
        std::unique_ptr<SmallFileSystem> mount;
        if (::geteuid() == 0) {
            mount = std::make_unique<SmallFileSystem>(dir.path(), "size=1m");
            if (!mount->mounted())
                GTEST_SKIP() << mount->why() << " (as root, a read-only folder needs a read-only mount)";
        }
        writeOldFile(dir.path(), writer.file);
        const std::string folder = fs::path(dir.path() + "/" + writer.file).parent_path().string();
        if (mount)
            ASSERT_TRUE(mount->remountReadOnly()) << std::strerror(errno);
        else
            fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        const qs::ErrorText error = writer.write(dir.path());
        ASSERT_TRUE(error);
        EXPECT_TRUE(expectReason(*error, "Read-only file system") || expectReason(*error, "Permission denied"))
            << *error;
        expectOldFileIntact(dir.path(), writer.file);
        if (!mount)
            fs::permissions(folder, fs::perms::owner_all);
    }
}

TEST(WriteFaults, AMissingFolderIsReportedAndNothingIsCreated)
{
    for (const Writer& writer : writers()) {
        SCOPED_TRACE(writer.name);
        TempDir dir;
        const std::string missing = dir / "gone";
        const qs::ErrorText error = writer.write(missing);
        ASSERT_TRUE(error);
        EXPECT_NE(error->find(missing), std::string::npos) << *error;
        EXPECT_FALSE(fs::exists(missing));
    }
}

} // namespace
