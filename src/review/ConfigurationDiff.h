#pragma once

#include "review/Configuration.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qs {

// The diff's json carries this version; diff.schema.json beside this file
// describes it.
inline constexpr int kDiffSchemaVersion = 1;

// One difference between two configurations, in the field's terms.
struct ConfigurationChange {
    enum class Area { Settings, Slaves, Map, Image };
    Area area = Area::Settings;
    std::string text; // "IP address 192.168.0.5 → 192.168.0.7"

    // Settings: which one ("ipAddress", "inputArraySize", ...), its old and new value as text.
    std::string field;
    std::string from;
    std::string to;

    // Slaves and map: the slave and, for the map, the byte. A row is 0 on the
    // side the slave is missing from.
    enum class Kind { None, Added, Removed, Changed, Moved, Position, Mnemonic, FollowedRow };
    // slaves: Added, Removed, Changed, Moved; map: Position, Mnemonic, and
    // FollowedRow where the placements followed the row, not the slave
    Kind kind = Kind::None;
    int slaveId = -1;
    std::size_t rowA = 0;
    std::size_t rowB = 0;
    ByteDirection direction = ByteDirection::Input;
    std::int32_t byte = -1;
    std::int32_t positionA = kNotPlaced;
    std::int32_t positionB = kNotPlaced;
};

// "added", "removed", "changed", "moved", "position", "mnemonic",
// "followed-row", as the diff's json names a kind; "" for None.
const char* changeKindName(ConfigurationChange::Kind kind);

struct ConfigurationDiff {
    std::vector<ConfigurationChange> changes;
    bool equal() const { return changes.empty(); }
};

// Slaves are matched by node ID in list order (the longest common run), so a
// slave added or removed in the middle shows as one slave added or removed
// and the rest as moved; the offset map follows the row, not the slave, and
// where the placements followed the row the diff says so. Mnemonics are
// compared only when both sides carry them (two projects read with
// Mnemonics::Read; see loadConfigurationPair). Equal configurations give no
// change; two images that still differ in a byte carrying none of these are
// reported too, so "equal" always means the gateway gets the same image.
ConfigurationDiff diffConfigurations(const Configuration& a, const Configuration& b);

// Reads both sides of a diff side by side, each a project folder or an image
// file; the mnemonics only when both are projects, as only then they are
// compared, and no digests, which a diff does not show.
std::pair<ConfigurationLoad, ConfigurationLoad> loadConfigurationPair(const std::string& a, const std::string& b);

// The changes as lines under headings for a person, and as JSON.
std::string diffText(const Configuration& a, const Configuration& b, const ConfigurationDiff& diff);
std::string diffJson(const Configuration& a, const Configuration& b, const ConfigurationDiff& diff);

} // namespace qs
