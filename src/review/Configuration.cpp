#include "review/Configuration.h"

#include "common/Error.h"
#include "common/Expected.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/ProjectFiles.h"
#include "common/Sha256.h"
#include "dnet/CatalogueCheck.h"
#include "image/ImageCheck.h"
#include "image/ImageComposer.h"
#include "offsets/OffsetMap.h"
#include "settings/CommSettings.h"
#include "workspace/Workspace.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace qs {
namespace {

// The record's fields; its bytes' positions come from the image
// (placeImageEntries) or the offset map.
ConfiguredSlave slaveFromRecord(const SlaveRecord& record, std::size_t row)
{
    ConfiguredSlave slave;
    slave.row = row;
    slave.nodeId = record.NodeId;
    slave.inputSize = record.InputSize;
    slave.outputSize = record.OutputSize;
    slave.inputStart = record.InputStart;
    slave.outputStart = record.OutputStart;
    return slave;
}

// Puts each used map entry's position on its slave byte, every other byte
// not placed; the image check reports an entry that fits no slave.
void placeImageEntries(const PerDirection<std::vector<MapEntry>>& entries, const std::vector<SlaveRecord>& records,
    std::vector<ConfiguredSlave>& slaves)
{
    for (const ByteDirection direction : kByteDirections) {
        for (std::size_t i = 0; i < slaves.size(); ++i)
            slaves[i].positions[direction].assign(slaveSize(records[i], direction), kNotPlaced);
        const std::vector<MapEntry>& used = entries[direction];
        const std::vector<SlaveByte> bytes = entrySlaveBytes(used, records, direction);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            slaves[bytes[i].slave].positions[direction][bytes[i].byte] = used[i].EtherNetIpOffset;
    }
}

// One slave's bytes as the offset map gives them: the position the image
// holds for each (kNotPlaced when not passed) and its mnemonic.
struct MapBytes {
    PerDirection<std::vector<std::int32_t>> positions;
    PerDirection<SparseTexts> mnemonics;
};

// Every byte of the slaves the offset map reader reads: not passed, no mnemonic.
std::vector<MapBytes> unplacedBytes(const OffsetMap& slaves)
{
    std::vector<MapBytes> bytes(slaves.size());
    for (std::size_t i = 0; i < slaves.size(); ++i) {
        for (const ByteDirection direction : kByteDirections) {
            const std::size_t count = declaredByteCount(slaves[i], direction);
            bytes[i].positions[direction].assign(count, kNotPlaced);
            bytes[i].mnemonics[direction] = SparseTexts(count);
        }
    }
    return bytes;
}

// What OffsetsReader reads of each row, kept as a configuration keeps it
// (image positions rather than offset texts), so the largest map is not
// held twice, once as read and once converted; the damage is told as
// OffsetsReader tells it.
class MapBytesReader final : public defoffsetfile::RowVisitor {
public:
    MapBytesReader(const std::string& path, std::vector<MapBytes>& bytes)
        : m_bytes(bytes)
        , m_damage(path)
    {
    }

    void row(std::size_t slave, ByteDirection direction, std::size_t byte, const Row& row) override
    {
        if (slave >= m_bytes.size())
            return;
        std::vector<std::int32_t>& positions = m_bytes[slave].positions[direction];
        if (byte >= positions.size())
            return;
        if (row.offset) {
            const std::int32_t position = offsetPosition(row.offset->value);
            if (position >= 0)
                positions[byte] = qs::imagePosition(position);
        }
        SparseTexts& mnemonics = m_bytes[slave].mnemonics[direction];
        // An empty mnemonic in a list without texts changes nothing (most rows).
        if (row.mnemonic && !(row.mnemonic->value.empty() && mnemonics.allEmpty()))
            mnemonics.set(byte, row.mnemonic->value);
        m_damage.row(slave, direction, byte, row);
    }

    void rowCopies(
        std::size_t slave, ByteDirection direction, std::size_t byte, std::size_t count, const Row& row) override
    {
        // Rows not passed, with both attributes and no mnemonic, change
        // nothing in a list that has no mnemonic yet: the rows of a large map.
        if (slave < m_bytes.size() && row.offset && row.mnemonic && row.mnemonic->value.empty()
            && m_bytes[slave].mnemonics[direction].allEmpty() && offsetPosition(row.offset->value) < 0)
            return;
        RowVisitor::rowCopies(slave, direction, byte, count, row);
    }

    void slaveEnd(std::size_t slave, const PerDirection<bool>& found) override
    {
        if (slave >= m_bytes.size())
            return;
        const MapBytes& bytes = m_bytes[slave];
        m_damage.slaveEnd(slave, found,
            { { bytes.positions[ByteDirection::Input].size(), bytes.positions[ByteDirection::Output].size() } });
    }

    const ErrorText& problem() const { return m_damage.problem(); }

private:
    std::vector<MapBytes>& m_bytes;
    OffsetMapDamage m_damage;
};

// The slave list and offset map as their own readers see them, read from the
// composer's parse of each file.
struct OffsetMapRead {
    SlavesLoad slaves; // the records without their lists
    std::vector<MapBytes> bytes; // one per record once the offset map is read
    ErrorText offsetsError;
};

// Takes offsets and mnemonics from the offset map reader when it read the
// same slaves as the composer: true then; otherwise the image's placements
// stand.
bool takeOffsetMap(OffsetMapRead offsetMap, Configuration& c)
{
    SlavesLoad& load = offsetMap.slaves;
    if (load.error) {
        c.readerNotes.push_back(
            unhandledErrorText(*load.error) + " The placements are shown as the image holds them, without mnemonics.");
        return false;
    }
    bool same = load.map.size() == c.slaves.size();
    for (std::size_t i = 0; same && i < load.map.size(); ++i) {
        same = load.map[i].ID == c.slaves[i].nodeId
            && declaredByteCount(load.map[i], ByteDirection::Input) == c.slaves[i].inputSize
            && declaredByteCount(load.map[i], ByteDirection::Output) == c.slaves[i].outputSize;
    }
    if (!same) {
        c.readerNotes.push_back("The slave list reads differently for the offset map than for the image; the "
                                "placements are shown as the image holds them, without mnemonics.");
        return false;
    }
    if (offsetMap.offsetsError)
        c.readerNotes.push_back(unhandledErrorText(*offsetMap.offsetsError));
    c.mnemonicsRead = true;

    // No offset map file: every byte as a fresh map has it.
    if (offsetMap.bytes.size() != load.map.size())
        offsetMap.bytes = unplacedBytes(load.map);
    for (std::size_t i = 0; i < load.map.size(); ++i) {
        MapBytes& read = offsetMap.bytes[i];
        ConfiguredSlave& slave = c.slaves[i];
        slave.mnemonic = load.rows[i].Mnemonic;
        for (const ByteDirection direction : kByteDirections) {
            slave.positions[direction] = std::move(read.positions[direction]);
            slave.byteMnemonics[direction] = std::move(read.mnemonics[direction]);
        }
    }
    return true;
}

ErrorText digestImage(Configuration& c)
{
    Expected<std::string> digest
        = sha256Hex(std::string_view(reinterpret_cast<const char*>(c.image.data()), c.image.size()));
    if (!digest)
        return digest.error();
    c.imageSha256 = std::move(*digest);
    return std::nullopt;
}

// The digests of the three project files, taken from the pieces the
// composer reads, in the same pass: the largest map file is never held, nor
// read twice.
class ProjectFileDigests {
public:
    explicit ProjectFileDigests(const std::string& folder)
        : m_files { { { kParGenFileName, parGenFilePath(folder) }, { kDNetFileName, dnetFilePath(folder) },
            { kDefOffsetFileName, defOffsetFilePath(folder) } } }
    {
    }

    void add(const std::string& path, std::string_view piece)
    {
        for (File& file : m_files) {
            if (file.path == path) {
                file.sha256.add(piece);
                file.size += piece.size();
                return;
            }
        }
    }

    ErrorText finish(Configuration& c)
    {
        for (File& file : m_files) {
            ProjectFileDigest digest;
            digest.name = file.name;
            if (fileExists(file.path)) {
                digest.present = true;
                digest.size = file.size;
                Expected<std::string> hex = file.sha256.finish();
                if (!hex)
                    return hex.error();
                digest.sha256 = std::move(*hex);
            }
            c.projectFiles.push_back(std::move(digest));
        }
        return digestImage(c);
    }

private:
    struct File {
        File(const char* fileName, std::string filePath)
            : name(fileName)
            , path(std::move(filePath))
        {
        }
        const char* name;
        std::string path;
        Sha256 sha256;
        std::uint64_t size = 0;
    };
    std::array<File, 3> m_files;
};

} // namespace

std::string_view ConfiguredSlave::byteMnemonic(ByteDirection direction, std::size_t byte) const
{
    // The list is empty when no offset map was taken, as for an image file, so an index past its
    // end yields an empty text.
    const SparseTexts& mnemonics = byteMnemonics[direction];
    return byte < mnemonics.size() ? mnemonics[byte] : std::string_view();
}

bool Configuration::gatewayInUse() const
{
    // The composer writes 255.255.255.255 when the gateway is not in use.
    for (const std::uint8_t octet : settings.DefaultGateway) {
        if (octet != 255)
            return true;
    }
    return false;
}

ConfigurationLoad loadProjectConfiguration(const std::string& projectFolder, Mnemonics mnemonics, Digests digests)
{
    ConfigurationLoad result;
    Configuration& c = result.configuration;
    c.source = Configuration::Source::Project;
    c.path = projectFolder;
    const std::string folder = withoutTrailingSeparators(projectFolder);
    c.name = lastName(folder);
    if (!folder.empty() && !folderExists(folder)) {
        result.error = quoted(projectFolder) + " is not a folder.";
        return result;
    }
    if (ErrorText error = checkProjectFolder(projectFolder)) {
        result.error = std::move(error);
        return result;
    }

    OffsetMapRead offsetMap;
    std::optional<MapBytesReader> offsetsReader;
    c.hasSettingsFile = false;
    ParsedFileReader alsoRead;
    if (mnemonics == Mnemonics::Read) {
        alsoRead.slaveList = [&](const std::string& path, const SlaveRows& rows) {
            offsetMap.slaves = slaveCountsFromRows(rows, path);
        };
        alsoRead.offsetMap = [&](const std::string& path) -> defoffsetfile::RowVisitor* {
            if (offsetMap.slaves.error)
                return nullptr;
            offsetMap.bytes = unplacedBytes(offsetMap.slaves.map);
            return &offsetsReader.emplace(path, offsetMap.bytes);
        };
    }
    alsoRead.settings = [&](const std::string&, const pargenfile::ElementTexts& texts) {
        c.hasSettingsFile = true;
        c.port = commSettingsFrom(texts).Eth_PORT;
    };
    std::optional<ProjectFileDigests> fileDigests;
    if (digests == Digests::Take) {
        fileDigests.emplace(folder);
        alsoRead.bytesRead
            = [&fileDigests](const std::string& path, std::string_view piece) { fileDigests->add(path, piece); };
    }

    // The composer's tables are large enough to keep off the stack.
    auto composer = std::make_unique<ImageComposer>();
    if (ErrorText error = composer->composeImage(folder, alsoRead)) {
        result.error = std::move(error);
        return result;
    }
    c.image = composer->image();
    c.settings = composer->settings();
    const std::vector<SlaveRecord> records(composer->slaveTable().begin(),
        composer->slaveTable().begin() + std::min<std::size_t>(c.settings.SlaveCount, kSlaveRecordCount));
    c.slaves.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        c.slaves.push_back(slaveFromRecord(records[i], i + 1));
    if (offsetsReader)
        offsetMap.offsetsError = offsetsReader->problem();
    offsetsReader.reset();
    if (mnemonics == Mnemonics::Skip || !takeOffsetMap(std::move(offsetMap), c)) {
        PerDirection<std::vector<MapEntry>> entries;
        for (const ByteDirection direction : kByteDirections) {
            const EntryMap& map = composer->entryMap(direction);
            entries[direction].assign(map.begin(), map.begin() + entryCount(c.settings, direction));
        }
        placeImageEntries(entries, records, c.slaves);
    }
    if (fileDigests)
        result.error = fileDigests->finish(c);
    return result;
}

ConfigurationLoad loadImageConfiguration(const std::string& path, Digests digests)
{
    ConfigurationLoad result;
    Configuration& c = result.configuration;
    c.source = Configuration::Source::Image;
    c.path = path;
    c.name = lastName(path);
    c.hasSettingsFile = false;

    // The size first: a file of gigabytes is refused at once, without being read.
    const Expected<std::size_t> fileSize = regularFileSize(path);
    if (!fileSize) {
        result.error = fileSize.error();
        return result;
    }
    if (*fileSize != kImageSize) {
        result.error = quoted(path) + " is not a configuration image: " + checkImageSize(*fileSize).errors.front();
        return result;
    }
    // A file that grew since is not read into more than an image's room.
    std::string content(kImageSize, '\0');
    const Expected<FileBlock> read
        = readWholeFile(path, [&](std::size_t capacity) { return capacity == kImageSize ? content.data() : nullptr; });
    ErrorText error = errorOf(read);
    if (!error && read->size != kImageSize)
        error = quoted(path) + " is not a configuration image: " + checkImageSize(read->size).errors.front();
    if (error) {
        result.error = std::move(error);
        return result;
    }
    const ImageCheck checked = checkImage(content);
    if (!checked.decoded) {
        result.error = quoted(path) + " is not a configuration image: " + checked.errors.front();
        return result;
    }
    std::copy(content.begin(), content.end(), c.image.begin());
    c.settings = checked.settings;
    for (std::size_t i = 0; i < checked.slaves.size(); ++i)
        c.slaves.push_back(slaveFromRecord(checked.slaves[i], i + 1));
    placeImageEntries(checked.entries, checked.slaves, c.slaves);
    c.imageErrors = checked.errors;
    if (digests == Digests::Take)
        result.error = digestImage(c);
    return result;
}

ErrorText checkProjectFolder(const std::string& projectFolder)
{
    const std::string folder = withoutTrailingSeparators(projectFolder);
    const auto present = [](const std::string& path) {
        struct stat info { };
        // lstat counts a symbolic link even when its target is gone. A failure other than ENOENT
        // also counts as present, so a file that cannot be examined does not make the folder look
        // like something else.
        return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
    };
    if (present(parGenFilePath(folder)) || present(dnetFilePath(folder)) || present(defOffsetFilePath(folder)))
        return std::nullopt;
    if (DIR* bin = ::opendir(imageFolderPath(folder).c_str())) {
        bool empty = true;
        while (const dirent* entry = ::readdir(bin)) {
            const std::string name = entry->d_name;
            // Stays true only while nothing but "." and ".." turns up; one other entry makes it
            // false for good.
            empty = empty && (name == "." || name == "..");
        }
        ::closedir(bin);
        if (empty || present(imageFilePath(folder)))
            return std::nullopt;
    }
    return quoted(projectFolder) + " is not a project folder: it holds none of " + kParGenFileName + ", "
        + kDNetFileName + " and " + kDefOffsetFileName + ", nor the " + kImageFolderName
        + " folder of a new project (empty or holding " + kImageFileName + ").";
}

bool isProjectFolder(const std::string& path)
{
    // Tests only that the folder exists; its contents are judged by checkProjectFolder during
    // loading.
    return folderExists(withoutTrailingSeparators(path));
}

ConfigurationLoad loadConfiguration(const std::string& path, Mnemonics mnemonics, Digests digests)
{
    const std::string trimmed = withoutTrailingSeparators(path);
    // Folders are tried first. `mnemonics` has no effect on an image file, which is loaded without
    // an offset map.
    if (folderExists(trimmed))
        return loadProjectConfiguration(path, mnemonics, digests);
    if (!fileExists(trimmed)) {
        ConfigurationLoad result;
        result.configuration.path = path;
        result.error = quoted(path) + " is neither a project folder nor an image file.";
        return result;
    }
    return loadImageConfiguration(path, digests);
}

std::optional<std::string> workspaceCatalogueFolder(const std::string& projectFolder)
{
    const std::optional<std::string> folder = resolvedPath(projectFolder);
    if (!folder)
        return std::nullopt;
    // Only a direct child of the projects folder qualifies: with P and E as the two folder names,
    // /w/P/a gives /w/E, while /w/P/a/b gives nothing. Whether the result exists is not tested.
    const std::string parent = parentFolder(*folder);
    if (lastName(parent) != kProjectsFolderName)
        return std::nullopt;
    return joinPath(parentFolder(parent), kEdsFolderName);
}

void addCatalogueHints(Configuration& c, const eds::Catalogue& catalogue)
{
    if (!c.hasMnemonics())
        return;
    for (const ConfiguredSlave& slave : c.slaves) {
        SlaveRow row;
        row.ID = std::to_string(slave.nodeId);
        row.NB_IN = std::to_string(slave.inputSize);
        row.NB_OUT = std::to_string(slave.outputSize);
        row.Mnemonic = slave.mnemonic;
        if (std::optional<std::string> hint = catalogueHint(row, catalogue))
            c.catalogueHints.push_back(CatalogueHint { slave.row, slave.nodeId,
                "slave " + std::to_string(slave.nodeId) + " (row " + std::to_string(slave.row) + "): " + *hint });
    }
}

std::string dottedOctets(const std::uint8_t (&octets)[4])
{
    return std::to_string(octets[0]) + "." + std::to_string(octets[1]) + "." + std::to_string(octets[2]) + "."
        + std::to_string(octets[3]);
}

std::string baudRateText(std::uint32_t bitsPerSecond)
{
    // Only exact values get a kbit/s text; 1000000, for example, falls to the default and reads
    // "1000000 bit/s".
    switch (bitsPerSecond) {
    case 125000:
        return "125 kbit/s";
    case 250000:
        return "250 kbit/s";
    case 500000:
        return "500 kbit/s";
    case 0:
        return "none (0)";
    default:
        return std::to_string(bitsPerSecond) + " bit/s";
    }
}

} // namespace qs
