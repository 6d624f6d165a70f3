/*
 * Turns a candump log into CanFrame values for a bus check. readCandumpFile loads the file and
 * hands its text to parseCandump, which cuts it into lines, has splitFields separate the fields,
 * and passes the time to readTime and the frame to readFrame. The parse is all or nothing: the
 * first line that does not read ends it with an error naming that line, and the frames before it
 * are dropped.
 */
#include "netcheck/CandumpLog.h"

#include "common/Error.h"
#include "common/Files.h"
#include "common/XmlEncoding.h"

#include <cstddef>

namespace qs::netcheck {
namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// "(seconds.micro)": at most 12 digits of seconds, so the product fits.
std::optional<std::int64_t> readTime(std::string_view field)
{
    if (field.size() < 3 || field.front() != '(' || field.back() != ')')
        return std::nullopt;
    field = field.substr(1, field.size() - 2);
    const std::size_t dot = field.find('.');
    // With the parentheses gone, exactly six digits must follow the dot, so they are microseconds
    // without scaling: 12.000345 becomes 12 * 1000000 + 345 = 12000345. A second dot fails the
    // digit test below.
    if (dot == std::string_view::npos || dot == 0 || dot > 12 || field.size() - dot - 1 != 6)
        return std::nullopt;
    std::int64_t seconds = 0;
    std::int64_t micro = 0;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (i == dot)
            continue;
        if (field[i] < '0' || field[i] > '9')
            return std::nullopt;
        std::int64_t& part = i < dot ? seconds : micro;
        part = part * 10 + (field[i] - '0');
    }
    return seconds * 1000000 + micro;
}

// "41C#0102": the frame, or what is wrong with it.
Expected<CanFrame> readFrame(std::string_view field)
{
    const std::size_t hash = field.find('#');
    if (hash == std::string_view::npos)
        return failure(std::string("no '#' between identifier and data"));
    // hash + 1 may equal the length, as in 41C#, and substr then gives an empty view instead of
    // throwing; such a frame has no data.
    if (field.substr(hash + 1, 1) == "#")
        return failure(std::string("a CAN FD frame; DeviceNet carries classic frames only"));
    CanFrame frame;
    const std::string_view id = field.substr(0, hash);
    // At most 8 digits, so the 32-bit shift below loses none. The length alone sets extended: 41C
    // is a standard identifier, 0000041C an extended one.
    if (id.size() != 3 && id.size() != 8)
        return failure("identifier " + quoted(id) + " is neither 3 nor 8 hex digits");
    for (const char c : id) {
        const int value = hexValue(c);
        if (value < 0)
            return failure("identifier " + quoted(id) + " is not hexadecimal");
        frame.id = frame.id << 4 | static_cast<std::uint32_t>(value);
    }
    frame.extended = id.size() == 8;
    if (frame.extended ? frame.id > 0x1FFFFFFF : frame.id > 0x7FF)
        return failure("identifier " + quoted(id) + " is out of range");
    std::string_view data = field.substr(hash + 1);
    // R is no hex digit, so it cannot be mistaken for data. R4 gives size 4 with the data bytes
    // left at zero, R alone gives size 0.
    if (!data.empty() && (data.front() == 'R' || data.front() == 'r')) {
        frame.remote = true;
        if (data.size() == 1)
            return frame;
        if (data.size() == 2 && data[1] >= '0' && data[1] <= '8') {
            frame.size = static_cast<std::uint8_t>(data[1] - '0');
            return frame;
        }
        return failure("remote frame " + quoted(data) + " is not R or R0 to R8");
    }
    for (std::size_t i = 0; i < data.size();) {
        if (data[i] == '.') {
            ++i;
            continue;
        }
        // A dot may stand between bytes but not inside one: 01.02 reads as two bytes, while 0.102
        // is refused because the dot is no low digit.
        const int high = hexValue(data[i]);
        const int low = i + 1 < data.size() ? hexValue(data[i + 1]) : -1;
        if (high < 0 || low < 0)
            return failure("data " + quoted(data) + " is not whole hex bytes");
        // Tested before the write, since size is also the index into an array of 8.
        if (frame.size == 8)
            return failure("data " + quoted(data) + " is more than 8 bytes");
        frame.data[frame.size++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    return frame;
}

// The fields of a line split at blanks, at most `limit`; more is an error.
std::size_t splitFields(std::string_view line, std::string_view* fields, std::size_t limit)
{
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i == line.size())
            break;
        const std::size_t start = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        // Returns before storing, so the caller's array is not overrun; with a limit of 4 the
        // caller sees 5.
        if (count == limit)
            return limit + 1;
        fields[count++] = line.substr(start, i - start);
    }
    return count;
}

} // namespace

Expected<std::vector<CanFrame>> parseCandump(std::string_view text)
{
    std::vector<CanFrame> frames;
    // A log line is never shorter than "(0.000000) a 000#" (17 bytes).
    frames.reserve(text.size() / 17);
    std::size_t number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        ++number;
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Lands past the end for a last line without a newline, which ends the loop.
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::string_view fields[4];
        const std::size_t count = splitFields(line, fields, 4);
        // Blank lines are skipped but already counted, so the line number in an error matches the
        // file.
        if (count == 0)
            continue;
        const auto refuse = [&](const std::string& why) {
            // The log's own bytes are quoted: shown as text, never raw on a terminal.
            return failure(xml::shownText("line " + std::to_string(number) + ": " + why));
        };
        // The interface name in fields[1] is neither checked nor kept, so frames of several
        // interfaces end up in one list.
        if (count < 3)
            return refuse("not \"(time) interface identifier#data\"");
        if (count == 5 || (count == 4 && fields[3] != "R" && fields[3] != "T"))
            return refuse("more after the frame than R or T");
        const std::optional<std::int64_t> time = readTime(fields[0]);
        if (!time)
            return refuse("time " + quoted(fields[0]) + " is not (seconds.microseconds)");
        Expected<CanFrame> frame = readFrame(fields[2]);
        if (!frame)
            return refuse(frame.error());
        frame->microseconds = *time;
        frames.push_back(*frame);
    }
    return frames;
}

// The frames hold no views into content, so they can outlive it.
Expected<std::vector<CanFrame>> readCandumpFile(const std::string& path)
{
    const Expected<std::string> content = readWholeFile(path);
    if (!content)
        return failure(content.error());
    Expected<std::vector<CanFrame>> frames = parseCandump(*content);
    if (!frames)
        return failure(fileError(path, frames.error()));
    return frames;
}

} // namespace qs::netcheck
