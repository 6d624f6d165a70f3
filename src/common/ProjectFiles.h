#pragma once

#include <string>

namespace qs {

// The files of a project folder. The Workspace holds the current project's
// paths; readers that are given a project folder (the offset map, the image,
// the command-line tool) form theirs here, so no path is spelled twice.
inline constexpr const char* kParGenFileName = "pargen.xml";
inline constexpr const char* kDNetFileName = "DNET_Net.xml";
inline constexpr const char* kDefOffsetFileName = "DefOffset.xml";
inline constexpr const char* kImageFolderName = "bin";
inline constexpr const char* kImageFileName = "bank.bin";

std::string parGenFilePath(const std::string& projectFolder);
std::string dnetFilePath(const std::string& projectFolder);
std::string defOffsetFilePath(const std::string& projectFolder);
std::string imageFolderPath(const std::string& projectFolder);
std::string imageFilePath(const std::string& projectFolder);

// Removes what killed saves left of the project's four files (see
// removeStaleTemporaries); nothing else in the folder is touched.
void removeStaleProjectTemporaries(const std::string& projectFolder);

} // namespace qs
