#include "image/ImageComposer.h"

#include "common/Error.h"
#include "common/Paths.h"
#include "common/ProjectFiles.h"
#include "common/WholeNumber.h"
#include "common/Xml.h"
#include "dnet/DNetNames.h"
#include "dnet/SlaveRows.h"
#include "offsets/DefOffsetNames.h"
#include "offsets/DefOffsetRows.h"
#include "offsets/OffsetMap.h"
#include "settings/ParGenElements.h"
#include "settings/ParGenNames.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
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
    // bin is made: a vanished project folder is reported, not recreated, and
    // a bin that is a link leading out of the project is refused.
    const std::string folder = imageFolderPath(projectFolder);
    if (ErrorText refused = refuseFolderLeavingProject(projectFolder, folder))
        return refused;
    if (!folderExists(folder) && ::mkdir(folder.c_str(), 0777) != 0) {
        const int error = errno; // before another call can change it
        if (!folderExists(folder))
            return "Cannot create folder " + quoted(folder) + ". " + std::strerror(error);
    }

    const std::string_view bytes(reinterpret_cast<const char*>(m_image.data()), m_image.size());
    return replaceProjectFile(projectFolder, imageFilePath(projectFolder), bytes);
}

void ImageComposer::resetSettings()
{
    m_settings = resetImageSettings();
}

void ImageComposer::clearTables()
{
    m_slaveTable.fill(SlaveRecord {});
    for (const ByteDirection direction : kByteDirections)
        m_maps[direction].fill(MapEntry { kUnusedMapField, kUnusedMapField });
}

ErrorText ImageComposer::readSlavesAndOffsets(const std::string& projectFolder, const ParsedFileReader& alsoRead)
{
    m_slaveCount = 0;
    m_byteSums = {};
    m_entryCounts = {};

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
    for (const ByteDirection direction : kByteDirections)
        entryCount(m_settings, direction) = m_entryCounts[direction];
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
        for (const ByteDirection direction : kByteDirections) {
            slaveStart(record, direction) = static_cast<std::uint16_t>(m_byteSums[direction] & 0xFFFFu);
            m_byteSums[direction] += slaveSize(record, direction);
        }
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
    defoffsetfile::forEachElement(
        xml::rootElement(m_document), m_slaveCount, [&](std::size_t index, const pugi::xml_node& slave) {
            const auto slaveIndex = static_cast<std::uint32_t>(index);
            for (const ByteDirection direction : kByteDirections) {
                if (!error)
                    error = readPlacements(slave, path, slaveIndex, direction);
            }
            return !error;
        });
    return error;
}

ErrorText ImageComposer::readPlacements(
    const pugi::xml_node& slave, const std::string& path, std::uint32_t slaveIndex, ByteDirection direction)
{
    const char* elementName = defoffsetfile::bytesElement(direction);
    const std::string name = directionName(direction);
    const std::uint32_t byteCount = slaveSize(m_slaveTable[slaveIndex], direction);
    EntryMap& map = m_maps[direction];
    std::uint32_t& entryCount = m_entryCounts[direction];
    const std::string where = path + ": " + defoffsetfile::kSlave + " " + std::to_string(slaveIndex + 1);
    const pugi::xml_node bytes = xml::firstChildElement(slave, elementName);
    if (!bytes)
        return where + " has no " + quoted(elementName) + " element.";

    const std::uint8_t nodeId = m_slaveTable[slaveIndex].NodeId;
    // The i-th row is byte i; rows beyond the slave's size are ignored.
    ErrorText error;
    defoffsetfile::forEachElement(bytes, byteCount, [&](std::size_t byteIndex, const pugi::xml_node& row) {
        const char* text = xml::findAttribute(row, defoffsetfile::kOffset);
        if (text == nullptr) {
            error = where + ", " + elementName + " row " + std::to_string(byteIndex + 1) + " has no attribute "
                + quoted(defoffsetfile::kOffset) + ".";
            return false;
        }
        // "None" and any other text that is not a number mean: not passed.
        const std::int32_t offset = offsetPosition(text);
        if (offset < 0)
            return true;
        if (entryCount == kMapEntryCount) {
            error = where + ", " + elementName + " row " + std::to_string(byteIndex + 1) + " places " + name
                + " byte number 513; the configuration image holds at most 512 placed " + name + " bytes.";
            return false;
        }
        map[entryCount].ByteRef = byteRef(nodeId, static_cast<std::uint32_t>(byteIndex));
        map[entryCount].EtherNetIpOffset = imagePosition(offset);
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
    for (const ByteDirection direction : kByteDirections) {
        out = m_image.data() + mapOffset(direction);
        for (const MapEntry& entry : m_maps[direction]) {
            storeMapEntry(entry, out);
            out += sizeof(MapEntry);
        }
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
    using pargenfile::numberOr;
    for (std::size_t i = 0; i < 4; ++i) {
        s.IpAddress[i] = low8(numberOr(root, pargenfile::kIpAddress[i], pargenfile::kDefaultIpAddress[i]));
        s.SubnetMask[i] = low8(numberOr(root, pargenfile::kSubnetMask[i], pargenfile::kDefaultSubnetMask[i]));
        s.DefaultGateway[i] = low8(numberOr(root, pargenfile::kGateway[i], pargenfile::kDefaultGateway[i]));
    }

    // Only the exact text "1" turns the gateway on, as in the dialog.
    if (pargenfile::elementText(root, pargenfile::kGatewayEnabled) != std::optional<std::string>("1")) {
        for (std::uint8_t& octet : s.DefaultGateway)
            octet = 255;
    }

    // The port typed in the dialog is not copied: the firmware listens on 44818.
    s.Port1 = kEtherNetIpPort;
    s.Port2 = kEtherNetIpPort;

    s.EthInputSize = static_cast<std::uint32_t>(numberOr(root, pargenfile::kInputSize, 500));
    s.EthOutputSize = static_cast<std::uint32_t>(numberOr(root, pargenfile::kOutputSize, 500));
    s.DeviceId = low8(numberOr(root, pargenfile::kDeviceId, 0));

    // Index of the dialog's list "125K", "250K", "500K".
    switch (numberOr(root, pargenfile::kBaudRate, 2)) {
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
