/*
 * Finds out which encoding a file's bytes are in, turns them into UTF-8, and locates a byte offset
 * as a line for messages. detectEncoding comes first: it looks at the opening bytes and then
 * checks the XML declaration against them. Its EncodingFound goes to utf8Text, which strips the
 * byte-order mark and converts where needed. Fault offsets count bytes of the UTF-8 text without
 * the mark, not of the file, so they fit the text that lineAt takes.
 */
#include "common/XmlEncoding.h"

#include <algorithm>
#include <cctype>

namespace qs::xml {
namespace {

bool startsWith(std::string_view bytes, std::string_view prefix)
{
    // substr stops at the end, so input shorter than the prefix compares unequal and needs no
    // length check.
    return bytes.substr(0, prefix.size()) == prefix;
}

std::string upper(std::string_view text)
{
    std::string result(text);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes from 0x80 up can be as plain char.
    std::transform(result.begin(), result.end(), result.begin(),
        [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return result;
}

// The value of encoding="..." in an XML declaration at the start of `text`
// (UTF-8), with its offset; nothing when there is none.
std::optional<std::pair<std::string_view, std::size_t>> declaredEncoding(std::string_view text)
{
    if (!startsWith(text, "<?xml") || text.size() < 6
        || std::string_view(" \t\r\n").find(text[5]) == std::string_view::npos)
        return std::nullopt;
    // Without "?>" the whole text is searched. The checks below only look for a quoted value and
    // report no fault: whatever they cannot read counts as no declared encoding.
    const std::size_t close = text.find("?>");
    const std::string_view declaration = text.substr(0, close);
    std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return std::nullopt;
    at += 8;
    while (at < declaration.size() && std::string_view(" \t\r\n=").find(declaration[at]) != std::string_view::npos)
        ++at;
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
        return std::nullopt;
    const std::size_t end = declaration.find(declaration[at], at + 1);
    if (end == std::string_view::npos)
        return std::nullopt;
    // In <?xml version="1.0" encoding="UTF-8"?> the word is found at 20, the quote at 29, and the
    // result is "UTF-8" with offset 30. The view points into `text`, so it must not outlive it.
    return std::make_pair(declaration.substr(at + 1, end - at - 1), at + 1);
}

char32_t unit16(std::string_view bytes, std::size_t at, bool littleEndian)
{
    const auto lo = static_cast<unsigned char>(bytes[at + (littleEndian ? 0 : 1)]);
    const auto hi = static_cast<unsigned char>(bytes[at + (littleEndian ? 1 : 0)]);
    return static_cast<char32_t>(hi << 8 | lo);
}

std::optional<XmlFault> convertUtf16(std::string_view bytes, bool littleEndian, std::string& out)
{
    out.clear();
    // One 16-bit unit becomes at most three UTF-8 bytes, and a surrogate pair four for its two
    // units, so this is enough.
    out.reserve(bytes.size() / 2 * 3);
    std::size_t at = 0;
    for (; at + 1 < bytes.size(); at += 2) {
        char32_t c = unit16(bytes, at, littleEndian);
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A pair cut off by the end gives 0, which fails the range test below like any other
            // wrong unit.
            const char32_t low = at + 3 < bytes.size() ? unit16(bytes, at + 2, littleEndian) : 0;
            if (low < 0xDC00 || low > 0xDFFF)
                return XmlFault { "Invalid UTF-16: a high surrogate without its low surrogate", out.size() };
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of 2 passes
            // over the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return XmlFault { "Invalid UTF-16: a low surrogate without its high surrogate", out.size() };
        }
        appendUtf8(out, c);
    }
    // The loop takes whole units only, so an odd byte count leaves one byte over.
    if (at != bytes.size())
        return XmlFault { "Invalid UTF-16: the file ends in the middle of a character", out.size() };
    return std::nullopt;
}

bool isUtf16(SourceEncoding encoding)
{
    return encoding == SourceEncoding::Utf16LE || encoding == SourceEncoding::Utf16BE;
}

} // namespace

// Does not check `c`; callers must pass a code point that is no surrogate and at most 0x10FFFF.
// 0xE9 becomes C3 A9.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

EncodingCheck detectEncoding(std::string_view bytes)
{
    EncodingCheck check;
    EncodingFound& found = check.found;
    using namespace std::string_view_literals;
    // UTF-32 is tested first because its little-endian mark FF FE 00 00 also begins with the
    // UTF-16 mark FF FE. The sv suffix keeps the zero bytes, at which a plain literal would end.
    if (startsWith(bytes, "\x00\x00\xFE\xFF"sv) || startsWith(bytes, "\xFF\xFE\x00\x00"sv)
        || startsWith(bytes, "\x00\x00\x00<"sv) || startsWith(bytes, "<\x00\x00\x00"sv)) {
        check.fault = XmlFault { "The file is in UTF-32, which is not supported; save it as UTF-8", 0 };
        return check;
    }
    if (startsWith(bytes, "\xEF\xBB\xBF")) {
        found.bomLength = 3;
    } else if (startsWith(bytes, "\xFF\xFE")) {
        found = { SourceEncoding::Utf16LE, 2 };
    } else if (startsWith(bytes, "\xFE\xFF")) {
        found = { SourceEncoding::Utf16BE, 2 };
    } else if (startsWith(bytes, "<\x00?\x00"sv)) {
        found.encoding = SourceEncoding::Utf16LE;
    } else if (startsWith(bytes, "\x00<\x00?"sv)) {
        found.encoding = SourceEncoding::Utf16BE;
    }

    // The declaration lies in the first characters; for UTF-16 read it from a
    // converted start (any fault there shows again when the whole is converted).
    std::string head;
    std::string_view text = bytes.substr(found.bomLength);
    if (isUtf16(found.encoding)) {
        // Clearing the lowest bit rounds the size down to whole units, 7 to 6. The fault is
        // ignored because the cut at 512 may also split a surrogate pair in a good file.
        std::string_view start = text.substr(0, std::min<std::size_t>(text.size(), 512) & ~std::size_t { 1 });
        convertUtf16(start, found.encoding == SourceEncoding::Utf16LE, head);
        text = head;
    }
    const auto declared = declaredEncoding(text);
    if (!declared)
        return check;
    const std::string name = upper(declared->first);
    const std::size_t at = declared->second;
    const auto refuse = [&](const std::string& why) {
        check.fault = XmlFault { why, at };
        return check;
    };
    if (isUtf16(found.encoding)) {
        const bool fits = name == "UTF-16" || (name == "UTF-16LE" && found.encoding == SourceEncoding::Utf16LE)
            || (name == "UTF-16BE" && found.encoding == SourceEncoding::Utf16BE);
        if (!fits)
            return refuse("The file is in UTF-16 but declares the encoding \"" + std::string(declared->first) + "\"");
        return check;
    }
    // ASCII is a subset of UTF-8, so these names need no conversion.
    if (name == "UTF-8" || name == "UTF8" || name == "US-ASCII" || name == "ASCII")
        return check;
    if (name == "ISO-8859-1" || name == "ISO8859-1" || name == "ISO_8859-1" || name == "LATIN1" || name == "LATIN-1"
        || name == "L1") {
        if (found.bomLength != 0)
            return refuse("The file starts with a UTF-8 byte-order mark but declares the encoding \""
                + std::string(declared->first) + "\"");
        found.encoding = SourceEncoding::Latin1;
        return check;
    }
    // Reached only when the bytes did not look like UTF-16, so the declaration contradicts them.
    if (name.rfind("UTF-16", 0) == 0)
        return refuse("The file declares the encoding \"" + std::string(declared->first)
            + "\" but is not in UTF-16 (it has no byte-order mark)");
    return refuse("The file declares the encoding \"" + std::string(declared->first)
        + "\", which is not supported; save it as UTF-8");
}

// On return `text` views either `bytes` or `converted`, so the caller must keep both alive and
// unchanged while using it.
std::optional<XmlFault> utf8Text(
    std::string_view bytes, const EncodingFound& found, std::string& converted, std::string_view& text)
{
    const std::string_view body = bytes.substr(found.bomLength);
    std::optional<XmlFault> fault;
    switch (found.encoding) {
    case SourceEncoding::Utf8:
        text = body;
        return std::nullopt;
    case SourceEncoding::Utf16LE:
    case SourceEncoding::Utf16BE:
        fault = convertUtf16(body, found.encoding == SourceEncoding::Utf16LE, converted);
        break;
    case SourceEncoding::Latin1:
        converted.clear();
        // Bytes from 0x80 up take two bytes in UTF-8. This leaves room for one in eight; with more
        // of them the string grows by itself.
        converted.reserve(body.size() + body.size() / 8);
        for (const char c : body)
            appendUtf8(converted, static_cast<unsigned char>(c));
        break;
    }
    // Set even after a fault, so that the part converted so far can show where the fault lies.
    text = converted;
    return fault;
}

LineAt lineAt(std::string_view text, std::size_t offset)
{
    offset = std::min(offset, text.size());
    LineAt line;
    std::size_t start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        // A carriage return before a line feed is not counted, so "\r\n" is one line break,
        // counted at its line feed.
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            ++line.number;
            start = i + 1;
        }
    }
    std::size_t end = start;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r')
        ++end;
    // Enough for the 40 characters the message shows, whatever the line's length.
    for (std::size_t i = start; i < end && line.text.size() < 400;) {
        const Utf8Char decoded = decodeUtf8(text, i);
        // Bytes that do not decode and control characters other than tab are shown as U+FFFD. An
        // invalid sequence advances by one byte, which keeps the loop moving and lets the next
        // byte be tried afresh.
        if (decoded.length == 0 || (decoded.code < 0x20 && decoded.code != '\t') || decoded.code == 0x7F) {
            line.text += "\xEF\xBF\xBD";
            i += decoded.length == 0 ? 1 : decoded.length;
        } else {
            line.text.append(text.substr(i, decoded.length));
            i += decoded.length;
        }
    }
    return line;
}

} // namespace qs::xml
