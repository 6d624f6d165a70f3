/*
 * Compares two loaded configurations and renders the result as text or JSON. The comparison
 * appends to one shared change list in a fixed order: settings, then slaves and their byte
 * placements, then the images. The image step comes last because it reports a bare byte difference
 * only when that list is still empty. Slaves are paired by node ID in list order first, and each
 * slave is then reported as removed, added or matched. Both renderers only read the finished list,
 * so all wording of a change is settled while comparing.
 */
#include "review/ConfigurationDiff.h"

#include "common/Files.h"
#include "common/JsonText.h"
#include "common/ProjectFiles.h"

#include <algorithm>
#include <future>
#include <map>
#include <sstream>
#include <string_view>

namespace qs {
namespace {

using Change = ConfigurationChange;

constexpr const char* kArrow = " \xE2\x86\x92 "; // " → "

bool bothProjects(const Configuration& a, const Configuration& b)
{
    return a.source == Configuration::Source::Project && b.source == Configuration::Source::Project;
}

// Mnemonics are compared only when both sides read them. Otherwise the empty texts of the side
// that did not would show up as changes.
bool bothMnemonics(const Configuration& a, const Configuration& b)
{
    return a.hasMnemonics() && b.hasMnemonics();
}

// Two configurations that both leave the gateway unused give the same text here, so
// compareSettings reports no change whatever address each one stores.
std::string gatewayText(const Configuration& c)
{
    return c.gatewayInUse() ? dottedOctets(c.settings.DefaultGateway) : std::string("not in use");
}

// Only a count of 1 takes the singular: "1 input byte", but "0 input bytes".
std::string bytesText(std::size_t count, const char* direction)
{
    return std::to_string(count) + " " + direction + (count == 1 ? " byte" : " bytes");
}

// Above this the two sides of a diff are read one after the other.
constexpr std::size_t kSideBySideLimit = std::size_t { 64 } << 20;

// The size of a project's DefOffset.xml, 0 for anything else.
std::size_t offsetMapBytes(const std::string& path)
{
    if (!isProjectFolder(path))
        return 0;
    // A map whose size cannot be had counts as 0, so it never forces the one-after-the-other
    // reading. Its absence is left for the loader to deal with.
    return regularFileSize(defOffsetFilePath(path)).value_or(0);
}

// Adds the quotes and escapes nothing, since the result is for people. diffJson passes the
// finished text through json::quote.
std::string quotedText(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

// Each setting is compared as the text the user will see, so a change is reported exactly when its
// two shown values differ.
void compareSettings(const Configuration& a, const Configuration& b, std::vector<Change>& changes)
{
    const auto add = [&](const char* field, const char* label, const std::string& from, const std::string& to) {
        if (from == to)
            return;
        Change change;
        change.area = Change::Area::Settings;
        change.field = field;
        change.from = from;
        change.to = to;
        change.text = std::string(label) + " " + from + kArrow + to;
        changes.push_back(std::move(change));
    };
    const ImageSettings& sa = a.settings;
    const ImageSettings& sb = b.settings;
    add("ipAddress", "IP address", dottedOctets(sa.IpAddress), dottedOctets(sb.IpAddress));
    add("subnetMask", "Subnet mask", dottedOctets(sa.SubnetMask), dottedOctets(sb.SubnetMask));
    add("defaultGateway", "Default gateway", gatewayText(a), gatewayText(b));
    // An image always carries 44818: the port typed in the project is compared between projects only.
    if (bothProjects(a, b))
        add("port", "EtherNet/IP port", a.port.empty() ? "not set" : a.port, b.port.empty() ? "not set" : b.port);
    // The unit is part of both values, so from and to hold text such as "64 bytes" in the JSON as
    // well, not a bare number.
    add("inputArraySize", "Input array size", std::to_string(sa.EthInputSize) + " bytes",
        std::to_string(sb.EthInputSize) + " bytes");
    add("outputArraySize", "Output array size", std::to_string(sa.EthOutputSize) + " bytes",
        std::to_string(sb.EthOutputSize) + " bytes");
    add("deviceNetId", "DeviceNet ID", std::to_string(sa.DeviceId), std::to_string(sb.DeviceId));
    add("baudRate", "DeviceNet baud rate", baudRateText(sa.BaudRate), baudRateText(sb.BaudRate));
}

// Pairs of slave indexes (in A, in B) with the same node ID: the longest
// common subsequence of the two lists, in order.
std::vector<std::pair<std::size_t, std::size_t>> matchSlaves(const Configuration& a, const Configuration& b)
{
    const std::size_t n = a.slaves.size();
    const std::size_t m = b.slaves.size();
    // length[i][j] is the size of the longest common subsequence of A's slaves from i on and B's
    // from j on. The extra last row and column stay 0 and stand for an exhausted list, so i + 1
    // and j + 1 need no bounds check.
    std::vector<std::vector<std::size_t>> length(n + 1, std::vector<std::size_t>(m + 1, 0));
    // Runs from the ends to the front because each cell needs the cells after it. Testing before
    // decrementing keeps the unsigned index from wrapping below 0, also for an empty list.
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            length[i][j] = a.slaves[i].nodeId == b.slaves[j].nodeId ? length[i + 1][j + 1] + 1
                                                                    : std::max(length[i + 1][j], length[i][j + 1]);
        }
    }
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    // Walks the table from the front. With node IDs 5, 7, 9 in A and 7, 9, 5 in B, skipping A's 5
    // keeps a length of 2 and skipping B's 7 only 1, so the pairs are (1, 0) and (2, 1). Slave 5
    // stays unpaired on both sides and is reported as removed from row 1 and added at row 3.
    for (std::size_t i = 0, j = 0; i < n && j < m;) {
        if (a.slaves[i].nodeId == b.slaves[j].nodeId) {
            pairs.emplace_back(i++, j++);
        } else if (length[i + 1][j] >= length[i][j + 1]) {
            // A tie skips the slave of A. For 1, 2 against 2, 1 this pairs slave 2, while slave 1
            // becomes a removal and an addition.
            ++i;
        } else {
            ++j;
        }
    }
    return pairs;
}

// Compares the slave lists of two configurations and appends what it finds to the caller's list.
// It holds references only, so both configurations and the list must outlive it.
class Differ {
public:
    Differ(const Configuration& a, const Configuration& b, std::vector<Change>& changes)
        : m_a(a)
        , m_b(b)
        , m_changes(changes)
    {
        std::map<int, int> countA;
        std::map<int, int> countB;
        for (const ConfiguredSlave& s : a.slaves)
            ++countA[s.nodeId];
        for (const ConfiguredSlave& s : b.slaves)
            ++countB[s.nodeId];
        // A node ID that occurs twice in either list is ambiguous for both, so that texts about
        // either side name the row too.
        for (const auto& [id, count] : countA)
            m_ambiguous[id] = count > 1;
        // For an ID that only B has, the lookup inserts false first, so B's own count decides.
        for (const auto& [id, count] : countB)
            m_ambiguous[id] = m_ambiguous[id] || count > 1;
    }

    void run()
    {
        const auto pairs = matchSlaves(m_a, m_b);
        std::vector<bool> matchedA(m_a.slaves.size(), false);
        std::vector<bool> matchedB(m_b.slaves.size(), false);
        for (const auto& [i, j] : pairs) {
            matchedA[i] = true;
            matchedB[j] = true;
        }
        // Byte changes are gathered apart while removed, added and matched write slave changes
        // straight to m_changes. Appending them at the end is what keeps the two groups separate.
        std::vector<Change> mapChanges;
        for (std::size_t i = 0; i < m_a.slaves.size(); ++i) {
            if (!matchedA[i])
                removed(i, matchedA, mapChanges);
        }
        for (std::size_t j = 0; j < m_b.slaves.size(); ++j) {
            if (!matchedB[j])
                added(j, matchedB, mapChanges);
        }
        for (const auto& [i, j] : pairs)
            matched(i, j, mapChanges);
        // Slave changes first, then the bytes, each in row order of B (A for removed slaves).
        const auto row = [](const Change& c) { return c.rowB ? c.rowB : c.rowA; };
        // The sort must be stable: within one row it keeps the order of insertion, so a
        // followed-row note stays ahead of the byte changes it explains. Rows start at 1, so a
        // rowB of 0 means that B lacks the slave and A's row is used.
        std::stable_sort(
            mapChanges.begin(), mapChanges.end(), [&](const Change& x, const Change& y) { return row(x) < row(y); });
        m_changes.insert(m_changes.end(), mapChanges.begin(), mapChanges.end());
    }

private:
    // The row shown is the slave's own, in the list it was taken from. A repeated ID gives "slave
    // 7 (row 3)", a unique one just "slave 7".
    std::string name(const ConfiguredSlave& slave, bool withRow = false) const
    {
        const auto it = m_ambiguous.find(slave.nodeId);
        const bool ambiguous = it != m_ambiguous.end() && it->second;
        return "slave " + std::to_string(slave.nodeId)
            + (ambiguous || withRow ? " (row " + std::to_string(slave.row) + ")" : std::string());
    }

    // Gives, for example, "4 input bytes, 1 output byte", followed by the quoted mnemonic if it is
    // wanted and not empty.
    std::string describe(const ConfiguredSlave& s, bool mnemonic) const
    {
        std::string text = bytesText(s.inputSize, "input") + ", " + bytesText(s.outputSize, "output");
        if (mnemonic && !s.mnemonic.empty())
            text += ", " + quotedText(s.mnemonic);
        return text;
    }

    // At least one of `a` and `b` is given.
    Change slaveChange(Change::Kind kind, const ConfiguredSlave* a, const ConfiguredSlave* b) const
    {
        Change change;
        change.area = Change::Area::Slaves;
        change.kind = kind;
        // With both sides given it makes no difference which ID is taken, because matchSlaves
        // pairs equal node IDs only. A missing side keeps row 0, which the JSON shows as null.
        change.slaveId = a ? a->nodeId : b ? b->nodeId : 0;
        change.rowA = a ? a->row : 0;
        change.rowB = b ? b->row : 0;
        return change;
    }

    void removed(std::size_t i, const std::vector<bool>& matchedA, std::vector<Change>& mapChanges)
    {
        const ConfiguredSlave& s = m_a.slaves[i];
        Change change = slaveChange(Change::Kind::Removed, &s, nullptr);
        change.text
            = name(s) + " removed from row " + std::to_string(s.row) + " (" + describe(s, m_a.hasMnemonics()) + ")";
        // The sentence about later slaves is added only if a paired slave follows in A. Starting
        // the search at i itself does no harm, since the removed slave is unpaired.
        if (std::find(matchedA.begin() + static_cast<std::ptrdiff_t>(i), matchedA.end(), true) != matchedA.end())
            change.text += ": the slaves after it move up a row, and the offset map, matched by row, does not "
                           "move with them";
        m_changes.push_back(std::move(change));
        placedBytesOfOneSide(s, Side::A, mapChanges);
    }

    void added(std::size_t j, const std::vector<bool>& matchedB, std::vector<Change>& mapChanges)
    {
        const ConfiguredSlave& s = m_b.slaves[j];
        Change change = slaveChange(Change::Kind::Added, nullptr, &s);
        change.text = name(s) + " added at row " + std::to_string(s.row) + " (" + describe(s, m_b.hasMnemonics()) + ")";
        // As in removed, but looking for a paired slave further down B's list.
        if (std::find(matchedB.begin() + static_cast<std::ptrdiff_t>(j), matchedB.end(), true) != matchedB.end())
            change.text += ": the slaves after it move down a row, and the offset map, matched by row, does not "
                           "move with them";
        m_changes.push_back(std::move(change));
        placedBytesOfOneSide(s, Side::B, mapChanges);
    }

    enum class Side { A, B };

    // Each placed byte of a slave that only one side has, as a map change.
    void placedBytesOfOneSide(const ConfiguredSlave& s, Side side, std::vector<Change>& mapChanges) const
    {
        for (const ByteDirection d : kByteDirections) {
            const auto& positions = s.positions[d];
            for (std::size_t x = 0; x < positions.size(); ++x) {
                const std::int32_t p = positions[x];
                // A byte that was not placed on the one side that has it leaves nothing to report
                // in the map.
                if (p == kNotPlaced)
                    continue;
                mapChanges.push_back(side == Side::A
                        ? byteChange(&s, nullptr, d, x, p, kNotPlaced, "was placed at " + std::to_string(p))
                        : byteChange(nullptr, &s, d, x, kNotPlaced, p, "placed at " + std::to_string(p)));
            }
        }
    }

    // Makes a position change. The name comes from B when B has the slave, so a row in the text is
    // the new one. For a mnemonic change, matched replaces the kind afterwards.
    Change byteChange(const ConfiguredSlave* a, const ConfiguredSlave* b, ByteDirection direction, std::size_t byte,
        std::int32_t from, std::int32_t to, const std::string& what) const
    {
        Change change = slaveChange(Change::Kind::Position, a, b);
        change.area = Change::Area::Map;
        change.direction = direction;
        change.byte = static_cast<std::int32_t>(byte);
        change.positionA = from;
        change.positionB = to;
        change.text
            = name(b ? *b : *a) + " " + directionName(direction) + " byte " + std::to_string(byte) + ": " + what;
        return change;
    }

    static std::string positionText(std::int32_t position)
    {
        return position == kNotPlaced ? std::string("None") : "placed at " + std::to_string(position);
    }

    // True when B's slave at `row` carries, for the bytes both have, the
    // placements that A's slave at that row had: the offset map kept the row.
    bool placementsFollowedRow(const ConfiguredSlave& slaveB) const
    {
        // Rows are 1-based and the vector is 0-based. Element row - 1 is taken to be the slave of
        // that row, so the lists must be in row order without gaps.
        const std::size_t index = slaveB.row - 1;
        if (index >= m_a.slaves.size())
            return false;
        const ConfiguredSlave& before = m_a.slaves[index];
        bool anyPlaced = false;
        for (const ByteDirection d : kByteDirections) {
            const auto& pa = before.positions[d];
            const auto& pb = slaveB.positions[d];
            // Sizes may differ, so only the bytes both slaves have are compared: a slave of 4
            // bytes against one of 2 is judged by the first 2.
            for (std::size_t x = 0; x < std::min(pa.size(), pb.size()); ++x) {
                if (pa[x] != pb[x])
                    return false;
                // Two slaves without a placed byte agree trivially, which says nothing about the
                // map. At least one real position must agree for the answer to be true.
                anyPlaced = anyPlaced || pa[x] != kNotPlaced;
            }
        }
        return anyPlaced;
    }

    // Reports a paired slave: its row, sizes and mnemonic go to the slave changes, its bytes to
    // mapChanges. One slave can give several changes, one for each property that differs.
    void matched(std::size_t i, std::size_t j, std::vector<Change>& mapChanges)
    {
        const ConfiguredSlave& sa = m_a.slaves[i];
        const ConfiguredSlave& sb = m_b.slaves[j];
        const auto field = [&](const char* key, const char* label, const std::string& from, const std::string& to) {
            if (from == to)
                return;
            Change change = slaveChange(Change::Kind::Changed, &sa, &sb);
            change.field = key;
            change.from = from;
            change.to = to;
            change.text = name(sb) + ": " + label + " " + from + kArrow + to;
            m_changes.push_back(std::move(change));
        };
        if (sa.row != sb.row) {
            Change change = slaveChange(Change::Kind::Moved, &sa, &sb);
            change.text = name(sb) + ": row " + std::to_string(sa.row) + kArrow + std::to_string(sb.row);
            m_changes.push_back(std::move(change));
        }
        field("inputBytes", "input bytes", std::to_string(sa.inputSize), std::to_string(sb.inputSize));
        field("outputBytes", "output bytes", std::to_string(sa.outputSize), std::to_string(sb.outputSize));
        const bool mnemonics = bothMnemonics(m_a, m_b);
        if (mnemonics)
            field("mnemonic", "mnemonic", quotedText(sa.mnemonic), quotedText(sb.mnemonic));

        std::vector<Change> bytes;
        for (const ByteDirection d : kByteDirections) {
            const auto& pa = sa.positions[d];
            const auto& pb = sb.positions[d];
            // Runs to the longer side and treats a byte the other side lacks as not placed. A
            // slave growing from 2 to 3 bytes, with the new one at 20, gives "None → placed at 20"
            // for byte 2.
            for (std::size_t x = 0; x < std::max(pa.size(), pb.size()); ++x) {
                const std::int32_t from = x < pa.size() ? pa[x] : kNotPlaced;
                const std::int32_t to = x < pb.size() ? pb[x] : kNotPlaced;
                if (from != to) {
                    // "position 12 → 20", "placed at 4 → None", "None → placed at 4"
                    const std::string what = from != kNotPlaced && to != kNotPlaced
                        ? "position " + std::to_string(from) + kArrow + std::to_string(to)
                        : positionText(from) + kArrow + positionText(to);
                    bytes.push_back(byteChange(&sa, &sb, d, x, from, to, what));
                }
                // Checked apart from the position, so a byte that was both moved and renamed gives
                // two changes.
                if (mnemonics && sa.byteMnemonic(d, x) != sb.byteMnemonic(d, x)) {
                    Change change = byteChange(&sa, &sb, d, x, from, to,
                        "mnemonic " + quotedText(sa.byteMnemonic(d, x)) + kArrow + quotedText(sb.byteMnemonic(d, x)));
                    // This change carries from and to but no field name, which is why diffJson
                    // tests for this kind as well as for a field.
                    change.kind = Change::Kind::Mnemonic;
                    change.from = sa.byteMnemonic(d, x);
                    change.to = sb.byteMnemonic(d, x);
                    bytes.push_back(std::move(change));
                }
            }
        }
        // Renamed bytes are in the same list, so the kind is tested: a new mnemonic alone is no
        // sign of moved placements.
        const bool moved
            = std::any_of(bytes.begin(), bytes.end(), [](const Change& c) { return c.kind == Change::Kind::Position; });
        // Suppose A has slave 5 at row 1 with its byte at 0, and slave 7 at row 2 with its byte at
        // 10. Slave 5 is removed and the map stays as it was. Slave 7 is then at row 1 with its
        // byte at 0, which is what row 1 held in A, so the note is added beside the change from 10
        // to 0.
        if (sa.row != sb.row && moved && placementsFollowedRow(sb)) {
            Change change = slaveChange(Change::Kind::FollowedRow, &sa, &sb);
            change.area = Change::Area::Map;
            // The index into A's list is in range because placementsFollowedRow returns false for
            // a row beyond its end.
            change.text = name(sb) + ", now at row " + std::to_string(sb.row) + ", has the placements stored for row "
                + std::to_string(sb.row) + ", which were " + name(m_a.slaves[sb.row - 1])
                + "'s: the offset map is matched to the slave list by row, not by slave";
            mapChanges.push_back(std::move(change));
        }
        mapChanges.insert(mapChanges.end(), bytes.begin(), bytes.end());
    }

    const Configuration& m_a;
    const Configuration& m_b;
    // The caller's list, which already holds the settings changes when run starts. This class only
    // appends to it.
    std::vector<Change>& m_changes;
    // By node ID: true when the ID occurs more than once in at least one of the two lists.
    std::map<int, bool> m_ambiguous;
};

void compareImages(const Configuration& a, const Configuration& b, std::vector<Change>& changes)
{
    const auto report = [&](const Configuration& self, const Configuration& other, const char* side) {
        for (const std::string& error : self.imageErrors) {
            // An error that both images have is no difference between them, so only those of one
            // side are reported, under that side's letter.
            if (std::find(other.imageErrors.begin(), other.imageErrors.end(), error) == other.imageErrors.end()) {
                Change change;
                change.area = Change::Area::Image;
                change.text = std::string(side) + ": " + error;
                changes.push_back(std::move(change));
            }
        }
    };
    report(a, b, "A");
    report(b, a, "B");
    // Tests the whole list, including settings and slave changes. If anything has been reported
    // already, the differing bytes need no entry of their own.
    if (!changes.empty() || a.image == b.image)
        return;
    // Finds the first differing byte only, and its number counts from 0: if bytes 0 to 99 agree,
    // the text names byte 100 at the earliest.
    const auto at = std::mismatch(a.image.begin(), a.image.end(), b.image.begin());
    Change change;
    change.area = Change::Area::Image;
    change.text = "The images differ at byte " + std::to_string(at.first - a.image.begin())
        + ", which carries no setting, slave or placement";
    changes.push_back(std::move(change));
}

const char* areaName(Change::Area area)
{
    switch (area) {
    case Change::Area::Settings:
        return "settings";
    case Change::Area::Slaves:
        return "slaves";
    case Change::Area::Map:
        return "map";
    // Leaves the switch so that the return below also ends the function for a value outside the
    // enumeration.
    case Change::Area::Image:
        break;
    }
    return "image";
}

std::string sideText(const Configuration& c)
{
    return c.source == Configuration::Source::Project ? "project " + quotedText(c.name) : std::string("image");
}

// Row 0 means that the slave is not on that side. Real rows start at 1, so no row is lost by
// writing it as null.
std::string jsonRow(std::size_t row)
{
    return row ? std::to_string(row) : std::string("null");
}

std::string jsonPosition(std::int32_t position)
{
    return position == kNotPlaced ? std::string("null") : std::to_string(position);
}

std::string jsonSide(const Configuration& c)
{
    return "{" + json::pathMember("path", c.path) + ", \"kind\": \""
        + (c.source == Configuration::Source::Project ? "project" : "image") + "\", \"name\": " + json::quote(c.name)
        + "}";
}

} // namespace

// The table is indexed by the enumeration's value. A new kind needs its name at the same place
// here, or the lookup gives another kind's name or reads past the end. The empty first name is for
// changes without a kind, and diffJson writes a kind only for slave and map changes.
const char* changeKindName(ConfigurationChange::Kind kind)
{
    // In the order of the enumeration.
    static constexpr const char* kNames[]
        = { "", "added", "removed", "changed", "moved", "position", "mnemonic", "followed-row" };
    return kNames[static_cast<std::size_t>(kind)];
}

// The order of the three calls matters: compareImages looks at what the first two have added
// before it reports a bare byte difference.
ConfigurationDiff diffConfigurations(const Configuration& a, const Configuration& b)
{
    ConfigurationDiff diff;
    compareSettings(a, b, diff.changes);
    Differ(a, b, diff.changes).run();
    compareImages(a, b, diff.changes);
    return diff;
}

// Loads both sides without digests. A failed load is not handled here: each side carries its own
// error text, which the caller must check before comparing.
std::pair<ConfigurationLoad, ConfigurationLoad> loadConfigurationPair(const std::string& a, const std::string& b)
{
    // One image is enough to skip the mnemonics on both sides, since they are compared only
    // between two projects.
    const Mnemonics mnemonics = isProjectFolder(a) && isProjectFolder(b) ? Mnemonics::Read : Mnemonics::Skip;
    // Read side by side on two cores, unless the offset maps are large: each
    // reading holds its map file's bytes at its peak, and a comparison needs
    // only what is read, so large sides are read one after the other.
    if (offsetMapBytes(a) + offsetMapBytes(b) > kSideBySideLimit) {
        // The first side is finished before the second starts, so their peaks in memory do not add
        // up. The limit applies to the sum: maps of 40 and 30 MiB come here, two of 32 MiB do not.
        ConfigurationLoad loadA = loadConfiguration(a, mnemonics, Digests::Skip);
        return { std::move(loadA), loadConfiguration(b, mnemonics, Digests::Skip) };
    }
    // The launch policy forces a thread of its own; the default could put the work off until get.
    // The lambda uses the parameters by reference, which holds because the future waits for its
    // thread when destroyed, even if loading B throws.
    auto loadA = std::async(std::launch::async, [&] { return loadConfiguration(a, mnemonics, Digests::Skip); });
    ConfigurationLoad loadB = loadConfiguration(b, mnemonics, Digests::Skip);
    // get waits for A's reading and rethrows here whatever exception ended it.
    return { loadA.get(), std::move(loadB) };
}

std::string diffText(const Configuration& a, const Configuration& b, const ConfigurationDiff& diff)
{
    // Equal configurations give an empty text, without even the two lines that name the sides.
    if (diff.equal())
        return std::string();
    std::ostringstream out;
    out << "A: " << a.path << " (" << sideText(a) << ")\nB: " << b.path << " (" << sideText(b) << ")\n";
    const char* headings[] = { "Settings", "Slaves", "Map", "Image" };
    // Must keep the order of the headings above, as the loop uses one index for both.
    const Change::Area areas[]
        = { Change::Area::Settings, Change::Area::Slaves, Change::Area::Map, Change::Area::Image };
    // One pass over all changes for each area. This groups them under their heading whatever their
    // order in the list, keeps that order within an area, and prints no heading for an area
    // without changes.
    for (std::size_t k = 0; k < 4; ++k) {
        bool first = true;
        for (const Change& change : diff.changes) {
            if (change.area != areas[k])
                continue;
            if (first)
                out << headings[k] << '\n';
            first = false;
            out << "  " << change.text << '\n';
        }
    }
    return out.str();
}

std::string diffJson(const Configuration& a, const Configuration& b, const ConfigurationDiff& diff)
{
    std::ostringstream out;
    out << "{\n  \"schema\": \"qs20418-diff\",\n  \"schemaVersion\": " << kDiffSchemaVersion
        << ",\n  \"a\": " << jsonSide(a) << ",\n  \"b\": " << jsonSide(b)
        << ",\n  \"equal\": " << (diff.equal() ? "true" : "false") << ",\n  \"changes\": [";
    // The comma goes before each element but the first, so none is left trailing after the last.
    for (std::size_t i = 0; i < diff.changes.size(); ++i) {
        const Change& c = diff.changes[i];
        out << (i ? ",\n    " : "\n    ") << "{\"area\": \"" << areaName(c.area) << "\"";
        if (c.area == Change::Area::Slaves || c.area == Change::Area::Map)
            out << ", \"kind\": \"" << changeKindName(c.kind) << "\", \"slaveId\": " << c.slaveId
                << ", \"rowA\": " << jsonRow(c.rowA) << ", \"rowB\": " << jsonRow(c.rowB);
        // A followed-row change is about the whole slave and has no byte set, so the test on the
        // byte leaves these members out for it.
        if (c.area == Change::Area::Map && c.byte >= 0)
            out << ", \"direction\": \"" << directionName(c.direction) << "\", \"byte\": " << c.byte
                << ", \"positionA\": " << jsonPosition(c.positionA) << ", \"positionB\": " << jsonPosition(c.positionB);
        // The kind is tested too because a byte's mnemonic change has no field name, yet its from
        // and to must be written, even when one of them is empty.
        if (!c.field.empty() || c.kind == Change::Kind::Mnemonic)
            out << (c.field.empty() ? "" : ", \"field\": " + json::quote(c.field))
                << ", \"from\": " << json::quote(c.from) << ", \"to\": " << json::quote(c.to);
        out << ", \"text\": " << json::quote(c.text) << "}";
    }
    // Without changes the bracket closes on the same line, giving "[]".
    out << (diff.changes.empty() ? "]" : "\n  ]") << "\n}\n";
    return out.str();
}

} // namespace qs
