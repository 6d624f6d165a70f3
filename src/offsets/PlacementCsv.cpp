#include "offsets/PlacementCsv.h"

#include "common/Files.h"
#include "offsets/PlacementIndex.h"

namespace qs {

std::string csvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quotedText = "\"";
    for (const char c : text) {
        if (c == '"')
            quotedText += '"';
        quotedText += c;
    }
    return quotedText + "\"";
}

std::string placementCsv(const OffsetMap& map, const std::vector<SlaveRow>& rows)
{
    static const std::string noText;
    std::string csv = "Direction,Position,Slave ID,Slave mnemonic,Byte,Byte mnemonic\r\n";
    for (const ByteDirection direction : kByteDirections) {
        const char* name = direction == ByteDirection::Input ? "IN" : "OUT";
        for (const PlacedByte& placed : placedBytes(map, direction)) {
            const SlaveOffsets& record = map[placed.ref.slave];
            const std::string& slaveMnemonic
                = placed.ref.slave < rows.size() ? rows[placed.ref.slave].Mnemonic : noText;
            csv += name;
            csv += ',' + std::to_string(placed.position) + ',' + std::to_string(record.ID) + ','
                + csvField(slaveMnemonic) + ',' + std::to_string(placed.ref.byte) + ','
                + csvField(mnemonicTexts(record, direction)[placed.ref.byte]) + "\r\n";
        }
    }
    return csv;
}

ErrorText savePlacementCsv(const std::string& path, const OffsetMap& map, const std::vector<SlaveRow>& rows)
{
    return replaceFileAtomically(path, placementCsv(map, rows));
}

} // namespace qs
