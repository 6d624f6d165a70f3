#include "common/XmlReader.h"

#include "common/Paths.h"
#include "common/Utf8.h"
#include "common/Xml.h"
#include "common/XmlCharacters.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qs::xml {
namespace {

// How much of a piece of markup must follow a fault for it to be told: the
// longest look ahead any rule takes ("<![CDATA[", a UTF-8 character) is
// shorter.
constexpr std::ptrdiff_t kLookAhead = 16;
// Beyond a name copied out of the buffer, so that the eight-byte comparison
// of nameRepeats() can read there.
constexpr std::size_t kNamePadding = 8;
// Enough of a file's start to tell its encoding, however small the pieces.
constexpr std::size_t kEncodingHead = 4096;

unsigned char classOf(const char* at)
{
    // The cast keeps bytes from 0x80 on from becoming negative indexes where char is signed.
    return kXmlByteClass[static_cast<unsigned char>(*at)];
}

// The first byte from `p` on that is not of byte class `mask`: four bytes a
// round, with one bound check for all four. Inlined: most runs it ends
// (a row's value, a name) are a few bytes, shorter than a call.
template <unsigned char mask> [[gnu::always_inline]] inline const char* skipClass(const char* p, const char* end)
{
    while (end - p >= 4) {
        if (!(classOf(p) & mask))
            return p;
        if (!(classOf(p + 1) & mask))
            return p + 1;
        if (!(classOf(p + 2) & mask))
            return p + 2;
        if (!(classOf(p + 3) & mask))
            return p + 3;
        p += 4;
    }
    while (p < end && (classOf(p) & mask))
        ++p;
    return p;
}

// Bit i set when byte i of the 16 at `p` equals pattern[i].
[[gnu::always_inline]] inline unsigned sameBytes(const char* p, const unsigned char* pattern)
{
#if defined(__SSE2__)
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i known = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, known)));
#else
    unsigned bits = 0;
    for (unsigned i = 0; i < 16; ++i)
        bits |= static_cast<unsigned>(static_cast<unsigned char>(p[i]) == pattern[i]) << i;
    return bits;
#endif
}

// Bit i set when byte i of the 16 at `p` is no kAttrVerbatim byte: a control
// character, a byte above 0x7F, '<', '&' or a quote.
[[gnu::always_inline]] inline unsigned notVerbatim(const char* p)
{
#if defined(__SSE2__)
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed, bytes above 0x7F are below 0x20 too.
    __m128i stops = _mm_cmplt_epi8(here, _mm_set1_epi8(0x20));
    for (const char c : { '<', '&', '"', '\'' })
        stops = _mm_or_si128(stops, _mm_cmpeq_epi8(here, _mm_set1_epi8(c)));
    return static_cast<unsigned>(_mm_movemask_epi8(stops));
#else
    unsigned bits = 0;
    for (unsigned i = 0; i < 16; ++i)
        bits |= static_cast<unsigned>(!(classOf(p + i) & kAttrVerbatim)) << i;
    return bits;
#endif
}

// Where an ASCII name at `p` ends, or nullptr when the name is no such name
// (it holds other characters, or is none at all).
const char* asciiNameEnd(const char* p, const char* end)
{
    if (p < end && (classOf(p) & kNameStart)) {
        p = skipClass<kName>(p + 1, end);
        // A byte of 0x80 or more may belong to a letter that carries the name on, so the ASCII
        // part must not pass for the whole name. The caller then reads it again from its start
        // with unicodeName().
        if (p == end || static_cast<unsigned char>(*p) < 0x80)
            return p;
    }
    return nullptr;
}

// Whether the name `known`, met earlier in the same text, stands again at
// `p`, whole: the same bytes, then a byte that ends an ASCII name. Files
// repeat their names row after row; comparing costs less than reading.
bool nameRepeats(const char* p, const char* known, std::size_t size, const char* end)
{
    // One byte more than the name must be left, because the last line looks at p[size]. A name
    // that runs up to the end of the text is therefore no repeat and gets read the ordinary way.
    if (end - p <= static_cast<std::ptrdiff_t>(size))
        return false;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // `known` lies before `p`, so eight bytes can be read at both.
    if (size <= 8 && end - p >= 8) {
        std::uint64_t here = 0;
        std::uint64_t before = 0;
        std::memcpy(&here, p, 8);
        std::memcpy(&before, known, 8);
        // Keeps the first `size` bytes, which a little-endian load puts lowest: size 3 gives
        // 0xFFFFFF, so the five bytes after the name do not count. Size 8 is handled apart because
        // shifting a 64-bit value by 64 is undefined.
        const std::uint64_t mask = size == 8 ? ~std::uint64_t { 0 } : (std::uint64_t { 1 } << (size * 8)) - 1;
        if (((here ^ before) & mask) != 0)
            return false;
    } else if (std::memcmp(p, known, size) != 0) {
        return false;
    }
#else
    if (std::memcmp(p, known, size) != 0)
        return false;
#endif
    // Without this look at the following byte, "row" would be found in "rows". A following byte of
    // 0x80 or more could continue the name too, so that case also goes to the full reading.
    return !(classOf(p + size) & kName) && static_cast<unsigned char>(p[size]) < 0x80;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Appends the character of a reference that the reader has already checked
// ("&amp;", "&#65;", "&#x42;") and returns what follows its ";".
const char* appendReference(const char* at, std::string& out)
{
    // No end is checked from here on: reference() has already found the ";" and refused every
    // entity but the five known ones. Calling this on unchecked text could run past its end.
    ++at; // '&'
    if (*at == '#') {
        ++at;
        const bool hex = *at == 'x';
        if (hex)
            ++at;
        char32_t value = 0;
        for (; *at != ';'; ++at) {
            const unsigned char c = static_cast<unsigned char>(*at);
            // Setting bit 0x20 turns "A" to "F" into lower case, so "B" gives 11. "&#x42;" becomes
            // 4 * 16 + 2 = 66, the letter "B".
            const unsigned digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
            value = value * (hex ? 16 : 10) + digit;
        }
        appendUtf8(out, value);
        return at + 1;
    }
    // The first letter settles the entity, except that "amp" and "apos" need the second one. What
    // is returned skips the rest with its ";": four bytes for "amp;", five for "apos;" and
    // "quot;", three for "lt;" and "gt;".
    switch (at[0]) {
    case 'a':
        if (at[1] == 'm') {
            out += '&';
            return at + 4;
        }
        out += '\'';
        return at + 5;
    case 'l':
        out += '<';
        return at + 3;
    case 'g':
        out += '>';
        return at + 3;
    default:
        out += '"';
        return at + 5;
    }
}

} // namespace

XmlReader::XmlReader() = default;

XmlReader::~XmlReader() = default;

XmlReader::XmlReader(std::string_view bytes)
{
    const EncodingCheck encoding = detectEncoding(bytes);
    std::string_view text;
    std::optional<XmlFault> fault = xml::utf8Text(bytes, encoding.found, m_converted, text);
    if (!fault)
        fault = encoding.fault;
    static const char nothing = '\0';
    m_begin = text.data() ? text.data() : &nothing;
    m_pos = m_begin;
    m_end = m_begin + text.size();
    m_asciiOnly = encoding.found.asciiOnly;
    if (fault) {
        m_fault = std::move(fault);
        m_place = Place::Done;
    }
}

ErrorText XmlReader::open(const std::string& path, BytesSeen seen, std::size_t pieceSize)
{
    if (ErrorText error = m_file.open(path))
        return error;
    m_seen = std::move(seen);
    // A small file gets a buffer its size (and one byte to see its end), so
    // that reading a typical project costs no large allocation.
    const std::uint64_t wholeFile = m_file.sizeWhenOpened() + 1;
    m_capacity = std::max<std::size_t>(
        wholeFile < pieceSize ? static_cast<std::size_t>(wholeFile) : pieceSize, 4 * kLookAhead);
    m_buffer.reset(new char[m_capacity]);
    const InputFile::Piece piece = m_file.read(m_buffer.get(), m_capacity);
    if (piece.error)
        return piece.error;
    if (m_seen && piece.size != 0)
        m_seen({ m_buffer.get(), piece.size });
    m_atEnd = piece.size < m_capacity;
    startFile(piece.size);
    return std::nullopt;
}

Expected<bool> XmlReader::openExisting(const std::string& path)
{
    const Expected<bool> present = probeOptionalFile(path);
    if (!present || !*present)
        return present;
    if (ErrorText error = open(path))
        return failure(std::move(*error));
    return true;
}

// The first piece read. The encoding, from the file's head, tells how the
// rest is read.
void XmlReader::startFile(std::size_t firstPieceSize)
{
    const std::string_view first(m_buffer.get(), firstPieceSize);
    // The first piece begins the file: it is the head unless it is shorter
    // than the head and the file goes on.
    std::string head;
    if (first.size() >= kEncodingHead || m_atEnd) {
        head.assign(first.substr(0, kEncodingHead));
    } else {
        head.assign(kEncodingHead, '\0');
        const InputFile::Piece headRead = m_file.readAt(0, head.data(), head.size());
        head.resize(headRead.size);
    }
    const EncodingCheck encoding = detectEncoding(head);
    m_asciiOnly = encoding.found.asciiOnly;
    std::optional<XmlFault> fault = encoding.fault;
    if (encoding.found.encoding == SourceEncoding::Utf8) {
        m_byteOrderMark = encoding.found.bomLength;
        m_begin = m_buffer.get() + m_byteOrderMark;
        m_end = m_buffer.get() + firstPieceSize;
    } else {
        // Other encodings are converted whole: the program saves UTF-8, so
        // these come only from other editors, and are small.
        std::string bytes(first);
        while (!m_atEnd) {
            const InputFile::Piece piece = m_file.read(m_buffer.get(), m_capacity);
            if (piece.error) {
                m_readError = piece.error;
                break;
            }
            if (m_seen && piece.size != 0)
                m_seen({ m_buffer.get(), piece.size });
            bytes.append(m_buffer.get(), piece.size);
            m_atEnd = piece.size < m_capacity;
        }
        m_buffer.reset();
        m_capacity = 0;
        m_atEnd = true;
        std::string_view text;
        if (std::optional<XmlFault> conversionFault = xml::utf8Text(bytes, encoding.found, m_converted, text))
            fault = std::move(conversionFault);
        m_begin = m_converted.data();
        m_end = m_begin + m_converted.size();
    }
    m_pos = m_begin;
    if (m_readError)
        fault = XmlFault { *m_readError, 0 };
    if (fault) {
        m_fault = std::move(fault);
        m_place = Place::Done;
    }
}

// Moves the buffer on to the event that ran past its end (at m_pos) and
// reads the next piece behind it; false when the file could not be read on.
bool XmlReader::readOn()
{
    keepOpenNames();
    const std::size_t kept = static_cast<std::size_t>(m_end - m_pos);
    // A piece of markup larger than half the buffer doubles it, so that each
    // byte is looked at a bounded number of times.
    if (kept > m_capacity / 2) {
        const std::size_t capacity = m_capacity * 2;
        std::unique_ptr<char[]> larger(new char[capacity]);
        std::memcpy(larger.get(), m_pos, kept);
        m_buffer = std::move(larger);
        m_capacity = capacity;
    } else if (kept != 0) {
        std::memmove(m_buffer.get(), m_pos, kept);
    }
    m_offset += static_cast<std::uint64_t>(m_pos - m_begin);
    m_begin = m_buffer.get();
    m_pos = m_begin;
    const InputFile::Piece piece = m_file.read(m_buffer.get() + kept, m_capacity - kept);
    m_end = m_begin + kept + piece.size;
    if (piece.error) {
        m_readError = piece.error;
        return false;
    }
    if (m_seen && piece.size != 0)
        m_seen({ m_buffer.get() + kept, piece.size });
    m_atEnd = piece.size < m_capacity - kept;
    return true;
}

// Before the buffer moves on: the names of open elements that lie in it are
// copied out, and the names kept only as hints for the next start tag are
// dropped.
void XmlReader::keepOpenNames()
{
    if (m_nameCopies.size() < m_depth)
        m_nameCopies.resize(m_depth);
    const char* const bufferBegin = m_buffer.get();
    const char* const bufferEnd = bufferBegin + m_capacity;
    for (std::size_t i = m_firstNameInBuffer; i < m_depth; ++i) {
        OpenName& open = m_open[i];
        if (open.data < bufferBegin || open.data >= bufferEnd)
            continue;
        std::vector<char>& copy = m_nameCopies[i];
        copy.assign(open.size + kNamePadding, '\0');
        std::memcpy(copy.data(), open.data, open.size);
        open.data = copy.data();
    }
    m_firstNameInBuffer = m_depth;
    m_open.resize(m_depth);
    m_attributes.clear();
    m_attributeCount = 0;
    m_copyFrom = nullptr;
    m_copyEnd = nullptr;
}

XmlEvent XmlReader::next()
{
    for (;;) {
        m_decoded.clear();
        // What an event changes before it is read whole, restored when the
        // piece in the buffer ends before the event does.
        const char* const start = m_pos;
        const std::size_t depth = m_depth;
        const Place place = m_place;
        const bool rootSeen = m_rootSeen;
        try {
            return readEvent();
        } catch (const NeedMore&) {
            m_pos = start;
            m_depth = depth;
            m_place = place;
            m_rootSeen = rootSeen;
            m_closeEmpty = false;
            if (!readOn()) {
                m_fault = XmlFault { *m_readError, static_cast<std::size_t>(m_offset) };
                m_place = Place::Done;
            }
        }
    }
}

XmlEvent XmlReader::readEvent()
{
    try {
        if (m_closeEmpty) {
            m_closeEmpty = false;
            return closeElement(true);
        }
        switch (m_place) {
        case Place::Content:
            // A start tag right after markup, as row follows row in a
            // project file: what content() would find, without its search.
            if (m_end - m_pos > 1 && *m_pos == '<') {
                if (classOf(m_pos + 1) & kNameStart)
                    return startTag();
                if (m_pos[1] == '/')
                    return endTag();
            }
            return content();
        case Place::Start:
            m_place = Place::Prolog;
            if (startsWith("<?xml") && m_end - m_pos > 5 && (classOf(m_pos + 5) & kBlank))
                xmlDeclaration();
            return outside();
        case Place::Prolog:
        case Place::Epilog:
            return outside();
        case Place::Done:
            break;
        }
    } catch (const Stop&) {
        m_place = Place::Done;
        m_closeEmpty = false;
    }
    setName({});
    m_value = {};
    m_attributeCount = 0;
    return m_fault ? XmlEvent::Fault : XmlEvent::End;
}

XmlEvent XmlReader::skipElement()
{
    // "<a/>", as most rows are: its end is known already.
    if (m_closeEmpty) {
        m_closeEmpty = false;
        m_decoded.clear();
        return closeElement(true);
    }
    const std::size_t outer = m_depth - 1;
    for (;;) {
        const XmlEvent event = next();
        if (event == XmlEvent::Fault || (event == XmlEvent::EndElement && m_depth == outer))
            return event;
    }
}

std::size_t XmlReader::skipCopies()
{
    // Only right after that tag's EndElement, inside the root: nothing read since.
    if (m_copyFrom == nullptr || m_pos != m_copyEnd || m_closeEmpty || m_place != Place::Content)
        return 0;
    const std::size_t size = static_cast<std::size_t>(m_copyEnd - m_copyFrom);
    const char* p = m_pos;
    std::size_t copies = 0;
    while (static_cast<std::size_t>(m_end - p) >= size && std::memcmp(p, m_copyFrom, size) == 0) {
        p += size;
        ++copies;
    }
    if (copies == 0)
        return 0; // the tag's own EndElement stands as it was
    m_pos = p;
    m_copyEnd = p;
    setName({ m_copyFrom + 1, m_copyNameSize });
    m_attributeCount = m_copyAttributeCount;
    return copies;
}

ErrorText XmlReader::finish()
{
    // Reads whatever is left only to check it, so a fault after the last part the caller wanted is
    // still found.
    for (;;) {
        const XmlEvent event = next();
        if (event == XmlEvent::End)
            return std::nullopt;
        if (event == XmlEvent::Fault)
            return faultText();
    }
}

std::string XmlReader::faultText() const
{
    if (!m_fault)
        return std::string();
    if (m_readError)
        return *m_readError;
    const LineAt line = faultLine();
    return parseErrorText(m_fault->reason, line.number, line.text);
}

// The fault's line. A file whose start has left the buffer is read again
// from its start, through a small buffer, up to the end of that line.
LineAt XmlReader::faultLine() const
{
    if (!m_buffer || (m_offset == 0 && m_atEnd))
        return lineAt(utf8Text(), m_fault->offset);
    LineFinder finder(m_fault->offset);
    std::vector<char> piece(64 * 1024);
    std::uint64_t at = m_byteOrderMark;
    while (!finder.done()) {
        const InputFile::Piece read = m_file.readAt(at, piece.data(), piece.size());
        if (read.error || read.size == 0)
            break;
        finder.add({ piece.data(), read.size });
        at += read.size;
    }
    return finder.line();
}

void XmlReader::fail(std::string reason, const char* at)
{
    // A rule that looked at the last bytes of the buffer may have judged a
    // piece cut short: read on and judge it whole.
    if (!m_atEnd && m_end - std::max(at, m_pos) < kLookAhead)
        throw NeedMore {};
    m_fault
        = XmlFault { std::move(reason), static_cast<std::size_t>(m_offset + static_cast<std::uint64_t>(at - m_begin)) };
    throw Stop {};
}

bool XmlReader::startsWith(std::string_view prefix) const
{
    return static_cast<std::size_t>(m_end - m_pos) >= prefix.size()
        && std::memcmp(m_pos, prefix.data(), prefix.size()) == 0;
}

void XmlReader::expect(std::string_view what, const char* reason)
{
    if (!startsWith(what))
        fail(reason);
    m_pos += what.size();
}

void XmlReader::expect(char what, const char* reason)
{
    if (m_pos == m_end || *m_pos != what)
        fail(reason);
    ++m_pos;
}

// Told where what is left open began, so that the line shown is the one to mend.
void XmlReader::failEndsInside(const char* what, const char* start)
{
    if (!m_atEnd)
        throw NeedMore {};
    fail(std::string("The file ends inside ") + what, start);
}

void XmlReader::failNotAscii()
{
    fail("A byte above 0x7F in a file whose XML declaration names the encoding \"US-ASCII\"");
}

bool XmlReader::skipBlanks()
{
    const char* p = m_pos;
    while (p < m_end && (classOf(p) & kBlank))
        ++p;
    const bool skipped = p != m_pos;
    m_pos = p;
    return skipped;
}

// One character at m_pos that must be an XML character; returns it and moves
// past it.
char32_t XmlReader::character()
{
    const unsigned char b = static_cast<unsigned char>(*m_pos);
    if (b < 0x80) {
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r')
            fail("The control character " + hexCode(b) + " is not allowed in XML 1.0");
        ++m_pos;
        return b;
    }
    if (m_asciiOnly)
        failNotAscii();
    const Utf8Char decoded = decodeUtf8(utf8Text(), static_cast<std::size_t>(m_pos - m_begin));
    if (decoded.length == 0)
        fail("Invalid UTF-8 byte sequence");
    if (!isXmlChar(decoded.code))
        fail("The character " + hexCode(decoded.code) + " is not allowed in XML 1.0");
    m_pos += decoded.length;
    return decoded.code;
}

std::string_view XmlReader::name(const char* what)
{
    // Most names are ASCII: read them here, the rest below.
    const char* start = m_pos;
    const char* p = m_pos;
    if (p < m_end && (classOf(p) & kNameStart)) {
        ++p;
        while (p < m_end && (classOf(p) & kName))
            ++p;
        // Only when the name is followed by ASCII or the end is it complete. Otherwise m_pos is
        // still at the start, and unicodeName() reads the whole name anew.
        if (p == m_end || static_cast<unsigned char>(*p) < 0x80) {
            m_pos = p;
            return { start, static_cast<std::size_t>(p - start) };
        }
    }
    return unicodeName(what);
}

std::string_view XmlReader::unicodeName(const char* what)
{
    const char* start = m_pos;
    needMore(what, m_pos);
    const std::string_view text = utf8Text();
    if (!(classOf(m_pos) & kNameStart)) {
        if (static_cast<unsigned char>(*m_pos) < 0x80)
            fail(std::string("Invalid name of ") + what);
        if (m_asciiOnly)
            failNotAscii();
        const Utf8Char decoded = decodeUtf8(text, static_cast<std::size_t>(m_pos - m_begin));
        if (decoded.length == 0)
            fail("Invalid UTF-8 byte sequence");
        if (!isNameStartChar(decoded.code))
            fail(std::string("Invalid name of ") + what);
        m_pos += decoded.length;
    } else {
        ++m_pos;
    }
    for (;;) {
        const char* p = m_pos;
        while (p < m_end && (classOf(p) & kName))
            ++p;
        m_pos = p;
        if (p == m_end || static_cast<unsigned char>(*p) < 0x80)
            break;
        if (m_asciiOnly)
            failNotAscii();
        const Utf8Char decoded = decodeUtf8(text, static_cast<std::size_t>(p - m_begin));
        if (decoded.length == 0)
            fail("Invalid UTF-8 byte sequence");
        if (!isNameChar(decoded.code))
            break;
        m_pos += decoded.length;
    }
    return { start, static_cast<std::size_t>(m_pos - start) };
}

// "&...;" at m_pos.
void XmlReader::reference()
{
    const char* start = m_pos;
    ++m_pos;
    if (m_pos < m_end && *m_pos == '#') {
        ++m_pos;
        const bool hex = m_pos < m_end && *m_pos == 'x';
        if (hex)
            ++m_pos;
        char32_t value = 0;
        std::size_t digits = 0;
        for (; m_pos < m_end; ++m_pos, ++digits) {
            const unsigned char c = static_cast<unsigned char>(*m_pos);
            unsigned digit = 0;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                break;
            value = value * (hex ? 16 : 10) + digit;
            if (value > 0x10FFFF)
                value = 0x110000; // stays out of range, never overflows
        }
        // Refuses "&#;" and "&#x;", which have no digits, as well as a number that is not closed
        // by ";".
        if (digits == 0 || m_pos == m_end || *m_pos != ';')
            fail("A malformed character reference", start);
        if (!isXmlChar(value))
            fail("The character reference " + std::string(start, static_cast<std::size_t>(m_pos + 1 - start))
                    + " names a character XML 1.0 does not allow",
                start);
        ++m_pos;
        return;
    }
    // Names the likely cause, a bare "&" as in "A & B", and points at the "&" instead of the place
    // where reading stopped.
    if (m_pos == m_end || !(classOf(m_pos) & kNameStart) || *m_pos == ':')
        fail("\"&\" that starts no entity or character reference; write it as \"&amp;\"", start);
    const std::string_view entity = name("an entity reference");
    if (m_pos == m_end || *m_pos != ';')
        fail("\"&\" that starts no entity or character reference; write it as \"&amp;\"", start);
    ++m_pos;
    // XML predefines these five. No others can be declared, since a DOCTYPE is refused, and
    // appendReference() knows no others either.
    if (entity != "amp" && entity != "lt" && entity != "gt" && entity != "quot" && entity != "apos")
        fail("The undefined entity \"&" + std::string(entity) + ";\"", start);
}

void XmlReader::xmlDeclaration()
{
    m_pos += 5;
    const auto attribute = [this](std::string_view attributeName, bool required) -> std::string_view {
        const char* before = m_pos;
        const bool blank = skipBlanks();
        if (!blank || !startsWith(attributeName)) {
            if (required)
                fail("The XML declaration lacks \"" + std::string(attributeName) + "\"");
            m_pos = before;
            return {};
        }
        m_pos += attributeName.size();
        skipBlanks();
        expect('=', "Malformed XML declaration");
        skipBlanks();
        needMore("the XML declaration", m_pos);
        const char quote = *m_pos;
        if (quote != '"' && quote != '\'')
            fail("Malformed XML declaration");
        const char* start = ++m_pos;
        while (m_pos < m_end && *m_pos != quote && *m_pos != '?' && *m_pos != '<')
            ++m_pos;
        if (m_pos == m_end || *m_pos != quote)
            fail("Malformed XML declaration");
        ++m_pos;
        return { start, static_cast<std::size_t>(m_pos - 1 - start) };
    };
    const std::string_view version = attribute("version", true);
    if (version.size() < 3 || version.substr(0, 2) != "1."
        || version.find_first_not_of("0123456789", 2) != std::string_view::npos)
        fail("The XML declaration names version \"" + shownText(version) + "\"; only XML 1.x is read");
    const std::string_view encoding = attribute("encoding", false);
    if (encoding.data()
        && (encoding.empty()
            || encoding.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-")
                != std::string_view::npos))
        fail("Malformed encoding name in the XML declaration");
    const std::string_view standalone = attribute("standalone", false);
    if (standalone.data() && standalone != "yes" && standalone != "no")
        fail("Malformed XML declaration");
    skipBlanks();
    expect("?>", "Malformed XML declaration");
}

// Before and after the root element: blanks, comments and processing
// instructions, and the root itself.
XmlEvent XmlReader::outside()
{
    skipBlanks();
    if (m_pos == m_end) {
        needData();
        if (!m_rootSeen)
            fail("The document holds no root element");
        m_place = Place::Done;
        setName({});
        m_value = {};
        m_attributeCount = 0;
        return XmlEvent::End;
    }
    if (*m_pos != '<') {
        fail(m_rootSeen ? "Text after the root element; a document holds one root element and nothing else"
                        : "Text before the root element");
    }
    if (startsWith("<!--")) {
        comment();
        return XmlEvent::Comment;
    }
    if (startsWith("<?")) {
        processingInstruction();
        return XmlEvent::ProcessingInstruction;
    }
    if (startsWith("<!DOCTYPE"))
        fail("A DOCTYPE declaration is not accepted in a project file");
    if (startsWith("<!") || startsWith("</"))
        fail("Markup outside the root element");
    if (m_rootSeen)
        fail("A second root element; a document holds exactly one");
    m_rootSeen = true;
    m_place = Place::Content;
    return startTag();
}

// Inside the root: text up to the next markup, then that markup.
XmlEvent XmlReader::content()
{
    const char* start = m_pos;
    bool references = false;
    for (;;) {
        const char* p = m_pos;
        p = skipClass<kTextPlain>(p, m_end);
        m_pos = p;
        // At least one element is open in this place, so m_depth - 1 is a valid index. Trailing
        // blanks do not help: the text may not end before the root is closed.
        if (p == m_end)
            fail("The file ends before the element <" + std::string(m_open[m_depth - 1].view()) + "> is closed");
        const char c = *p;
        if (c == '<')
            break;
        if (c == '&') {
            reference();
            references = true;
        } else if (c == ']') {
            if (startsWith("]]>"))
                fail("\"]]>\" in text; write it as \"]]&gt;\"");
            // Moves by one bracket only, so that in "]]]>" the forbidden "]]>" is still found at
            // the second bracket.
            ++m_pos;
        } else {
            character();
        }
    }
    if (m_pos != start) {
        const std::string_view raw(start, static_cast<std::size_t>(m_pos - start));
        // Indentation between tags is dropped and the markup after it becomes the event. A
        // reference counts as content even when it stands for a blank, so "&#32;" alone is
        // reported as text.
        bool blanksOnly = !references;
        for (const char* p = start; blanksOnly && p < m_pos; ++p)
            blanksOnly = isBlank(*p);
        if (!blanksOnly) {
            if (references) {
                for (const char* p = start; p < m_pos;) {
                    if (*p == '&') {
                        p = appendReference(p, m_decoded);
                    } else if (*p == '\r') {
                        // Only carriage returns written as such are changed; one written as
                        // "&#13;" was added by appendReference() and stays.
                        m_decoded += '\n';
                        p += p + 1 < m_pos && p[1] == '\n' ? 2 : 1;
                    } else {
                        m_decoded += *p++;
                    }
                }
                // Taken after the loop, since a growing m_decoded may move and leave an earlier
                // view dangling.
                m_value = m_decoded;
            } else {
                m_value = lineEndsRead(raw);
            }
            setName({});
            m_attributeCount = 0;
            return XmlEvent::Text;
        }
    }

    // A "<" as the very last byte has nothing after it; it goes to startTag(), which reports the
    // fault.
    switch (m_end - m_pos > 1 ? m_pos[1] : '\0') {
    case '/':
        return endTag();
    case '!':
        if (startsWith("<!--")) {
            comment();
            return XmlEvent::Comment;
        }
        if (startsWith("<![CDATA[")) {
            cdata();
            return XmlEvent::CData;
        }
        // fail() throws, so control does not run on into the next case.
        fail(startsWith("<!DOCTYPE") ? "A DOCTYPE declaration inside an element" : "Malformed markup");
    case '?':
        processingInstruction();
        return XmlEvent::ProcessingInstruction;
    default:
        return startTag();
    }
}

// `raw` with "\r\n" and a lone "\r" read as "\n": a view into the text when
// it holds no carriage return.
std::string_view XmlReader::lineEndsRead(std::string_view raw)
{
    if (raw.find('\r') == std::string_view::npos)
        return raw;
    // "a\r\nb\rc" becomes "a\nb\nc". The whole of m_decoded is returned, which is right only
    // because next() emptied it and nothing else was added for this event.
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r') {
            m_decoded += '\n';
            if (i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
        } else {
            m_decoded += raw[i];
        }
    }
    return m_decoded;
}

void XmlReader::comment()
{
    m_pos += 4;
    const char* start = m_pos;
    for (;;) {
        const char* p = m_pos;
        while (p < m_end && (classOf(p) & kTextPlain) && *p != '-')
            ++p;
        m_pos = p;
        needMore("a comment", start - 4);
        if (*m_pos == '-' && startsWith("--")) {
            if (startsWith("-->")) {
                setName({});
                m_attributeCount = 0;
                m_value = lineEndsRead({ start, static_cast<std::size_t>(m_pos - start) });
                m_pos += 3;
                return;
            }
            fail("\"--\" inside a comment");
        }
        character();
    }
}

void XmlReader::processingInstruction()
{
    m_pos += 2;
    const char* start = m_pos;
    const std::string_view target = name("a processing instruction");
    if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l')
        fail(m_offset == 0 && start == m_begin + 2 ? "Malformed XML declaration"
                                                   : "An XML declaration that is not at the very start of the file",
            start - 2);
    const char* valueStart = m_pos;
    if (!startsWith("?>")) {
        if (!skipBlanks())
            fail("Malformed processing instruction");
        valueStart = m_pos;
        for (;;) {
            needMore("a processing instruction", start - 2);
            if (*m_pos == '?' && startsWith("?>"))
                break;
            character();
        }
    }
    setName(target);
    m_attributeCount = 0;
    m_value = { valueStart, static_cast<std::size_t>(m_pos - valueStart) };
    m_pos += 2;
}

void XmlReader::cdata()
{
    m_pos += 9;
    const char* start = m_pos;
    for (;;) {
        const char* p = m_pos;
        while (p < m_end && (classOf(p) & kTextPlain))
            ++p;
        m_pos = p;
        needMore("a CDATA section", start - 9);
        if (*m_pos == ']' && startsWith("]]>")) {
            setName({});
            m_attributeCount = 0;
            m_value = lineEndsRead({ start, static_cast<std::size_t>(m_pos - start) });
            m_pos += 3;
            return;
        }
        character();
    }
}

// The bytes of a start tag around its attribute values, kept when the tag
// needed no decoding, so that a later tag with the same bytes there (and
// values that need no decoding either) is read by comparing them alone: row
// follows row in a project file in the same form. What matches is well-formed
// as the tag it was taken from is; whatever differs goes the general way.
void XmlReader::keepShape(const char* tagStart, const char* tagEnd, std::size_t nameSize)
{
    // Hints beyond this tag's attributes may name the shape about to go.
    m_attributes.resize(m_attributeCount);
    const std::size_t depth = m_depth - 1; // the tag's own, counted before it opened
    while (m_shapes.size() <= depth)
        m_shapes.push_back({ { std::make_unique<Shape>(), std::make_unique<Shape>() }, 0 });
    // Over the shape matched less lately: of two kinds of element that take
    // turns at one depth (a slave's input bytes, then its output bytes),
    // each keeps its own.
    ShapeSlots& slots = m_shapes[depth];
    Shape& shape = *slots.shapes[slots.older];
    slots.older ^= 1;
    shape.segments.clear();
    shape.names.clear();
    shape.kept = false;
    if (static_cast<std::size_t>(tagEnd - tagStart) > kMaxShape)
        return;
    // Each piece between values in segments of up to 16 bytes.
    const auto addPiece = [&shape](const char* from, const char* to, bool valueFollows) {
        while (from < to) {
            ShapeSegment segment;
            segment.size = static_cast<unsigned char>(std::min<std::ptrdiff_t>(to - from, 16));
            std::memcpy(segment.bytes, from, segment.size);
            segment.mask = (1u << segment.size) - 1;
            from += segment.size;
            segment.valueFollows = valueFollows && from == to;
            shape.segments.push_back(segment);
        }
    };
    const char* from = tagStart + 1;
    for (std::size_t i = 0; i < m_attributeCount; ++i) {
        const XmlAttribute& attribute = m_attributes[i];
        addPiece(from, attribute.value.data(), true);
        shape.names.append(attribute.name);
        from = attribute.value.data() + attribute.value.size();
    }
    addPiece(from, tagEnd, false);
    // Room for the eight-byte comparisons of nameRepeats(), to which these
    // names are hints.
    shape.names.append(kNamePadding, '\0');
    // The names as the events hand them out, in storage of their own.
    std::size_t at = 0;
    shape.nameViews.clear();
    for (std::size_t i = 0; i < m_attributeCount; ++i) {
        shape.nameViews.emplace_back(shape.names.data() + at, m_attributes[i].name.size());
        at += m_attributes[i].name.size();
    }
    shape.nameSize = nameSize;
    shape.closes = m_closeEmpty;
    shape.kept = true;
}

bool XmlReader::sameShapeStartTag(const Shape& shape)
{
    if (!shape.kept)
        return false;
    const char* const end = m_end;
    const char* p = m_pos + 1;
    const std::size_t attributeCount = shape.nameViews.size();
    // The attributes of the tag before are the general path's hints: only
    // overwritten, and where missing made of this shape's names, which are
    // real ones (the buffer's move drops them all).
    while (m_attributes.size() < attributeCount)
        m_attributes.push_back({ shape.nameViews[m_attributes.size()], {} });
    std::size_t value = 0;
    for (const ShapeSegment& segment : shape.segments) {
        if (end - p < 16 || (~sameBytes(p, segment.bytes) & segment.mask) != 0)
            return false;
        p += segment.size;
        if (!segment.valueFollows)
            continue;
        const char quote = p[-1];
        const char* const valueStart = p;
        for (;;) {
            if (end - p < 16)
                return false;
            if (const unsigned stops = notVerbatim(p)) {
                p += __builtin_ctz(stops);
                break;
            }
            p += 16;
        }
        if (*p != quote)
            return false;
        m_attributes[value].name = shape.nameViews[value];
        m_attributes[value].value = std::string_view(valueStart, static_cast<std::size_t>(p - valueStart));
        ++value;
    }
    const char* const elementName = m_pos + 1;
    if (shape.closes)
        noteCopySource(m_pos, p, shape.nameSize, attributeCount);
    setName({ elementName, shape.nameSize });
    OpenName& open = m_depth == m_open.size() ? m_open.emplace_back() : m_open[m_depth];
    open.data = elementName;
    open.size = shape.nameSize;
    m_firstNameInBuffer = std::min(m_firstNameInBuffer, m_depth);
    ++m_depth;
    m_attributeCount = attributeCount;
    m_closeEmpty = shape.closes;
    m_value = {};
    m_pos = p;
    return true;
}

// The start tag at m_pos ('<' followed by a name). The row's shape is tried
// before any register of the general reading is set up.
XmlEvent XmlReader::startTag()
{
    if (m_depth < m_shapes.size()) {
        ShapeSlots& slots = m_shapes[m_depth];
        const unsigned char recent = slots.older ^ 1;
        if (sameShapeStartTag(*slots.shapes[recent]))
            return XmlEvent::StartElement;
        if (sameShapeStartTag(*slots.shapes[slots.older])) {
            slots.older = recent;
            return XmlEvent::StartElement;
        }
    }
    return generalStartTag();
}

XmlEvent XmlReader::generalStartTag()
{
    // The hot path of every project file: kept on a local position, which
    // goes back to m_pos only where a slower helper takes over.
    const char* const tagStart = m_pos;
    const char* const end = m_end;
    const char* p = m_pos + 1;
    std::string_view element;
    if (m_depth < m_open.size() && nameRepeats(p, m_open[m_depth].data, m_open[m_depth].size, end)) {
        element = { p, m_open[m_depth].size }; // the previous sibling's name
        p += element.size();
    } else {
        element = localName(p, "an element");
    }
    setName(element);
    OpenName& open = m_depth == m_open.size() ? m_open.emplace_back() : m_open[m_depth];
    open.data = element.data();
    open.size = element.size();
    m_firstNameInBuffer = std::min(m_firstNameInBuffer, m_depth);
    ++m_depth;
    m_attributeCount = 0;
    m_value = {};
    bool verbatim = true;
    for (;;) {
        const char* beforeBlanks = p;
        while (p < end && (classOf(p) & kBlank))
            ++p;
        if (p == end) {
            m_pos = p;
            failEndsInside("a start tag", p);
        }
        const char c = *p;
        if (c == '>') {
            ++p;
            break;
        }
        if (c == '/') {
            if (end - p < 2 || p[1] != '>')
                fail("Malformed start tag", p);
            p += 2;
            m_closeEmpty = true;
            break;
        }
        if (p == beforeBlanks)
            fail("Malformed start tag: attributes must be separated by blanks", p);
        const char* nameAt = p;
        // Attributes are stored over those of the element before, whose
        // names are likely to come again in the same order.
        std::string_view attributeName;
        if (m_attributeCount < m_attributes.size()
            && nameRepeats(
                p, m_attributes[m_attributeCount].name.data(), m_attributes[m_attributeCount].name.size(), end)) {
            attributeName = { p, m_attributes[m_attributeCount].name.size() };
            p += attributeName.size();
        } else {
            attributeName = localName(p, "an attribute");
        }
        if (p == end)
            needData(); // the name may go on: judge it whole
        if (m_attributeCount < 15) {
            for (std::size_t i = 0; i < m_attributeCount; ++i) {
                const std::string_view seen = m_attributes[i].name;
                if (seen.size() == attributeName.size()
                    && std::memcmp(seen.data(), attributeName.data(), attributeName.size()) == 0)
                    noteAttribute(attributeName, nameAt); // refuses it
            }
        } else {
            noteAttribute(attributeName, nameAt);
        }
        while (p < end && (classOf(p) & kBlank))
            ++p;
        if (p == end || *p != '=')
            fail("Malformed attribute: \"=\" expected after its name", p);
        ++p;
        while (p < end && (classOf(p) & kBlank))
            ++p;
        if (p == end) {
            m_pos = p;
            failEndsInside("a start tag", p);
        }
        const char quote = *p;
        if (quote != '"' && quote != '\'')
            fail("Malformed attribute: its value must be quoted", p);
        ++p;
        const char* valueStart = p;
        for (;;) {
            p = skipClass<kAttrVerbatim>(p, end);
            if (p == end) {
                m_pos = p;
                failEndsInside("an attribute value", valueStart - 1);
            }
            const char v = *p;
            if (v == quote)
                break;
            if (v == '<')
                fail("\"<\" inside an attribute value; write it as \"&lt;\"", p);
            verbatim = false;
            if (v == '\t' || v == '\n' || v == '\r') {
                ++p;
                continue;
            }
            m_pos = p;
            if (v == '&')
                reference();
            else
                character();
            p = m_pos;
        }
        XmlAttribute& attribute
            = m_attributeCount < m_attributes.size() ? m_attributes[m_attributeCount] : m_attributes.emplace_back();
        ++m_attributeCount;
        attribute.name = attributeName;
        attribute.value = std::string_view(valueStart, static_cast<std::size_t>(p - valueStart));
        ++p;
    }
    m_pos = p;
    if (!verbatim)
        decodeAttributes();
    if (verbatim)
        keepShape(tagStart, p, element.size());
    if (verbatim && m_closeEmpty)
        noteCopySource(tagStart, p, element.size(), m_attributeCount);
    return XmlEvent::StartElement;
}

// A name at `p`, read on the local position of startTag(): ASCII names here,
// every other one (and every fault) by name().
std::string_view XmlReader::localName(const char*& p, const char* what)
{
    const char* start = p;
    const char* nameEnd = asciiNameEnd(p, m_end);
    if (!nameEnd) {
        m_pos = p;
        // Reads from the start again and gives the same start, so only the end that it leaves in
        // m_pos is needed.
        unicodeName(what);
        nameEnd = m_pos;
    }
    p = nameEnd;
    return { start, static_cast<std::size_t>(nameEnd - start) };
}

// Refuses a name that the element already has; to be called before the attribute is counted. With
// fewer than 16 seen it compares one by one, and the sixteenth also puts all 16 names into the
// set. From the seventeenth on, a failed insert into the set is the duplicate.
void XmlReader::noteAttribute(std::string_view attributeName, const char* at)
{
    // Elements of project files carry a handful of attributes: a linear look
    // is fastest there; a set keeps a crafted file from costing quadratic time.
    const auto duplicate
        = [&] { fail("The attribute \"" + std::string(attributeName) + "\" appears twice in one element", at); };
    const std::size_t seen = m_attributeCount;
    if (seen < 16) {
        for (const XmlAttribute& attribute : attributes()) {
            if (attribute.name == attributeName)
                duplicate();
        }
        if (seen == 15) {
            m_attributeSet.clear();
            for (const XmlAttribute& attribute : attributes())
                m_attributeSet.insert(attribute.name);
            m_attributeSet.insert(attributeName);
        }
        return;
    }
    if (!m_attributeSet.insert(attributeName).second)
        duplicate();
}

// Attribute values read as pugixml reads them: references decoded, a tab,
// line feed or carriage return (or "\r\n") read as one blank. All values
// decoded at once, into room reserved first, so that their views stay valid.
void XmlReader::decodeAttributes()
{
    const auto needsDecoding = [](std::string_view value) {
        for (const char c : value) {
            if (c == '&' || c == '\t' || c == '\n' || c == '\r')
                return true;
        }
        return false;
    };
    std::size_t room = 0;
    for (const XmlAttribute& attribute : attributes())
        room += attribute.value.size();
    // The raw lengths are enough, as decoding does not lengthen a value: "&lt;" shrinks from four
    // bytes to one, "&#128;" from six to two. If the buffer moved, the views of values already
    // decoded would dangle.
    m_decoded.reserve(room);
    for (std::size_t i = 0; i < m_attributeCount; ++i) {
        XmlAttribute& attribute = m_attributes[i];
        if (!needsDecoding(attribute.value))
            continue;
        const std::size_t from = m_decoded.size();
        const char* end = attribute.value.data() + attribute.value.size();
        for (const char* p = attribute.value.data(); p < end;) {
            if (*p == '&') {
                p = appendReference(p, m_decoded);
            } else if (*p == '\r') {
                m_decoded += ' ';
                p += p + 1 < end && p[1] == '\n' ? 2 : 1;
            } else {
                // Applies to characters written as such; a line feed given as "&#10;" comes from
                // appendReference() and stays a line feed.
                m_decoded += (*p == '\t' || *p == '\n') ? ' ' : *p;
                ++p;
            }
        }
        // Runs to the present end of m_decoded, which is this value alone because the next one has
        // not been added yet.
        attribute.value = std::string_view(m_decoded).substr(from);
    }
}

XmlEvent XmlReader::endTag()
{
    // As nearly every end tag is written: the open element's name, then ">".
    const OpenName& expected = m_open[m_depth - 1];
    const char* const nameAt = m_pos + 2;
    if (m_end - nameAt > static_cast<std::ptrdiff_t>(expected.size) && nameAt[expected.size] == '>'
        && std::memcmp(nameAt, expected.data, expected.size) == 0) {
        m_pos = nameAt + expected.size + 1;
        return closeElement(false);
    }
    const char* start = m_pos;
    m_pos += 2;
    const std::string_view closing = name("an end tag");
    skipBlanks();
    expect('>', "Malformed end tag");
    const std::string_view open = m_open[m_depth - 1].view();
    if (closing != open)
        fail("The end tag </" + std::string(closing) + "> does not match the start tag <" + std::string(open) + ">",
            start);
    return closeElement(false);
}

// The element just ended; name() already holds its name when it was empty.
XmlEvent XmlReader::closeElement(bool wasEmpty)
{
    // Lowered first, so that m_open[m_depth] is the element that just ended and skipElement() sees
    // the depth outside it.
    --m_depth;
    if (!wasEmpty)
        setName(m_open[m_depth].view());
    m_attributeCount = 0;
    m_value = {};
    // The root is closed; from now on outside() accepts only blanks, comments and processing
    // instructions.
    if (m_depth == 0)
        m_place = Place::Epilog;
    return XmlEvent::EndElement;
}

} // namespace qs::xml
