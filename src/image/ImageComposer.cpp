#include "image/ImageComposer.h"

#include "common/Error.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/ProjectFiles.h"
#include "common/WholeNumber.h"
#include "common/Xml.h"
#include "dnet/DNetNames.h"
#include "dnet/SlaveRows.h"
#include "offsets/DefOffsetNames.h"
#include "offsets/DefOffsetRows.h"
#include "settings/ParGenElements.h"
#include "settings/ParGenNames.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <sys/stat.h>

namespace qs {
namespace {

ErrorText refuseEmptyProjectFolder(const std::string& projectFolder, const char* action)
{
    // With no folder the project paths would be "/pargen.xml" and "/bin/bank.bin".
    if (projectFolder.empty())
        return std::string("No project is open (the project folder is empty), so no configuration image is ") + action
            + ".";
    return std::nullopt;
}

// A slave-list attribute as a whole number; text that is not a number ends
// the composition, as the image would not describe the project.
ErrorText requiredNumber(
    const std::string& text, const char* name, const std::string& path, std::size_t rowNumber, std::uint32_t& value)
{
    const auto number = parseWholeNumber(text);
    if (!number)
        return "Row " + std::to_string(rowNumber) + " of " + quoted(path) + ": attribute " + quoted(name)
            + " is not a whole number: " + quoted(text) + ".";
    value = static_cast<std::uint32_t>(*number);
    return std::nullopt;
}

// An element's text as a whole number, or the fallback when the element is
// missing, holds mixed content or its text is not a number: read exactly as
// the Set Communication dialog reads it.
std::int32_t numberOr(const pugi::xml_node& root, const char* name, std::int32_t fallback)
{
    const auto text = pargen::elementText(root, name);
    return text ? wholeNumberOr(*text, fallback) : fallback;
}

// True unless `path` is a symbolic link whose target, resolved, lies outside
// the resolved project folder or does not exist.
bool linkLeadsInside(const std::string& path, const std::string& projectFolder)
{
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return true;
    const auto resolve = [](const std::string& p) {
        std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(p.c_str(), nullptr), &std::free);
        return resolved ? std::string(resolved.get()) : std::string();
    };
    const std::string target = resolve(path);
    const std::string folder = resolve(projectFolder);
    return !target.empty() && !folder.empty() && target.size() > folder.size()
        && target.compare(0, folder.size(), folder) == 0 && target[folder.size()] == kPathSeparator;
}

std::uint8_t low8(std::int32_t value)
{
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) & 0xFFu);
}

} // namespace

ImageComposer::ImageComposer() = default;

ErrorText ImageComposer::composeImage(const std::string& projectFolder, const ParsedFileReader& alsoRead)
{
    m_composed = false;
    m_composedFolder.clear();
    ErrorText error = refuseEmptyProjectFolder(projectFolder, "composed");
    if (!error) {
        resetSettings();
        clearTables();
        error = readSlavesAndOffsets(projectFolder, alsoRead);
    }
    if (!error) {
        storeTables();
        error = readCommSettings(projectFolder, alsoRead);
    }
    m_document.reset();
    if (error) {
        // Nothing half-made may stay behind to be saved.
        m_image.fill(0);
        return error;
    }
    storeSettings();
    m_composed = true;
    m_composedFolder = projectFolder;
    return std::nullopt;
}

ErrorText ImageComposer::saveImage(const std::string& projectFolder) const
{
    if (ErrorText error = refuseEmptyProjectFolder(projectFolder, "saved"))
        return error;
    if (!m_composed || m_composedFolder != projectFolder)
        return "No configuration image is composed for the project " + quoted(projectFolder) + ", so none is saved.";

    // A project chosen with Open project need not have its bin folder. Only
    // bin is made: a vanished project folder is reported, not recreated.
    const std::string folder = imageFolderPath(projectFolder);
    if (!folderExists(folder) && ::mkdir(folder.c_str(), 0777) != 0) {
        const int error = errno; // before another call can change it
        if (!folderExists(folder))
            return "Cannot create folder " + quoted(folder) + ". " + std::strerror(error);
    }

    const std::string_view bytes(reinterpret_cast<const char*>(m_image.data()), m_image.size());
    const std::string path = imageFilePath(projectFolder);
    // Projects travel between people: a link at bank.bin that leads out of
    // the project (or nowhere) is replaced by the image rather than followed.
    const Links links = linkLeadsInside(path, projectFolder) ? Links::Follow : Links::Replace;
    return replaceFileAtomically(path, bytes, links);
}

void ImageComposer::resetSettings()
{
    m_settings = resetImageSettings();
}

void ImageComposer::clearTables()
{
    m_slaveTable.fill(SlaveRecord {});
    m_inputMap.fill(MapEntry { kUnusedMapField, kUnusedMapField });
    m_outputMap.fill(MapEntry { kUnusedMapField, kUnusedMapField });
}

ErrorText ImageComposer::readSlavesAndOffsets(const std::string& projectFolder, const ParsedFileReader& alsoRead)
{
    m_slaveCount = 0;
    m_inputSum = 0;
    m_outputSum = 0;
    m_inputEntryCount = 0;
    m_outputEntryCount = 0;

    const std::string slavesPath = dnetFilePath(projectFolder);
    bool present = false;
    if (ErrorText error = probeOptionalFile(slavesPath, present))
        return error;
    if (present) {
        if (ErrorText error = readSlaveList(slavesPath))
            return error;
        if (alsoRead)
            alsoRead(ProjectFile::DNet, slavesPath, xml::rootElement(m_document));
    }
    const std::string offsetsPath = defOffsetFilePath(projectFolder);
    if (ErrorText error = probeOptionalFile(offsetsPath, present))
        return error;
    if (present) {
        if (ErrorText error = readOffsetMap(offsetsPath))
            return error;
        if (alsoRead)
            alsoRead(ProjectFile::DefOffset, offsetsPath, xml::rootElement(m_document));
    }
    m_settings.SlaveCount = m_slaveCount;
    m_settings.InputEntryCount = m_inputEntryCount;
    m_settings.OutputEntryCount = m_outputEntryCount;
    return std::nullopt;
}

ErrorText ImageComposer::loadDocument(const std::string& path)
{
    if (ErrorText error = xml::loadFile(path, m_document))
        return path + ": " + *error;
    return std::nullopt;
}

ErrorText ImageComposer::readSlaveList(const std::string& path)
{
    if (ErrorText error = loadDocument(path))
        return error;
    // The rows the DeviceNet Network dialog shows, in its order.
    const SlaveRows read = readSlaveRows(xml::rootElement(m_document), MnemonicAttribute::Optional);
    if (read.moreThanListHolds)
        return path + ": the slave list holds more than 64 rows; the configuration image takes at most 64 slaves.";

    for (const SlaveRow& row : read.rows) {
        const std::size_t rowNumber = m_slaveCount + 1;
        std::uint32_t id = 0;
        std::uint32_t inputSize = 0;
        std::uint32_t outputSize = 0;
        ErrorText error = requiredNumber(row.ID, dnetfile::kId, path, rowNumber, id);
        if (!error)
            error = requiredNumber(row.NB_IN, dnetfile::kInputCount, path, rowNumber, inputSize);
        if (!error)
            error = requiredNumber(row.NB_OUT, dnetfile::kOutputCount, path, rowNumber, outputSize);
        if (error)
            return error;

        SlaveRecord& record = m_slaveTable[m_slaveCount];
        record.NodeId = static_cast<std::uint8_t>(id & 0xFFu);
        record.InputSize = static_cast<std::uint16_t>(inputSize & 0xFFFFu);
        record.OutputSize = static_cast<std::uint16_t>(outputSize & 0xFFFFu);
        record.InputStart = static_cast<std::uint16_t>(m_inputSum & 0xFFFFu);
        record.OutputStart = static_cast<std::uint16_t>(m_outputSum & 0xFFFFu);
        m_inputSum += record.InputSize;
        m_outputSum += record.OutputSize;
        ++m_slaveCount;
    }
    if (read.fault)
        return slaveRowFaultText(*read.fault, path) + ".";
    return std::nullopt;
}

ErrorText ImageComposer::readOffsetMap(const std::string& path)
{
    if (ErrorText error = loadDocument(path))
        return error;
    // The k-th node belongs to the k-th slave row; surplus nodes are ignored.
    ErrorText error;
    defoffset::forEachElement(
        xml::rootElement(m_document), m_slaveCount, [&](std::size_t index, const pugi::xml_node& slave) {
            const auto slaveIndex = static_cast<std::uint32_t>(index);
            error = readPlacements(slave, path, slaveIndex, defoffset::kInputBytes, "input",
                m_slaveTable[index].InputSize, m_inputMap, m_inputEntryCount);
            if (!error)
                error = readPlacements(slave, path, slaveIndex, defoffset::kOutputBytes, "output",
                    m_slaveTable[index].OutputSize, m_outputMap, m_outputEntryCount);
            return !error;
        });
    return error;
}

ErrorText ImageComposer::readPlacements(const pugi::xml_node& slave, const std::string& path, std::uint32_t slaveIndex,
    const char* elementName, const char* direction, std::uint32_t byteCount, std::array<MapEntry, kMapEntryCount>& map,
    std::uint32_t& entryCount)
{
    const std::string where = path + ": " + defoffset::kSlave + " " + std::to_string(slaveIndex + 1);
    const pugi::xml_node bytes = xml::firstChildElement(slave, elementName);
    if (!bytes)
        return where + " has no " + quoted(elementName) + " element.";

    const std::uint8_t nodeId = m_slaveTable[slaveIndex].NodeId;
    // The i-th row is byte i; rows beyond the slave's size are ignored.
    ErrorText error;
    defoffset::forEachElement(bytes, byteCount, [&](std::size_t byteIndex, const pugi::xml_node& row) {
        const char* text = xml::findAttribute(row, defoffset::kOffset);
        if (text == nullptr) {
            error = where + ", " + elementName + " row " + std::to_string(byteIndex + 1) + " has no attribute "
                + quoted(defoffset::kOffset) + ".";
            return false;
        }
        // "None" and any other text that is not a number mean: not passed.
        const std::int32_t offset = wholeNumberOr(text, -1);
        if (offset < 0)
            return true;
        if (entryCount == kMapEntryCount) {
            error = where + ", " + elementName + " row " + std::to_string(byteIndex + 1) + " places " + direction
                + " byte number 513; the configuration image holds at most 512 placed " + direction + " bytes.";
            return false;
        }
        map[entryCount].ByteRef = byteRef(nodeId, static_cast<std::uint32_t>(byteIndex));
        map[entryCount].EtherNetIpOffset = static_cast<std::uint16_t>(static_cast<std::uint32_t>(offset) & 0xFFFFu);
        ++entryCount;
        return true;
    });
    return error;
}

void ImageComposer::storeTables()
{
    std::uint8_t* out = m_image.data() + kSlaveTableOffset;
    for (const SlaveRecord& record : m_slaveTable) {
        storeSlaveRecord(record, out);
        out += sizeof(SlaveRecord);
    }
    std::fill(m_image.data() + kReservedAreaOffset, m_image.data() + kInputMapOffset, std::uint8_t { 0 });
    out = m_image.data() + kInputMapOffset;
    for (const MapEntry& entry : m_inputMap) {
        storeMapEntry(entry, out);
        out += sizeof(MapEntry);
    }
    out = m_image.data() + kOutputMapOffset;
    for (const MapEntry& entry : m_outputMap) {
        storeMapEntry(entry, out);
        out += sizeof(MapEntry);
    }
}

ErrorText ImageComposer::readCommSettings(const std::string& projectFolder, const ParsedFileReader& alsoRead)
{
    m_settings.Reserved58 = 0;
    m_settings.Fixed96 = kFixedValue96;
    m_settings.Fixed99 = kFixedValue99;
    m_settings.Fixed132 = 1;

    const std::string path = parGenFilePath(projectFolder);
    bool present = false;
    if (ErrorText error = probeOptionalFile(path, present); error || !present)
        return error;
    if (ErrorText error = loadDocument(path))
        return error;
    const pugi::xml_node root = xml::rootElement(m_document);

    // Nothing in here fails: a missing element or a text that is no number
    // takes its fallback.
    ImageSettings& s = m_settings;
    s.IpAddress[0] = low8(numberOr(root, pargen::kIpAddress[0], 192));
    s.IpAddress[1] = low8(numberOr(root, pargen::kIpAddress[1], 168));
    s.IpAddress[2] = low8(numberOr(root, pargen::kIpAddress[2], 0));
    s.IpAddress[3] = low8(numberOr(root, pargen::kIpAddress[3], 5));
    s.SubnetMask[0] = low8(numberOr(root, pargen::kSubnetMask[0], 255));
    s.SubnetMask[1] = low8(numberOr(root, pargen::kSubnetMask[1], 255));
    s.SubnetMask[2] = low8(numberOr(root, pargen::kSubnetMask[2], 255));
    s.SubnetMask[3] = low8(numberOr(root, pargen::kSubnetMask[3], 0));
    s.DefaultGateway[0] = low8(numberOr(root, pargen::kGateway[0], 192));
    s.DefaultGateway[1] = low8(numberOr(root, pargen::kGateway[1], 168));
    s.DefaultGateway[2] = low8(numberOr(root, pargen::kGateway[2], 0));
    s.DefaultGateway[3] = low8(numberOr(root, pargen::kGateway[3], 1));

    // Only the exact text "1" turns the gateway on, as in the dialog.
    if (pargen::elementText(root, pargen::kGatewayEnabled) != std::optional<std::string>("1")) {
        for (std::uint8_t& octet : s.DefaultGateway)
            octet = 255;
    }

    // The port typed in the dialog is not copied: the firmware listens on 44818.
    s.Port1 = kEtherNetIpPort;
    s.Port2 = kEtherNetIpPort;

    s.EthInputSize = static_cast<std::uint32_t>(numberOr(root, pargen::kInputSize, 500));
    s.EthOutputSize = static_cast<std::uint32_t>(numberOr(root, pargen::kOutputSize, 500));
    s.DeviceId = low8(numberOr(root, pargen::kDeviceId, 0));

    // Index of the dialog's list "125K", "250K", "500K".
    switch (numberOr(root, pargen::kBaudRate, 2)) {
    case 0:
        s.BaudRate = 125000;
        break;
    case 1:
        s.BaudRate = 250000;
        break;
    default:
        s.BaudRate = 500000;
        break;
    }
    if (alsoRead)
        alsoRead(ProjectFile::ParGen, path, root);
    return std::nullopt;
}

void ImageComposer::storeSettings()
{
    storeImageSettings(m_settings, m_image.data() + kSettingsBlockOffset);
    std::fill(m_image.data() + kSettingsFillOffset, m_image.data() + kChecksumOffset, std::uint8_t { 0 });
    const std::uint32_t checksum = settingsChecksum(m_image.data());
    for (std::size_t i = 0; i < 4; ++i)
        m_image[kChecksumOffset + i] = static_cast<std::uint8_t>((checksum >> (8 * i)) & 0xFFu);
}

} // namespace qs
