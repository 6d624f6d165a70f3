/*
 * Turns one loaded configuration into a printable HTML page, a JSON document and a CSV of byte
 * placements, and works out the list of problems that the first two show. Nothing here changes the
 * configuration: bus plan, placements and problems are derived from it again on request, so the
 * outputs agree because they call the same helpers. Placements go through reportedPlacements(),
 * and both the collision search and the map's notes depend on its order. findProblems() collects
 * plain text with a few typed fields; escaping is left to the writer of each format, so text must
 * reach the writers unescaped.
 */
#include "review/ProjectReport.h"

#include "bus/BusPlan.h"

#include "offsets/OffsetMap.h"
#include "offsets/PlacementCsv.h"
#include "offsets/SlaveColour.h"

#include "AppInfo.h"
#include "common/JsonText.h"
#include "common/ProjectFiles.h"
#include "common/XmlEncoding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace qs {

// Copies just the four values per slave that planning needs, in list order, so the plan's rows
// appear as the slaves do in the configuration. Both reports and findProblems() call this, which
// keeps the bus section and the bus problems in step.
bus::BusPlan busPlanOf(const Configuration& c)
{
    std::vector<bus::BusSlave> slaves;
    slaves.reserve(c.slaves.size());
    for (const ConfiguredSlave& slave : c.slaves)
        slaves.push_back({ slave.row, slave.nodeId, slave.inputSize, slave.outputSize });
    // The rate the image gives the gateway.
    const bus::BaudRate rate = bus::baudRateOfBitsPerSecond(c.settings.BaudRate);
    return bus::planBus(slaves, rate);
}

namespace {

// Takes its argument by value and changes that copy. Only a first character from a to z is raised;
// a digit, a capital or a UTF-8 lead byte stays as it is, and an empty text comes back empty.
std::string capitalised(std::string text)
{
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// Gives both the node ID and the row, for example "slave 5 (row 2)", so that two rows with the
// same ID can still be told apart in a message.
std::string slaveLabel(const ConfiguredSlave& slave)
{
    return "slave " + std::to_string(slave.nodeId) + " (row " + std::to_string(slave.row) + ")";
}

// placed.slave is an index into c.slaves, neither a row number nor a node ID, so the PlacedByte
// must come from this same configuration.
std::string byteLabel(const Configuration& c, ByteDirection direction, const PlacedByte& placed)
{
    return slaveLabel(c.slaves[placed.slave]) + " " + directionName(direction) + " byte " + std::to_string(placed.byte);
}

// The runs of consecutive byte numbers, added in ascending order, and how
// many bytes they hold: a slave of 65,535 bytes costs a few runs, not a list
// of every byte.
struct ByteRuns {
    // First and last byte of each run, both inclusive; a single byte is a run whose two ends are
    // equal.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    // Counted apart from the runs, because callers choose between "byte" and "bytes" by the number
    // of bytes: the one run 5 to 7 holds three.
    std::size_t bytes = 0;

    // Extends the last run or opens a new one; earlier runs are not looked at, hence the need for
    // ascending order. Adding 1, 3, 5, 6, 7 gives the runs (1, 1), (3, 3), (5, 7) and a count of
    // 5. A byte added twice would open a second run and be counted twice.
    void add(std::size_t byte)
    {
        if (!runs.empty() && runs.back().second + 1 == byte)
            runs.back().second = byte;
        else
            runs.emplace_back(byte, byte);
        ++bytes;
    }
};

// "1, 3, 5–9" (with an en dash).
std::string runsText(const std::vector<std::pair<std::size_t, std::size_t>>& runs)
{
    // The separator goes in front of every run but the first, so an empty list gives an empty
    // text. Two neighbouring bytes are written as a range too: 5 and 6 become "5–6".
    std::string text;
    for (const auto& [first, last] : runs) {
        if (!text.empty())
            text += ", ";
        text += std::to_string(first);
        if (last > first)
            text += "\xE2\x80\x93" + std::to_string(last); // en dash
    }
    return text;
}

// "8, 8, 3": a large slave's frames are thousands of numbers, appended
// without a string of their own each.
void appendNumberList(std::string& text, const std::vector<std::uint32_t>& numbers)
{
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i)
            text += ", ";
        // A 32-bit number has at most ten digits, so the conversion cannot run out of room and its
        // error code needs no check. std::to_chars writes no terminating zero, which is why the
        // end comes from written.ptr.
        char digits[16];
        const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, numbers[i]);
        text.append(digits, written.ptr);
    }
}

// The one place the report asks for a slave's colour.
std::string fillOf(const ConfiguredSlave& slave)
{
    // The colour depends on the node ID alone, so slaves with the same ID get the same colour in
    // the table, the pictures and the JSON.
    return colourText(slaveColour(slave.nodeId));
}

// Black or white, whichever stands out more on a "#rrggbb" fill (WCAG
// relative luminance), so an ID reads on any slave's colour.
const char* labelColourOn(const std::string& fill)
{
    // Sums the three channels by their weight. Pure red gives 0.2126, and 0.2626 squared is about
    // 0.069, above 0.0525, so the label is black; pure blue gives 0.0722, and 0.1222 squared is
    // about 0.015, so it is white. The choice turns at a luminance of about 0.179.
    double luminance = 0;
    const double weights[] = { 0.2126, 0.7152, 0.0722 };
    for (std::size_t i = 0; i < 3; ++i) {
        // Reads the digit pairs at offsets 1, 3 and 5, past the "#". std::stoi throws on text that
        // is not hexadecimal, so the fill has to have the "#rrggbb" form.
        const double channel = std::stoi(fill.substr(1 + 2 * i, 2), nullptr, 16) / 255.0;
        // Undoes the sRGB curve before weighting, since luminance adds up in linear light: the
        // half-way channel 0x80 is about 0.502 as stored but only about 0.216 linear.
        const double linear = channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        luminance += weights[i] * linear;
    }
    // Contrast with black (L + 0.05) / 0.05 against with white 1.05 / (L + 0.05).
    return (luminance + 0.05) * (luminance + 0.05) >= 0.0525 ? "#000000" : "#ffffff";
}

std::string hex32(std::uint32_t value)
{
    // "0x", eight digits and the terminating zero take 11 characters. Small values are padded, so
    // 255 reads 0x000000FF.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

std::string gatewayText(const Configuration& c)
{
    // An unused gateway's address is left out here, whereas the JSON gives the address in either
    // case with a flag beside it.
    return c.gatewayInUse() ? dottedOctets(c.settings.DefaultGateway) + " (in use)" : std::string("not in use");
}

// ---- html -------------------------------------------------------------------

// Text and attribute values alike. A name may come in another encoding or
// hold control characters: they become U+FFFD, so that the page stays
// valid UTF-8 and XML.
std::string escaped(std::string_view text)
{
    // Unreadable characters are replaced first, markup characters second, so what the loop adds is
    // not itself altered. Line breaks are kept.
    const std::string shown = xml::shownTextKeeping(text, "\n\r");
    std::string out;
    out.reserve(shown.size());
    for (const char c : shown) {
        // One pass over the input, so the "&" of an entity just written is not escaped again. A
        // single quote passes through unchanged, which means that an attribute holding escaped
        // text must use double quotes.
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Print layout: page margins with the project and the page number in the
// footer, headings kept with what follows, table headers repeated on every
// page, and no table row or picture block split by a page break. The page
// size is the printer's (A4 and Letter both fit the widest table).
constexpr const char* kStyle = R"(
body { font-family: "DejaVu Sans", Arial, sans-serif; font-size: 10pt; color: #000; background: #fff; margin: 1.5em; }
h1 { font-size: 16pt; margin-bottom: 0.2em; }
h2 { font-size: 12pt; border-bottom: 1px solid #666; margin-top: 1.5em; }
h3 { font-size: 10.5pt; margin: 1em 0 0.3em; }
h1, h2, h3 { break-after: avoid-page; }
table { border-collapse: collapse; margin: 0.5em 0; }
th, td { border: 1px solid #999; padding: 2px 6px; text-align: left; vertical-align: top; }
th { background: #eee; }
thead { display: table-header-group; }
tr { break-inside: avoid-page; }
td.number { text-align: right; }
.swatch { display: inline-block; width: 1em; height: 1em; border: 1px solid #666; vertical-align: middle; }
tr.problem td { font-weight: bold; }
.problems li { margin: 0.2em 0; }
.problems li.hint { color: #444; }
.meta { color: #444; }
code { font-family: "DejaVu Sans Mono", monospace; word-break: break-all; }
svg.block { display: block; margin: 0 0 6px 0; break-inside: avoid-page; }
#settings table, #image table { break-inside: avoid-page; }
* { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
@page { margin: 14mm 12mm 16mm 12mm; }
@media print {
  body { margin: 0; font-size: 9pt; }
}
)";

// A CSS string literal: everything but letters, digits, blanks and UTF-8
// above ASCII as hexadecimal escapes, so no name can end the string or the
// style sheet; what shownText() replaces is U+FFFD here too.
std::string cssString(std::string_view text)
{
    // In the title "Project report: X" the colon becomes a backslash, "3a" and a blank, followed
    // by the title's own blank. HTML entities would not help here, as a browser does not decode
    // them inside a style element of an HTML page.
    std::string out = "\"";
    for (const char c : xml::shownText(text)) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would fail the
        // comparison below, so they are compared as unsigned.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || byte == ' ' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            out += c;
        } else {
            // Only bytes below 0x80 get here, so a backslash, two digits, the blank and the
            // terminating zero are the longest case. The blank belongs to the escape and ends it:
            // without it a following "1" would be read as a third hexadecimal digit.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%x ", static_cast<unsigned>(byte));
            out += escape;
        }
    }
    return out + "\"";
}

// Writes the page section by section into one stream. An object serves for a single build(): the
// stream is not cleared, so a second call would return the first page with another behind it.
class HtmlReport {
public:
    HtmlReport(const Configuration& c, const std::vector<Problem>& problems)
        : m_c(c)
        , m_problems(problems)
    {
    }

    std::string build()
    {
        // The title appears three times under two encodings: escaped() for the title element and
        // the heading, cssString() for the page footer, which lies inside the style sheet.
        const std::string title = "Project report: " + m_c.name;
        m_out << "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n"
              << "<meta charset=\"utf-8\"/>\n"
              // Nothing may be fetched and no script may run, even if a later
              // change slipped one in: the browser refuses and says so.
              << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
                 "'unsafe-inline'\"/>\n<title>"
              << escaped(title) << "</title>\n<style>" << kStyle
              << "@page {\n  @bottom-left { content: " << cssString(title)
              << "; font: 8pt \"DejaVu Sans\", sans-serif; color: #444; }\n"
                 "  @bottom-right { content: \"Page \" counter(page) \" of \" counter(pages); font: 8pt \"DejaVu "
                 "Sans\", sans-serif; color: #444; }\n}\n"
              << "</style>\n</head>\n<body>\n<h1>" << escaped(title) << "</h1>\n<p class=\"meta\">Project folder "
              << escaped(m_c.path) << ". Written by qs20418-image " << app::kVersion
              << " from pargen.xml, DNET_Net.xml and DefOffset.xml as they stand on disk.</p>\n";
        // Each of these calls opens and closes its own section, so they can be reordered freely.
        // In return, a section that leaves early has to write its closing tag first, as slaves(),
        // map() and problems() do.
        settings();
        slaves();
        busSection();
        for (const ByteDirection direction : kByteDirections)
            map(direction);
        picture();
        problems();
        image();
        m_out << "</body>\n</html>\n";
        return m_out.str();
    }

private:
    void busSection()
    {
        // Notes marked as problems appear in this section and again among the problems, since
        // findProblems() reads them from the same plan; plain warnings are shown in this section
        // only.
        const bus::BusPlan plan = busPlanOf(m_c);
        m_out << "<section id=\"bus\">\n<h2>DeviceNet bus</h2>\n<p>" << escaped(plan.summary()) << ". " << plan.frames
              << " frames per scan; the slaves' reply delays and the gateway's interscan delay are not included.</p>\n";
        // Without slaves the table is dropped, but the summary, any notes and the cable limits are
        // still written.
        if (!plan.slaves.empty()) {
            m_out << "<table>\n<thead><tr><th>Row</th><th>ID</th><th>Poll command (output bytes)</th>"
                     "<th>Poll response (input bytes)</th><th>Bit times</th></tr></thead>\n<tbody>\n";
            for (const bus::SlaveFrames& s : plan.slaves) {
                m_out << "<tr><td class=\"number\">" << s.slave.row << "</td><td class=\"number\">" << s.slave.id
                      << "</td><td>" << framesText(s.slave.outputBytes, s.outputFrames) << "</td><td>"
                      << framesText(s.slave.inputBytes, s.inputFrames) << "</td><td class=\"number\">" << s.bits.fewest
                      << "\xE2\x80\x93" << s.bits.most << "</td></tr>\n";
            }
            m_out << "</tbody>\n</table>\n";
        }
        if (!plan.notes.empty()) {
            m_out << "<ul>\n";
            for (const bus::BusNote& note : plan.notes)
                m_out << "<li>" << (note.problem ? "Problem: " : "Warning: ") << escaped(note.text) << "</li>\n";
            m_out << "</ul>\n";
        }
        m_out << "<p>Cable limits at " << bus::rateName(plan.rate) << ": " << escaped(bus::cableLimitsText(plan.rate))
              << ".</p>\n</section>\n";
    }

    // The sizes are listed only if there is more than one frame: 19 bytes with the frame list 8,
    // 8, 3 read "19 in 3 frames (8, 8, 3 bytes)", 5 bytes in one frame "5 in 1 frame". An empty
    // list reads "0 frames".
    static std::string framesText(std::uint32_t bytes, const std::vector<std::uint32_t>& frames)
    {
        std::string text = std::to_string(bytes) + " in " + std::to_string(frames.size())
            + (frames.size() == 1 ? " frame" : " frames");
        if (frames.size() > 1) {
            text += " (";
            appendNumberList(text, frames);
            text += " bytes)";
        }
        return text;
    }

    // The label is written as it stands and has to be a literal without markup characters. The
    // value is escaped here, so callers pass plain text; escaping it beforehand would show the
    // entities to the reader.
    void row(const char* label, const std::string& value)
    {
        m_out << "<tr><th scope=\"row\">" << label << "</th><td>" << escaped(value) << "</td></tr>\n";
    }

    void settings()
    {
        const ImageSettings& s = m_c.settings;
        m_out << "<section id=\"settings\">\n<h2>Gateway settings</h2>\n<table>\n<tbody>\n";
        row("IP address", dottedOctets(s.IpAddress));
        row("Subnet mask", dottedOctets(s.SubnetMask));
        row("Default gateway", gatewayText(m_c));
        // Three cases: an empty port reads "44818 (not set)", "44818" stands alone, and another
        // value such as "2222" gets the remark. The comparison is on text, so "044818" gets the
        // remark as well.
        row("EtherNet/IP port",
            m_c.port.empty() ? std::string("44818 (not set)")
                             : m_c.port + (m_c.port == "44818" ? "" : " (the image always carries 44818)"));
        row("Input array size", std::to_string(s.EthInputSize) + " bytes");
        row("Output array size", std::to_string(s.EthOutputSize) + " bytes");
        row("DeviceNet ID", std::to_string(s.DeviceId));
        row("DeviceNet baud rate", baudRateText(s.BaudRate));
        m_out << "</tbody>\n</table>\n</section>\n";
    }

    void slaves()
    {
        m_out << "<section id=\"slaves\">\n<h2>DeviceNet slaves</h2>\n";
        if (m_c.slaves.empty()) {
            m_out << "<p>No slaves.</p>\n</section>\n";
            return;
        }
        m_out << "<table>\n<thead><tr><th>Row</th><th>Colour</th><th>ID</th><th>Input bytes</th><th>Output bytes</th>"
                 "<th>Input start</th><th>Output start</th><th>Mnemonic</th></tr></thead>\n<tbody>\n";
        for (std::size_t i = 0; i < m_c.slaves.size(); ++i) {
            const ConfiguredSlave& s = m_c.slaves[i];
            // The node ID is made an unsigned number before it is streamed, because a stream
            // writes a one-byte integer type as a character. The row printed is the slave's own,
            // not the loop index.
            m_out << "<tr><td class=\"number\">" << s.row
                  << "</td><td><span class=\"swatch\" style=\"background: " << fillOf(s)
                  << "\"></span></td><td class=\"number\">" << unsigned { s.nodeId } << "</td><td class=\"number\">"
                  << s.inputSize << "</td><td class=\"number\">" << s.outputSize << "</td><td class=\"number\">"
                  << s.inputStart << "</td><td class=\"number\">" << s.outputStart << "</td><td>" << escaped(s.mnemonic)
                  << "</td></tr>\n";
        }
        m_out << "</tbody>\n</table>\n</section>\n";
    }

    void map(ByteDirection direction)
    {
        const std::string name = directionName(direction);
        const std::uint32_t size = arraySize(m_c.settings, direction);
        m_out << "<section class=\"map\" id=\"" << name << "-map\">\n<h2>" << capitalised(name) << " map (EtherNet/IP "
              << name << " array of " << size << " bytes)</h2>\n";
        // The loop below finds shared positions by looking at its neighbours, which works because
        // equal positions stand next to each other in this list.
        const std::vector<PlacedByte> placed = reportedPlacements(m_c, direction);
        if (placed.empty()) {
            m_out << "<p>No " << name << " byte is placed.</p>\n</section>\n";
            return;
        }
        m_out << "<table>\n<thead><tr><th>Position</th><th>Slave row</th><th>Slave ID</th><th>Slave mnemonic</th>"
                 "<th>Byte</th><th>Byte mnemonic</th><th>Note</th></tr></thead>\n<tbody>\n";
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const PlacedByte& p = placed[i];
            const ConfiguredSlave& s = m_c.slaves[p.slave];
            // Looks both ways, so that every byte of a shared position is marked, not just the
            // second. With positions 4, 4, 7 the first row matches its successor, the second its
            // predecessor, the third neither. The index tests come first and keep both ends of the
            // list in bounds.
            const bool shared = (i > 0 && placed[i - 1].position == p.position)
                || (i + 1 < placed.size() && placed[i + 1].position == p.position);
            std::string note;
            if (shared)
                note = maySharePosition(direction) ? "overlap" : "collision";
            // The size is the first position outside: in an array of 16 bytes position 15 fits and
            // 16 is beyond. A byte can be both shared and beyond, and the note then holds both, as
            // in "collision, beyond the array".
            const bool beyond = static_cast<std::uint32_t>(p.position) >= size;
            if (beyond)
                note += std::string(note.empty() ? "" : ", ") + "beyond the array";
            // Decides the bold row by the rule findProblems() uses: sharing counts only where the
            // direction does not allow it, so an overlap gets its note without the emphasis.
            const bool problem = beyond || (shared && !maySharePosition(direction));
            m_out << "<tr" << (problem ? " class=\"problem\"" : "") << "><td class=\"number\">" << p.position
                  << "</td><td class=\"number\">" << s.row << "</td><td class=\"number\">" << unsigned { s.nodeId }
                  << "</td><td>" << escaped(s.mnemonic) << "</td><td class=\"number\">" << p.byte << "</td><td>"
                  << escaped(s.byteMnemonic(direction, p.byte)) << "</td><td>" << note << "</td></tr>\n";
        }
        m_out << "</tbody>\n</table>\n</section>\n";
    }

    void picture()
    {
        m_out << "<section id=\"picture\">\n<h2>EtherNet/IP arrays</h2>\n<p>One cell per position, " << kPictureColumns
              << " to a line, numbered from 0; a cell shows the ID of the slave whose byte lies there, in that "
                 "slave's colour. A red frame and &#215; mark a position that two or more bytes share.</p>\n";
        for (const ByteDirection direction : kByteDirections)
            arrayPicture(direction);
        m_out << "</section>\n";
    }

    void arrayPicture(ByteDirection direction)
    {
        const std::string name = directionName(direction);
        const std::size_t size = arraySize(m_c.settings, direction);
        // Limits the picture, not the data: the map table above still lists bytes at the positions
        // left out here.
        const std::size_t shown = std::min(size, kMaxPictureCells);

        // One list per drawn position, possibly empty. Each keeps the order of
        // reportedPlacements(), and its first entry later decides the colour and slave ID of the
        // cell.
        std::vector<std::vector<PlacedByte>> at(shown);
        for (const PlacedByte& p : reportedPlacements(m_c, direction)) {
            // Drops bytes past the drawn part before they are used as an index. This covers bytes
            // beyond the array as well, since shown is at most the array's size.
            if (static_cast<std::size_t>(p.position) < shown)
                at[static_cast<std::size_t>(p.position)].push_back(p);
        }

        m_out << "<h3>" << capitalised(name) << " array (" << size << " bytes)</h3>\n";
        if (shown < size)
            m_out << "<p>The first " << shown << " positions are shown.</p>\n";
        m_out << "<div class=\"array\" id=\"" << name << "-array\">\n";
        // Several smaller pictures rather than one, so that a page can break between them. If a
        // block held 64 positions, an array of 100 would be drawn as [0, 64) and [64, 100). An
        // array of 0 bytes draws none.
        for (std::size_t first = 0; first < shown; first += kPictureBlockPositions)
            pictureBlock(direction, at, first, std::min(shown, first + kPictureBlockPositions));
        m_out << "</div>\n";
    }

    // Positions [first, end) as one picture; cells large enough for two
    // digits that read at 100 % and in print.
    void pictureBlock(
        ByteDirection direction, const std::vector<std::vector<PlacedByte>>& at, std::size_t first, std::size_t end)
    {
        constexpr int cell = 26;
        // Leaves 2 px between cells, room for the frames, which are drawn half inside and half
        // outside the cell's edge.
        constexpr int pitch = 28;
        // Margin for the position numbers, which are right-aligned and end 6 px before the first
        // cell.
        constexpr int left = 44;
        constexpr int baseline = 18; // of a 13 px label in a 26 px cell
        const std::string name = capitalised(directionName(direction));
        // Rounds up, so that a last line that is not full still gets its height: with 16 columns,
        // 20 positions need (20 + 15) / 16 = 2 lines.
        const std::size_t lines = (end - first + kPictureColumns - 1) / kPictureColumns;
        m_out << "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"block\" width=\""
              << left + static_cast<int>(kPictureColumns) * pitch << "\" height=\""
              << static_cast<int>(lines) * pitch + 2
              << "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"13\">\n";
        for (std::size_t position = first; position < end; ++position) {
            const int x = left + static_cast<int>(position % kPictureColumns) * pitch;
            const int y = 1 + static_cast<int>((position - first) / kPictureColumns) * pitch;
            if (position % kPictureColumns == 0)
                m_out << "<text x=\"" << left - 6 << "\" y=\"" << y + baseline
                      << "\" text-anchor=\"end\" font-size=\"11\" fill=\"#444444\">" << position << "</text>\n";
            const std::vector<PlacedByte>& here = at[position];
            // Kept as plain text and escaped once when a used cell is written, because slave
            // mnemonics from the configuration are added to it. The free cell writes it directly,
            // as it then holds just the direction, the number and fixed words.
            std::string title = name + " position " + std::to_string(position) + ": ";
            const std::string box = "x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\""
                + std::to_string(cell) + "\" height=\"" + std::to_string(cell) + "\"";
            if (here.empty()) {
                m_out << "<g class=\"cell free\" data-position=\"" << position << "\"><title>" << title
                      << "free</title><rect " << box
                      << " fill=\"#ffffff\" stroke=\"#999999\" stroke-width=\"1\"/></g>\n";
                continue;
            }
            // The tooltip names every byte at the position, so a shared cell, which shows no ID,
            // still tells who shares it.
            for (std::size_t i = 0; i < here.size(); ++i) {
                const std::string_view mnemonic = m_c.slaves[here[i].slave].byteMnemonic(direction, here[i].byte);
                title += (i ? "; " : "") + byteLabel(m_c, direction, here[i]);
                if (!mnemonic.empty())
                    title.append(" \"").append(mnemonic).append("\"");
            }
            // For a shared cell the attributes and the fill describe the first byte's slave only.
            const ConfiguredSlave& slave = m_c.slaves[here[0].slave];
            const bool shared = here.size() > 1;
            // The fill attribute is left open before each choice between shared and used, and the
            // chosen text closes it. Both alternatives therefore have to supply the missing quote
            // and the end of the tag.
            m_out << "<g class=\"cell " << (shared ? "shared" : "used") << "\" data-position=\"" << position
                  << "\" data-slave-id=\"" << unsigned { slave.nodeId } << "\" data-slave-row=\"" << slave.row
                  << "\"><title>" << escaped(title) << "</title><rect " << box << " fill=\"" << fillOf(slave)
                  << (shared ? "\" stroke=\"#c00000\" stroke-width=\"3\"/>"
                             : "\" stroke=\"#555555\" stroke-width=\"1\"/>")
                  << "<text x=\"" << x + cell / 2 << "\" y=\"" << y + baseline << "\" text-anchor=\"middle\""
                  << (shared ? " fill=\"#c00000\" font-weight=\"bold\">&#215;"
                             : std::string(" fill=\"") + labelColourOn(fillOf(slave)) + "\">"
                                 + std::to_string(slave.nodeId))
                  << "</text></g>\n";
        }
        m_out << "</svg>\n";
    }

    void problems()
    {
        m_out << "<section id=\"problems\">\n<h2>Problems</h2>\n";
        if (m_problems.empty())
            m_out << "<p>No problems found.</p>\n";
        // Hints alone still need the list, so "No problems found." can be followed by hints. Only
        // when both are empty does the section end here, which avoids an empty list.
        if (m_problems.empty() && m_c.catalogueHints.empty()) {
            m_out << "</section>\n";
            return;
        }
        m_out << "<ul class=\"problems\">\n";
        // The kind's name doubles as the CSS class of the entry; it is one of a few fixed words
        // and needs no escaping.
        for (const Problem& p : m_problems)
            m_out << "<li class=\"" << problemKindName(p.kind) << "\">" << escaped(p.text) << "</li>\n";
        // The catalogue's word against the typed counts: to look at, not to fix blindly.
        for (const CatalogueHint& hint : m_c.catalogueHints)
            m_out << "<li class=\"hint\"><em>Hint:</em> " << escaped(hint.text) << "</li>\n";
        m_out << "</ul>\n</section>\n";
    }

    // What the report describes: each project file and the image, so that a
    // printed copy can be matched to files. No date: the same files give
    // the same report.
    void image()
    {
        // Only the pointer is passed, without a length, so this relies on the image having its
        // full size.
        const std::uint32_t checksum = storedChecksum(m_c.image.data());
        m_out << "<section id=\"image\">\n<h2>Files and image</h2>\n<table>\n<thead><tr><th>File</th><th>Size</th>"
                 "<th>SHA-256</th></tr></thead>\n<tbody>\n";
        for (const ProjectFileDigest& f : m_c.projectFiles) {
            m_out << "<tr><td>" << escaped(f.name) << "</td>";
            // An absent file keeps its row, with one cell across both columns; its size and digest
            // are not shown.
            if (f.present)
                m_out << "<td class=\"number\">" << f.size << " bytes</td><td><code>" << f.sha256
                      << "</code></td></tr>\n";
            else
                m_out << "<td colspan=\"2\">not present</td></tr>\n";
        }
        // For a project this names the place of the image file within the folder, marked as
        // composed; for a configuration read from an image, name is that image's own.
        const std::string imageName = m_c.source == Configuration::Source::Project
            ? std::string(kImageFolderName) + "/" + kImageFileName + " as composed"
            : m_c.name;
        m_out << "<tr><td>" << escaped(imageName) << "</td><td class=\"number\">" << m_c.image.size()
              << " bytes</td><td><code>" << m_c.imageSha256 << "</code></td></tr>\n</tbody>\n</table>\n"
              << "<table>\n<tbody>\n";
        row("Image checksum", std::to_string(checksum) + " (" + hex32(checksum) + ")");
        m_out << "</tbody>\n</table>\n<p>The image that <code>qs20418-image compose</code> and \"Update Device\" "
                 "write for this project.</p>\n</section>\n";
    }

    // Both inputs are held by reference and not copied, so they have to outlive the object.
    const Configuration& m_c;
    const std::vector<Problem>& m_problems;
    std::ostringstream m_out;
};

// ---- json -------------------------------------------------------------------

std::string jsonPlaced(const Configuration& c, ByteDirection direction)
{
    const std::vector<PlacedByte> placed = reportedPlacements(c, direction);
    std::string out = "[";
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const PlacedByte& p = placed[i];
        const ConfiguredSlave& s = c.slaves[p.slave];
        // The separator goes before an entry, not after it, since JSON allows no comma behind the
        // last one. An empty list closes on the same line and reads "[]".
        out += i ? ",\n    " : "\n    ";
        out += "{\"position\": " + std::to_string(p.position) + ", \"slaveRow\": " + std::to_string(s.row)
            + ", \"slaveId\": " + std::to_string(s.nodeId) + ", \"slaveMnemonic\": " + json::quote(s.mnemonic)
            + ", \"byte\": " + std::to_string(p.byte)
            + ", \"byteMnemonic\": " + json::quote(s.byteMnemonic(direction, p.byte)) + "}";
    }
    return out + (placed.empty() ? "]" : "\n  ]");
}

// Members that do not apply are left out rather than written as null, so a reader has to test for
// them. A collision, for instance, has a direction and a position but no slave, as its bytes may
// belong to several.
std::string jsonProblems(const std::vector<Problem>& problems)
{
    std::string out = "[";
    for (std::size_t i = 0; i < problems.size(); ++i) {
        const Problem& p = problems[i];
        out += i ? ",\n    " : "\n    ";
        out += std::string("{\"kind\": \"") + problemKindName(p.kind) + "\"";
        if (p.hasDirection)
            out += std::string(", \"direction\": \"") + directionName(p.direction) + "\"";
        if (p.position != kNotPlaced)
            out += ", \"position\": " + std::to_string(p.position);
        // Row 0 stands for "no single slave". The ID is written under the same condition, as 0
        // alone could not tell a missing ID from a real one.
        if (p.slaveRow != 0)
            out += ", \"slaveRow\": " + std::to_string(p.slaveRow) + ", \"slaveId\": " + std::to_string(p.slaveId);
        if (!p.byteRuns.empty()) {
            out += ", \"bytes\": [";
            // Both ends of a run are inclusive: bytes 3, 4, 5 and 9 give first 3, last 5 and then
            // first 9, last 9.
            for (std::size_t r = 0; r < p.byteRuns.size(); ++r) {
                out += (r ? ", " : "") + std::string("{\"first\": ") + std::to_string(p.byteRuns[r].first)
                    + ", \"last\": " + std::to_string(p.byteRuns[r].second) + "}";
            }
            out += "]";
        }
        out += ", \"text\": " + json::quote(p.text) + "}";
    }
    return out + (problems.empty() ? "]" : "\n  ]");
}

// Hints stay out of the problems array, as they have their own entries on the page, so a reader
// counting problems does not count them.
std::string jsonHints(const Configuration& c)
{
    std::string out = "[";
    for (std::size_t i = 0; i < c.catalogueHints.size(); ++i) {
        const CatalogueHint& hint = c.catalogueHints[i];
        out += i ? ",\n    " : "\n    ";
        out += "{\"slaveRow\": " + std::to_string(hint.slaveRow) + ", \"slaveId\": " + std::to_string(hint.slaveId)
            + ", \"text\": " + json::quote(hint.text) + "}";
    }
    return out + (c.catalogueHints.empty() ? "]" : "\n  ]");
}

// An absent file is listed with null for size and digest, which keeps it distinct from a present
// file of 0 bytes.
std::string jsonFiles(const Configuration& c)
{
    std::string out = "[";
    for (std::size_t i = 0; i < c.projectFiles.size(); ++i) {
        const ProjectFileDigest& f = c.projectFiles[i];
        out += i ? ",\n    " : "\n    ";
        out += "{\"name\": " + json::quote(f.name) + ", \"present\": " + (f.present ? "true" : "false")
            + ", \"size\": " + (f.present ? std::to_string(f.size) : "null")
            + ", \"sha256\": " + (f.present ? "\"" + f.sha256 + "\"" : "null") + "}";
    }
    return out + (c.projectFiles.empty() ? "]" : "\n  ]");
}

// ---- csv --------------------------------------------------------------------

} // namespace

// The single source of placements for the map, the pictures, the JSON, the CSV and the problem
// search. The lambda returns a reference to a slave's positions, so the lists are not copied for
// each lookup; the configuration must stay unchanged during the call.
std::vector<PlacedByte> reportedPlacements(const Configuration& c, ByteDirection direction)
{
    return placedByPosition(
        c.slaves.size(), [&](std::size_t slave) -> const auto& { return c.slaves[slave].positions[direction]; });
}

// These words are both the "kind" in the JSON and the CSS class on the page, so renaming one
// changes the output for its readers. There is no default label, which lets a compiler warn about
// an enumerator without a case; File leaves the switch and takes the last return.
const char* problemKindName(Problem::Kind kind)
{
    switch (kind) {
    case Problem::Kind::OutputCollision:
        return "output-collision";
    case Problem::Kind::BeyondArray:
        return "beyond-array";
    case Problem::Kind::Unplaced:
        return "unplaced";
    case Problem::Kind::Settings:
        return "settings";
    case Problem::Kind::Bus:
        return "bus";
    case Problem::Kind::File:
        break;
    }
    return "file";
}

// The order of the checks is the order in both reports: file errors and notes, bus, missing
// settings, then collisions and bytes beyond the array for each direction, and last the unplaced
// bytes slave by slave. An empty result means that none of them applied.
std::vector<Problem> findProblems(const Configuration& c)
{
    std::vector<Problem> problems;
    // Returns the new entry so that the caller can fill in the typed fields. The reference holds
    // only until the next add(), since the vector may move its elements when it grows.
    const auto add = [&](Problem::Kind kind, std::string text) -> Problem& {
        problems.push_back(Problem { kind, std::move(text) });
        return problems.back();
    };

    for (const std::string& text : c.imageErrors)
        add(Problem::Kind::File, text);
    for (const std::string& text : c.readerNotes)
        add(Problem::Kind::File, text);
    // The loop binds to a member of the returned plan, which keeps that temporary alive until the
    // loop ends.
    for (const bus::BusNote& note : busPlanOf(c).notes) {
        // Plain warnings are skipped and remain in the bus section. The full stop is added for the
        // list of sentences here; the bus section prints the same text without it.
        if (note.problem)
            add(Problem::Kind::Bus, note.text + ".");
    }
    // Applies to projects alone: a configuration read from an image has no pargen.xml to miss.
    if (c.source == Configuration::Source::Project && !c.hasSettingsFile)
        add(Problem::Kind::Settings,
            "The project has no pargen.xml: the image holds address 0.0.0.0, no DeviceNet baud rate and "
            "EtherNet/IP arrays of 0 bytes.");

    for (const ByteDirection direction : kByteDirections) {
        const std::vector<PlacedByte> placed = reportedPlacements(c, direction);
        // Bytes that may share a position (input bytes) are no problem.
        for (std::size_t i = 0; i < placed.size() && !maySharePosition(direction);) {
            // Finds the end of the group that starts at i. Positions 2, 5, 5, 5, 9 give the groups
            // [0, 1), [1, 4) and [4, 5); only the second has more than one byte. So three bytes at
            // one position make one problem, not one per pair, and continuing at j avoids
            // reporting the rest of the group again.
            std::size_t j = i + 1;
            while (j < placed.size() && placed[j].position == placed[i].position)
                ++j;
            if (j - i > 1) {
                std::string text = capitalised(directionName(direction)) + " collision at position "
                    + std::to_string(placed[i].position) + ": ";
                // Joins the labels as a sentence would: two as "A and B", three as "A, B and C".
                for (std::size_t k = i; k < j; ++k)
                    text += (k > i ? (k + 1 == j ? " and " : ", ") : "") + byteLabel(c, direction, placed[k]);
                text += std::string(" share one ") + directionName(direction) + " position.";
                // No slave row is set, because the group can hold bytes of several slaves; the
                // text names them all.
                Problem& p = add(Problem::Kind::OutputCollision, text);
                p.hasDirection = true;
                p.direction = direction;
                p.position = placed[i].position;
            }
            i = j;
        }
        // One line per slave, so that a shrunken array does not list every byte.
        const std::uint32_t size = arraySize(c.settings, direction);
        for (const ConfiguredSlave& slave : c.slaves) {
            const std::vector<std::int32_t>& positions = slave.positions[direction];
            ByteRuns beyond;
            std::int32_t lowest = kNotPlaced;
            std::int32_t highest = kNotPlaced;
            for (std::size_t b = 0; b < positions.size(); ++b) {
                // An unplaced byte is sorted out before its value is compared with the size; it is
                // reported further down as not placed.
                if (positions[b] == kNotPlaced || static_cast<std::uint32_t>(positions[b]) < size)
                    continue;
                beyond.add(b);
                // The first hit has to replace the starting value, or the minimum could stay at
                // kNotPlaced. The maximum below needs no such test as long as kNotPlaced is lower
                // than every position. With 16 bytes and positions 14, 15, 16, 17, bytes 2 and 3
                // are added, lowest is 16 and highest 17.
                lowest = lowest == kNotPlaced ? positions[b] : std::min(lowest, positions[b]);
                highest = std::max(highest, positions[b]);
            }
            if (beyond.bytes == 0)
                continue;
            std::vector<std::pair<std::size_t, std::size_t>>& runs = beyond.runs;
            // The text is built before the runs are moved away below. The positions are given as
            // lowest and highest only; they need not be consecutive, as a slave's bytes may be
            // scattered.
            const std::string where = beyond.bytes == 1
                ? " byte " + runsText(runs) + " lies at position " + std::to_string(lowest)
                : " bytes " + runsText(runs) + " lie at positions " + std::to_string(lowest) + " to "
                    + std::to_string(highest);
            Problem& problem = add(Problem::Kind::BeyondArray,
                capitalised(slaveLabel(slave)) + " " + directionName(direction) + where + ", beyond the "
                    + std::to_string(size) + "-byte " + directionName(direction) + " array.");
            problem.hasDirection = true;
            problem.direction = direction;
            problem.position = lowest;
            problem.slaveRow = slave.row;
            problem.slaveId = slave.nodeId;
            // A single byte is named in the text alone, so in the JSON "bytes" appears for this
            // kind only from two bytes up.
            if (beyond.bytes > 1)
                problem.byteRuns = std::move(runs);
        }
    }

    // Slaves are the outer loop here, so the input and output lines of one slave stand together,
    // unlike the checks above, which finish one direction first.
    for (const ConfiguredSlave& slave : c.slaves) {
        for (const ByteDirection direction : kByteDirections) {
            const std::vector<std::int32_t>& positions = slave.positions[direction];
            ByteRuns unplaced;
            for (std::size_t b = 0; b < positions.size(); ++b) {
                if (positions[b] == kNotPlaced)
                    unplaced.add(b);
            }
            // A slave without bytes in this direction has an empty list and ends here too, with
            // nothing to report.
            if (unplaced.bytes == 0)
                continue;
            std::vector<std::pair<std::size_t, std::size_t>>& runs = unplaced.runs;
            Problem& p = add(Problem::Kind::Unplaced,
                slaveLabel(slave) + ": " + directionName(direction) + (unplaced.bytes == 1 ? " byte " : " bytes ")
                    + runsText(runs) + " not placed");
            p.hasDirection = true;
            p.direction = direction;
            p.slaveRow = slave.row;
            p.slaveId = slave.nodeId;
            // Set even for a single byte, unlike for bytes beyond the array. Unplaced bytes 0, 1
            // and 4 give the runs (0, 1) and (4, 4), and the text says "0–1, 4".
            p.byteRuns = std::move(runs);
        }
    }
    return problems;
}

std::string reportHtml(const Configuration& c)
{
    // A named local, because the report object keeps a reference to it until build() has returned
    // its string.
    const std::vector<Problem> problems = findProblems(c);
    return HtmlReport(c, problems).build();
}

namespace {

std::string jsonFrames(const std::vector<std::uint32_t>& frames)
{
    std::string out = "[";
    appendNumberList(out, frames);
    return out + "]";
}

// Always three decimals, so 1.5 becomes "1.500". The value must be finite, as JSON has no
// infinity. snprintf takes the decimal sign from the C locale, so the program's numeric locale has
// to be one that uses a point.
std::string jsonNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

} // namespace

// moreMembers is inserted as it is, behind a comma written here: it must be complete JSON members,
// without braces or a leading comma. An empty text adds nothing, not even the comma.
std::string busJson(const bus::BusPlan& plan, const std::string& moreMembers)
{
    std::string out = "{\"baudRate\": " + std::to_string(bus::bitsPerSecond(plan.rate)) + ", \"frames\": "
        + std::to_string(plan.frames) + ", \"bitTimes\": {\"fewest\": " + std::to_string(plan.bits.fewest)
        + ", \"most\": " + std::to_string(plan.bits.most) + "},\n    \"atEachRate\": [";
    // The plan counts bit times, which do not depend on the rate, so one plan gives the duration
    // at every rate: 5,000 bit times last 40 ms at 125,000 bits per second.
    for (std::size_t i = 0; i < bus::kBaudRates.size(); ++i) {
        const bus::BaudRate rate = bus::kBaudRates[i];
        // Starting from a std::string makes the following + join text; two string literals cannot
        // be added.
        out += std::string(i ? ", " : "") + "{\"baudRate\": " + std::to_string(bus::bitsPerSecond(rate))
            + ", \"fewestMs\": " + jsonNumber(bus::milliseconds(plan.bits.fewest, rate))
            + ", \"mostMs\": " + jsonNumber(bus::milliseconds(plan.bits.most, rate)) + "}";
    }
    out += "],\n    \"slaves\": [";
    for (std::size_t i = 0; i < plan.slaves.size(); ++i) {
        const bus::SlaveFrames& s = plan.slaves[i];
        out += std::string(i ? ",\n      " : "\n      ") + "{\"row\": " + std::to_string(s.slave.row)
            + ", \"id\": " + std::to_string(s.slave.id) + ", \"outputFrames\": " + jsonFrames(s.outputFrames)
            + ", \"inputFrames\": " + jsonFrames(s.inputFrames) + "}";
    }
    out += plan.slaves.empty() ? "]" : "\n    ]";
    // Holds all notes in spite of its name; the "problem" flag separates the serious ones from
    // plain warnings.
    out += ",\n    \"warnings\": [";
    for (std::size_t i = 0; i < plan.notes.size(); ++i)
        out += std::string(i ? ", " : "") + "{\"text\": " + json::quote(plan.notes[i].text)
            + ", \"problem\": " + (plan.notes[i].problem ? "true" : "false") + "}";
    // Limits for the plan's own rate only, unlike the durations above, which cover each rate.
    const bus::CableLimits limits = bus::cableLimits(plan.rate);
    out += "],\n    \"cableLimits\": {\"thickTrunk\": " + jsonNumber(limits.thickTrunk)
        + ", \"thinTrunk\": " + jsonNumber(limits.thinTrunk) + ", \"drop\": " + jsonNumber(limits.drop)
        + ", \"allDrops\": " + jsonNumber(limits.allDrops) + ", \"thinWeight\": " + jsonNumber(limits.thinWeight) + "}";
    if (!moreMembers.empty())
        out += ",\n    " + moreMembers;
    return out + "}";
}

// Needs just the configuration: plan, problems and placements are worked out while the text is
// written, by the same functions the page uses.
std::string reportJson(const Configuration& c)
{
    const ImageSettings& s = c.settings;
    std::ostringstream out;
    // json::pathMember() supplies the whole member including its name, so no key is written in
    // front of it. An unset port is null here, where the page shows 44818 with a remark, and the
    // default gateway is written even when "gatewayInUse" is false.
    out << "{\n  \"schema\": \"qs20418-report\",\n  \"schemaVersion\": " << kReportSchemaVersion << ",\n"
        << "  \"project\": {\"name\": " << json::quote(c.name) << ", " << json::pathMember("folder", c.path) << "},\n"
        << "  \"settings\": {\"ipAddress\": \"" << dottedOctets(s.IpAddress) << "\", \"subnetMask\": \""
        << dottedOctets(s.SubnetMask) << "\", \"defaultGateway\": \"" << dottedOctets(s.DefaultGateway)
        << "\", \"gatewayInUse\": " << (c.gatewayInUse() ? "true" : "false")
        << ", \"port\": " << (c.port.empty() ? std::string("null") : json::quote(c.port))
        << ", \"inputArraySize\": " << s.EthInputSize << ", \"outputArraySize\": " << s.EthOutputSize
        << ", \"deviceNetId\": " << unsigned { s.DeviceId } << ", \"baudRate\": " << s.BaudRate
        << ", \"baudRateText\": " << json::quote(baudRateText(s.BaudRate)) << "},\n  \"slaves\": [";
    for (std::size_t i = 0; i < c.slaves.size(); ++i) {
        const ConfiguredSlave& slave = c.slaves[i];
        // The colour comes from fillOf(), so a viewer of the JSON can draw the slaves as the page
        // does.
        out << (i ? ",\n    " : "\n    ") << "{\"row\": " << slave.row << ", \"id\": " << unsigned { slave.nodeId }
            << ", \"mnemonic\": " << json::quote(slave.mnemonic) << ", \"inputBytes\": " << slave.inputSize
            << ", \"outputBytes\": " << slave.outputSize << ", \"inputStart\": " << slave.inputStart
            << ", \"outputStart\": " << slave.outputStart << ", \"colour\": \"" << fillOf(slave) << "\"}";
    }
    out << (c.slaves.empty() ? "]" : "\n  ]") << ",\n  \"inputMap\": " << jsonPlaced(c, ByteDirection::Input)
        << ",\n  \"outputMap\": " << jsonPlaced(c, ByteDirection::Output) << ",\n  \"bus\": " << busJson(busPlanOf(c))
        << ",\n  \"problems\": " << jsonProblems(findProblems(c)) << ",\n  \"catalogueHints\": " << jsonHints(c)
        << ",\n  \"projectFiles\": " << jsonFiles(c) << ",\n  \"image\": {\"size\": " << c.image.size()
        << ", \"sha256\": \"" << c.imageSha256 << "\", \"checksum\": " << storedChecksum(c.image.data()) << "}\n}\n";
    return out.str();
}

// One line per placed byte, first all of one direction and then the other, each in the order of
// the map tables. Bytes that share a position get a line each.
std::string ioMapCsv(const Configuration& c)
{
    std::vector<PlacementCsvLine> lines;
    for (const ByteDirection direction : kByteDirections) {
        for (const PlacedByte& p : reportedPlacements(c, direction)) {
            // As in the map, p.slave indexes the list; the CSV line carries the node ID and
            // mnemonic, not the row.
            const ConfiguredSlave& s = c.slaves[p.slave];
            PlacementCsvLine line;
            line.direction = direction;
            line.position = p.position;
            line.slaveId = s.nodeId;
            line.slaveMnemonic = s.mnemonic;
            line.byte = p.byte;
            line.byteMnemonic = s.byteMnemonic(direction, p.byte);
            lines.push_back(line);
        }
    }
    return placementCsv(lines);
}

} // namespace qs
