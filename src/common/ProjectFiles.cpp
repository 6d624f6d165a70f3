#include "common/ProjectFiles.h"

#include "common/Files.h"
#include "common/Paths.h"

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

void removeStaleProjectTemporaries(const std::string& projectFolder)
{
    for (const std::string& path : { parGenFilePath(projectFolder), dnetFilePath(projectFolder),
             defOffsetFilePath(projectFolder), imageFilePath(projectFolder) })
        removeStaleTemporaries(path);
}

} // namespace qs
