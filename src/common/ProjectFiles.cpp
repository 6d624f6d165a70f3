/*
 * Forms the paths of a project's files and decides, before a write, where a link may take it. A
 * project write passes three stages: the path must lie below the project, the folders in between
 * must not lead out of it, and linkRule then chooses whether a link at the path itself is followed
 * or replaced. The list from projectFilePaths feeds that choice, so a new project file has to be
 * added there too.
 */
#include "common/ProjectFiles.h"

#include "common/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

namespace qs {

std::string parGenFilePath(const std::string& projectFolder)
{
    return joinPath(projectFolder, kParGenFileName);
}

std::string dnetFilePath(const std::string& projectFolder)
{
    return joinPath(projectFolder, kDNetFileName);
}

std::string defOffsetFilePath(const std::string& projectFolder)
{
    return joinPath(projectFolder, kDefOffsetFileName);
}

std::string imageFolderPath(const std::string& projectFolder)
{
    return joinPath(projectFolder, kImageFolderName);
}

std::string imageFilePath(const std::string& projectFolder)
{
    return joinPath(imageFolderPath(projectFolder), kImageFileName);
}

std::string updateLogFilePath(const std::string& projectFolder)
{
    return joinPath(imageFolderPath(projectFolder), kUpdateLogFileName);
}

std::vector<std::string> projectFilePaths(const std::string& projectFolder)
{
    std::vector<std::string> paths;
    for (std::string path :
        { parGenFilePath(projectFolder), dnetFilePath(projectFolder), defOffsetFilePath(projectFolder) }) {
        // The copy's name is formed first, since the move below gives the string away.
        paths.push_back(unreadableCopyPath(path));
        paths.push_back(std::move(path));
    }
    paths.push_back(imageFilePath(projectFolder));
    paths.push_back(updateLogFilePath(projectFolder));
    return paths;
}

Links linkRule(const std::string& folder, const std::string& path, const std::vector<std::string>& ownFiles)
{
    struct stat link { };
    // With nothing there, or no link, there is nothing to follow or replace, so the default rule
    // serves.
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return Links::Follow;
    struct stat target { };
    if (!linkLeadsInside(path, folder) || ::stat(path.c_str(), &target) != 0)
        return Links::Replace;
    // By what the names lead to, so that no spelling of a path (a second
    // link, "..") hides an input.
    for (const std::string& own : ownFiles) {
        struct stat ownEntry { };
        struct stat ownFile { };
        // ownFiles may list the path itself. Were that entry not skipped, a link from bin/bank.bin
        // to bin/v2.bin would match its own target and be replaced, though it leads to no other
        // project file. lstat is used here to identify the link rather than what it leads to.
        if (::lstat(own.c_str(), &ownEntry) != 0 || (ownEntry.st_dev == link.st_dev && ownEntry.st_ino == link.st_ino))
            continue;
        // stat follows links on both sides, so an own file that is itself a link is matched by the
        // file behind it. Device and inode are compared together, as an inode number is unique
        // only within one file system.
        if (::stat(own.c_str(), &ownFile) == 0 && ownFile.st_dev == target.st_dev && ownFile.st_ino == target.st_ino)
            return Links::Replace;
    }
    return Links::Follow;
}

ErrorText replaceFileInFolder(const std::string& folder, const std::string& path,
    const std::vector<std::string>& ownFiles, const std::function<void(const ContentSink&)>& produce)
{
    return replaceFileAtomically(path, produce, linkRule(folder, path, ownFiles));
}

ErrorText refuseFolderLeavingProject(const std::string& projectFolder, const std::string& folder)
{
    // A folder that is missing or is no link passes, since linkLeadsInside is true for both.
    if (linkLeadsInside(folder, projectFolder))
        return std::nullopt;
    return "Cannot write into folder " + quoted(folder) + ". It is a link that leads out of the project "
        + quoted(projectFolder) + ".";
}

ErrorText replaceProjectFile(const std::string& projectFolder, const std::string& path, std::string_view content)
{
    return replaceProjectFile(projectFolder, path, [content](const ContentSink& write) { write(content); });
}

ErrorText replaceProjectFile(
    const std::string& projectFolder, const std::string& path, const std::function<void(const ContentSink&)>& produce)
{
    // This is also what lets the loop below end: parentFolder shortens a path below the project
    // until only the project is left.
    if (!liesBelow(path, projectFolder))
        return "Cannot create file " + quoted(path) + ". It does not lie in the project " + quoted(projectFolder) + ".";
    // Every folder on the way, from the one holding the file up to the project.
    for (std::string folder = parentFolder(path); folder.size() > projectFolder.size(); folder = parentFolder(folder)) {
        // For "/p/bin/bank.bin" in "/p" this checks "/p/bin" and stops; a file directly in "/p"
        // has no folder to check.
        if (ErrorText error = refuseFolderLeavingProject(projectFolder, folder))
            return error;
    }
    return replaceFileInFolder(projectFolder, path, projectFilePaths(projectFolder), produce);
}

ErrorText replaceFileChosenBeside(const std::string& projectFolder, const std::string& path, std::string_view content)
{
    struct stat chosen { };
    // stat follows links, so another name for a project file is caught too. A name with nothing
    // behind it yet skips the search.
    if (!projectFolder.empty() && ::stat(path.c_str(), &chosen) == 0) {
        for (const std::string& own : projectFilePaths(projectFolder)) {
            struct stat file { };
            if (::stat(own.c_str(), &file) == 0 && file.st_dev == chosen.st_dev && file.st_ino == chosen.st_ino)
                return "Cannot write to " + quoted(path) + ". It is the project's file " + quoted(own) + ".";
        }
    }
    // Comes after the refusal, because replaceProjectFile itself accepts the project's own files.
    if (!projectFolder.empty() && liesBelow(path, projectFolder))
        return replaceProjectFile(projectFolder, path, content);
    return replaceFileAtomically(path, content);
}

std::string unreadableCopyPath(const std::string& path)
{
    return path + ".unreadable";
}

ErrorText replaceKeepingUnreadableCopy(
    const std::string& projectFolder, const std::string& path, const std::function<ErrorText()>& save)
{
    // What a link the save replaces leads to is not the project's to keep.
    if (::access(path.c_str(), F_OK) == 0
        && linkRule(projectFolder, path, projectFilePaths(projectFolder)) == Links::Follow) {
        // A failed read or copy returns before save runs, so the old bytes are still in place.
        const Expected<std::string> oldBytes = readWholeFile(path);
        if (!oldBytes)
            return oldBytes.error();
        if (ErrorText error = replaceProjectFile(projectFolder, unreadableCopyPath(path), *oldBytes))
            return error;
    }
    return save();
}

void removeStaleProjectTemporaries(const std::string& projectFolder)
{
    for (const std::string& path :
        { parGenFilePath(projectFolder), dnetFilePath(projectFolder), defOffsetFilePath(projectFolder) })
        removeStaleTemporaries(path);
    // The three files above lie directly in the project, but bin may be a link that would take the
    // cleanup elsewhere.
    if (!refuseFolderLeavingProject(projectFolder, imageFolderPath(projectFolder)))
        removeStaleTemporaries(imageFilePath(projectFolder));
}

} // namespace qs
