/*
 * Keeps a folder of device files quick to list by remembering in a text index what each file said.
 * openCatalogue() lists the folder, parses the index, takes over the records whose file stamp
 * still matches, reads the other files and writes the index anew if anything differed.
 * importEdsFile() only puts a file into the folder and leaves the index alone; the next opening
 * sees the new stamp and reads that file. Both build the list of the catalogue's own paths the
 * same way and hand it to linkRule() and replaceFileInFolder(). No state is held between calls:
 * all of it lies in the folder.
 */
#include "eds/Catalogue.h"

#include "common/Files.h"
#include "common/Paths.h"
#include "common/ProjectFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <type_traits>
#include <unordered_map>

namespace qs::eds {
namespace {

// parseIndex() compares this line byte for byte, so changing it makes existing indexes be rebuilt.
// Change it when a field gets another meaning, since an old index would otherwise still pass its
// checksum and be misread.
constexpr std::string_view kIndexHeader = "qs20418 EDS catalogue index 1\n";
constexpr std::string_view kIndexEnd = "end";
constexpr std::string_view kEntryMark = "eds";
constexpr std::string_view kProblemMark = "fault";
// The index of 2,000 files is well below 1 MB.
constexpr std::size_t kMaxIndexSize = 64 * 1024 * 1024;

// What tells that a file is the one the index describes.
struct FileStamp {
    std::uint64_t size = 0;
    // Nanoseconds since the epoch, signed because a file time may lie before 1970.
    std::int64_t modifiedNs = 0;
    // Tells apart a file and another one moved into its place with the same size and time.
    std::uint64_t inode = 0;
    bool operator==(const FileStamp& other) const
    {
        return size == other.size && modifiedNs == other.modifiedNs && inode == other.inode;
    }
};

// One file of the folder. `readable` says which half counts: `entry` when true, `problem` when
// false, and the other half stays at its defaults. Files with a fault are recorded too, so they
// are not read again at each opening.
struct Record {
    FileStamp stamp;
    bool readable = false;
    CatalogueEntry entry;
    CatalogueProblem problem;
};

std::uint64_t checksum(std::string_view text)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL; // FNV-1a
    for (const char c : text) {
        // Without the cast a byte above 0x7F could be sign-extended and change all the upper bits,
        // giving another sum where char is unsigned.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

bool hasEdsExtension(std::string_view name)
{
    const std::string_view extension = kFileExtension;
    // The name must be longer than the extension, which keeps the subtraction from wrapping and
    // leaves out a file called just ".eds".
    return name.size() > extension.size() && sameName(name.substr(name.size() - extension.size()), extension);
}

// Texts and names may hold tabs and line ends; the index's fields may not.
void appendEscaped(std::string& out, std::string_view text)
{
    for (const char c : text) {
        switch (c) {
        // The backslash needs escaping as well, or a text holding a backslash and a "t" would come
        // back from unescape() as a tab.
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

// Reverses appendEscaped(). A backslash at the very end or before an unknown letter cannot come
// from there, so it gives nothing; an empty text is valid and gives an empty string.
std::optional<std::string> unescape(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

// Accepts digits only, with a leading minus for signed types; blanks and a plus sign are refused.
// Twenty characters hold the largest unsigned 64-bit number, or a minus and 19 digits. The closing
// casts do not check for a narrower type, so use this with 64-bit types and parseLimited() for
// smaller ranges.
template <typename Number> std::optional<Number> parseDecimal(std::string_view text)
{
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    bool negative = false;
    if (text[0] == '-' && std::is_signed_v<Number>) {
        negative = true;
        text.remove_prefix(1);
        if (text.empty())
            return std::nullopt;
    }
    std::uint64_t result = 0;
    for (const char c : text) {
        const auto digit = static_cast<unsigned>(c - '0');
        // Tested before multiplying, so the result cannot wrap. With 1844674407370955161 read so
        // far, a digit 5 gives a limit of 1844674407370955161 and passes; a digit 6 gives
        // 1844674407370955160 and is refused.
        if (c < '0' || c > '9' || result > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        result = result * 10 + digit;
    }
    // Both signs share this limit on the magnitude, so the negation below cannot overflow.
    if (std::is_signed_v<Number> && result > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    if constexpr (std::is_signed_v<Number>)
        return negative ? -static_cast<Number>(result) : static_cast<Number>(result);
    else
        return static_cast<Number>(result);
}

// Reads at full width before comparing: 4294967296 is refused instead of being cut to 0 and
// accepted.
std::optional<std::uint32_t> parseLimited(std::string_view text, std::uint32_t max)
{
    const std::optional<std::uint64_t> wide = parseDecimal<std::uint64_t>(text);
    if (!wide || *wide > max)
        return std::nullopt;
    return static_cast<std::uint32_t>(*wide);
}

// Empty fields are kept, so that positions stay fixed: two tabs in a row enclose an empty field,
// and an empty line gives one empty field. The views point into the caller's text and must not
// outlive it.
std::vector<std::string_view> splitTabs(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

// The order size, time, inode is what parseIndex() expects in fields 2, 3 and 4.
void appendStamp(std::string& out, const FileStamp& stamp)
{
    out += '\t';
    out += std::to_string(stamp.size);
    out += '\t';
    out += std::to_string(stamp.modifiedNs);
    out += '\t';
    out += std::to_string(stamp.inode);
}

// Shares its line layout with parseIndex() by position alone. A fault line has 6 fields: mark,
// name, three for the stamp, text. An entry line has 17: the same first five, then eight numbers
// and four texts. A field added here needs the count and the positions changed there.
std::string printIndex(const std::vector<Record>& records)
{
    std::string out(kIndexHeader);
    for (const Record& record : records) {
        out += record.readable ? kEntryMark : kProblemMark;
        out += '\t';
        appendEscaped(out, record.readable ? record.entry.fileName : record.problem.fileName);
        appendStamp(out, record.stamp);
        if (!record.readable) {
            out += '\t';
            appendEscaped(out, record.problem.text);
            out += '\n';
            continue;
        }
        const Identity& id = record.entry.identity;
        const ByteCounts& counts = record.entry.counts;
        for (const std::uint32_t number : { id.VendCode, id.ProdType, id.ProdCode, id.MajRev, id.MinRev,
                 static_cast<std::uint32_t>(counts.connection), counts.input, counts.output }) {
            out += '\t';
            out += std::to_string(number);
        }
        for (const std::string* text : { &id.VendName, &id.ProdTypeStr, &id.ProdName, &id.Catalog }) {
            out += '\t';
            appendEscaped(out, *text);
        }
        out += '\n';
    }
    out += kIndexEnd;
    out += '\t';
    out += std::to_string(records.size());
    out += '\t';
    // The sum is taken over everything up to and including the tab just added, before its own
    // digits follow.
    out += std::to_string(checksum(out));
    out += '\n';
    return out;
}

// The records of an index that reads whole, else nothing.
std::optional<std::vector<Record>> parseIndex(std::string_view text)
{
    if (text.substr(0, kIndexHeader.size()) != kIndexHeader || text.empty() || text.back() != '\n')
        return std::nullopt;
    // Starting before the final line end, this finds the end of the line above the trailer. The
    // subtraction cannot wrap, as the header has already matched. A text that is nothing but the
    // header has no earlier line end and is refused.
    const std::size_t lastLine = text.rfind('\n', text.size() - 2);
    if (lastLine == std::string_view::npos)
        return std::nullopt;
    const std::string_view body = text.substr(0, lastLine + 1);
    const auto trailer = splitTabs(text.substr(lastLine + 1, text.size() - lastLine - 2));
    if (trailer.size() != 3 || trailer[0] != kIndexEnd)
        return std::nullopt;
    const std::optional<std::uint64_t> count = parseDecimal<std::uint64_t>(trailer[1]);
    const std::optional<std::uint64_t> sum = parseDecimal<std::uint64_t>(trailer[2]);
    if (!count || !sum)
        return std::nullopt;
    // The checksum covers the body and the trailer up to its last tab.
    if (checksum(text.substr(0, text.size() - trailer[2].size() - 1)) != *sum)
        return std::nullopt;

    std::vector<Record> records;
    std::size_t start = kIndexHeader.size();
    while (start < body.size()) {
        // Found in every round, because the body ends with a line end. An index of no files has a
        // body of just the header, and the loop does not run.
        const std::size_t end = body.find('\n', start);
        const auto fields = splitTabs(body.substr(start, end - start));
        start = end + 1;
        // Both kinds of line share five fields; fewer would make the accesses below run past the
        // end.
        if (fields.size() < 5)
            return std::nullopt;
        const auto size = parseDecimal<std::uint64_t>(fields[2]);
        const auto modifiedNs = parseDecimal<std::int64_t>(fields[3]);
        const auto inode = parseDecimal<std::uint64_t>(fields[4]);
        if (!size || !modifiedNs || !inode)
            return std::nullopt;
        Record record;
        record.stamp = FileStamp { *size, *modifiedNs, *inode };
        if (fields[0] == kProblemMark && fields.size() == 6) {
            auto fileName = unescape(fields[1]);
            auto problem = unescape(fields[5]);
            if (!fileName || !problem)
                return std::nullopt;
            record.problem.fileName = std::move(*fileName);
            record.problem.text = std::move(*problem);
        } else if (fields[0] == kEntryMark && fields.size() == 17) {
            // Every field reads, or the index is not trusted at all.
            auto fileName = unescape(fields[1]);
            const auto vendCode = parseLimited(fields[5], 0xFFFF);
            const auto prodType = parseLimited(fields[6], 0xFFFF);
            const auto prodCode = parseLimited(fields[7], 0xFFFF);
            const auto majRev = parseLimited(fields[8], 0xFF);
            const auto minRev = parseLimited(fields[9], 0xFF);
            // Keeps the cast to Connection below from getting a number above Cyclic. An enumerator
            // with a higher value needs this limit raised, or an index that holds it would be
            // refused and rebuilt at each opening.
            const auto connection = parseLimited(fields[10], static_cast<std::uint32_t>(Connection::Cyclic));
            const auto input = parseLimited(fields[11], 0xFFFF);
            const auto output = parseLimited(fields[12], 0xFFFF);
            auto vendName = unescape(fields[13]);
            auto prodTypeStr = unescape(fields[14]);
            auto prodName = unescape(fields[15]);
            auto catalog = unescape(fields[16]);
            if (!fileName || !vendCode || !prodType || !prodCode || !majRev || !minRev || !connection || !input
                || !output || !vendName || !prodTypeStr || !prodName || !catalog)
                return std::nullopt;
            record.readable = true;
            CatalogueEntry& entry = record.entry;
            Identity& id = entry.identity;
            entry.fileName = std::move(*fileName);
            id.VendCode = *vendCode;
            id.ProdType = *prodType;
            id.ProdCode = *prodCode;
            id.MajRev = *majRev;
            id.MinRev = *minRev;
            id.VendName = std::move(*vendName);
            id.ProdTypeStr = std::move(*prodTypeStr);
            id.ProdName = std::move(*prodName);
            id.Catalog = std::move(*catalog);
            entry.counts.input = *input;
            entry.counts.output = *output;
            entry.counts.connection = static_cast<Connection>(*connection);
        } else {
            return std::nullopt;
        }
        records.push_back(std::move(record));
    }
    if (records.size() != *count)
        return std::nullopt;
    return records;
}

const std::string& recordName(const Record& record)
{
    return record.readable ? record.entry.fileName : record.problem.fileName;
}

// Turns a fault into a problem record instead of failing. The stamp is the one taken when the
// folder was listed, before the file is read: if the file changes in between, the recorded stamp
// is the older one and the next opening reads the file again.
Record readRecord(const std::string& folder, const std::string& name, const FileStamp& stamp)
{
    Record record;
    record.stamp = stamp;
    const DeviceRead read = readDeviceFile(joinPath(folder, name));
    if (read.fault) {
        record.problem = CatalogueProblem { name, faultText(*read.fault, name) };
    } else {
        record.readable = true;
        record.entry = CatalogueEntry { name, read.device.identity, read.device.counts };
    }
    return record;
}

using FileList = std::vector<std::pair<std::string, FileStamp>>;

// Why a folder could not be listed; `missing` tells a folder that does not
// exist from one that cannot be read.
struct ListFault {
    std::string text;
    bool missing = false;
};

// The regular "*.eds" files directly in the folder, by name.
Expected<FileList, ListFault> listFiles(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        // Saved at once, since building the message may change errno.
        const int error = errno;
        return failure(
            ListFault { "Cannot open the folder " + quoted(folder) + ". " + std::strerror(error), error == ENOENT });
    }
    FileList files;
    while (const dirent* item = ::readdir(dir)) {
        const std::string name(item->d_name);
        if (!hasEdsExtension(name))
            continue;
        struct stat info { };
        // stat() follows links, so a link to a regular file is listed with the stamp of its
        // target. A folder with a matching name, a link that leads nowhere and a file gone since
        // readdir() are passed over without an error.
        if (::stat(joinPath(folder, name).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005. The cast comes
        // first so that the multiplication is done in 64 bits.
        const FileStamp stamp { static_cast<std::uint64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            static_cast<std::uint64_t>(info.st_ino) };
        files.emplace_back(name, stamp);
    }
    ::closedir(dir);
    // readdir() promises no order. The index and both lists of the catalogue take theirs from this
    // sort.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return files;
}

// What the catalogue reads or writes in its folder: the index and every
// data sheet. A link at one of them that leads out of the folder, nowhere or
// to another of them is replaced, never written through (linkRule).
std::vector<std::string> catalogueFilePaths(
    const std::string& folder, const std::vector<std::pair<std::string, FileStamp>>& files)
{
    std::vector<std::string> paths { joinPath(folder, kIndexFileName) };
    for (const auto& file : files)
        paths.push_back(joinPath(folder, file.first));
    return paths;
}

} // namespace

// Trouble with reading the index is not an error: whether it is missing, too large or damaged, the
// result is only that more files are read.
CatalogueOpen openCatalogue(const std::string& folder)
{
    CatalogueOpen result;
    const Expected<FileList, ListFault> listed = listFiles(folder);
    if (!listed) {
        if (!listed.error().missing) // no folder yet: nothing imported
            result.error = listed.error().text;
        return result;
    }
    const FileList& files = *listed;

    const std::string indexPath = joinPath(folder, kIndexFileName);
    const std::vector<std::string> ownFiles = catalogueFilePaths(folder, files);
    // An index behind a link that a rebuild would replace is not the
    // catalogue's: it is never trusted.
    const bool indexOwn = linkRule(folder, indexPath, ownFiles) == Links::Follow;
    std::unordered_map<std::string, Record> indexed;
    bool indexSound = false;
    const Expected<std::size_t> indexSize = regularFileSize(indexPath);
    // Starts as a failure, so an index passed over for its link or size takes the same path as one
    // that cannot be read.
    Expected<std::string> indexText = failure(std::string());
    if (indexOwn && indexSize && *indexSize <= kMaxIndexSize)
        indexText = readWholeFile(indexPath);
    if (indexText) {
        if (auto records = parseIndex(*indexText)) {
            indexSound = true;
            for (Record& record : *records) {
                // The key is a copy of its own, because recordName() returns a reference into the
                // record that is moved in the same call. If a name occurs twice, emplace() keeps
                // the first record.
                std::string name = recordName(record);
                indexed.emplace(std::move(name), std::move(record));
            }
        }
    }

    std::vector<Record> records;
    records.reserve(files.size());
    for (const auto& [name, stamp] : files) {
        const auto found = indexed.find(name);
        if (found != indexed.end() && found->second.stamp == stamp) {
            records.push_back(std::move(found->second));
            // Taking out each record used leaves in the map just those whose file has gone or
            // changed, which the test for a rebuild relies on.
            indexed.erase(found);
            continue;
        }
        records.push_back(readRecord(folder, name, stamp));
        // Counts files with a fault too, as they need a new record just the same.
        ++result.filesRead;
    }
    // The index is written anew when it was unsound, a file is new or
    // changed, or a file it records has gone.
    if (!indexSound || result.filesRead > 0 || !indexed.empty()) {
        // Set before the write is tried, so it stays true when the write fails. If one of 100
        // files was deleted, no file is read, but one record is left in the map and an index of 99
        // is written.
        result.indexRebuilt = true;
        // Must be printed before the loop below moves the contents out of the records.
        const std::string text = printIndex(records);
        if (auto error
            = replaceFileInFolder(folder, indexPath, ownFiles, [&text](const ContentSink& write) { write(text); }))
            result.error = *error;
    }
    for (Record& record : records) {
        if (record.readable)
            result.catalogue.entries.push_back(std::move(record.entry));
        else
            result.catalogue.problems.push_back(std::move(record.problem));
    }
    return result;
}

bool matchesFilter(const CatalogueEntry& entry, std::string_view filter)
{
    // Folds A to Z by hand, so the result does not depend on the locale and bytes of other
    // characters stay as they are.
    const auto lower = [](std::string_view text) {
        std::string result(text);
        for (char& c : result)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return result;
    };
    const Identity& id = entry.identity;
    // The line ends keep a word from matching across two fields: a product ending in "ab" and a
    // vendor starting with "cd" are not found by "abcd".
    const std::string haystack
        = lower(id.ProdName + '\n' + id.VendName + '\n' + id.Catalog + '\n' + std::to_string(id.ProdCode));
    const std::string words = lower(filter);
    std::size_t start = 0;
    while (start < words.size()) {
        // min() turns "no more blanks" into the end of the text. For "io  16" with two blanks the
        // rounds give 0 to 2, an empty 3 to 3 that is skipped, and 4 to 6.
        const std::size_t end = std::min(words.find_first_of(" \t", start), words.size());
        if (end > start && haystack.find(std::string_view(words).substr(start, end - start)) == std::string::npos)
            return false;
        start = end + 1;
    }
    return true;
}

EdsFiles listEdsFiles(const std::string& folder)
{
    EdsFiles result;
    const Expected<FileList, ListFault> listed = listFiles(folder);
    if (!listed) {
        // A missing folder is an error here, while openCatalogue() takes it for an empty
        // catalogue.
        result.error = listed.error().text;
        return result;
    }
    for (const auto& file : *listed)
        result.paths.push_back(joinPath(folder, file.first));
    return result;
}

// Vendor 7, product 12 and revision 2.1 give "V7-P12-R2.1.eds". Only numbers go in, so no text of
// a device file can put a path separator into the name, and the extension is the one listFiles()
// looks for.
std::string catalogueFileName(const Identity& identity)
{
    return "V" + std::to_string(identity.VendCode) + "-P" + std::to_string(identity.ProdCode) + "-R"
        + std::to_string(identity.MajRev) + "." + std::to_string(identity.MinRev) + kFileExtension;
}

ImportResult importEdsFile(const std::string& folder, const std::string& sourcePath, OtherProduct otherProduct)
{
    ImportResult result;
    const std::size_t slash = sourcePath.find_last_of(kPathSeparator);
    // Used in messages only; the name in the catalogue comes from the identity.
    const std::string sourceName = slash == std::string::npos ? sourcePath : sourcePath.substr(slash + 1);
    // The source is read once, and these same bytes are checked, compared and written, so a change
    // to it meanwhile cannot bring in contents that were not checked.
    const Expected<std::string, Fault> bytes = readFileBytes(sourcePath);
    if (!bytes) {
        result.error = faultText(bytes.error(), sourceName);
        return result;
    }
    const DeviceRead read = readDeviceText(*bytes);
    if (read.fault) {
        result.error = faultText(*read.fault, sourceName);
        return result;
    }
    // Filled in before the outcome is known, so a caller told WouldReplace can name the new
    // product beside the one it would replace.
    result.identity = read.device.identity;
    result.fileName = catalogueFileName(read.device.identity);
    // Reached only once the source has read as a device file, so a refused one leaves no new
    // folder behind. EEXIST is accepted because the folder may appear between the test and
    // mkdir(). Only the last level is created; a missing parent is an error.
    if (!folderExists(folder) && ::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        result.error = "Cannot create the folder " + quoted(folder) + ". " + std::strerror(errno);
        return result;
    }
    const std::string target = joinPath(folder, result.fileName);
    // A listing that fails is not reported here and counts as no files.
    const FileList files = listFiles(folder).value_or(FileList());
    const std::vector<std::string> ownFiles = catalogueFilePaths(folder, files);
    // What a link that the import replaces leads to is not the catalogue's
    // file of that name: it is neither compared nor kept.
    const bool followed = linkRule(folder, target, ownFiles) == Links::Follow;
    // For a link that will be replaced, true stands for the link itself: the comparison below is
    // skipped, and the outcome is Replaced, not Added.
    const Expected<bool> present = followed ? probeOptionalFile(target) : Expected<bool>(true);
    if (!present) {
        result.error = present.error();
        return result;
    }
    if (*present && followed) {
        const Expected<std::string> existing = readWholeFile(target);
        // Identical bytes are not written again, so the file keeps its stamp and its record in the
        // index stays good.
        if (existing && *existing == *bytes) {
            result.outcome = ImportOutcome::Unchanged;
            return result;
        }
        // A file there that does not read is no product to keep.
        const DeviceRead there = readDeviceText(existing ? std::string_view(*existing) : std::string_view());
        // Stops only for a readable file with another product name, and only under Keep; calling
        // again with Replace goes through. Other bytes under the same product name are replaced
        // without asking.
        if (!there.fault && there.device.identity.ProdName != result.identity.ProdName
            && otherProduct == OtherProduct::Keep) {
            result.outcome = ImportOutcome::WouldReplace;
            result.replacedProduct = there.device.identity.ProdName;
            return result;
        }
    }
    if (auto error
        = replaceFileInFolder(folder, target, ownFiles, [&bytes](const ContentSink& write) { write(*bytes); })) {
        result.error = error;
        return result;
    }
    // The probe was made before the write, so it still tells whether something was there.
    result.outcome = *present ? ImportOutcome::Replaced : ImportOutcome::Added;
    return result;
}

} // namespace qs::eds
