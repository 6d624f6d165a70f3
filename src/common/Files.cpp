#include "common/Files.h"

#include "common/Paths.h"

#include "common/Error.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qs {
namespace {

// The temporary file of a replacement: "<name>.tmp-" and mkstemp's six letters.
constexpr const char* kTemporarySuffix = ".tmp-";
constexpr std::size_t kTemporaryLetters = 6;

std::string describe(const char* what, const std::string& path, int error)
{
    return std::string(what) + " " + quoted(path) + ". " + std::strerror(error);
}

bool writeAll(int fd, std::string_view content)
{
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

mode_t modeForNewFile()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// Makes the rename itself durable; the new file is complete either way, so a
// failure here is not reported.
void syncParentFolder(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The file a symbolic link points to, so that replacing it keeps the link; the
// path itself for anything else (a dangling link is replaced as it stands).
std::string followLink(const std::string& path)
{
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    return resolvedPath(path).value_or(path);
}

// Whether the file open at `fd` still has the name `path` (a clean-up may
// have removed the name since it was opened).
bool isStillNamed(int fd, const std::string& path)
{
    struct stat opened { };
    struct stat named { };
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev
        && opened.st_ino == named.st_ino;
}

int lockExclusively(int fd, int how)
{
    int result = 0;
    do
        result = ::flock(fd, LOCK_EX | how);
    while (result != 0 && errno == EINTR);
    return result;
}

// The temporary file of one replacement, "<name>.tmp-" and mkstemp's six
// letters beside the file. It is locked from its creation until it is renamed
// or removed: another writer of the same file (another process, a second
// window) cleans up only temporaries that nobody holds, and the kernel lets go
// of a killed writer's lock, so its leftover goes with the next save.
class HeldTemporary {
public:
    HeldTemporary() = default;
    HeldTemporary(const HeldTemporary&) = delete;
    HeldTemporary& operator=(const HeldTemporary&) = delete;
    ~HeldTemporary()
    {
        // Removed before the lock goes, so that no clean-up finds it unheld.
        if (!m_renamed && !m_name.empty())
            ::unlink(m_name.c_str());
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_lock >= 0)
            ::close(m_lock);
    }

    // Creates and locks the temporary for `path`; 0 or the error number.
    int create(const std::string& path)
    {
        const std::string pattern = path + kTemporarySuffix + std::string(kTemporaryLetters, 'X');
        // A clean-up may take the new file between its creation and the lock
        // (it holds the lock while it removes the file): then start over.
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::vector<char> name(pattern.c_str(), pattern.c_str() + pattern.size() + 1);
            const int fd = ::mkostemp(name.data(), O_CLOEXEC);
            if (fd < 0)
                return errno;
            // A file system without flock leaves the temporary unheld, as a
            // writer without a lock would.
            if (lockExclusively(fd, 0) != 0 || isStillNamed(fd, name.data())) {
                m_name = name.data();
                m_fd = fd;
                // The duplicate shares the lock and keeps it after the
                // written file is closed, until the rename.
                m_lock = ::dup(fd);
                return m_lock < 0 ? errno : 0;
            }
            ::close(fd);
        }
        return EBUSY;
    }

    int fd() const { return m_fd; }

    // Closes the written file (the lock stays); 0 or the error number.
    int finishWriting()
    {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result == 0 ? 0 : errno;
    }

    int renameTo(const std::string& path)
    {
        if (::rename(m_name.c_str(), path.c_str()) != 0)
            return errno;
        m_renamed = true;
        return 0;
    }

private:
    std::string m_name;
    int m_fd = -1;
    int m_lock = -1;
    bool m_renamed = false;
};

// Removes a temporary that no live writer holds: what a writer killed before
// its rename left behind. A link or a pipe named like a temporary is left
// alone, and so is a file that cannot be opened.
void removeIfUnheld(const std::string& candidate)
{
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(candidate.c_str(), O_RDONLY | kFlags);
    if (fd < 0 && errno == EACCES)
        fd = ::open(candidate.c_str(), O_WRONLY | kFlags);
    if (fd < 0)
        return;
    struct stat info { };
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && lockExclusively(fd, LOCK_NB) == 0
        && isStillNamed(fd, candidate))
        ::unlink(candidate.c_str());
    ::close(fd);
}

} // namespace

namespace {

// A regular file open for reading: the descriptor, which the caller closes,
// and the size when it was opened.
struct OpenedFile {
    int fd = -1;
    std::uint64_t size = 0;
};

Expected<OpenedFile> openRegularFile(const std::string& path)
{
    // Non-blocking, so that opening a pipe cannot hang; a regular file reads
    // the same either way.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return failure(describe("Cannot open file", path, errno));
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return failure("Cannot open file " + quoted(path) + ". It is not a regular file.");
    }
    return OpenedFile { fd, static_cast<std::uint64_t>(info.st_size) };
}

// Reads into [data, data + capacity); the number of bytes read. More bytes
// than the capacity (a file growing while read) is an error.
Expected<std::size_t> readInto(int fd, const std::string& path, char* data, std::size_t capacity)
{
    std::size_t got = 0;
    for (;;) {
        char probe = 0;
        char* into = got < capacity ? data + got : &probe;
        const std::size_t room = got < capacity ? capacity - got : 1;
        const ssize_t n = ::read(fd, into, room);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failure(describe("Cannot read file", path, errno));
        }
        if (n == 0)
            return got;
        if (got >= capacity)
            return failure("Cannot read file " + quoted(path) + ". It changed while it was read.");
        got += static_cast<std::size_t>(n);
    }
}

} // namespace

Expected<std::size_t> regularFileSize(const std::string& path)
{
    const Expected<OpenedFile> file = openRegularFile(path);
    if (!file)
        return failure(file.error());
    ::close(file->fd);
    return static_cast<std::size_t>(file->size);
}

Expected<std::string> readWholeFile(const std::string& path)
{
    const Expected<OpenedFile> file = openRegularFile(path);
    if (!file)
        return failure(file.error());
    std::string content(static_cast<std::size_t>(file->size), '\0');
    const Expected<std::size_t> got = readInto(file->fd, path, content.data(), content.size());
    ::close(file->fd);
    if (!got)
        return failure(got.error());
    content.resize(*got);
    return content;
}

Expected<FileBlock> readWholeFile(const std::string& path, const std::function<char*(std::size_t)>& allocate)
{
    const Expected<OpenedFile> file = openRegularFile(path);
    if (!file)
        return failure(file.error());
    const auto capacity = static_cast<std::size_t>(file->size);
    char* const data = allocate(capacity == 0 ? 1 : capacity);
    if (data == nullptr) {
        ::close(file->fd);
        return failure("Cannot read file \"" + path + "\". Not enough memory.");
    }
    const Expected<std::size_t> got = readInto(file->fd, path, data, capacity);
    ::close(file->fd);
    if (!got)
        return failure(got.error());
    return FileBlock { data, *got };
}

ErrorText replaceFileAtomically(const std::string& path, std::string_view content)
{
    return replaceFileAtomically(path, [content](const ContentSink& write) { write(content); });
}

ErrorText replaceFileAtomically(
    const std::string& requestedPath, const std::function<void(const ContentSink&)>& produce)
{
    return replaceFileAtomically(requestedPath, produce, Links::Follow);
}

ErrorText replaceFileAtomically(const std::string& requestedPath, std::string_view content, Links links)
{
    return replaceFileAtomically(
        requestedPath, [content](const ContentSink& write) { write(content); }, links);
}

ErrorText replaceFileAtomically(
    const std::string& requestedPath, const std::function<void(const ContentSink&)>& produce, Links links)
{
    // Messages name the path as the caller gave it.
    const std::string& shown = requestedPath;
    const std::string path = links == Links::Follow ? followLink(requestedPath) : requestedPath;
    mode_t mode = modeForNewFile();
    struct stat existing { };
    if ((links == Links::Follow ? ::stat(path.c_str(), &existing) : ::lstat(path.c_str(), &existing)) == 0
        && !S_ISLNK(existing.st_mode)) {
        if (S_ISDIR(existing.st_mode))
            return describe("Cannot create file", shown, EISDIR);
        // A device or a pipe is never replaced by a file (as root, /dev/null
        // would be the system's).
        if (!S_ISREG(existing.st_mode))
            return "Cannot create file " + quoted(shown) + ". It exists and is not a regular file.";
        if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return describe("Cannot create file", shown, EACCES);
        mode = existing.st_mode & 07777;
    }

    HeldTemporary temporary;
    if (const int error = temporary.create(path))
        return describe("Cannot create file", shown, error);
    if (::fchmod(temporary.fd(), mode) != 0)
        return describe("Cannot write file", shown, errno);
    int writeError = 0;
    produce([&](std::string_view piece) {
        if (writeError == 0 && !writeAll(temporary.fd(), piece))
            writeError = errno;
    });
    if (writeError != 0)
        return describe("Cannot write file", shown, writeError);
    if (::fsync(temporary.fd()) != 0)
        return describe("Cannot write file", shown, errno);
    if (const int error = temporary.finishWriting())
        return describe("Cannot write file", shown, error);
    if (const int error = temporary.renameTo(path))
        return describe("Cannot write file", shown, error);
    syncParentFolder(path);
    removeStaleTemporaries(path);
    return std::nullopt;
}

ErrorText writeIntoExisting(const std::string& path, std::string_view content)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return describe("Cannot write file", path, errno);
    if (!writeAll(fd, content)) {
        const int error = errno;
        ::close(fd);
        return describe("Cannot write file", path, error);
    }
    if (::close(fd) != 0)
        return describe("Cannot write file", path, errno);
    return std::nullopt;
}

void removeStaleTemporaries(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const std::string prefix = path.substr(slash == std::string::npos ? 0 : slash + 1) + kTemporarySuffix;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.size() != prefix.size() + kTemporaryLetters || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string_view letters = name.substr(prefix.size());
        if (std::all_of(
                letters.begin(), letters.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            removeIfUnheld(folder + "/" + std::string(name));
    }
    ::closedir(dir);
}

InputFile::~InputFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

ErrorText InputFile::open(const std::string& path)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_path = path;
    m_fd = -1;
    m_sizeWhenOpened = 0;
    const Expected<OpenedFile> file = openRegularFile(path);
    if (!file)
        return file.error();
    m_fd = file->fd;
    m_sizeWhenOpened = file->size;
    return std::nullopt;
}

namespace {

// Fills [into, into + room) with what `readSome(at, count)` gives (read(2)
// or pread(2)), until the room or the file ends.
template <typename ReadSome>
InputFile::Piece fillPiece(const std::string& path, char* into, std::size_t room, ReadSome&& readSome)
{
    InputFile::Piece piece;
    while (piece.size < room) {
        const ssize_t n = readSome(into + piece.size, room - piece.size, piece.size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            piece.error = describe("Cannot read file", path, errno);
        if (n <= 0)
            break;
        piece.size += static_cast<std::size_t>(n);
    }
    return piece;
}

} // namespace

InputFile::Piece InputFile::read(char* into, std::size_t room)
{
    return fillPiece(
        m_path, into, room, [this](char* at, std::size_t count, std::size_t) { return ::read(m_fd, at, count); });
}

InputFile::Piece InputFile::readAt(std::uint64_t offset, char* into, std::size_t room) const
{
    return fillPiece(m_path, into, room, [this, offset](char* at, std::size_t count, std::size_t done) {
        return ::pread(m_fd, at, count, static_cast<off_t>(offset + done));
    });
}

} // namespace qs
