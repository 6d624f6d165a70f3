#include "image/ImageComposer.h"

#include "common/Error.h"
#include "common/Expected.h"
#include "common/Paths.h"
#include "common/ProjectFiles.h"
#include "common/WholeNumber.h"
#include "common/Xml.h"
#include "common/XmlReader.h"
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

// `action` ends the sentence ("composed" or "saved"), so both public operations refuse with the
// same wording.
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
Expected<std::uint32_t> requiredNumber(
    const std::string& text, const char* name, const std::string& path, std::size_t rowNumber)
{
    const auto number = parseWholeNumber(text);
    if (!number)
        return failure("Row " + std::to_string(rowNumber) + " of " + quoted(path) + ": attribute " + quoted(name)
            + " is not a whole number: " + quoted(text) + ".");
    return static_cast<std::uint32_t>(*number);
}

// Keeps the lowest eight bits, going through unsigned so that negative numbers have a defined
// pattern: 256 gives 0, 300 gives 44 and -1 gives 255.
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
    // Folders are compared as text: the same folder spelled differently, say with a trailing
    // slash, counts as another project and is refused.
    if (!m_composed || m_composedFolder != projectFolder)
        return "No configuration image is composed for the project " + quoted(projectFolder) + ", so none is saved.";

    // A project chosen with Open project need not have its bin folder. Only
    // bin is made: a vanished project folder is reported, not recreated, and
    // a bin that is a link leading out of the project is refused.
    const std::string folder = imageFolderPath(projectFolder);
    if (ErrorText refused = refuseFolderLeavingProject(projectFolder, folder))
        return refused;
    // mkdir makes a single level, which is why a vanished project folder fails here. The mode is
    // narrowed by the process's umask.
    if (!folderExists(folder) && ::mkdir(folder.c_str(), 0777) != 0) {
        const int error = errno; // before another call can change it
        // Another process may have made the folder between the check and mkdir, so the failure
        // counts only when the folder is still absent.
        if (!folderExists(folder))
            return "Cannot create folder " + quoted(folder) + ". " + std::strerror(error);
    }

    // The buffer is viewed in place with an explicit length, so zero bytes inside the image do not
    // end the data.
    const std::string_view bytes(reinterpret_cast<const char*>(m_image.data()), m_image.size());
    return replaceProjectFile(projectFolder, imageFilePath(projectFolder), bytes);
}

void ImageComposer::resetSettings()
{
    m_settings = resetImageSettings();
}

void ImageComposer::clearTables()
{
    // The whole table is reset, not just the used part, because storeTables later writes every
    // record and entry. Entries that PlacementReader does not overwrite go into the image with the
    // unused marker in both fields.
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
    const Expected<bool> slavesPresent = probeOptionalFile(slavesPath);
    if (!slavesPresent)
        return slavesPresent.error();
    if (*slavesPresent) {
        if (ErrorText error = readSlaveList(slavesPath, alsoRead))
            return error;
    }
    const std::string offsetsPath = defOffsetFilePath(projectFolder);
    const Expected<bool> offsetsPresent = probeOptionalFile(offsetsPath);
    if (!offsetsPresent)
        return offsetsPresent.error();
    if (*offsetsPresent) {
        if (ErrorText error = readOffsetMap(offsetsPath, alsoRead))
            return error;
    }
    m_settings.SlaveCount = m_slaveCount;
    for (const ByteDirection direction : kByteDirections)
        entryCount(m_settings, direction) = m_entryCounts[direction];
    return std::nullopt;
}

ErrorText ImageComposer::openFile(
    xml::XmlReader& reader, const std::string& path, const ParsedFileReader& alsoRead) const
{
    xml::XmlReader::BytesSeen seen;
    if (alsoRead.bytesRead)
        seen = [&alsoRead, &path](std::string_view piece) { alsoRead.bytesRead(path, piece); };
    if (ErrorText error = reader.open(path, std::move(seen)))
        return fileError(path, *error);
    return std::nullopt;
}

ErrorText ImageComposer::readSlaveList(const std::string& path, const ParsedFileReader& alsoRead)
{
    xml::XmlReader reader;
    if (ErrorText error = openFile(reader, path, alsoRead))
        return error;
    // The rows the DeviceNet Network dialog shows, in its order.
    const Expected<SlaveRows> rows = readSlaveRows(reader, MnemonicAttribute::Optional);
    if (!rows)
        return fileError(path, rows.error());
    const SlaveRows& read = *rows;
    if (read.moreThanListHolds)
        return path + ": the slave list holds more than 64 rows; the configuration image takes at most 64 slaves.";

    for (const SlaveRow& row : read.rows) {
        const std::size_t rowNumber = m_slaveCount + 1;
        const Expected<std::uint32_t> id = requiredNumber(row.ID, dnetfile::kId, path, rowNumber);
        if (!id)
            return id.error();
        const Expected<std::uint32_t> inputSize = requiredNumber(row.NB_IN, dnetfile::kInputCount, path, rowNumber);
        if (!inputSize)
            return inputSize.error();
        const Expected<std::uint32_t> outputSize = requiredNumber(row.NB_OUT, dnetfile::kOutputCount, path, rowNumber);
        if (!outputSize)
            return outputSize.error();

        SlaveRecord& record = m_slaveTable[m_slaveCount];
        record.NodeId = static_cast<std::uint8_t>(*id & 0xFFu);
        record.InputSize = static_cast<std::uint16_t>(*inputSize & 0xFFFFu);
        record.OutputSize = static_cast<std::uint16_t>(*outputSize & 0xFFFFu);
        for (const ByteDirection direction : kByteDirections) {
            slaveStart(record, direction) = static_cast<std::uint16_t>(m_byteSums[direction] & 0xFFFFu);
            m_byteSums[direction] += slaveSize(record, direction);
        }
        ++m_slaveCount;
    }
    if (read.fault)
        return slaveRowFaultText(*read.fault, path) + ".";
    if (alsoRead.slaveList)
        alsoRead.slaveList(path, read);
    return std::nullopt;
}

// Turns the rows of the slaves read into map entries, in slave order and
// then byte order per direction, and hands each row on to `also`.
class ImageComposer::PlacementReader final : public defoffsetfile::RowVisitor {
public:
    PlacementReader(ImageComposer& composer, const std::string& path, defoffsetfile::RowVisitor* also)
        : m_composer(composer)
        , m_path(path)
        , m_also(also)
    {
    }

    void row(std::size_t slave, ByteDirection direction, std::size_t byte, const Row& row) override
    {
        if (m_also)
            m_also->row(slave, direction, byte, row);
        place(slave, direction, byte, row);
    }

    void rowCopies(
        std::size_t slave, ByteDirection direction, std::size_t byte, std::size_t count, const Row& row) override
    {
        if (m_also)
            m_also->rowCopies(slave, direction, byte, count, row);
        // Rows that are not passed place nothing, however many.
        if (row.offset && offsetPosition(row.offset->value) < 0)
            return;
        for (std::size_t i = 0; i < count; ++i)
            place(slave, direction, byte + i, row);
    }

    void slaveEnd(std::size_t slave, const PerDirection<bool>& found) override
    {
        if (m_also)
            m_also->slaveEnd(slave, found);
        // Told in the order the node is read: its input bytes, then its output bytes.
        for (const ByteDirection direction : kByteDirections) {
            // Row faults wait until the node ends, which lets a missing element be reported first
            // for its direction, and input before output. Once m_error is set it is not replaced,
            // and row() stores nothing more.
            if (!m_error && !found[direction])
                m_error = where(slave) + " has no " + quoted(defoffsetfile::bytesElement(direction)) + " element.";
            if (!m_error && m_rowErrors[direction])
                m_error = m_rowErrors[direction];
            // A row fault belongs to one node, so it is cleared before the next node's rows
            // arrive.
            m_rowErrors[direction].reset();
        }
    }

    const ErrorText& error() const { return m_error; }

private:
    // The row's own part: its map entry. Inlined into row(), which every
    // row read calls.
    [[gnu::always_inline]] void place(std::size_t slave, ByteDirection direction, std::size_t byte, const Row& row)
    {
        const SlaveRecord& record = m_composer.m_slaveTable[slave];
        // Rows beyond the slave's size are ignored; after a fault in this
        // direction nothing more of it counts.
        if (m_error || m_rowErrors[direction] || byte >= slaveSize(record, direction))
            return;
        if (!row.offset) {
            noteRowError(slave, direction, byte, " has no attribute " + quoted(defoffsetfile::kOffset) + ".");
            return;
        }
        // "None" and any other text that is not a number mean: not passed.
        const std::int32_t offset = offsetPosition(row.offset->value);
        if (offset < 0)
            return;
        std::uint32_t& entryCount = m_composer.m_entryCounts[direction];
        if (entryCount == kMapEntryCount) {
            const std::string name = directionName(direction);
            noteRowError(slave, direction, byte,
                " places " + name + " byte number 513; the configuration image holds at most 512 placed " + name
                    + " bytes.");
            return;
        }
        MapEntry& entry = m_composer.m_maps[direction][entryCount++];
        entry.ByteRef = byteRef(record.NodeId, static_cast<std::uint32_t>(byte));
        entry.EtherNetIpOffset = imagePosition(offset);
    }

    // Apart from the row, so that the row itself stays small.
    [[gnu::cold]] void noteRowError(
        std::size_t slave, ByteDirection direction, std::size_t byte, const std::string& what)
    {
        m_rowErrors[direction]
            = where(slave) + ", " + defoffsetfile::bytesElement(direction) + " row " + std::to_string(byte + 1) + what;
    }

    std::string where(std::size_t slave) const
    {
        return fileError(m_path, defoffsetfile::kSlave + (" " + std::to_string(slave + 1)));
    }

    // Held by reference: the visitor is a local of readOffsetMap, and both the composer and the
    // path outlast it.
    ImageComposer& m_composer;
    const std::string& m_path;
    defoffsetfile::RowVisitor* m_also;
    PerDirection<ErrorText> m_rowErrors; // of the node being read
    ErrorText m_error;
};

ErrorText ImageComposer::readOffsetMap(const std::string& path, const ParsedFileReader& alsoRead)
{
    xml::XmlReader reader;
    if (ErrorText error = openFile(reader, path, alsoRead))
        return error;
    PlacementReader placements(*this, path, alsoRead.offsetMap ? alsoRead.offsetMap(path) : nullptr);
    // The k-th node belongs to the k-th slave row; surplus nodes are ignored.
    if (ErrorText fault = defoffsetfile::walkRows(reader, m_slaveCount, placements))
        return fileError(path, *fault);
    return placements.error();
}

void ImageComposer::storeTables()
{
    std::uint8_t* out = m_image.data() + kSlaveTableOffset;
    for (const SlaveRecord& record : m_slaveTable) {
        storeSlaveRecord(record, out);
        // The cursor moves by the size of the struct, so the stored form of a record must be
        // exactly that long.
        out += sizeof(SlaveRecord);
    }
    // The gap before the input map belongs to no table; zeroing it keeps the image independent of
    // what the buffer held before.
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
    if (const Expected<bool> present = probeOptionalFile(path); !present || !*present)
        return errorOf(present);
    xml::XmlReader reader;
    if (ErrorText error = openFile(reader, path, alsoRead))
        return error;
    const pargenfile::ParGenLoad read = pargenfile::readParGen(reader);
    if (read.error)
        return fileError(path, *read.error);
    const pargenfile::ElementTexts& texts = read.texts;

    // Nothing in here fails: a missing element or a text that is no number
    // takes its fallback.
    ImageSettings& s = m_settings;
    for (std::size_t i = 0; i < 4; ++i) {
        s.IpAddress[i] = low8(texts.numberOr(pargenfile::kIpAddress[i], pargenfile::kDefaultIpAddress[i]));
        s.SubnetMask[i] = low8(texts.numberOr(pargenfile::kSubnetMask[i], pargenfile::kDefaultSubnetMask[i]));
        s.DefaultGateway[i] = low8(texts.numberOr(pargenfile::kGateway[i], pargenfile::kDefaultGateway[i]));
    }

    // Only the exact text "1" turns the gateway on, as in the dialog.
    if (texts.text(pargenfile::kGatewayEnabled) != std::optional<std::string>("1")) {
        for (std::uint8_t& octet : s.DefaultGateway)
            octet = 255;
    }

    // The port typed in the dialog is not copied: the firmware listens on 44818.
    s.Port1 = kEtherNetIpPort;
    s.Port2 = kEtherNetIpPort;

    s.EthInputSize = static_cast<std::uint32_t>(texts.numberOr(pargenfile::kInputSize, 500));
    s.EthOutputSize = static_cast<std::uint32_t>(texts.numberOr(pargenfile::kOutputSize, 500));
    s.DeviceId = low8(texts.numberOr(pargenfile::kDeviceId, 0));

    // Index of the dialog's list "125K", "250K", "500K".
    switch (texts.numberOr(pargenfile::kBaudRate, 2)) {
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
    if (alsoRead.settings)
        alsoRead.settings(path, texts);
    return std::nullopt;
}

void ImageComposer::storeSettings()
{
    storeImageSettings(m_settings, m_image.data() + kSettingsBlockOffset);
    std::fill(m_image.data() + kSettingsFillOffset, m_image.data() + kChecksumOffset, std::uint8_t { 0 });
    // The sum is taken from the image, not from m_settings, so the settings block and the zero
    // fill have to be stored before it.
    const std::uint32_t checksum = settingsChecksum(m_image.data());
    // Stored lowest byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
    for (std::size_t i = 0; i < 4; ++i)
        m_image[kChecksumOffset + i] = static_cast<std::uint8_t>((checksum >> (8 * i)) & 0xFFu);
}

} // namespace qs
