#pragma once

#include "common/ByteDirection.h"
#include "common/Error.h"
#include "eds/Catalogue.h"
#include "image/ConfigImage.h"
#include "offsets/OffsetLists.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qs {

// A byte's position in its EtherNet/IP array, or this when it is not passed.
inline constexpr std::int32_t kNotPlaced = -1;

// One DeviceNet slave as the gateway gets it: its slave record and where each
// of its bytes lies in the EtherNet/IP arrays.
struct ConfiguredSlave {
    std::size_t row = 0; // 1-based row of the slave list, record row - 1 of the image
    std::uint8_t nodeId = 0;
    std::uint16_t inputSize = 0;
    std::uint16_t outputSize = 0;
    std::uint16_t inputStart = 0;
    std::uint16_t outputStart = 0;
    std::string mnemonic; // the slave list's; empty when unknown
    // One per byte: the position the image holds for it, or kNotPlaced.
    PerDirection<std::vector<std::int32_t>> positions;
    // One per byte for a project; none when unknown (an image).
    PerDirection<SparseTexts> byteMnemonics;

    // The byte's mnemonic, or the empty text when unknown.
    std::string_view byteMnemonic(ByteDirection direction, std::size_t byte) const;
};

// What a project file held when it was read: so a printed report can be
// matched to the files on another machine.
struct ProjectFileDigest {
    std::string name; // pargen.xml, DNET_Net.xml, DefOffset.xml
    bool present = false;
    std::uint64_t size = 0;
    std::string sha256; // 64 lower-case hexadecimal digits; empty when absent or not taken
};

// A slave whose byte counts differ from the device catalogue's entry of the
// product its mnemonic names: a hint for the reviewer, never a problem.
struct CatalogueHint {
    std::size_t slaveRow = 0;
    std::uint8_t slaveId = 0;
    std::string text; // "slave 7 (row 1): "DN-IO 8/8" in the catalogue (…): …, the row has 4 and 1"
};

// One configuration of the gateway, in the field's terms, read either from a
// project folder (through the same readers and the same composer as "Update
// Device", so it says what the image holds) or from an image file.
struct Configuration {
    enum class Source { Project, Image };
    Source source = Source::Project;
    std::string path; // the folder or file as given
    std::string name; // the project's name (its folder's name), or the image file's name

    ImageSettings settings {}; // as the image holds them
    std::string port; // pargen.xml's Eth_PORT as typed; empty for an image
    bool hasSettingsFile = true; // false for a project without pargen.xml
    std::vector<ConfiguredSlave> slaves;
    // The three project files, in that order, for a project; empty for an image.
    std::vector<ProjectFileDigest> projectFiles;

    ConfigImage image {}; // the bytes `compose` writes, or the file's bytes
    std::string imageSha256; // the image's SHA-256 (64 lower-case hexadecimal digits); empty when not taken
    // What the image check finds wrong with an image file; a composed image has none.
    std::vector<std::string> imageErrors;
    // What the offset map and slave list readers report on a project that still
    // composes (a row without its mnemonic, say): shown, never fatal.
    std::vector<std::string> readerNotes;
    // Filled by addCatalogueHints; empty unless a catalogue was consulted.
    std::vector<CatalogueHint> catalogueHints;

    // True when the slave list and offset map were read for their mnemonics
    // (a project read with Mnemonics::Read).
    bool mnemonicsRead = false;

    bool hasMnemonics() const { return mnemonicsRead; }
    bool gatewayInUse() const;
};

struct ConfigurationLoad {
    Configuration configuration;
    ErrorText error; // the same text `compose` gives for the project
};

// Whether a project's slave list and offset map are read besides composing
// its image: for the mnemonics, and for placements that do not depend on how
// an image tells two slaves of one node ID apart. Comparing a project with an
// image needs neither, and skips their reading.
enum class Mnemonics { Read, Skip };

// Whether the SHA-256 digests of the image and of the project files are
// taken: the report names them, a diff does not (and so never loads the
// library that computes them).
enum class Digests { Take, Skip };

// Composes the project's image as `compose` does and, with Mnemonics::Read,
// reads the slave list and offset map with their own readers from the
// composer's parse of each file, so each file is parsed once and both read
// the same bytes. An error from the composer ends it, with the composer's
// message; nothing is written. A folder that checkProjectFolder refuses is
// an error too, and so is a digest that cannot be taken.
ConfigurationLoad loadProjectConfiguration(
    const std::string& projectFolder, Mnemonics mnemonics = Mnemonics::Read, Digests digests = Digests::Take);

// Reads an image file. Only a file that is not 8192 bytes long (or cannot be
// read), or a digest that cannot be taken, is an error; what the image check
// finds wrong is kept in imageErrors.
ConfigurationLoad loadImageConfiguration(const std::string& path, Digests digests = Digests::Take);

// The rule that tells a project folder from any other folder, so that a `bin`
// folder or a system folder is never read as an empty project: a project
// folder holds at least one of pargen.xml, DNET_Net.xml and DefOffset.xml,
// or, as New project makes it before anything is saved, a `bin` folder that
// is empty or holds bank.bin. The error names the folder as given.
ErrorText checkProjectFolder(const std::string& projectFolder);

// A folder is read as a project, anything else as an image file.
bool isProjectFolder(const std::string& path);
ConfigurationLoad loadConfiguration(
    const std::string& path, Mnemonics mnemonics = Mnemonics::Read, Digests digests = Digests::Take);

// The device catalogue of the workspace a project folder lies in. A
// workspace keeps its projects as PROJECTS/<name> beside its EDS folder, so
// for a folder (links, "." and ".." resolved) whose parent is named PROJECTS
// the catalogue is that parent's sibling EDS; any other folder lies in no
// workspace and has none.
std::optional<std::string> workspaceCatalogueFolder(const std::string& projectFolder);

// A hint for each slave of a project whose byte counts differ from those of
// the catalogue's device with its mnemonic as product name (eds::catalogueHint).
void addCatalogueHints(Configuration& configuration, const eds::Catalogue& catalogue);

// Texts shared by the report and the diff.
std::string dottedOctets(const std::uint8_t (&octets)[4]);
std::string baudRateText(std::uint32_t bitsPerSecond); // "500 kbit/s", "none (0)"

} // namespace qs
