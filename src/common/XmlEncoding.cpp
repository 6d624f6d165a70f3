/*
 * Works out a file's encoding from its first bytes and its XML declaration, turns the content into
 * UTF-8, and finds the line to show for a fault. detectEncoding comes first, and its result tells
 * utf8Text how many bytes to skip and how to convert. Fault offsets count bytes of the UTF-8 text
 * after the byte-order mark, not bytes of the file, so they fit the text that utf8Text gives.
 * lineAt looks up such an offset in a text held whole, LineFinder in one that arrives in pieces,
 * and both use the same length limits.
 */
#include "common/XmlEncoding.h"

#include "common/Utf8.h"

#include <algorithm>
#include <cctype>

namespace qs::xml {
namespace {

bool startsWith(std::string_view bytes, std::string_view prefix)
{
    return bytes.substr(0, prefix.size()) == prefix;
}

std::string upper(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
        [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return result;
}

// The value of encoding="..." in an XML declaration at the start of `text`
// (UTF-8), with its offset; nothing when there is none.
std::optional<std::pair<std::string_view, std::size_t>> declaredEncoding(std::string_view text)
{
    // The blank after "<?xml" tells a declaration from another processing instruction such as
    // "<?xml-stylesheet".
    if (!startsWith(text, "<?xml") || text.size() < 6
        || std::string_view(" \t\r\n").find(text[5]) == std::string_view::npos)
        return std::nullopt;
    const std::size_t close = text.find("?>");
    // Without a "?>" the search covers the whole text, as find then gives npos.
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
    // The offset is that of the name's first character: 30 in <?xml version="1.0"
    // encoding="UTF-8"?>.
    return std::make_pair(declaration.substr(at + 1, end - at - 1), at + 1);
}

// The EncName production: a letter, then letters, digits, ".", "_" or "-".
bool isEncodingName(std::string_view name)
{
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (name.empty() || !letter(name[0]))
        return false;
    return std::all_of(name.begin() + 1, name.end(),
        [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-'; });
}

// The caller makes sure that both bytes, at and at + 1, exist.
char32_t unit16(std::string_view bytes, std::size_t at, bool littleEndian)
{
    const auto lo = static_cast<unsigned char>(bytes[at + (littleEndian ? 0 : 1)]);
    const auto hi = static_cast<unsigned char>(bytes[at + (littleEndian ? 1 : 0)]);
    return static_cast<char32_t>(hi << 8 | lo);
}

std::optional<XmlFault> convertUtf16(std::string_view bytes, bool littleEndian, std::string& out)
{
    out.clear();
    // Room for the worst case: a unit of two bytes becomes at most three, and a surrogate pair of
    // four bytes becomes four.
    out.reserve(bytes.size() / 2 * 3);
    std::size_t at = 0;
    for (; at + 1 < bytes.size(); at += 2) {
        char32_t c = unit16(bytes, at, littleEndian);
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A pair cut off by the end gives 0 here, which fails the range test below like any
            // wrong unit.
            const char32_t low = at + 3 < bytes.size() ? unit16(bytes, at + 2, littleEndian) : 0;
            // `out` keeps what was converted so far, and its size is the fault's offset, so the
            // line can still be shown.
            if (low < 0xDC00 || low > 0xDFFF)
                return XmlFault { "Invalid UTF-16: a high surrogate without its low surrogate", out.size() };
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra step of two below
            // skips the low surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return XmlFault { "Invalid UTF-16: a low surrogate without its high surrogate", out.size() };
        }
        appendUtf8(out, c);
    }
    if (at != bytes.size())
        return XmlFault { "Invalid UTF-16: the file ends in the middle of a character", out.size() };
    return std::nullopt;
}

bool isUtf16(SourceEncoding encoding)
{
    return encoding == SourceEncoding::Utf16LE || encoding == SourceEncoding::Utf16BE;
}

} // namespace

EncodingCheck detectEncoding(std::string_view bytes)
{
    EncodingCheck check;
    EncodingFound& found = check.found;
    using namespace std::string_view_literals;
    // UTF-32 has to be tested before UTF-16, because FF FE 00 00 also starts with the UTF-16 mark
    // FF FE. The sv suffix keeps the zero bytes, at which a plain literal would end.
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
        // Without a mark, UTF-16 shows itself by the zero bytes around "<?".
        found.encoding = SourceEncoding::Utf16LE;
    } else if (startsWith(bytes, "\x00<\x00?"sv)) {
        found.encoding = SourceEncoding::Utf16BE;
    }

    // The declaration lies in the first characters; for UTF-16 read it from a
    // converted start (any fault there shows again when the whole is converted).
    std::string head;
    std::string_view text = bytes.substr(found.bomLength);
    if (isUtf16(found.encoding)) {
        // An even count keeps units whole. A surrogate pair cut at the end is a fault only of this
        // sample, and the characters before it stay in `head`.
        std::string_view start = text.substr(0, std::min<std::size_t>(text.size(), 512) & ~std::size_t { 1 });
        convertUtf16(start, found.encoding == SourceEncoding::Utf16LE, head);
        text = head;
    }
    const auto declared = declaredEncoding(text);
    if (!declared)
        return check;
    // Encoding names are compared without regard to case, so "utf-8" matches too.
    const std::string name = upper(declared->first);
    const std::size_t at = declared->second;
    const auto refuse = [&](const std::string& why) {
        check.fault = XmlFault { why, at };
        return check;
    };
    if (!isEncodingName(declared->first))
        return refuse("Malformed encoding name in the XML declaration");
    if (isUtf16(found.encoding)) {
        // Plain "UTF-16" fits either byte order; a name that states the order must agree with the
        // one found.
        const bool fits = name == "UTF-16" || (name == "UTF-16LE" && found.encoding == SourceEncoding::Utf16LE)
            || (name == "UTF-16BE" && found.encoding == SourceEncoding::Utf16BE);
        if (!fits)
            return refuse("The file is in UTF-16 but declares the encoding \"" + shownText(declared->first) + "\"");
        return check;
    }
    if (name == "UTF-8" || name == "UTF8")
        return check;
    // ASCII bytes are already UTF-8, so nothing needs converting; the flag passes the narrower
    // promise on to the caller.
    if (name == "US-ASCII" || name == "ASCII") {
        found.asciiOnly = true;
        return check;
    }
    if (name == "ISO-8859-1" || name == "ISO8859-1" || name == "ISO_8859-1" || name == "LATIN1" || name == "LATIN-1"
        || name == "L1") {
        // A UTF-8 mark contradicts Latin-1, and converting would turn each byte of a longer
        // character into a character of its own.
        if (found.bomLength != 0)
            return refuse("The file starts with a UTF-8 byte-order mark but declares the encoding \""
                + shownText(declared->first) + "\"");
        found.encoding = SourceEncoding::Latin1;
        return check;
    }
    // UTF-16 content has returned above, so a name with this prefix contradicts the bytes.
    if (name.rfind("UTF-16", 0) == 0)
        return refuse("The file declares the encoding \"" + shownText(declared->first)
            + "\" but is not in UTF-16 (it has no byte-order mark)");
    return refuse("The file declares the encoding \"" + shownText(declared->first)
        + "\", which is not supported; save it as UTF-8");
}

// `text` becomes a view of either `bytes` or `converted`, so both must outlive it and stay
// unchanged. It is set on a fault too, then holding the part converted before it.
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
        converted.reserve(body.size() + body.size() / 8);
        // A Latin-1 byte is its own code point: E9 becomes C3 A9. The cast keeps bytes from 0x80
        // up from turning negative where char is signed.
        for (const char c : body)
            appendUtf8(converted, static_cast<unsigned char>(c));
        break;
    }
    text = converted;
    return fault;
}

namespace {

// Enough of a line for the 40 characters a message shows, whatever its length.
constexpr std::size_t kShownBytes = 400;
// The line's bytes that can give them.
constexpr std::size_t kLineBytes = kShownBytes + 4;

// The limit is tested before each character, so the result may pass it by up to three bytes but
// never ends inside a character. That is why kLineBytes has four bytes more than kShownBytes.
std::string shownText(std::string_view text, std::size_t limit, std::string_view kept = "\t")
{
    std::string shown;
    for (std::size_t i = 0; i < text.size() && shown.size() < limit;) {
        const Utf8Char decoded = decodeUtf8(text, i);
        const char32_t code = decoded.code;
        if (decoded.length == 0 || (code < 0x20 && kept.find(static_cast<char>(code)) == std::string_view::npos)
            || (code >= 0x7F && code <= 0x9F) || code == 0xFFFE || code == 0xFFFF) {
            // U+FFFD stands in for what cannot be shown. An invalid byte is skipped alone, so
            // decoding resumes at the very next one.
            shown += "\xEF\xBF\xBD";
            i += decoded.length == 0 ? 1 : decoded.length;
        } else {
            shown.append(text.substr(i, decoded.length));
            i += decoded.length;
        }
    }
    return shown;
}

} // namespace

std::string shownText(std::string_view text)
{
    return shownText(text, std::string::npos);
}

std::string shownTextKeeping(std::string_view text, std::string_view kept)
{
    // The argument replaces the default, so the tab has to be added again.
    return shownText(text, std::string::npos, std::string(kept) + '\t');
}

LineAt lineAt(std::string_view text, std::size_t offset)
{
    offset = std::min(offset, text.size());
    LineAt line;
    std::size_t start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        // "\r\n" counts once, at its "\n", while a lone "\r" ends a line itself. In "a\r\nb"
        // offset 2 is still on the first line and offset 3 on the second.
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            ++line.number;
            start = i + 1;
        }
    }
    std::size_t end = start;
    while (end < text.size() && end - start < kLineBytes && text[end] != '\n' && text[end] != '\r')
        ++end;
    line.text = shownText(text.substr(start, end - start), kShownBytes);
    return line;
}

// Gives what lineAt would, one byte at a time. The state lives in members, so a piece may end
// anywhere, even between "\r" and "\n".
void LineFinder::add(std::string_view piece)
{
    for (const char c : piece) {
        if (m_done)
            return;
        const bool beforeOffset = m_at++ < m_offset;
        if (m_carriageReturn) {
            m_carriageReturn = false;
            if (c == '\n' && !beforeOffset) {
                m_done = true; // "\r\n" after the offset ends the line at the "\r"
                return;
            }
            // The "\r" stood alone, so `c` is already the first byte of a new line and is handled
            // as such below.
            if (c != '\n') {
                ++m_number;
                m_text.clear();
                m_lineEnded = false;
            }
        }
        // From the offset on, only the rest of the line's text is wanted, so its end or a full
        // buffer finishes the search.
        if (!beforeOffset && (m_lineEnded || c == '\n' || c == '\r' || m_text.size() == kLineBytes)) {
            m_done = true;
            return;
        }
        if (c == '\n') {
            ++m_number;
            m_text.clear();
            m_lineEnded = false;
        } else if (c == '\r') {
            // Whether this ends the line here or is half of "\r\n" shows only with the next byte,
            // so the count waits.
            m_carriageReturn = true;
            m_lineEnded = true;
        } else if (!m_lineEnded && m_text.size() < kLineBytes) {
            m_text += c;
        }
    }
}

LineAt LineFinder::line() const
{
    // A "\r" that ends the text ends a line.
    if (m_carriageReturn)
        return { m_number + 1, std::string() };
    return { m_number, shownText(m_text, kShownBytes) };
}

} // namespace qs::xml
