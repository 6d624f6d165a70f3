#pragma once

#include "bus/BusPlan.h"

#include "offsets/PlacementIndex.h"
#include "review/Configuration.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qs {

// The report's json carries this version; report.schema.json beside this file
// describes it. Raise it whenever a field changes meaning or goes away.
inline constexpr int kReportSchemaVersion = 3;

// The placed bytes of one direction, by position, then slave row, then byte;
// `slave` indexes Configuration::slaves.
std::vector<PlacedByte> reportedPlacements(const Configuration& configuration, ByteDirection direction);

// What a reviewer should look at before the image goes to the gateway.
struct Problem {
    enum class Kind {
        OutputCollision, // two output bytes on one position: the Define Offset check refuses it (input
                         // bytes may share one, maySharePosition, and are no problem)
        BeyondArray, // a position at or beyond the array size
        Unplaced, // bytes of a slave that are not passed
        Settings, // no communication settings file
        File, // what a reader or the image check reported
        Bus, // the DeviceNet scan is too slow for the slaves' connections
    };
    Kind kind = Kind::File;
    std::string text;
    bool hasDirection = false;
    ByteDirection direction = ByteDirection::Input;
    std::int32_t position = kNotPlaced; // for collisions, overlaps and positions beyond the array
    std::size_t slaveRow = 0; // for positions beyond the array and unplaced bytes
    std::uint8_t slaveId = 0; // with slaveRow
    // Unplaced bytes: first and last byte of each run, ascending.
    std::vector<std::pair<std::size_t, std::size_t>> byteRuns {};
};

// "output-collision", "beyond-array", "unplaced", "settings", "file", "bus" (the schema
// also knows "input-overlap", which earlier reports listed).
const char* problemKindName(Problem::Kind kind);

std::vector<Problem> findProblems(const Configuration& configuration);

// The picture shows at most this many positions of an array, drawn in blocks
// of kPictureBlockPositions that a printed page never splits.
inline constexpr std::size_t kMaxPictureCells = 4096;
inline constexpr std::size_t kPictureColumns = 20;
inline constexpr std::size_t kPictureBlockPositions = 100;

// One self-contained XHTML page: no external file, no script, readable when
// printed. The configuration's catalogue hints follow the problems, each
// marked as a hint; the json gives them as catalogueHints, the csv not at all.
std::string reportHtml(const Configuration& configuration);
// The same content for machines; see report.schema.json.
std::string reportJson(const Configuration& configuration);

// The DeviceNet side of a configuration, at the rate its image gives the
// gateway (500 kbit/s also when pargen.xml gives none), and its json as the
// report's "bus" member holds it.
bus::BusPlan busPlanOf(const Configuration& configuration);
// `moreMembers`, when given, is written into the object after its own
// (`"name": value` pairs, comma-separated).
std::string busJson(const bus::BusPlan& plan, const std::string& moreMembers = {});
// The I/O map, one line per placed byte, inputs first, each by position.
std::string ioMapCsv(const Configuration& configuration);

} // namespace qs
