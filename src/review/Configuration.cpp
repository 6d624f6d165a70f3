#include "review/Configuration.h"

#include "common/Error.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/ProjectFiles.h"
#include "common/WholeNumber.h"
#include "image/ImageCheck.h"
#include "image/ImageComposer.h"
#include "offsets/OffsetMap.h"
#include "settings/CommSettings.h"

#include <cerrno>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace qs {
namespace {

std::string withoutTrailingSeparators(std::string path)
{
    while (!path.empty() && path.back() == kPathSeparator)
        path.pop_back();
    return path;
}

std::string lastName(const std::string& path)
{
    const std::size_t at = path.rfind(kPathSeparator);
    return at == std::string::npos ? path : path.substr(at + 1);
}

ConfiguredSlave slaveFromRecord(const SlaveRecord& record, std::size_t row)
{
    ConfiguredSlave slave;
    slave.row = row;
    slave.nodeId = record.NodeId;
    slave.inputSize = record.InputSize;
    slave.outputSize = record.OutputSize;
    slave.inputStart = record.InputStart;
    slave.outputStart = record.OutputStart;
    slave.inputPositions.assign(record.InputSize, kNotPlaced);
    slave.outputPositions.assign(record.OutputSize, kNotPlaced);
    return slave;
}

// Gives each used map entry back to its slave byte. The composer packs the
// entries slave by slave in table order and, within a slave, by ascending
// byte, so the first slave (from the current one on) that has the entry's byte
// still ahead of it is the one. Only two slaves sharing a node ID, or a slave
// of more than 1024 bytes, can make an image itself ambiguous; a project is
// read from its offset map and never needs this guess.
void placeEntries(const std::vector<MapEntry>& entries, ByteDirection direction, std::vector<ConfiguredSlave>& slaves)
{
    std::size_t slave = 0;
    std::uint32_t nextByte = 0;
    for (const MapEntry& entry : entries) {
        for (; slave < slaves.size(); ++slave, nextByte = 0) {
            ConfiguredSlave& s = slaves[slave];
            auto& positions = direction == ByteDirection::Input ? s.inputPositions : s.outputPositions;
            const std::uint32_t byte = (entry.ByteRef + 0x10000u - byteRef(s.nodeId, 0)) & 0xFFFFu;
            if (byte >= nextByte && byte < positions.size()) {
                positions[byte] = entry.EtherNetIpOffset;
                nextByte = byte + 1;
                break;
            }
        }
        if (slave == slaves.size())
            return; // the image check reports the entry that fits no slave
    }
}

// The position an offset text gives in the image: the composer's reading
// (not a whole number or negative: not passed) and its 16-bit field.
std::int32_t imagePosition(const std::string& offsetText)
{
    const std::int32_t position = wholeNumberOr(offsetText, kNotPlaced);
    if (position < 0)
        return kNotPlaced;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(position) & 0xFFFFu);
}

std::vector<std::int32_t> imagePositions(const std::vector<std::string>& offsets)
{
    std::vector<std::int32_t> positions;
    positions.reserve(offsets.size());
    for (const std::string& text : offsets)
        positions.push_back(imagePosition(text));
    return positions;
}

// The slave list and offset map as their own readers see them, read from the
// composer's parse of each file.
struct OffsetMapRead {
    SlavesLoad slaves;
    ErrorText offsetsError;
};

// Takes offsets and mnemonics from the offset map reader when it read the
// same slaves as the composer; otherwise the image's placements stand.
void takeOffsetMap(OffsetMapRead offsetMap, Configuration& c)
{
    SlavesLoad& load = offsetMap.slaves;
    if (load.error) {
        c.readerNotes.push_back(
            unhandledErrorText(*load.error) + " The placements are shown as the image holds them, without mnemonics.");
        return;
    }
    bool same = load.map.size() == c.slaves.size();
    for (std::size_t i = 0; same && i < load.map.size(); ++i) {
        same = load.map[i].ID == c.slaves[i].nodeId && load.map[i].NumByteIN == c.slaves[i].inputSize
            && load.map[i].NumByteOUT == c.slaves[i].outputSize;
    }
    if (!same) {
        c.readerNotes.push_back("The slave list reads differently for the offset map than for the image; the "
                                "placements are shown as the image holds them, without mnemonics.");
        return;
    }
    if (offsetMap.offsetsError)
        c.readerNotes.push_back(unhandledErrorText(*offsetMap.offsetsError));
    c.mnemonicsRead = true;

    for (std::size_t i = 0; i < load.map.size(); ++i) {
        SlaveOffsets& read = load.map[i];
        ConfiguredSlave& slave = c.slaves[i];
        slave.mnemonic = load.rows[i].Mnemonic;
        slave.inputPositions = imagePositions(read.OffsetIN);
        slave.outputPositions = imagePositions(read.OffsetOUT);
        slave.inputMnemonics = std::move(read.MnemonicIN);
        slave.outputMnemonics = std::move(read.MnemonicOUT);
    }
}

} // namespace

const std::string& ConfiguredSlave::byteMnemonic(ByteDirection direction, std::size_t byte) const
{
    static const std::string none;
    const auto& mnemonics = byteMnemonics(direction);
    return byte < mnemonics.size() ? mnemonics[byte] : none;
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

ConfigurationLoad loadProjectConfiguration(const std::string& projectFolder, Mnemonics mnemonics)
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
    c.hasSettingsFile = false;
    const ParsedFileReader alsoRead = [&](ProjectFile file, const std::string& path, const pugi::xml_node& root) {
        switch (file) {
        case ProjectFile::DNet:
            if (mnemonics == Mnemonics::Read)
                offsetMap.slaves = readSlaves(root, path);
            break;
        case ProjectFile::DefOffset:
            if (mnemonics == Mnemonics::Read && !offsetMap.slaves.error)
                offsetMap.offsetsError = readOffsets(root, path, offsetMap.slaves.map);
            break;
        case ProjectFile::ParGen:
            c.hasSettingsFile = true;
            c.port = commSettingsFrom(root).Eth_PORT;
            break;
        }
    };

    // The composer's tables are large enough to keep off the stack.
    auto composer = std::make_unique<ImageComposer>();
    if (ErrorText error = composer->composeImage(folder, alsoRead)) {
        result.error = std::move(error);
        return result;
    }
    c.image = composer->image();
    c.settings = composer->settings();
    for (std::size_t i = 0; i < c.settings.SlaveCount && i < kSlaveRecordCount; ++i)
        c.slaves.push_back(slaveFromRecord(composer->slaveTable()[i], i + 1));
    const std::vector<MapEntry> inputs(
        composer->inputMap().begin(), composer->inputMap().begin() + c.settings.InputEntryCount);
    const std::vector<MapEntry> outputs(
        composer->outputMap().begin(), composer->outputMap().begin() + c.settings.OutputEntryCount);
    placeEntries(inputs, ByteDirection::Input, c.slaves);
    placeEntries(outputs, ByteDirection::Output, c.slaves);
    if (mnemonics == Mnemonics::Read)
        takeOffsetMap(std::move(offsetMap), c);
    return result;
}

ConfigurationLoad loadImageConfiguration(const std::string& path)
{
    ConfigurationLoad result;
    Configuration& c = result.configuration;
    c.source = Configuration::Source::Image;
    c.path = path;
    c.name = lastName(path);
    c.hasSettingsFile = false;

    // The size first: a file of gigabytes is refused at once, without being read.
    std::size_t size = 0;
    if (ErrorText error = regularFileSize(path, size)) {
        result.error = std::move(error);
        return result;
    }
    if (size != kImageSize) {
        result.error = quoted(path) + " is not a configuration image: " + checkImageSize(size).errors.front();
        return result;
    }
    // A file that grew since is not read into more than an image's room.
    std::string content(kImageSize, '\0');
    char* data = nullptr;
    ErrorText error = readWholeFile(
        path, [&](std::size_t capacity) { return capacity == kImageSize ? content.data() : nullptr; }, data, size);
    if (!error && size != kImageSize)
        error = quoted(path) + " is not a configuration image: " + checkImageSize(size).errors.front();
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
    placeEntries(checked.inputEntries, ByteDirection::Input, c.slaves);
    placeEntries(checked.outputEntries, ByteDirection::Output, c.slaves);
    c.imageErrors = checked.errors;
    return result;
}

ErrorText checkProjectFolder(const std::string& projectFolder)
{
    const std::string folder = withoutTrailingSeparators(projectFolder);
    const auto present = [](const std::string& path) {
        struct stat info { };
        return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
    };
    if (present(parGenFilePath(folder)) || present(dnetFilePath(folder)) || present(defOffsetFilePath(folder)))
        return std::nullopt;
    if (DIR* bin = ::opendir(imageFolderPath(folder).c_str())) {
        bool empty = true;
        while (const dirent* entry = ::readdir(bin)) {
            const std::string name = entry->d_name;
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
    return folderExists(withoutTrailingSeparators(path));
}

ConfigurationLoad loadConfiguration(const std::string& path, Mnemonics mnemonics)
{
    const std::string trimmed = withoutTrailingSeparators(path);
    if (folderExists(trimmed))
        return loadProjectConfiguration(path, mnemonics);
    if (!fileExists(trimmed)) {
        ConfigurationLoad result;
        result.configuration.path = path;
        result.error = quoted(path) + " is neither a project folder nor an image file.";
        return result;
    }
    return loadImageConfiguration(path);
}

std::string dottedOctets(const std::uint8_t (&octets)[4])
{
    return std::to_string(octets[0]) + "." + std::to_string(octets[1]) + "." + std::to_string(octets[2]) + "."
        + std::to_string(octets[3]);
}

std::string baudRateText(std::uint32_t bitsPerSecond)
{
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
