#include "image/ImageComposer.h"

#include "common/Error.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/ProjectFiles.h"
#include "common/WholeNumber.h"
#include "common/Xml.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <sys/stat.h>

namespace qs {
namespace {

void refuseEmptyProjectFolder(const std::string& projectFolder, const char* action)
{
    // With no folder the project paths would be "/pargen.xml" and "/bin/bank.bin".
    if (projectFolder.empty())
        throw Error(std::string("No project is open (the project folder is empty), so no configuration image is ")
                    + action + ".");
}

// Comments and processing instructions between the elements are passed over,
// as the Define Offset dialog passes them over: the dialog and the image must
// agree on which stored entry belongs to which slave and byte.
pugi::xml_node nextElement(pugi::xml_node node)
{
    while (node && node.type() != pugi::node_element)
        node = node.next_sibling();
    return node;
}

pugi::xml_node firstElement(const pugi::xml_node& parent)
{
    return nextElement(parent.first_child());
}

pugi::xml_node followingElement(const pugi::xml_node& node)
{
    return nextElement(node.next_sibling());
}

std::size_t elementCount(const pugi::xml_node& parent)
{
    std::size_t count = 0;
    for (pugi::xml_node child = firstElement(parent); child; child = followingElement(child))
        ++count;
    return count;
}

// A slave-list attribute as a whole number; absent or not a number ends the
// composition, as the image would not describe the project.
std::uint32_t requiredNumber(const pugi::xml_node& row, const char* name, const std::string& path, std::uint32_t rowNumber)
{
    const char* text = xml::findAttribute(row, name);
    if (text == nullptr)
        throw Error(path + ": row " + std::to_string(rowNumber) + " has no attribute " + quoted(name) + ".");
    const auto value = parseWholeNumber(text);
    if (!value)
        throw Error(path + ": row " + std::to_string(rowNumber) + ", attribute " + quoted(name)
                    + " is not a whole number: " + quoted(text) + ".");
    return static_cast<std::uint32_t>(*value);
}

// An element's text as a whole number, or the fallback when the element is
// missing or its text is not a number.
std::int32_t numberOr(const pugi::xml_node& root, const char* name, std::int32_t fallback)
{
    const pugi::xml_node element = xml::firstChildElement(root, name);
    return element ? wholeNumberOr(element.text().get(), fallback) : fallback;
}

std::uint8_t low8(std::int32_t value)
{
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) & 0xFFu);
}

} // namespace

std::string imageFilePath(const std::string& projectFolder)
{
    return joinPath(joinPath(projectFolder, kImageFolderName), kImageFileName);
}

ImageComposer::ImageComposer() = default;

void ImageComposer::composeImage(const std::string& projectFolder)
{
    m_composed = false;
    m_composedFolder.clear();
    try {
        refuseEmptyProjectFolder(projectFolder, "composed");
        resetSettings();
        clearTables();
        readSlavesAndOffsets(projectFolder);
        storeTables();
        readCommSettings(projectFolder);
        storeSettings();
    } catch (...) {
        // Nothing half-made may stay behind to be saved.
        m_image.fill(0);
        m_document.reset();
        throw;
    }
    m_document.reset();
    m_composed = true;
    m_composedFolder = projectFolder;
}

void ImageComposer::saveImage(const std::string& projectFolder) const
{
    refuseEmptyProjectFolder(projectFolder, "saved");
    if (!m_composed || m_composedFolder != projectFolder)
        throw Error("No configuration image is composed for the project " + quoted(projectFolder)
                    + ", so none is saved.");

    // A project chosen with Open project need not have its bin folder. Only
    // bin is made: a vanished project folder is reported, not recreated.
    const std::string folder = joinPath(projectFolder, kImageFolderName);
    if (!folderExists(folder) && ::mkdir(folder.c_str(), 0777) != 0) {
        const int error = errno; // before another call can change it
        if (!folderExists(folder))
            throw Error("Cannot create folder " + quoted(folder) + ". " + std::strerror(error));
    }

    const std::string_view bytes(reinterpret_cast<const char*>(m_image.data()), m_image.size());
    if (auto error = replaceFileAtomically(imageFilePath(projectFolder), bytes))
        throw Error(*error);
}

void ImageComposer::resetSettings()
{
    m_settings = resetImageSettings();
}

void ImageComposer::clearTables()
{
    m_slaveTable.fill(SlaveRecord{});
    m_inputMap.fill(MapEntry{kUnusedMapField, kUnusedMapField});
    m_outputMap.fill(MapEntry{kUnusedMapField, kUnusedMapField});
}

void ImageComposer::readSlavesAndOffsets(const std::string& projectFolder)
{
    m_slaveCount = 0;
    m_inputSum = 0;
    m_outputSum = 0;
    m_inputEntryCount = 0;
    m_outputEntryCount = 0;

    const std::string slavesPath = joinPath(projectFolder, kDNetFileName);
    if (fileExists(slavesPath))
        readSlaveList(slavesPath);

    const std::string offsetsPath = joinPath(projectFolder, kDefOffsetFileName);
    if (fileExists(offsetsPath))
        readOffsetMap(offsetsPath);

    m_settings.SlaveCount = m_slaveCount;
    m_settings.InputEntryCount = m_inputEntryCount;
    m_settings.OutputEntryCount = m_outputEntryCount;
}

void ImageComposer::loadDocument(const std::string& path)
{
    if (auto error = xml::loadFile(path, m_document))
        throw Error(path + ": " + *error);
}

void ImageComposer::readSlaveList(const std::string& path)
{
    loadDocument(path);
    const pugi::xml_node root = xml::rootElement(m_document);

    // Every child element of the root is a row, whatever its name.
    const std::size_t rows = elementCount(root);
    if (rows > kSlaveRecordCount)
        throw Error(path + ": the slave list holds " + std::to_string(rows)
                    + " rows; the configuration image takes at most 64 slaves.");

    for (pugi::xml_node row = firstElement(root); row; row = followingElement(row)) {
        const std::uint32_t rowNumber = m_slaveCount + 1;

        SlaveRecord& record = m_slaveTable[m_slaveCount];
        record.NodeId = static_cast<std::uint8_t>(requiredNumber(row, "ID", path, rowNumber) & 0xFFu);
        record.InputSize = static_cast<std::uint16_t>(requiredNumber(row, "NB_IN", path, rowNumber) & 0xFFFFu);
        record.OutputSize = static_cast<std::uint16_t>(requiredNumber(row, "NB_OUT", path, rowNumber) & 0xFFFFu);
        record.InputStart = static_cast<std::uint16_t>(m_inputSum & 0xFFFFu);
        record.OutputStart = static_cast<std::uint16_t>(m_outputSum & 0xFFFFu);
        m_inputSum += record.InputSize;
        m_outputSum += record.OutputSize;
        ++m_slaveCount;
    }
}

void ImageComposer::readOffsetMap(const std::string& path)
{
    loadDocument(path);
    const pugi::xml_node root = xml::rootElement(m_document);

    // The k-th child belongs to the k-th slave row; surplus children are ignored.
    std::uint32_t index = 0;
    for (pugi::xml_node slave = firstElement(root); slave && index < m_slaveCount;
         slave = followingElement(slave), ++index) {
        readPlacements(slave, path, index, "ByteIN", "input", m_slaveTable[index].InputSize, m_inputMap,
                       m_inputEntryCount);
        readPlacements(slave, path, index, "ByteOUT", "output", m_slaveTable[index].OutputSize, m_outputMap,
                       m_outputEntryCount);
    }
}

void ImageComposer::readPlacements(const pugi::xml_node& slave, const std::string& path, std::uint32_t slaveIndex,
                                   const char* elementName, const char* direction, std::uint32_t byteCount,
                                   std::array<MapEntry, kMapEntryCount>& map, std::uint32_t& entryCount)
{
    const std::string where = path + ": Nodo_DNET " + std::to_string(slaveIndex + 1);
    const pugi::xml_node bytes = xml::firstChildElement(slave, elementName);
    if (!bytes)
        throw Error(where + " has no " + quoted(elementName) + " element.");

    const std::uint8_t nodeId = m_slaveTable[slaveIndex].NodeId;
    // The i-th child is byte i; rows beyond the slave's size are ignored.
    std::uint32_t byteIndex = 0;
    for (pugi::xml_node row = firstElement(bytes); row && byteIndex < byteCount;
         row = followingElement(row), ++byteIndex) {
        const char* text = xml::findAttribute(row, "Offset");
        if (text == nullptr)
            throw Error(where + ", " + elementName + " row " + std::to_string(byteIndex + 1)
                        + " has no attribute \"Offset\".");
        // "None" and any other text that is not a number mean: not passed.
        const std::int32_t offset = wholeNumberOr(text, -1);
        if (offset < 0)
            continue;
        if (entryCount == kMapEntryCount)
            throw Error(where + ", " + elementName + " row " + std::to_string(byteIndex + 1) + " places "
                        + direction + " byte number 513; the configuration image holds at most 512 placed "
                        + direction + " bytes.");
        map[entryCount].ByteRef = byteRef(nodeId, byteIndex);
        map[entryCount].EtherNetIpOffset = static_cast<std::uint16_t>(static_cast<std::uint32_t>(offset) & 0xFFFFu);
        ++entryCount;
    }
}

void ImageComposer::storeTables()
{
    std::uint8_t* out = m_image.data() + kSlaveTableOffset;
    for (const SlaveRecord& record : m_slaveTable) {
        storeSlaveRecord(record, out);
        out += sizeof(SlaveRecord);
    }
    std::fill(m_image.data() + kReservedAreaOffset, m_image.data() + kInputMapOffset, std::uint8_t{0});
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

void ImageComposer::readCommSettings(const std::string& projectFolder)
{
    m_settings.Reserved58 = 0;
    m_settings.Fixed96 = kFixedValue96;
    m_settings.Fixed99 = kFixedValue99;
    m_settings.Fixed132 = 1;

    const std::string path = joinPath(projectFolder, kParGenFileName);
    if (!fileExists(path))
        return;
    loadDocument(path);
    const pugi::xml_node root = xml::rootElement(m_document);

    // Nothing in here fails: a missing element or a text that is no number
    // takes its fallback.
    ImageSettings& s = m_settings;
    s.IpAddress[0] = low8(numberOr(root, "Eth_IP1", 192));
    s.IpAddress[1] = low8(numberOr(root, "Eth_IP2", 168));
    s.IpAddress[2] = low8(numberOr(root, "Eth_IP3", 0));
    s.IpAddress[3] = low8(numberOr(root, "Eth_IP4", 5));
    s.SubnetMask[0] = low8(numberOr(root, "Eth_SM1", 255));
    s.SubnetMask[1] = low8(numberOr(root, "Eth_SM2", 255));
    s.SubnetMask[2] = low8(numberOr(root, "Eth_SM3", 255));
    s.SubnetMask[3] = low8(numberOr(root, "Eth_SM4", 0));
    s.DefaultGateway[0] = low8(numberOr(root, "Eth_GAT1", 192));
    s.DefaultGateway[1] = low8(numberOr(root, "Eth_GAT2", 168));
    s.DefaultGateway[2] = low8(numberOr(root, "Eth_GAT3", 0));
    s.DefaultGateway[3] = low8(numberOr(root, "Eth_GAT4", 1));

    const pugi::xml_node enableGateway = xml::firstChildElement(root, "Eth_EN_GAT");
    if (!enableGateway || std::strcmp(enableGateway.text().get(), "1") != 0) {
        for (std::uint8_t& octet : s.DefaultGateway)
            octet = 255;
    }

    // The port typed in the dialog is not copied: the firmware listens on 44818.
    s.Port1 = kEtherNetIpPort;
    s.Port2 = kEtherNetIpPort;

    s.EthInputSize = static_cast<std::uint32_t>(numberOr(root, "Eth_NumByte_IN", 500));
    s.EthOutputSize = static_cast<std::uint32_t>(numberOr(root, "Eth_NumByte_OUT", 500));
    s.DeviceId = low8(numberOr(root, "DNET_DEV_ID", 0));

    // Index of the dialog's list "125K", "250K", "500K".
    switch (numberOr(root, "DNET_BAUD", 2)) {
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
}

void ImageComposer::storeSettings()
{
    storeImageSettings(m_settings, m_image.data() + kSettingsBlockOffset);
    std::fill(m_image.data() + kSettingsFillOffset, m_image.data() + kChecksumOffset, std::uint8_t{0});
    const std::uint32_t checksum = settingsChecksum(m_image.data());
    for (std::size_t i = 0; i < 4; ++i)
        m_image[kChecksumOffset + i] = static_cast<std::uint8_t>((checksum >> (8 * i)) & 0xFFu);
}

} // namespace qs
