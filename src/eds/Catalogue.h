#pragma once

#include "common/Error.h"
#include "eds/EdsDevice.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qs::eds {

// The device catalogue: the EDS files of one folder (the workspace's EDS
// folder), with an index file beside them so that opening the catalogue
// reads only the files that changed since the index was written.

inline constexpr const char* kIndexFileName = "catalogue.index";
inline constexpr const char* kFileExtension = ".eds";

struct CatalogueEntry {
    std::string fileName; // in the catalogue folder
    Identity identity;
    ByteCounts counts;
    bool operator==(const CatalogueEntry& other) const
    {
        return fileName == other.fileName && identity == other.identity && counts == other.counts;
    }
};

// A file of the folder that does not read as an EDS, with the fault.
struct CatalogueProblem {
    std::string fileName;
    std::string text; // faultText()
    bool operator==(const CatalogueProblem& other) const { return fileName == other.fileName && text == other.text; }
};

struct Catalogue {
    std::vector<CatalogueEntry> entries; // by file name
    std::vector<CatalogueProblem> problems; // by file name
};

struct CatalogueOpen {
    Catalogue catalogue;
    std::size_t filesRead = 0; // files read afresh instead of taken from the index
    bool indexRebuilt = false; // the index was missing, damaged or out of date and was written anew
    // The folder could not be listed, or the new index not written; in the
    // latter case the catalogue is complete all the same.
    ErrorText error;
};

// Every "*.eds" file of the folder (any case of the extension), from the
// index where it records the file as it stands (name, size, modification
// time and inode), else read afresh. An index that does not read whole, down
// to its checksum, is ignored and rebuilt. A missing folder is an empty
// catalogue.
CatalogueOpen openCatalogue(const std::string& folder);

// The picker's filter: true when every blank-separated word of `filter`
// occurs in the entry's product name, vendor name, catalog number or product
// code (decimal), letters A to Z in either case. An empty filter matches all.
bool matchesFilter(const CatalogueEntry& entry, std::string_view filter);

// The "*.eds" files directly in a folder (any case of the extension), by
// name: what importing a whole folder imports.
struct EdsFiles {
    std::vector<std::string> paths;
    ErrorText error; // the folder could not be listed
};
EdsFiles listEdsFiles(const std::string& folder);

// The name an imported file gets: vendor code, product code and revision,
// "V<vendor>-P<product>-R<major>.<minor>.eds" in decimal, so that the same
// device imported twice is one file and a newer revision lies beside the older.
std::string catalogueFileName(const Identity& identity);

// WouldReplace: the catalogue's file of that name describes another product
// (two makers' sheets under one vendor code, product code and revision), and
// nothing was written.
enum class ImportOutcome { Added, Replaced, Unchanged, WouldReplace };

struct ImportResult {
    ImportOutcome outcome = ImportOutcome::Unchanged;
    std::string fileName; // in the catalogue folder
    Identity identity;
    std::string replacedProduct; // WouldReplace: the product name of the file there
    ErrorText error; // nothing was written
};

// Whether an import may replace the file of another product (see
// ImportOutcome::WouldReplace): only once the user has agreed.
enum class OtherProduct { Keep, Replace };

// Copies an EDS file into the catalogue folder (created when missing) under
// catalogueFileName(), byte for byte; a file that does not read as an EDS is
// refused with its fault. The next openCatalogue() indexes it.
ImportResult importEdsFile(
    const std::string& folder, const std::string& sourcePath, OtherProduct otherProduct = OtherProduct::Keep);

} // namespace qs::eds
