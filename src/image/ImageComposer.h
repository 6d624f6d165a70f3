#pragma once

#include "common/ByteDirection.h"
#include "common/Error.h"
#include "dnet/SlaveRows.h"
#include "image/ConfigImage.h"
#include "offsets/DefOffsetRows.h"
#include "settings/ParGenElements.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qs {

// What a caller that wants more from the files than the image holds (the
// mnemonics, say) reads from the composer's own single pass over each file
// instead of reading the file again. Each hand-over is optional.
struct ParsedFileReader {
    // The rows of DNET_Net.xml, once it is read whole.
    std::function<void(const std::string& path, const SlaveRows& rows)> slaveList;
    // Called before the pass over DefOffset.xml: a visitor that is handed the
    // same rows as the composer (of the slaves the composer read), or nullptr.
    std::function<defoffsetfile::RowVisitor*(const std::string& path)> offsetMap;
    // pargen.xml's elements, once it is read whole.
    std::function<void(const std::string& path, const pargenfile::ElementTexts& texts)> settings;
    // Every byte of each file read, piece by piece as it is read (a digest
    // taken in the same pass).
    std::function<void(const std::string& path, std::string_view piece)> bytesRead;
};

// Composes the configuration image from a project's three files as they
// stand on disk and saves it as bin/bank.bin. One composer lives for the
// whole run, so its tables and the image buffer exist once.
//
// The main window's Update Device runs composeImage, then saveImage, then the
// update dialog; an error from either ends the sequence.
class ImageComposer {
public:
    ImageComposer();
    ImageComposer(const ImageComposer&) = delete;
    ImageComposer& operator=(const ImageComposer&) = delete;

    // Rebuilds every table and every byte of the image from the project's
    // pargen.xml, DNET_Net.xml and DefOffset.xml (each may be missing). The
    // error names the file and what is wrong; the image is then discarded and
    // cannot be saved until a later composition succeeds. An empty project
    // folder is refused: its paths would point at the file system's root.
    // `alsoRead` gets what the composition reads of each file present, in
    // reading order: DNET_Net.xml, DefOffset.xml, pargen.xml; what it got is
    // void when the composition fails.
    ErrorText composeImage(const std::string& projectFolder, const ParsedFileReader& alsoRead = {});

    // Writes the composed image to projectFolder/bin/bank.bin, creating the bin
    // folder when missing and replacing the file atomically. Refused when no
    // image of that project folder is composed; on any failure the old
    // bank.bin stays as it was.
    ErrorText saveImage(const std::string& projectFolder) const;

    // The image of the last successful composition; all zero before one and
    // after a composition that failed.
    const ConfigImage& image() const { return m_image; }
    bool hasImage() const { return m_composed; }

    const SlaveTable& slaveTable() const { return m_slaveTable; }
    const EntryMap& entryMap(ByteDirection direction) const { return m_maps[direction]; }
    const ImageSettings& settings() const { return m_settings; }

private:
    void resetSettings();
    void clearTables();
    ErrorText readSlavesAndOffsets(const std::string& projectFolder, const ParsedFileReader& alsoRead);
    void storeTables();
    ErrorText readCommSettings(const std::string& projectFolder, const ParsedFileReader& alsoRead);
    void storeSettings();

    ErrorText readSlaveList(const std::string& path, const ParsedFileReader& alsoRead);
    ErrorText readOffsetMap(const std::string& path, const ParsedFileReader& alsoRead);
    ErrorText openFile(xml::XmlReader& reader, const std::string& path, const ParsedFileReader& alsoRead) const;

    class PlacementReader;

    SlaveTable m_slaveTable {};
    PerDirection<EntryMap> m_maps {};
    ImageSettings m_settings {};
    ConfigImage m_image {};

    // Working values of one composition.
    std::uint32_t m_slaveCount = 0;
    PerDirection<std::uint32_t> m_byteSums;
    PerDirection<std::uint32_t> m_entryCounts;

    bool m_composed = false;
    std::string m_composedFolder;
};

} // namespace qs
