#pragma once

#include "common/Error.h"
#include "common/Expected.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qs {

// The whole file's bytes. Only a regular file is read (a pipe or a device
// named like a project file would block or never end). The error names the
// path.
Expected<std::string> readWholeFile(const std::string& path);

// The size of a regular file, so that a caller can refuse a file of the
// wrong size before reading it; the same errors as readWholeFile.
Expected<std::size_t> regularFileSize(const std::string& path);

// What readWholeFile read into a block from the caller's allocator: the
// block's start and the number of bytes read.
struct FileBlock {
    char* data = nullptr;
    std::size_t size = 0;
};

// The same into one block from `allocate(size)`, sized by the file system, so
// that a large file is held once. The block never belongs to the result: it
// stays with whoever `allocate` handed it out, who frees it also on error
// (when the allocator returns nullptr, nothing is read).
Expected<FileBlock> readWholeFile(const std::string& path, const std::function<char*(std::size_t)>& allocate);

// Replaces the file at `path` with `content` so that a reader sees either the
// old file or the new one, never a part: the bytes go to a temporary file in
// the same folder, are flushed to disk, and the temporary file is renamed over
// the old one. On any failure the old file is left as it was and the error
// names the path as given. A file marked read-only (no write permission bit)
// is refused, as the user protected it, and so is anything that exists and is
// not a regular file (a device, a pipe). A symbolic link is followed: the
// file it points to is replaced and the link stays.
ErrorText replaceFileAtomically(const std::string& path, std::string_view content);

// Whether a symbolic link at the path is followed (the file it points to is
// replaced) or replaced itself by the new file.
enum class Links { Follow, Replace };
ErrorText replaceFileAtomically(const std::string& path, std::string_view content, Links links);

// Receives the new content piece by piece.
using ContentSink = std::function<void(std::string_view piece)>;

// The same, for content too large to hold twice in memory: `produce` writes
// it through the sink straight into the temporary file.
ErrorText replaceFileAtomically(const std::string& path, const std::function<void(const ContentSink&)>& produce);
ErrorText replaceFileAtomically(
    const std::string& path, const std::function<void(const ContentSink&)>& produce, Links links);

// Writes `content` into what already stands at `path` (a pipe, a terminal,
// a character device such as /dev/stdout) without replacing it.
ErrorText writeIntoExisting(const std::string& path, std::string_view content);

// Removes the temporary files that replaceFileAtomically left beside `path`
// when it was killed before the rename ("<name>.tmp-" and six letters or
// digits, regular files only); every other file stays, and so does the
// temporary of a writer still at work, which holds a lock on it until its
// rename (another process, a second window). Called after each replacement
// and when a project is opened.
void removeStaleTemporaries(const std::string& path);

// A regular file open for reading in pieces; closed when it goes.
class InputFile {
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // The same errors as readWholeFile.
    ErrorText open(const std::string& path);

    struct Piece {
        std::size_t size = 0; // 0 at the end of the file
        ErrorText error; // the error names the path
    };
    // Fills [into, into + room) as far as the file goes.
    Piece read(char* into, std::size_t room);
    // The same from `offset` on, leaving the position of read() as it was.
    Piece readAt(std::uint64_t offset, char* into, std::size_t room) const;

    const std::string& path() const { return m_path; }
    // The file's size when it was opened; it may have grown or shrunk since.
    std::uint64_t sizeWhenOpened() const { return m_sizeWhenOpened; }

private:
    int m_fd = -1;
    std::string m_path;
    std::uint64_t m_sizeWhenOpened = 0;
};

} // namespace qs
