#pragma once

#include "common/Error.h"
#include "common/Files.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

// The files of a project folder. The Workspace holds the current project's
// paths; readers that are given a project folder (the offset map, the image,
// the command-line tool) form theirs here, so no path is spelled twice.
inline constexpr const char* kParGenFileName = "pargen.xml";
inline constexpr const char* kDNetFileName = "DNET_Net.xml";
inline constexpr const char* kDefOffsetFileName = "DefOffset.xml";
inline constexpr const char* kImageFolderName = "bin";
inline constexpr const char* kImageFileName = "bank.bin";
// Every Execute leaves one line in the project's bin/update.log.
inline constexpr const char* kUpdateLogFileName = "update.log";

std::string parGenFilePath(const std::string& projectFolder);
std::string dnetFilePath(const std::string& projectFolder);
std::string defOffsetFilePath(const std::string& projectFolder);
std::string imageFolderPath(const std::string& projectFolder);
std::string imageFilePath(const std::string& projectFolder);
std::string updateLogFilePath(const std::string& projectFolder);

// Every file the program reads or writes in a project: the three project
// files, their unreadable copies, bin/bank.bin and bin/update.log.
std::vector<std::string> projectFilePaths(const std::string& projectFolder);

// The link rule of a folder the program keeps its files in (a project, the
// device catalogue), for a link at `path` in it: followed only when it leads
// to a file inside `folder` that is none of `ownFiles` (the other files the
// program reads or writes there), so that an output never lands outside the
// folder nor on an input; a link out of the folder, to nothing or to one of
// `ownFiles` is replaced. Anything but a link is written where it stands.
Links linkRule(const std::string& folder, const std::string& path, const std::vector<std::string>& ownFiles);

// Replaces the file at `path` in `folder` atomically under linkRule.
ErrorText replaceFileInFolder(const std::string& folder, const std::string& path,
    const std::vector<std::string>& ownFiles, const std::function<void(const ContentSink&)>& produce);

// Replaces a file that the program writes into a project (the three XML
// files, bin/bank.bin, bin/update.log) atomically. Projects travel between
// people as archives, so what one brings along never leads a save out of it:
// a symbolic link at `path` that leads out of `projectFolder`, nowhere or to
// another of projectFilePaths() is replaced by the new file, not followed,
// while one that leads to any other file inside the project is followed; and
// a folder between the project and the
// file (bin) that is a link leading out of it is refused with a message
// naming it. So nothing outside the project is written, and no temporary
// file is created or removed there.
ErrorText replaceProjectFile(const std::string& projectFolder, const std::string& path, std::string_view content);
ErrorText replaceProjectFile(
    const std::string& projectFolder, const std::string& path, const std::function<void(const ContentSink&)>& produce);

// A file the user named for an output (Export CSV…), which may lie in the
// project: refused when it is, links resolved, one of projectFilePaths(); below
// the project written under replaceProjectFile's rule; anywhere else replaced
// atomically, following a link as the user named it.
ErrorText replaceFileChosenBeside(const std::string& projectFolder, const std::string& path, std::string_view content);

// The refusal of a folder of the project that is a link leading out of it
// (or nowhere); nothing for any other folder.
ErrorText refuseFolderLeavingProject(const std::string& projectFolder, const std::string& folder);

// Where the old bytes of a project file that could not be read completely
// are kept when the user lets it be replaced: "<path>.unreadable".
std::string unreadableCopyPath(const std::string& path);

// Replaces a project file that could not be read completely, once the user
// agreed: its bytes are first kept as unreadableCopyPath(path) (an older
// copy of that name is replaced, under the rule of replaceProjectFile), then
// `save` replaces the file. When the old bytes cannot be kept, nothing is
// saved and the error says why. A file that is gone by then, or a link that
// the save replaces rather than follows (out of the project, or onto another
// of its files), has nothing of the project's to keep.
ErrorText replaceKeepingUnreadableCopy(
    const std::string& projectFolder, const std::string& path, const std::function<ErrorText()>& save);

// Removes what killed saves left of the project's four files (see
// removeStaleTemporaries); nothing else in the folder is touched, and
// nothing in a bin folder that leads out of the project.
void removeStaleProjectTemporaries(const std::string& projectFolder);

} // namespace qs
