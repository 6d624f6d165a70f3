#pragma once

#include "common/Error.h"
#include "dnet/SlaveList.h"
#include "offsets/ArraySizes.h"
#include "offsets/OffsetMap.h"

#include <string>
#include <vector>

namespace qs {

// Where the Define Offset dialog reads and writes: the project folder (for
// DNET_Net.xml), pargen.xml and DefOffset.xml.
struct OffsetProjectFiles {
    std::string projectFolder;
    std::string parGenFile;
    std::string offsetMapFile;
};

// What the Define Offset dialog works on during one opening, read afresh from
// the project's files each time.
struct OffsetProject {
    ArraySizes sizes;
    OffsetMap map;
    std::vector<SlaveRow> rows; // the slave list's texts as they stand, one per record
    // The slave list stopped at a row that cannot be read: the map lacks the
    // slaves after it, and saving it would drop their stored offsets.
    ErrorText slaveListError;
    // DefOffset.xml stood there and was not read whole: saving replaces what
    // could not be read, so it waits for the user's word.
    ErrorText offsetMapError;
    // One message per file that could not be read (completely), each naming
    // the file, in reading order: pargen.xml, DNET_Net.xml, DefOffset.xml.
    std::vector<std::string> errors;
};

// Reads the array sizes, builds the map from the slave list and fills it from
// the offset map, in that order. A file that cannot be read costs only what
// it could not give: the rest is read all the same.
OffsetProject loadOffsetProject(const OffsetProjectFiles& files);

// OK's work once the edits are in the map.
struct OffsetSave {
    enum class Outcome {
        Saved,
        Refused, // a check failed: `message` is the check message, nothing is written
        WriteFailed, // `message` is the write error, the old file stays
        Unconfirmed, // DefOffset.xml was not read completely: nothing is written without the user's word
    };
    Outcome outcome = Outcome::Saved;
    std::string message;
};

// The checks before the map is saved: the duplicate check, the characters
// a file can store, and a map built from a slave list that could not be read
// completely, which is refused rather than saved over the stored offsets of
// the slaves it lacks. The message, or nothing.
ErrorText checkOffsetProject(const OffsetProject& project);
// The same with the cell it failed on, when it failed on one.
struct OffsetProjectFault {
    std::string message;
    std::optional<OffsetMapFault> cell;
};
std::optional<OffsetProjectFault> findOffsetProjectFault(const OffsetProject& project);

// checkOffsetProject, then the save, for a caller that cannot ask the user:
// a DefOffset.xml that was not read completely is left as it is.
OffsetSave checkAndSaveOffsets(const OffsetProject& project, const std::string& offsetMapFile);

// `error` as the user sees it: naming `path` unless it does already.
std::string errorNamingFile(const std::string& path, const std::string& error);

} // namespace qs
