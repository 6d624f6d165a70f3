/*
 * Turns a project into the files a PLC programmer needs: connection data, alias tags, structure
 * types and a report. writeHandoffPack calls handoffFiles, which loads the configuration, has
 * handoffLayout divide the arrays and name the bytes, and gives that one layout to the writers of
 * the PLC formats, so that names and positions agree between them. The contents are complete in
 * memory before the first file is written. Dates come from the project's files and not from the
 * clock, so exporting an untouched project again gives the same dates.
 */
#include "handoff/HandoffPack.h"

#include "common/JsonText.h"
#include "common/Paths.h"
#include "common/ProjectFiles.h"
#include "common/XmlWriter.h"
#include "eds/EdsDevice.h"
#include "handoff/HandoffNames.h"
#include "offsets/PlacementCsv.h"
#include "review/ProjectReport.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace qs::handoff {

namespace {

const char* shortDirection(ByteDirection direction)
{
    return direction == ByteDirection::Input ? "In" : "Out";
}
const char* arrayLetter(ByteDirection direction)
{
    return direction == ByteDirection::Input ? "I" : "O";
}

std::string twoDigits(int value)
{
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// In UTC, so that the dates don't depend on the machine's time zone. gmtime_r fills the struct
// given to it, where gmtime would use a shared one.
std::tm utc(std::int64_t date)
{
    const std::time_t t = static_cast<std::time_t>(date);
    std::tm parts {};
    gmtime_r(&t, &parts);
    return parts;
}

// "2027-01-03T06:47:53", as xsd:dateTime has it.
std::string isoDate(std::int64_t date)
{
    const std::tm t = utc(date);
    // tm counts years from 1900 and months from 0, so 127 and 0 stand for January 2027.
    return std::to_string(t.tm_year + 1900) + "-" + twoDigits(t.tm_mon + 1) + "-" + twoDigits(t.tm_mday) + "T"
        + twoDigits(t.tm_hour) + ":" + twoDigits(t.tm_min) + ":" + twoDigits(t.tm_sec);
}

// "Sun Jan 03 06:47:53 2027", as Logix Designer dates an export; spelled
// here, since strftime would follow the locale a window sets.
std::string logixDate(std::int64_t date)
{
    static constexpr const char* kDays[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static constexpr const char* kMonths[]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    const std::tm t = utc(date);
    return std::string(kDays[static_cast<std::size_t>(t.tm_wday)]) + " " + kMonths[static_cast<std::size_t>(t.tm_mon)]
        + " " + twoDigits(t.tm_mday) + " " + twoDigits(t.tm_hour) + ":" + twoDigits(t.tm_min) + ":"
        + twoDigits(t.tm_sec) + " " + std::to_string(t.tm_year + 1900);
}

std::string padded(unsigned value)
{
    return (value < 10 ? "0" : "") + std::to_string(value);
}

std::string spareName(std::uint32_t first, std::uint32_t last)
{
    return "Spare_" + std::to_string(first) + "_" + std::to_string(last);
}

// Lets a callback write the document and returns it as one string. `out` and `sink` are declared
// before the writer so that they outlive it. The callbacks here call finish themselves with
// elements still open, so finish has to bear the second call below.
std::string collectXml(const std::function<void(xml::XmlWriter&)>& write)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    const ContentSink sink = [&](std::string_view piece) { out.append(piece); };
    xml::XmlWriter writer(sink);
    write(writer);
    writer.finish();
    out += '\n';
    return out;
}

std::string sizeText(std::uint32_t size)
{
    return std::to_string(size) + (size == 1 ? " byte" : " bytes");
}

} // namespace

// Works in two passes. The first divides each array into byte members and spares and reserves the
// type and spare names of both directions; the second names the bytes from one book for inputs and
// outputs together, since their alias tags land in one list. Between the passes, byte members have
// an empty name. Both passes need the placements of a direction in ascending position.
HandoffLayout handoffLayout(const Configuration& configuration, const std::string& module)
{
    HandoffLayout layout;
    layout.module = module;
    layout.sizes[ByteDirection::Input] = configuration.settings.EthInputSize;
    layout.sizes[ByteDirection::Output] = configuration.settings.EthOutputSize;
    layout.typeNames[ByteDirection::Input] = module + "_IN";
    layout.typeNames[ByteDirection::Output] = module + "_OUT";

    NameBook names;
    names.reserve(module);
    PerDirection<std::vector<PlacedByte>> placed;
    for (const ByteDirection direction : kByteDirections) {
        names.reserve(layout.typeNames[direction]);
        for (const PlacedByte& p : reportedPlacements(configuration, direction)) {
            // What lies outside the array gets neither a name nor a member and is only counted,
            // for the connection files to report. The sign is tested before the cast, which would
            // turn -1 into 4294967295.
            if (p.position >= 0 && static_cast<std::uint32_t>(p.position) < layout.sizes[direction])
                placed[direction].push_back(p);
            else
                ++layout.beyondArrays;
        }
        // The spares first, so that no byte takes a spare's name.
        std::uint32_t next = 0;
        std::vector<TypeMember>& members = layout.members[direction];
        // `next` is the first position not yet covered. In an array of 8 with bytes placed at 2, 3
        // and 6, the members become spare 0 to 1, byte 2, byte 3, spare 4 to 5, byte 6 and, after
        // the loop, spare 7 to 7.
        for (const PlacedByte& p : placed[direction]) {
            const auto position = static_cast<std::uint32_t>(p.position);
            // A second byte on the same position shares the member already there; one more member
            // would shift those after it away from their positions.
            if (position < next)
                continue;
            if (position > next)
                members.push_back({ next, position - 1, spareName(next, position - 1), true });
            members.push_back({ position, position, {}, false });
            next = position + 1;
        }
        // The tail keeps the type as long as the array. Without placements it is a single spare
        // over the whole array, and at size 0 there are no members at all.
        if (next < layout.sizes[direction])
            members.push_back(
                { next, layout.sizes[direction] - 1, spareName(next, layout.sizes[direction] - 1), true });
        for (const TypeMember& member : members)
            if (member.spare)
                names.reserve(member.name);
    }
    for (const ByteDirection direction : kByteDirections) {
        std::vector<TypeMember>& members = layout.members[direction];
        auto member = members.begin();
        for (const PlacedByte& p : placed[direction]) {
            const ConfiguredSlave& slave = configuration.slaves[p.slave];
            const std::string_view byteMnemonic = slave.byteMnemonic(direction, p.byte);
            const std::string slaveWords = identifierWords(slave.mnemonic);
            const std::string byteWords = identifierWords(byteMnemonic);
            const std::string node = "Node" + padded(slave.nodeId);
            const std::string byteFallback = shortDirection(direction) + std::to_string(p.byte);
            // "Valve 1" and "coil A" give Valve_1_coil_A. With neither mnemonic, input byte 0 of
            // node 5 becomes Node05_In0.
            const std::string wanted
                = (slaveWords.empty() ? node : slaveWords) + "_" + (byteWords.empty() ? byteFallback : byteWords);
            NamedByte named;
            named.direction = direction;
            named.position = static_cast<std::uint32_t>(p.position);
            named.slave = p.slave;
            named.byte = p.byte;
            named.name = names.take(wanted, node + "_" + byteFallback);
            named.description = "Slave " + std::to_string(slave.nodeId) + " (row " + std::to_string(slave.row) + ") "
                + directionName(direction) + " byte " + std::to_string(p.byte) + ": " + slave.mnemonic + " / "
                + std::string(byteMnemonic);
            // Members and placements both run upwards, so one iterator passes over the members
            // once. It stops at the member of this position and is still there when a second byte
            // shares it.
            while (member != members.end() && (member->spare || member->last < named.position))
                ++member;
            // Of two bytes on one position, the first names the structure member, while the second
            // still gets a tag of its own. The name is copied before `named` is moved away below.
            if (member != members.end() && member->first == named.position && member->name.empty())
                member->name = named.name;
            layout.bytes.push_back(std::move(named));
        }
    }
    return layout;
}

std::string connectionText(const Configuration& c, const HandoffLayout& l, const std::optional<GatewayEds>& eds)
{
    const std::string seeSheet = "see the gateway's data sheet";
    // The instance is added only when there is one: "Assem100 (instance 100)", otherwise plain
    // "Assem100".
    const auto assembly = [&](const std::string& name, const std::optional<std::uint32_t>& instance) {
        return name + (instance ? " (instance " + std::to_string(*instance) + ")" : std::string());
    };
    std::string text = "Project: " + c.name + "\n";
    text += "Gateway: Tavrix Strandel QS20418, EtherNet/IP adapter\n";
    text += "Address: " + dottedOctets(c.settings.IpAddress) + "\n";
    text += "Module name: " + l.module + "\n";
    text += "Comm format: Data - SINT (one byte per element)\n";
    text += "Input (T->O, the PLC reads): " + sizeText(l.sizes[ByteDirection::Input]) + ", " + l.module + ":I.Data\n";
    text
        += "Output (O->T, the PLC writes): " + sizeText(l.sizes[ByteDirection::Output]) + ", " + l.module + ":O.Data\n";
    text += "Input assembly: " + (eds ? assembly(eds->inputAssembly, eds->inputInstance) : seeSheet) + "\n";
    text += "Output assembly: " + (eds ? assembly(eds->outputAssembly, eds->outputInstance) : seeSheet) + "\n";
    // Takes both ends of the range. With one missing, the line points to the data sheet, whereas
    // the JSON writes null for the missing end alone.
    text += "RPI: "
        + (eds && eds->rpiMin && eds->rpiMax
                ? std::to_string(*eds->rpiMin) + " to " + std::to_string(*eds->rpiMax) + " microseconds"
                : seeSheet)
        + "\n";
    text += "The sizes count data only; the output's run/idle header is the connection format's business.\n";
    if (l.beyondArrays > 0)
        text += "Left out: " + std::to_string(l.beyondArrays) + " placed bytes at or beyond their array's size.\n";
    return text;
}

// Put together by hand, so free text has to go through json::quote, and each line brings its own
// comma.
std::string connectionJson(const Configuration& c, const HandoffLayout& l, const std::optional<GatewayEds>& eds)
{
    const auto optionalNumber = [](const std::optional<std::uint32_t>& value) {
        return value ? std::to_string(*value) : std::string("null");
    };
    std::string text = "{\n";
    text += "  \"project\": " + json::quote(c.name) + ",\n";
    text += "  \"address\": " + json::quote(dottedOctets(c.settings.IpAddress)) + ",\n";
    text += "  \"module\": " + json::quote(l.module) + ",\n";
    text += "  \"commFormat\": \"SINT\",\n";
    text += "  \"inputBytes\": " + std::to_string(l.sizes[ByteDirection::Input]) + ",\n";
    text += "  \"outputBytes\": " + std::to_string(l.sizes[ByteDirection::Output]) + ",\n";
    text += "  \"sizesCountDataOnly\": true,\n";
    if (eds) {
        text += "  \"inputAssembly\": {\"name\": " + json::quote(eds->inputAssembly)
            + ", \"instance\": " + optionalNumber(eds->inputInstance) + "},\n";
        text += "  \"outputAssembly\": {\"name\": " + json::quote(eds->outputAssembly)
            + ", \"instance\": " + optionalNumber(eds->outputInstance) + "},\n";
        text += "  \"rpiMicroseconds\": {\"min\": " + optionalNumber(eds->rpiMin)
            + ", \"max\": " + optionalNumber(eds->rpiMax) + "},\n";
    } else {
        // The keys stay, with null as their value, so a reader finds them with or without a data
        // sheet; only the note is extra.
        text += "  \"inputAssembly\": null,\n  \"outputAssembly\": null,\n  \"rpiMicroseconds\": null,\n";
        text += "  \"note\": \"see the gateway's data sheet\",\n";
    }
    text += "  \"bytesLeftOut\": " + std::to_string(l.beyondArrays) + "\n}\n";
    return text;
}

// Logix Designer's import takes a description in double quotes, as its
// export writes it.
std::string quotedCsvField(std::string_view text)
{
    // A field that csvField has quoted is left as it is; another one gets its quotes here, even
    // when empty. Nothing here doubles a quote inside the text, so csvField must itself quote a
    // text that contains one.
    const std::string field = csvField(text);
    return field.empty() || field.front() != '"' ? "\"" + field + "\"" : field;
}

// Writes one alias for each named byte, giving an element of the module's data array a readable
// name: an output byte at position 5 of module Gate points to Gate:O.Data[5]. Two bytes on one
// position give two aliases of the same element. The data type stays empty, as an alias has the
// type of its target.
std::string logixTagsCsv(const HandoffLayout& layout)
{
    std::string text = "0.3\r\nTYPE,SCOPE,NAME,DESCRIPTION,DATATYPE,SPECIFIER,ATTRIBUTES\r\n";
    for (const NamedByte& b : layout.bytes) {
        text += "ALIAS,," + b.name + "," + quotedCsvField(b.description) + ",,"
            + quotedCsvField(
                layout.module + ":" + arrayLetter(b.direction) + ".Data[" + std::to_string(b.position) + "]")
            + "," + quotedCsvField("(RADIX := Decimal, ExternalAccess := Read/Write)") + "\r\n";
    }
    return text;
}

// In this import format, Use tells the type to import (Target) from what merely surrounds it
// (Context). TargetName and the DataType's Name have to agree, so both come from typeName.
std::string logixTypeL5x(const HandoffLayout& layout, ByteDirection direction, std::int64_t date)
{
    const std::string& typeName = layout.typeNames[direction];
    const std::string description
        = std::string("QS20418 ") + directionName(direction) + " array, " + sizeText(layout.sizes[direction]);
    const std::string exportDate = logixDate(date);
    return collectXml([&](xml::XmlWriter& w) {
        w.startElement("RSLogix5000Content");
        w.attribute("SchemaRevision", "1.0");
        w.attribute("TargetName", typeName);
        w.attribute("TargetType", "DataType");
        w.attribute("ContainsContext", "true");
        w.attribute("ExportDate", exportDate);
        w.attribute("ExportOptions", "References NoRawData L5KData DecoratedData Context Dependencies");
        w.startElement("Controller");
        w.attribute("Use", "Context");
        w.attribute("Name", layout.module);
        w.startElement("DataTypes");
        w.attribute("Use", "Context");
        w.startElement("DataType");
        w.attribute("Use", "Target");
        w.attribute("Name", typeName);
        w.attribute("Family", "NoFamily");
        w.attribute("Class", "User");
        w.startElement("Description");
        w.text(description);
        w.endElement();
        w.startElement("Members");
        for (const TypeMember& m : layout.members[direction]) {
            w.startElement("Member");
            w.attribute("Name", m.name);
            w.attribute("DataType", "SINT");
            // A spare from 4 to 5 has 5 - 4 + 1 = 2 elements. Logix arrays start at 0, so the real
            // positions remain only in the spare's name. Dimension 0 makes a byte's member a
            // single SINT.
            w.attribute("Dimension", m.spare ? std::to_string(m.last - m.first + 1) : std::string("0"));
            w.attribute("Radix", "Decimal");
            w.attribute("Hidden", m.spare ? "true" : "false");
            w.attribute("ExternalAccess", "Read/Write");
            w.endElement();
        }
        // Members and the four elements around it are still open here and are left to finish.
        w.finish();
    });
}

std::string iecTypesSt(const HandoffLayout& layout)
{
    std::string text;
    for (const ByteDirection direction : kByteDirections) {
        // At size 0 there are no members, and a structure can't be declared without one.
        if (layout.members[direction].empty())
            continue;
        text += "(* QS20418 " + std::string(directionName(direction)) + " array, " + sizeText(layout.sizes[direction])
            + " *)\n";
        // Asks for packing to single bytes, so that a member's offset in the structure stays its
        // position in the array.
        text += "{attribute 'pack_mode' := '1'}\n";
        text += "TYPE " + layout.typeNames[direction] + " :\nSTRUCT\n";
        for (const TypeMember& m : layout.members[direction]) {
            // IEC array bounds need not start at 0, so they carry the real positions: Spare_4_5 is
            // an ARRAY [4..5].
            if (m.spare)
                text += "    " + m.name + " : ARRAY [" + std::to_string(m.first) + ".." + std::to_string(m.last)
                    + "] OF BYTE;\n";
            else
                text += "    " + m.name + " : BYTE; (* position " + std::to_string(m.first) + " *)\n";
        }
        text += "END_STRUCT;\nEND_TYPE\n\n";
    }
    return text;
}

std::string plcopenTypesXml(const HandoffLayout& layout, std::int64_t date)
{
    const std::string created = isoDate(date);
    return collectXml([&](xml::XmlWriter& w) {
        w.startElement("project");
        w.attribute("xmlns", "http://www.plcopen.org/xml/tc6_0201");
        w.startElement("fileHeader");
        w.attribute("companyName", "Tavrix Strandel");
        w.attribute("productName", "qs20418-image");
        w.attribute("productVersion", "1");
        w.attribute("creationDateTime", created);
        w.endElement();
        w.startElement("contentHeader");
        w.attribute("name", layout.module);
        w.attribute("modificationDateTime", created);
        w.startElement("coordinateInfo");
        // The schema wants a scaling for each graphical language, even in a document without
        // diagrams.
        for (const char* language : { "fbd", "ld", "sfc" }) {
            w.startElement(language);
            w.startElement("scaling");
            w.attribute("x", "1");
            w.attribute("y", "1");
            w.endElement();
            w.endElement();
        }
        w.endElement();
        w.endElement();
        w.startElement("types");
        w.startElement("dataTypes");
        for (const ByteDirection direction : kByteDirections) {
            if (layout.members[direction].empty())
                continue;
            w.startElement("dataType");
            w.attribute("name", layout.typeNames[direction]);
            w.startElement("baseType");
            w.startElement("struct");
            for (const TypeMember& m : layout.members[direction]) {
                w.startElement("variable");
                w.attribute("name", m.name);
                w.startElement("type");
                if (m.spare) {
                    w.startElement("array");
                    w.startElement("dimension");
                    // Both bounds are inclusive array positions, the same as iecTypesSt writes.
                    w.attribute("lower", std::to_string(m.first));
                    w.attribute("upper", std::to_string(m.last));
                    w.endElement();
                    w.startElement("baseType");
                    w.startElement("BYTE");
                    w.endElement();
                    w.endElement();
                    w.endElement();
                } else {
                    w.startElement("BYTE");
                    w.endElement();
                }
                w.endElement();
                w.endElement();
            }
            w.endElement();
            w.endElement();
            w.endElement();
        }
        w.endElement();
        // Empty, but required by the schema, like the configurations below.
        w.startElement("pous");
        w.endElement();
        w.endElement();
        w.startElement("instances");
        w.startElement("configurations");
        w.finish();
    });
}

// The module name is checked first, as it goes into type and file names. The layout comes before
// the data sheet, which is resized to the layout's array sizes. The first failure ends the call
// with a message and no files.
Expected<std::vector<HandoffFile>> handoffFiles(const HandoffRequest& request)
{
    // The longer ending added to the module name is "_OUT" with 4 characters, so 36 is the limit:
    // 36 + 4 = 40.
    if (!isIecIdentifier(request.module) || request.module.size() > kMaxNameLength - 4)
        return failure("The module name " + qs::quoted(request.module) + " is no IEC 61131-3 identifier.");
    ConfigurationLoad load = loadProjectConfiguration(request.project);
    if (load.error)
        return failure(*load.error);
    const Configuration& configuration = load.configuration;
    const HandoffLayout layout = handoffLayout(configuration, request.module);

    std::optional<GatewayEds> gateway;
    if (request.gatewayEds) {
        const Expected<std::string, eds::Fault> bytes = eds::readFileBytes(*request.gatewayEds);
        if (!bytes)
            return failure(eds::faultText(bytes.error(), *request.gatewayEds));
        Expected<GatewayEds> resized
            = resizeGatewayEds(*bytes, layout.sizes[ByteDirection::Input], layout.sizes[ByteDirection::Output]);
        // The path is added here, since resizeGatewayEds gets only the sheet's bytes.
        if (!resized)
            return failure(qs::quoted(*request.gatewayEds) + ": " + resized.error());
        gateway = std::move(*resized);
    }

    // A format that wants a date gets the project's own: its newest file.
    std::int64_t date = 0;
    for (const std::string& path :
        { parGenFilePath(request.project), dnetFilePath(request.project), defOffsetFilePath(request.project) }) {
        struct stat info { };
        // A file that stat can't find is passed over. If that goes for all three, the date stays
        // 0, the first second of 1970.
        if (::stat(path.c_str(), &info) == 0)
            date = std::max<std::int64_t>(date, info.st_mtime);
    }

    std::vector<HandoffFile> files;
    files.push_back({ "connection.txt", connectionText(configuration, layout, gateway) });
    files.push_back({ "connection.json", connectionJson(configuration, layout, gateway) });
    files.push_back({ "logix-tags.csv", logixTagsCsv(layout) });
    // The module is an identifier by now, so it brings no path separator into these file names.
    files.push_back({ "logix-" + layout.typeNames[ByteDirection::Input] + ".L5X",
        logixTypeL5x(layout, ByteDirection::Input, date) });
    files.push_back({ "logix-" + layout.typeNames[ByteDirection::Output] + ".L5X",
        logixTypeL5x(layout, ByteDirection::Output, date) });
    files.push_back({ "iec-types.st", iecTypesSt(layout) });
    files.push_back({ "plcopen-types.xml", plcopenTypesXml(layout, date) });
    if (gateway)
        files.push_back({ "gateway.eds", gateway->bytes });
    files.push_back({ "report.html", reportHtml(configuration) });
    return files;
}

// handoffFiles runs to its end before the folder is touched, so a project that doesn't load or a
// refused data sheet writes nothing. The result holds bare file names in the order written.
Expected<std::vector<std::string>> writeHandoffPack(const HandoffRequest& request)
{
    Expected<std::vector<HandoffFile>> files = handoffFiles(request);
    if (!files)
        return failure(files.error());
    const std::string folder = withoutTrailingSeparators(request.folder);
    if (ErrorText error = createFolders(folder))
        return failure(*error + ".");
    // Complete before the first write, because each write is also given the paths of the other
    // files.
    std::vector<std::string> paths;
    for (const HandoffFile& file : *files)
        paths.push_back(joinPath(folder, file.name));
    std::vector<std::string> written;
    for (std::size_t i = 0; i < files->size(); ++i) {
        // A fresh copy each round, so that index i keeps fitting both `paths` and `files` after
        // the erase.
        std::vector<std::string> others = paths;
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
        const std::string& bytes = (*files)[i].bytes;
        // The first failure returns its message at once, without the names of files already
        // written.
        if (ErrorText error
            = replaceFileInFolder(folder, paths[i], others, [&](const ContentSink& sink) { sink(bytes); }))
            return failure(*error);
        written.push_back((*files)[i].name);
    }
    return written;
}

} // namespace qs::handoff
