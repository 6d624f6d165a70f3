#include "eds/EdsDevice.h"

#include "common/Error.h"
#include "common/Files.h"
#include "common/XmlEncoding.h"

#include <unordered_map>

namespace qs::eds {
namespace {

// Both isDeviceSection and Reader compare against these two names, so the sections the parser
// keeps are the ones that are read.
constexpr std::string_view kDeviceSection = "Device";
constexpr std::string_view kIoSection = "IO_Info";

// Upper limits passed to number(): 65535 for codes, masks, sizes and connection numbers, 255 for
// the two revision numbers.
constexpr std::uint32_t kMaxUint = 0xFFFF;
constexpr std::uint32_t kMaxUsint = 0xFF;

// Decimal digits, or hexadecimal ones after "0x" or "0X"; nothing else.
std::optional<std::uint32_t> parseNumber(std::string_view text)
{
    unsigned base = 10;
    // More than two characters are required, so a bare "0x" stays decimal and fails on its "x".
    // "0x1F" loses its prefix and gives 1 * 16 + 15 = 31, while "010" is decimal 10.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * base + digit;
        // Checked after each digit, so value is at most 0xFFFFFFFF before the next step and the
        // 64-bit product cannot overflow, however many digits follow.
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// "Input12" gives 12 for the prefix "Input"; anything else nothing.
std::optional<std::uint32_t> numberedKeyword(std::string_view keyword, std::string_view prefix)
{
    // A keyword no longer than the prefix has no digits, and refusing it here also makes digits[0]
    // below valid.
    if (keyword.size() <= prefix.size() || !sameName(keyword.substr(0, prefix.size()), prefix))
        return std::nullopt;
    const std::string_view digits = keyword.substr(prefix.size());
    // A leading zero is refused, so "Input01" is not a second spelling of "Input1", and "Input0"
    // does not exist: 0 means "none" in a ConnectionInfo. Five digits at most keep the number far
    // inside 32 bits.
    if (digits.size() > 5 || digits[0] == '0')
        return std::nullopt;
    for (const char c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
    return parseNumber(digits);
}

// Fills one Device from one Document. With complete false the document was cut short by a syntax
// fault, so nothing is reported as missing, but wrong values and repeated keywords still are.
class Reader {
public:
    explicit Reader(Device& device)
        : m_device(device)
    {
    }

    // The message quotes the file, which may hold anything.
    std::optional<Fault> read(const Document& document, bool complete)
    {
        std::optional<Fault> fault = readSections(document, complete);
        if (fault)
            fault->message = xml::shownText(fault->message);
        return fault;
    }

private:
    std::optional<Fault> readSections(const Document& document, bool complete)
    {
        const Section* deviceSection = nullptr;
        const Section* ioSection = nullptr;
        // Both sections are located before either is read, so their order in the file does not
        // matter and a repeated section is a fault before any value is stored.
        for (const Section& section : document.sections) {
            const bool isDevice = sameName(section.name, kDeviceSection);
            const bool isIo = sameName(section.name, kIoSection);
            if (!isDevice && !isIo)
                continue;
            const Section*& seen = isDevice ? deviceSection : ioSection;
            if (seen != nullptr)
                return Fault { section.line,
                    "[" + section.name + "] appears again (first on line " + std::to_string(seen->line) + ")" };
            seen = &section;
        }
        if (deviceSection != nullptr) {
            if (auto fault = readIdentity(*deviceSection, complete))
                return fault;
        } else if (complete) {
            return Fault { 0, "this is not an EDS file: it has no [Device] section" };
        }
        if (ioSection != nullptr) {
            if (auto fault = readIo(*ioSection, complete))
                return fault;
        }
        // Needs the finished inputs and outputs. After a fault above, this is not reached and
        // counts keeps its default, Connection::None with 0 bytes.
        m_device.counts = masterByteCounts(m_device.io);
        return std::nullopt;
    }

    // The known keywords of a section seen so far, in lower case, with the
    // line of each: a section may hold a hundred thousand InputN.
    using SeenKeywords = std::unordered_map<std::string, std::size_t>;

    // Each known keyword once per section.
    static std::optional<Fault> checkOnce(const Entry& entry, SeenKeywords& seen)
    {
        // Lower-cased over ASCII letters only, the same folding sameName does, so "VendCode" and
        // "VENDCODE" share one key.
        std::string key = entry.keyword;
        for (char& c : key)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        // emplace leaves an existing element alone, so on a repeat `earlier` still holds the line
        // of the first occurrence.
        const auto [earlier, added] = seen.emplace(std::move(key), entry.line);
        if (!added)
            return Fault { entry.line,
                entry.keyword + " appears again (first on line " + std::to_string(earlier->second) + ")" };
        return std::nullopt;
    }

    // Reads field `index` as a number from 0 to max; `what` names the field in the fault. The
    // checks go from a missing field to one that is no number to one that is too large, and each
    // fault carries the most exact line known: the entry's when the field is missing, otherwise
    // the field's own.
    static Expected<std::uint32_t, Fault> number(
        const Entry& entry, std::size_t index, const char* what, std::uint32_t max)
    {
        if (index >= entry.fields.size())
            return failure(Fault { entry.line, entry.keyword + " has no " + what });
        const Field& field = entry.fields[index];
        // A quoted field is refused even when it holds digits: 5 is a number here, "5" in quotes
        // is not.
        const auto parsed = field.quoted ? std::nullopt : parseNumber(field.text);
        if (!parsed) {
            return failure(Fault { field.line,
                entry.keyword + ": the " + what + " " + excerpt(field.text) + " is not a number"
                    + (field.text.empty() ? " (it is empty)" : "") });
        }
        if (*parsed > max)
            return failure(Fault { field.line,
                entry.keyword + ": the " + what + " " + field.text + " is larger than " + std::to_string(max) });
        return *parsed;
    }

    // For keywords with a single value. The parser turns each comma into a field boundary, so
    // "VendCode = 5,;" holds two fields, the second one empty, and is refused. This check also
    // makes fields[0] valid for the caller.
    static std::optional<Fault> oneField(const Entry& entry)
    {
        if (entry.fields.size() != 1)
            return Fault { entry.line,
                entry.keyword + " holds " + std::to_string(entry.fields.size()) + " fields where one belongs" };
        return std::nullopt;
    }

    // Matches each entry against two tables that point into m_device.identity. Values are stored
    // as they are met, so a later fault leaves the earlier ones in place, and a keyword that is in
    // neither table is ignored, even when repeated. An optional key that is absent keeps its
    // default, 0 or an empty string.
    std::optional<Fault> readIdentity(const Section& section, bool complete)
    {
        Identity& identity = m_device.identity;
        struct NumberKey {
            const char* keyword;
            std::uint32_t* value;
            std::uint32_t max;
            bool required;
            bool found;
        };
        NumberKey numbers[] = {
            { "VendCode", &identity.VendCode, kMaxUint, true, false },
            { "ProdType", &identity.ProdType, kMaxUint, false, false },
            { "ProdCode", &identity.ProdCode, kMaxUint, true, false },
            { "MajRev", &identity.MajRev, kMaxUsint, true, false },
            { "MinRev", &identity.MinRev, kMaxUsint, true, false },
        };
        struct TextKey {
            const char* keyword;
            std::string* value;
            bool required;
            bool found;
        };
        TextKey texts[] = {
            { "VendName", &identity.VendName, false, false },
            { "ProdTypeStr", &identity.ProdTypeStr, false, false },
            { "ProdName", &identity.ProdName, true, false },
            { "Catalog", &identity.Catalog, false, false },
        };
        SeenKeywords seen;
        for (const Entry& entry : section.entries) {
            for (NumberKey& key : numbers) {
                if (!sameName(entry.keyword, key.keyword))
                    continue;
                if (auto fault = checkOnce(entry, seen))
                    return fault;
                if (auto fault = oneField(entry))
                    return fault;
                const Expected<std::uint32_t, Fault> value = number(entry, 0, "value", key.max);
                if (!value)
                    return value.error();
                *key.value = *value;
                key.found = true;
            }
            for (TextKey& key : texts) {
                if (!sameName(entry.keyword, key.keyword))
                    continue;
                if (auto fault = checkOnce(entry, seen))
                    return fault;
                // Text values need not be quoted: the parser's field text is taken either way, and
                // an empty one still counts as found.
                if (auto fault = oneField(entry))
                    return fault;
                *key.value = entry.fields[0].text;
                key.found = true;
            }
        }
        // The required keys may stand after the point where parsing stopped, so their absence
        // proves nothing in an incomplete document.
        if (!complete)
            return std::nullopt;
        for (const NumberKey& key : numbers)
            if (key.required && !key.found)
                return Fault { section.line, "[" + section.name + "] has no " + key.keyword };
        for (const TextKey& key : texts)
            if (key.required && !key.found)
                return Fault { section.line, "[" + section.name + "] has no " + key.keyword };
        return std::nullopt;
    }

    // Collects the default mask, the four connection entries and the InputN and OutputN sizes,
    // then checks that the connections name data that exists. Fields beyond the ones read here are
    // ignored, unlike in [Device], where an entry must hold exactly one.
    std::optional<Fault> readIo(const Section& section, bool complete)
    {
        IoInfo& io = m_device.io;
        struct InfoKey {
            const char* keyword;
            std::optional<ConnectionInfo>* info;
            // The entry the info came from, null while none was seen. It points into
            // section.entries, which does not change during the call, and gives the later checks
            // their line.
            const Entry* entry;
        };
        InfoKey infos[] = {
            { "PollInfo", &io.poll, nullptr },
            { "StrobeInfo", &io.strobe, nullptr },
            { "COSInfo", &io.changeOfState, nullptr },
            { "CyclicInfo", &io.cyclic, nullptr },
        };
        SeenKeywords seen;
        for (const Entry& entry : section.entries) {
            if (sameName(entry.keyword, "Default")) {
                if (auto fault = checkOnce(entry, seen))
                    return fault;
                if (auto fault = oneField(entry))
                    return fault;
                const Expected<std::uint32_t, Fault> mask = number(entry, 0, "connection mask", kMaxUint);
                if (!mask)
                    return mask.error();
                io.defaultMask = *mask;
                continue;
            }
            bool known = false;
            for (InfoKey& key : infos) {
                if (!sameName(entry.keyword, key.keyword))
                    continue;
                known = true;
                if (auto fault = checkOnce(entry, seen))
                    return fault;
                const Expected<std::uint32_t, Fault> mask = number(entry, 0, "connection mask", kMaxUint);
                if (!mask)
                    return mask.error();
                const Expected<std::uint32_t, Fault> input = number(entry, 1, "default input", kMaxUint);
                if (!input)
                    return input.error();
                const Expected<std::uint32_t, Fault> output = number(entry, 2, "default output", kMaxUint);
                if (!output)
                    return output.error();
                // Stored only after all three numbers were read, so a faulty entry leaves the
                // connection unset rather than half filled.
                ConnectionInfo info;
                info.mask = *mask;
                info.input = *input;
                info.output = *output;
                *key.info = info;
                key.entry = &entry;
            }
            if (known)
                continue;
            const auto inputNumber = numberedKeyword(entry.keyword, "Input");
            const auto outputNumber = numberedKeyword(entry.keyword, "Output");
            if (!inputNumber && !outputNumber)
                continue; // not ours: kept out of the way
            // Comes after the test for unknown keywords, so only keywords that are read here must
            // be unique.
            if (auto fault = checkOnce(entry, seen))
                return fault;
            const Expected<std::uint32_t, Fault> size = number(entry, 0, "size", kMaxUint);
            if (!size)
                return size.error();
            IoData data;
            data.size = *size;
            constexpr std::size_t kNameField = 3;
            // The name is optional: an entry with fewer than four fields gives an empty one, while
            // the size in field 0 is required.
            if (entry.fields.size() > kNameField)
                data.name = entry.fields[kNameField].text;
            (inputNumber ? io.inputs[*inputNumber] : io.outputs[*outputNumber]) = std::move(data);
        }
        if (!complete)
            return std::nullopt;
        // Done after the loop because PollInfo may stand before the Input1 it names. An incomplete
        // document skips it, as the missing InputN may follow the syntax fault.
        for (const InfoKey& key : infos) {
            if (!key.entry)
                continue;
            // key.entry is set together with the info, so the optional holds a value here.
            const ConnectionInfo& info = **key.info;
            if (info.input != 0 && io.inputs.count(info.input) == 0)
                return Fault { key.entry->line,
                    std::string(key.keyword) + " names Input" + std::to_string(info.input)
                        + ", which [IO_Info] does not hold" };
            if (info.output != 0 && io.outputs.count(info.output) == 0)
                return Fault { key.entry->line,
                    std::string(key.keyword) + " names Output" + std::to_string(info.output)
                        + ", which [IO_Info] does not hold" };
        }
        return std::nullopt;
    }

    // Not owned: the Device must outlive the Reader. The callers here use a temporary Reader on
    // their own result.
    Device& m_device;
};

// The size in bytes of data entry `number`, or 0 when there is none. The number 0 takes this path
// too, since Reader stores no entry under 0.
std::uint32_t sizeOf(const std::map<std::uint32_t, IoData>& data, std::uint32_t number)
{
    const auto found = data.find(number);
    return found == data.end() ? 0 : found->second.size;
}

} // namespace

// There is no default label, so a compiler that checks switches over enums can point out a new
// enumerator. None and values outside the enum reach the last return.
const char* connectionName(Connection connection)
{
    switch (connection) {
    case Connection::Poll:
        return "polled";
    case Connection::Strobe:
        return "strobe";
    case Connection::ChangeOfState:
        return "change of state";
    case Connection::Cyclic:
        return "cyclic";
    case Connection::None:
        break;
    }
    return "none";
}

// Lists each member by hand: one added to Identity must be added here too, or two devices
// differing only in it compare equal.
bool Identity::operator==(const Identity& other) const
{
    return VendCode == other.VendCode && VendName == other.VendName && ProdType == other.ProdType
        && ProdTypeStr == other.ProdTypeStr && ProdCode == other.ProdCode && MajRev == other.MajRev
        && MinRev == other.MinRev && ProdName == other.ProdName && Catalog == other.Catalog;
}

bool IoInfo::operator==(const IoInfo& other) const
{
    return defaultMask == other.defaultMask && poll == other.poll && strobe == other.strobe
        && changeOfState == other.changeOfState && cyclic == other.cyclic && inputs == other.inputs
        && outputs == other.outputs;
}

// Takes the first connection present, in the order poll, change of state, cyclic, strobe; the
// masks play no part. With "PollInfo = 1, 1, 2;", an Input1 of 4 bytes and an Output2 of 6, the
// result is Poll, 4, 6, whatever the other connections name.
ByteCounts masterByteCounts(const IoInfo& io)
{
    const auto from = [&io](Connection connection, const ConnectionInfo& info) {
        return ByteCounts { connection, sizeOf(io.inputs, info.input), sizeOf(io.outputs, info.output) };
    };
    if (io.poll)
        return from(Connection::Poll, *io.poll);
    if (io.changeOfState)
        return from(Connection::ChangeOfState, *io.changeOfState);
    if (io.cyclic)
        return from(Connection::Cyclic, *io.cyclic);
    // Any output number in the StrobeInfo is ignored and the output count is fixed at 0.
    if (io.strobe)
        return ByteCounts { Connection::Strobe, sizeOf(io.inputs, io.strobe->input), 0 };
    return ByteCounts {};
}

bool isDeviceSection(std::string_view name)
{
    return sameName(name, kDeviceSection) || sameName(name, kIoSection);
}

DeviceRead readDevice(const Document& document)
{
    DeviceRead result;
    result.fault = Reader(result.device).read(document, true);
    return result;
}

DeviceRead readDeviceText(std::string_view bytes)
{
    // The decoded text must stay alive while parseDocument runs, because the parser works on a
    // view of it.
    const std::string text = decodeEdsBytes(bytes);
    const DocumentRead parsed = parseDocument(text, isDeviceSection);
    DeviceRead result;
    // After a syntax fault the sections before it still give what they hold.
    const auto fault = Reader(result.device).read(parsed.document, !parsed.fault);
    // The syntax fault wins over one the Reader found in the part before it, so only one fault is
    // reported.
    result.fault = parsed.fault ? parsed.fault : fault;
    return result;
}

Expected<std::string, Fault> readFileBytes(const std::string& path)
{
    const Expected<std::size_t> size = regularFileSize(path);
    if (!size)
        return failure(Fault { 0, size.error() });
    if (*size > kMaxFileSize)
        return failure(Fault { 0,
            "the file holds " + std::to_string(*size) + " bytes; an EDS file is at most "
                + std::to_string(kMaxFileSize / (1024 * 1024)) + " MB" });
    Expected<std::string> bytes = readWholeFile(path);
    if (!bytes)
        return failure(Fault { 0, bytes.error() });
    return std::move(*bytes);
}

DeviceRead readDeviceFile(const std::string& path)
{
    Expected<std::string, Fault> bytes = readFileBytes(path);
    if (!bytes) {
        DeviceRead result;
        result.fault = std::move(bytes.error());
        return result;
    }
    return readDeviceText(*bytes);
}

std::string faultText(const Fault& fault, const std::string& fileName)
{
    if (fault.line == 0)
        return quoted(fileName) + ": " + fault.message;
    return quoted(fileName) + ", line " + std::to_string(fault.line) + ": " + fault.message;
}

} // namespace qs::eds
