#include "offsets/PlacementCsv.h"

#include "common/Files.h"
#include "common/ProjectFiles.h"
#include "common/XmlEncoding.h"
#include "offsets/PlacementIndex.h"

namespace qs {

std::string csvField(std::string_view text)
{
    // Valid UTF-8 without control characters but tab and the line breaks a
    // quoted field may hold, whatever a hand-edited file held.
    const std::string shown = xml::shownTextKeeping(text, "\r\n");
    // A spreadsheet takes a field that begins like this for a formula and
    // evaluates it when the file is opened; a leading ' keeps it text.
    const bool formula = !shown.empty() && std::string_view("=+-@\t\r").find(shown.front()) != std::string_view::npos;
    const std::string field = formula ? "'" + shown : shown;
    if (field.find_first_of(",\"\r\n") == std::string::npos)
        return field;
    std::string quotedText = "\"";
    for (const char c : field) {
        if (c == '"')
            quotedText += '"';
        quotedText += c;
    }
    return quotedText + "\"";
}

std::string placementCsv(const std::vector<PlacementCsvLine>& lines)
{
    std::string csv = "Direction,Position,Slave ID,Slave mnemonic,Byte,Byte mnemonic\r\n";
    for (const PlacementCsvLine& line : lines) {
        csv += line.direction == ByteDirection::Input ? "IN" : "OUT";
        csv += ',' + std::to_string(line.position) + ',' + std::to_string(line.slaveId) + ','
            + csvField(line.slaveMnemonic) + ',' + std::to_string(line.byte) + ',' + csvField(line.byteMnemonic)
            + "\r\n";
    }
    return csv;
}

std::string placementCsv(const OffsetMap& map, const std::vector<SlaveRow>& rows)
{
    std::vector<PlacementCsvLine> lines;
    for (const ByteDirection direction : kByteDirections) {
        for (const PlacedByte& placed : placedBytes(map, direction)) {
            const SlaveOffsets& record = map[placed.slave];
            PlacementCsvLine line;
            line.direction = direction;
            line.position = placed.position;
            line.slaveId = record.ID;
            if (placed.slave < rows.size())
                line.slaveMnemonic = rows[placed.slave].Mnemonic;
            line.byte = placed.byte;
            line.byteMnemonic = mnemonicTexts(record, direction)[placed.byte];
            lines.push_back(line);
        }
    }
    return placementCsv(lines);
}

ErrorText savePlacementCsv(
    const std::string& projectFolder, const std::string& path, const OffsetMap& map, const std::vector<SlaveRow>& rows)
{
    return replaceFileChosenBeside(projectFolder, path, placementCsv(map, rows));
}

} // namespace qs
