// The device catalogue's index: the input is the index between its header
// line and its trailer, which this target writes with the record count and
// the checksum, so that fuzzed indexes pass the check and reach the parser.
// "@1", "@2" and "@3" in the input stand for the stamp (size, modification
// time, inode) of the folder's three files, so that records can match them.
// Opening never crashes or fails in a writable folder; the catalogue names
// each file of the folder once; an index that stamps no file changes nothing
// against a catalogue read without one; and the index written back reads
// whole: a second opening reads no file and gives the same catalogue.
#include "FuzzSupport.h"

#include "eds/Catalogue.h"

#include <algorithm>
#include <sys/stat.h>

namespace {

constexpr std::string_view kIndexHeader = "qs20418 EDS catalogue index 1\n";

constexpr const char* kFiles[] = { "Valve.eds", "proximity.EDS", "torn.eds" };

constexpr const char* kTexts[] = {
    "[Device]\nVendCode = 90;\nVendName = \"Tavrix Test Devices\";\nProdType = 12;\nProdCode = 1302;\n"
    "MajRev = 1;\nMinRev = 4;\nProdName = \"DN-Valve 16\";\n\n[IO_Info]\nDefault = 0x0005;\n"
    "PollInfo = 0x0005, 1, 1;\nCOSInfo = 0x0005, 2, 0;\n"
    "Input1 = 4, 0, 0x0001, \"Status and inputs\", 6, \"20 04 24 66 30 03\", \"\";\n"
    "Input2 = 2, 0, 0x0004, \"Inputs\", 6, \"20 04 24 67 30 03\", \"\";\n"
    "Output1 = 2, 0, 0x0001, \"Valves\", 6, \"20 04 24 68 30 03\", \"\";\n",
    "[Device]\nVendCode = 311;\nVendName = \"Nordkamp\";\nProdCode = 12;\nMajRev = 1;\nMinRev = 0;\n"
    "ProdName = \"Proximity PX-12\";\n\n[IO_Info]\nDefault = 0x0002;\nStrobeInfo = 0x0002, 1, 0;\n"
    "Input1 = 1, 1, 0x0002, \"Target present\", 0, \"\", \"\";\n",
    "[Device]\nVendCode = 90;\nProdCode = 5\nMajRev = 1;\n",
};

constexpr std::size_t kFileCount = sizeof(kFiles) / sizeof(kFiles[0]);

// The index's own checksum, FNV-1a over everything before its last field.
std::uint64_t indexChecksum(std::string_view text)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

struct Folder {
    std::string path;
    std::string stamps[kFileCount];
    qs::eds::Catalogue unindexed; // read without an index
};

const Folder& folder()
{
    static const Folder made = [] {
        Folder f;
        f.path = qs::fuzz::freshFolder("EDS");
        for (std::size_t i = 0; i < kFileCount; ++i) {
            const std::string path = f.path + "/" + kFiles[i];
            qs::fuzz::writeBytes(path, kTexts[i]);
            struct stat info { };
            qs::fuzz::require(::stat(path.c_str(), &info) == 0, "a seed file is written");
            f.stamps[i] = std::to_string(info.st_size) + "\t"
                + std::to_string(static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec)
                + "\t" + std::to_string(info.st_ino);
        }
        const qs::eds::CatalogueOpen opened = qs::eds::openCatalogue(f.path);
        qs::fuzz::require(!opened.error && opened.filesRead == kFileCount, "the seed files read");
        f.unindexed = opened.catalogue;
        return f;
    }();
    return made;
}

bool sameCatalogue(const qs::eds::Catalogue& a, const qs::eds::Catalogue& b)
{
    return a.entries == b.entries && a.problems == b.problems;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Folder& f = folder();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string index(kIndexHeader);
    bool stamped = false;
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] == '@' && i + 1 < input.size() && input[i + 1] >= '1' && input[i + 1] <= '3') {
            index += f.stamps[input[i + 1] - '1'];
            stamped = true;
            ++i;
        } else {
            index += input[i];
        }
    }
    if (!input.empty() && index.back() != '\n')
        index += '\n';
    std::size_t lines = 0;
    for (std::size_t i = kIndexHeader.size(); i < index.size(); ++i)
        lines += index[i] == '\n' ? 1 : 0;
    index += "end\t" + std::to_string(lines) + "\t";
    index += std::to_string(indexChecksum(index)) + "\n";
    qs::fuzz::writeBytes(f.path + "/" + qs::eds::kIndexFileName, index);

    const qs::eds::CatalogueOpen first = qs::eds::openCatalogue(f.path);
    qs::fuzz::require(!first.error, "a writable catalogue opens without an error");
    std::vector<std::string> names;
    for (const auto& entry : first.catalogue.entries)
        names.push_back(entry.fileName);
    for (const auto& problem : first.catalogue.problems)
        names.push_back(problem.fileName);
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected(std::begin(kFiles), std::end(kFiles));
    std::sort(expected.begin(), expected.end());
    qs::fuzz::require(names == expected, "the catalogue names each file of the folder once");
    if (!stamped)
        qs::fuzz::require(sameCatalogue(first.catalogue, f.unindexed), "an index that stamps no file is not believed");

    const qs::eds::CatalogueOpen second = qs::eds::openCatalogue(f.path);
    qs::fuzz::require(!second.error && second.filesRead == 0 && !second.indexRebuilt, "the written index reads whole");
    qs::fuzz::require(sameCatalogue(second.catalogue, first.catalogue), "the written index reads back the same");
    return 0;
}
