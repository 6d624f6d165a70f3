/*
 * Sets the input and output sizes in a gateway's data sheet by replacing single fields in its
 * bytes, so that comments, spacing and order stay as they were. The sheet must first read as an
 * EDS; scanEntries then walks the same bytes and records where each field lies. resizeGatewayEds
 * finds the exclusive-owner connection, takes the two assembly names from it and collects an edit
 * for each size field that belongs to them. Edits are applied only after the checks have passed,
 * so a refusal yields no half-changed sheet. The result also carries the assembly instances and
 * the packet interval range, where the sheet gives them.
 */
#include "handoff/GatewayEds.h"

#include "common/Error.h"
#include "common/XmlEncoding.h"
#include "eds/EdsDevice.h"
#include "eds/EdsText.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>
#include <vector>

namespace qs::handoff {

namespace {

// A refusal quotes the sheet's own bytes: shown as text, never raw on a terminal.
tl::unexpected<std::string> refusal(const std::string& text)
{
    return failure(xml::shownText(text));
}

// A field as it lies in the file, so that it can be replaced in place.
struct RawField {
    // A half-open range of offsets into the scanned bytes, including the quotes of a quoted field.
    // An empty field has begin equal to end, so replacing it inserts text at that place.
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string text; // without quotes
};

// The section is the trimmed name of the last header before the entry, and empty when there was
// none.
struct RawEntry {
    std::string section;
    std::string keyword;
    std::vector<RawField> fields;
};

void skipComment(std::string_view s, std::size_t& i)
{
    // Stops at the line end without passing it; the callers skip that as white space. A comma or
    // semicolon inside a comment therefore ends no field.
    while (i < s.size() && s[i] != '\n' && s[i] != '\r')
        ++i;
}

bool isSpace(char c)
{
    // A fixed set instead of std::isspace, whose answer depends on the locale and which is
    // undefined for negative char values, as bytes above 0x7F can be.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// The entries of the file with the byte range of every field. The syntax
// is eds::parseDocument's; this walk keeps where each field lies, which the
// document does not.
std::vector<RawEntry> scanEntries(std::string_view s)
{
    std::vector<RawEntry> entries;
    std::string section;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (isSpace(c)) {
            ++i;
        } else if (c == '$') {
            skipComment(s, i);
        } else if (c == '[') {
            const std::size_t close = s.find(']', i);
            // A header without its bracket, or a keyword without "=" below, ends the scan with the
            // entries found so far.
            if (close == std::string_view::npos)
                break;
            section = trimmed(s.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            const std::size_t equals = s.find('=', i);
            if (equals == std::string_view::npos)
                break;
            RawEntry entry;
            entry.section = section;
            entry.keyword = trimmed(s.substr(i, equals - i));
            i = equals + 1;
            // Each turn reads one field, up to its comma or semicolon.
            for (;;) {
                RawField field;
                // npos marks a field in which nothing but spaces and comments has been seen yet.
                field.begin = field.end = std::string_view::npos;
                while (i < s.size() && s[i] != ',' && s[i] != ';') {
                    if (s[i] == '$') {
                        skipComment(s, i);
                    } else if (s[i] == '"') {
                        // Only the first quote sets the beginning, so "ab" "cd" is one field with
                        // the text abcd, whose range runs from the first opening quote to the last
                        // closing one.
                        if (field.begin == std::string_view::npos)
                            field.begin = i;
                        const std::size_t close = s.find('"', i + 1);
                        // A quote that is never closed takes the rest of the text, and the index
                        // stops at its end.
                        const std::size_t last = close == std::string_view::npos ? s.size() : close;
                        field.text.append(s.substr(i + 1, last - i - 1));
                        i = last == s.size() ? last : last + 1;
                        field.end = i;
                    } else {
                        if (!isSpace(s[i])) {
                            if (field.begin == std::string_view::npos)
                                field.begin = i;
                            // Moves on with each character that is not a space, so trailing spaces
                            // stay outside the range: for " 64 ," it covers just 64.
                            field.end = i + 1;
                        }
                        ++i;
                    }
                }
                // An empty field lies at its delimiter, where a replacement goes in just before
                // the comma or semicolon.
                if (field.begin == std::string_view::npos)
                    field.begin = field.end = i;
                else if (s[field.begin] != '"')
                    field.text = std::string(s.substr(field.begin, field.end - field.begin));
                entry.fields.push_back(std::move(field));
                // A semicolon or the end of the text closes the entry, after the field was stored,
                // so an entry has at least one field.
                if (i >= s.size() || s[i] == ';') {
                    ++i;
                    break;
                }
                ++i;
            }
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

std::optional<std::uint32_t> number(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    // Base 0 takes decimal, 0x for hexadecimal and a leading 0 for octal: "0x20" gives 32 and
    // "010" gives 8. Text left over, as in "12 bytes", or a value beyond 32 bits gives no number.
    const unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (end == text.c_str() || *end != '\0' || value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

bool startsWithName(std::string_view text, std::string_view prefix)
{
    // The name must go on after the prefix: "Param1" matches "Param", the bare word does not.
    return text.size() > prefix.size() && eds::sameName(text.substr(0, prefix.size()), prefix);
}

// The instance of an assembly path ("20 04 24 64" or "20 04 25 00 2C 01").
std::optional<std::uint32_t> pathInstance(const std::string& path)
{
    std::vector<unsigned> bytes;
    std::size_t i = 0;
    while (i < path.size()) {
        if (isSpace(path[i])) {
            ++i;
            continue;
        }
        const std::string pair = path.substr(i, 2);
        char* end = nullptr;
        const unsigned long value = std::strtoul(pair.c_str(), &end, 16);
        // Bytes must be written as two hexadecimal digits; a single digit or any other text makes
        // the whole path unreadable.
        if (end != pair.c_str() + pair.size() || pair.size() != 2)
            return std::nullopt;
        bytes.push_back(static_cast<unsigned>(value));
        i += 2;
    }
    // Looks for the first byte that announces an instance. In "20 04 24 64" it is 24, and the next
    // byte gives 0x64, or 100. In "20 04 25 00 2C 01" it is 25; the byte after it is passed over
    // and the low and high bytes give 0x012C, or 300.
    for (std::size_t k = 0; k + 1 < bytes.size(); ++k) {
        if (bytes[k] == 0x24)
            return bytes[k + 1];
        if (bytes[k] == 0x25 && k + 3 < bytes.size())
            return bytes[k + 2] | (bytes[k + 3] << 8);
    }
    return std::nullopt;
}

// Field numbers (from 0) of the entries this edits, as ODVA lays them out.
constexpr std::size_t kTriggerField = 0;
constexpr std::size_t kOtRpiField = 2;
constexpr std::size_t kOtSizeField = 3;
constexpr std::size_t kOtFormatField = 4;
constexpr std::size_t kToRpiField = 5;
constexpr std::size_t kToSizeField = 6;
constexpr std::size_t kToFormatField = 7;
constexpr std::size_t kParamMinField = 9;
constexpr std::size_t kParamMaxField = 10;
constexpr std::size_t kParamDefaultField = 11;
constexpr std::size_t kAssemPathField = 1;
constexpr std::size_t kAssemSizeField = 2;
constexpr std::uint32_t kExclusiveOwnerBit = 1u << 26;

} // namespace

Expected<GatewayEds> resizeGatewayEds(std::string_view bytes, std::uint32_t inputSize, std::uint32_t outputSize)
{
    // The scanner and the edits work on single bytes, which in UTF-16 are only halves of
    // characters.
    if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF')))
        return refusal("The gateway's data sheet is in UTF-16; only an 8-bit data sheet can be set to the project's "
                       "sizes.");
    // Only a sheet that reads as an EDS is edited: a keyword or section
    // given twice would leave it open which one the scanner takes.
    const eds::DeviceRead sheet = eds::readDeviceText(bytes);
    if (sheet.fault)
        return refusal("The gateway's data sheet does not read as an EDS: "
            + (sheet.fault->line ? "line " + std::to_string(sheet.fault->line) + ": " : std::string())
            + sheet.fault->message);
    // The maps and lists below point into this vector, so it must stay unchanged until the
    // function returns.
    const std::vector<RawEntry> entries = scanEntries(bytes);
    std::map<std::string, const RawEntry*> params;
    std::map<std::string, const RawEntry*> assemblies;
    std::vector<const RawEntry*> connections;
    // Makes map keys that ignore ASCII case, as the sheet's names do. Each lookup has to pass its
    // name through this too, or "param1" would miss "Param1".
    const auto upper = [](std::string text) {
        for (char& c : text)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        return text;
    };
    std::map<std::string, const RawEntry*> connectionNames;
    for (const RawEntry& entry : entries) {
        std::map<std::string, const RawEntry*>* kind = nullptr;
        if (eds::sameName(entry.section, "Params") && startsWithName(entry.keyword, "Param"))
            kind = &params;
        else if (eds::sameName(entry.section, "Assembly") && startsWithName(entry.keyword, "Assem"))
            kind = &assemblies;
        else if (eds::sameName(entry.section, "Connection Manager") && startsWithName(entry.keyword, "Connection"))
            kind = &connectionNames;
        if (!kind)
            continue;
        // Which of two entries of one name the edit should take is left open.
        if (!kind->emplace(upper(entry.keyword), &entry).second)
            return refusal("The gateway's data sheet does not read as an EDS: [" + entry.section + "] names "
                + entry.keyword + " twice.");
        // Shorter connections are left out, so the code below may read a connection's fields up to
        // kToFormatField without checking. Their names still count in the test for duplicates
        // above.
        if (kind == &connectionNames && entry.fields.size() > kToFormatField)
            connections.push_back(&entry);
    }
    // The first connection in file order with the bit set is the owner. A mask of 0x04010002 has
    // it, as 1 << 26 is 0x04000000; a mask that is no number does not count.
    const auto owner = std::find_if(connections.begin(), connections.end(), [](const RawEntry* c) {
        const std::optional<std::uint32_t> mask = number(c->fields[kTriggerField].text);
        return mask && (*mask & kExclusiveOwnerBit);
    });
    if (owner == connections.end())
        return refusal("The gateway's data sheet describes no exclusive-owner connection in [Connection Manager] "
                       "(bit 26 of a connection's first field), so it does not say which assemblies hold the "
                       "arrays.");
    GatewayEds result;
    result.inputAssembly = (*owner)->fields[kToFormatField].text;
    result.outputAssembly = (*owner)->fields[kOtFormatField].text;
    // Both fields must name an assembly entry, since these names are what the size fields and the
    // [Assembly] entries are matched against.
    if (!startsWithName(result.inputAssembly, "Assem") || !startsWithName(result.outputAssembly, "Assem"))
        return refusal("The exclusive-owner connection " + (*owner)->keyword
            + " of the gateway's data sheet names no assembly for its input and output.");

    struct Edit {
        std::size_t begin;
        std::size_t end;
        std::string text;
    };
    // Keyed by offset, so a field reached through several connections is edited once, and the
    // edits come out in file order.
    std::map<std::size_t, Edit> edits; // by begin
    ErrorText problem;
    const auto setField = [&](const RawField& field, std::uint32_t size) {
        const std::string text = std::to_string(size);
        const auto [at, added] = edits.emplace(field.begin, Edit { field.begin, field.end, text });
        // The same field may be set again to the same size. If one parameter serves arrays of 128
        // and 64 bytes, the second call finds the text "128" and the sheet is refused. The first
        // problem found is the one reported.
        if (!added && at->second.text != text && !problem)
            problem = "The gateway's data sheet uses one size for both arrays, which differ in size.";
    };
    const auto setSize = [&](const RawField& field, std::uint32_t size, const char* array) {
        // A size field holds either the number itself or the name of a parameter. A number is
        // replaced where it stands; for a name the reference stays and the parameter's default is
        // changed.
        if (!startsWithName(field.text, "Param")) {
            setField(field, size);
            return;
        }
        const auto found = params.find(upper(field.text));
        // The default is field 11, so a parameter with fewer than twelve fields cannot be edited.
        if (found == params.end() || found->second->fields.size() <= kParamDefaultField) {
            if (!problem)
                problem = "The gateway's data sheet names " + field.text + " for the " + array
                    + " size, but has no such parameter in [Params].";
            return;
        }
        const std::vector<RawField>& f = found->second->fields;
        const std::optional<std::uint32_t> min = number(f[kParamMinField].text);
        const std::optional<std::uint32_t> max = number(f[kParamMaxField].text);
        // A limit that is no number does not restrict the size and appears in the message as 0 or
        // any. With limits 0 and 500, a size of 600 is refused.
        if (((min && size < *min) || (max && size > *max)) && !problem) {
            problem = "The " + std::string(array) + " array has " + std::to_string(size) + " bytes, but "
                + found->second->keyword + " of the gateway's data sheet allows "
                + (min ? f[kParamMinField].text : std::string("0")) + " to "
                + (max ? f[kParamMaxField].text : std::string("any")) + ".";
            return;
        }
        setField(f[kParamDefaultField], size);
    };
    // Covers the other connections too, not just the owner, so that those naming the same
    // assemblies agree on the sizes. A direction that names some other assembly keeps its size.
    for (const RawEntry* connection : connections) {
        for (const auto& [sizeField, formatField] :
            { std::pair { kOtSizeField, kOtFormatField }, std::pair { kToSizeField, kToFormatField } }) {
            const std::string& format = connection->fields[formatField].text;
            if (eds::sameName(format, result.inputAssembly))
                setSize(connection->fields[sizeField], inputSize, "input");
            else if (eds::sameName(format, result.outputAssembly))
                setSize(connection->fields[sizeField], outputSize, "output");
        }
    }
    for (const auto& [name, size, instance] : { std::tuple { result.inputAssembly, inputSize, &result.inputInstance },
             std::tuple { result.outputAssembly, outputSize, &result.outputInstance } }) {
        const auto found = assemblies.find(upper(name));
        // An assembly that is absent or has fewer than three fields is passed over: its instance
        // stays unset, while the connection edits still apply.
        if (found == assemblies.end() || found->second->fields.size() <= kAssemSizeField)
            continue;
        setField(found->second->fields[kAssemSizeField], size);
        *instance = pathInstance(found->second->fields[kAssemPathField].text);
    }
    // Comes after all edits are collected and before any is applied.
    if (problem)
        return refusal(*problem);

    // The requested packet interval the owner allows, as the PLC sets it.
    for (const std::size_t field : { kOtRpiField, kToRpiField }) {
        const std::string& text = (*owner)->fields[field].text;
        // A plain number is both limits at once. A parameter's name is no number, so the limits
        // stay unset unless the parameter is found with its minimum and maximum.
        std::optional<std::uint32_t> low = number(text);
        std::optional<std::uint32_t> high = low;
        if (const auto found = params.find(upper(text)); found != params.end())
            if (found->second->fields.size() > kParamMaxField) {
                low = number(found->second->fields[kParamMinField].text);
                high = number(found->second->fields[kParamMaxField].text);
            }
        if (low && high) {
            // Narrows the range to what both directions allow: 2000 to 100000 with 5000 to 50000
            // leaves 5000 to 50000. A direction without two readable limits does not narrow it.
            result.rpiMin = result.rpiMin ? std::max(*result.rpiMin, *low) : *low;
            result.rpiMax = result.rpiMax ? std::min(*result.rpiMax, *high) : *high;
        }
    }

    result.bytes = std::string(bytes);
    // Works from the end of the text backwards, because the offsets refer to the original bytes.
    // Replacing "8" by "128" moves what follows by two, while the edits still to come lie before
    // it and keep their places.
    for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit)
        result.bytes.replace(edit->second.begin, edit->second.end - edit->second.begin, edit->second.text);
    return result;
}

} // namespace qs::handoff
