/*
 * Gathers the array sizes, the slave list and the stored offsets into one project, and later
 * decides whether its map may be written back. A file that fails does not stop the loading: what
 * it gave is kept and its error recorded. The slave list and offset map errors are also kept in
 * fields of their own, because the save path tests them. Saving goes from the refusing checks to
 * the unconfirmed offset map and only then to the write.
 */
#include "offsets/OffsetProject.h"

#include "common/Paths.h"
#include "common/ProjectFiles.h"

namespace qs {

std::string errorNamingFile(const std::string& path, const std::string& error)
{
    // A loader's message may name the path already; a plain substring search keeps it from being
    // named twice.
    if (error.find(path) != std::string::npos)
        return error;
    return fileError(path, error);
}

OffsetProject loadOffsetProject(const OffsetProjectFiles& files)
{
    OffsetProject project;
    ArraySizesLoad sizes = loadArraySizes(files.parGenFile);
    project.sizes = sizes.sizes;
    if (sizes.error)
        project.errors.push_back(errorNamingFile(files.parGenFile, *sizes.error));

    SlavesLoad slaves = loadSlaves(files.projectFolder);
    project.map = std::move(slaves.map);
    project.rows = std::move(slaves.rows);
    if (slaves.error) {
        project.slaveListError = errorNamingFile(joinPath(files.projectFolder, kDNetFileName), *slaves.error);
        project.errors.push_back(*project.slaveListError);
    }

    // The map goes in by move and comes back filled, so the slave list must be loaded first. It is
    // taken back on an error too, otherwise the project would be left with a moved-from map.
    OffsetsLoad offsets = loadOffsets(files.offsetMapFile, std::move(project.map));
    project.map = std::move(offsets.map);
    if (offsets.error) {
        project.offsetMapError = errorNamingFile(files.offsetMapFile, *offsets.error);
        project.errors.push_back(*project.offsetMapError);
    }
    return project;
}

std::optional<OffsetProjectFault> findOffsetProjectFault(const OffsetProject& project)
{
    // The first fault found wins. These two come before the slave list because they can point to a
    // cell, which the slave list fault cannot.
    for (auto find : { &findOutputDuplicate, &findUnstorableMapText }) {
        // A character the file cannot carry is the user's to correct, like a duplicate.
        if (std::optional<OffsetMapFault> fault = find(project.map))
            return OffsetProjectFault { fault->message, std::move(fault) };
    }
    if (project.slaveListError) {
        return OffsetProjectFault {
            "The offsets are not saved: the slave list could not be read completely, and saving would drop "
            "the stored offsets of the slaves after the row that cannot be read. Correct the slave list "
            "first.\n"
                + *project.slaveListError,
            std::nullopt
        };
    }
    return std::nullopt;
}

ErrorText checkOffsetProject(const OffsetProject& project)
{
    if (auto fault = findOffsetProjectFault(project))
        return std::move(fault->message);
    return std::nullopt;
}

OffsetSave checkAndSaveOffsets(const OffsetProject& project, const std::string& offsetMapFile)
{
    if (auto message = checkOffsetProject(project))
        return { OffsetSave::Outcome::Refused, std::move(*message) };
    // Tested after the checks, so Unconfirmed tells the caller that nothing else stood against
    // saving.
    if (project.offsetMapError)
        return { OffsetSave::Outcome::Unconfirmed, *project.offsetMapError };
    if (auto error = saveOffsets(offsetMapFile, project.map))
        return { OffsetSave::Outcome::WriteFailed, std::move(*error) };
    return {};
}

} // namespace qs
