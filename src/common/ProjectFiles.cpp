/*
 * Forms the paths of a project's files and replaces those files under the rule that links do not
 * lead a save out of the project. replaceProjectFile checks the path by name, then the folders on
 * the way, then the file itself, and leaves the writing to replaceFileAtomically.
 * replaceKeepingUnreadableCopy sends the old bytes through it before it runs the caller's save.
 */
#include "common/ProjectFiles.h"

#include "common/Paths.h"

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

ErrorText refuseFolderLeavingProject(const std::string& projectFolder, const std::string& folder)
{
    if (linkLeadsInside(folder, projectFolder))
        return std::nullopt;
    return "Cannot write into folder " + quoted(folder) + ". It is a link that leads out of the project "
        + quoted(projectFolder) + ".";
}

ErrorText replaceProjectFile(const std::string& projectFolder, const std::string& path, std::string_view content)
{
    // The content goes out as a single piece, so both overloads pass the same checks.
    return replaceProjectFile(projectFolder, path, [content](const ContentSink& write) { write(content); });
}

ErrorText replaceProjectFile(
    const std::string& projectFolder, const std::string& path, const std::function<void(const ContentSink&)>& produce)
{
    // This must come first: the loop below stops by comparing lengths, which is only meaningful
    // when the parents of the path lead up to the project folder.
    if (!liesBelow(path, projectFolder))
        return "Cannot create file " + quoted(path) + ". It does not lie in the project " + quoted(projectFolder) + ".";
    // Every folder on the way, from the one holding the file up to the project.
    for (std::string folder = parentFolder(path); folder.size() > projectFolder.size(); folder = parentFolder(folder)) {
        // For "/p/bin/bank.bin" in project "/p" this checks "/p/bin" and stops at "/p". The
        // project folder itself is not checked, so it may be a link.
        if (ErrorText error = refuseFolderLeavingProject(projectFolder, folder))
            return error;
    }
    const Links links = linkLeadsInside(path, projectFolder) ? Links::Follow : Links::Replace;
    return replaceFileAtomically(path, produce, links);
}

std::string unreadableCopyPath(const std::string& path)
{
    return path + ".unreadable";
}

ErrorText replaceKeepingUnreadableCopy(
    const std::string& projectFolder, const std::string& path, const std::function<ErrorText()>& save)
{
    // F_OK asks only for existence, so a file without read permission still gets to readWholeFile,
    // whose error then stops the save.
    if (::access(path.c_str(), F_OK) == 0 && linkLeadsInside(path, projectFolder)) {
        std::string oldBytes;
        if (ErrorText error = readWholeFile(path, oldBytes))
            return error;
        if (ErrorText error = replaceProjectFile(projectFolder, unreadableCopyPath(path), oldBytes))
            return error;
    }
    // Reached only when the copy has been written or there was nothing to keep; an earlier call
    // could destroy the only old bytes.
    return save();
}

void removeStaleProjectTemporaries(const std::string& projectFolder)
{
    for (const std::string& path :
        { parGenFilePath(projectFolder), dnetFilePath(projectFolder), defOffsetFilePath(projectFolder) })
        removeStaleTemporaries(path);
    // The three XML files lie directly in the project folder, but the image has a folder in
    // between, which may be a link.
    if (!refuseFolderLeavingProject(projectFolder, imageFolderPath(projectFolder)))
        removeStaleTemporaries(imageFilePath(projectFolder));
}

} // namespace qs
