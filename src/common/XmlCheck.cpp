/*
 * Scans a UTF-8 text once from left to right and reports the first breach of XML's well-formedness
 * rules with its byte offset. checkWellFormed builds a Checker, whose run() hands each construct
 * to a method that starts at the shared cursor m_pos and leaves it just behind what it read. A
 * fault throws Stop, which leaves all nested calls at once and becomes the returned XmlFault.
 * Element and attribute names are kept as views into the input, so the text must outlive the
 * Checker.
 */
#include "common/XmlCheck.h"

#include "common/XmlCharacters.h"

#include <array>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace qs::xml {
namespace {

// Both ends of a range count as inside. The ranges are tried in turn, so callers answer ASCII from
// the byte table first.
bool inRanges(char32_t c, std::initializer_list<std::pair<char32_t, char32_t>> ranges)
{
    for (const auto& [low, high] : ranges) {
        if (c >= low && c <= high)
            return true;
    }
    return false;
}

} // namespace

bool isNameStartChar(char32_t c)
{
    // Only values below 0x80 may go to the table: it marks no names above that, and a code point
    // beyond 255 would index past its end.
    if (c < 0x80)
        return (kXmlByteClass[c] & kNameStart) != 0;
    // The gaps between the ranges matter: U+00D7 lies between 0xD6 and 0xD8, so it cannot start a
    // name.
    return inRanges(c,
        { { 0xC0, 0xD6 }, { 0xD8, 0xF6 }, { 0xF8, 0x2FF }, { 0x370, 0x37D }, { 0x37F, 0x1FFF }, { 0x200C, 0x200D },
            { 0x2070, 0x218F }, { 0x2C00, 0x2FEF }, { 0x3001, 0xD7FF }, { 0xF900, 0xFDCF }, { 0xFDF0, 0xFFFD },
            { 0x10000, 0xEFFFF } });
}

// Accepts every name start character and those that may only follow one: "-" and digits through
// the table, U+00B7 and U+0301 through the second half of the last test.
bool isNameChar(char32_t c)
{
    if (c < 0x80)
        return (kXmlByteClass[c] & kName) != 0;
    return isNameStartChar(c) || c == 0xB7 || inRanges(c, { { 0x300, 0x36F }, { 0x203F, 0x2040 } });
}

std::string hexCode(char32_t c)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    // Takes the lowest four bits each time and puts the digit in front. The body runs once even
    // for zero, so that U+0000 gets a digit too.
    do {
        text.insert(text.begin(), digits[c & 0xF]);
        c >>= 4;
    } while (c != 0);
    while (text.size() < 2)
        text.insert(text.begin(), '0');
    // The size is compared before the subtraction because it is unsigned: for the six digits of
    // 0x10FFFF, 4 - 6 would wrap to a huge count. For 0x1 the text is "01" here and two zeros make
    // it "U+0001".
    return "U+" + std::string(text.size() < 4 ? 4 - text.size() : 0, '0') + text;
}

namespace {

constexpr const std::array<unsigned char, 256>& kClass = kXmlByteClass;

// Thrown inside the checker only, caught at its entry.
struct Stop {
    XmlFault fault;
};

// One object checks one text once, since nothing sets m_pos back to zero. m_pos never passes
// m_end, and a method must know that m_pos is below m_end before it calls byte(), which does no
// check of its own.
class Checker {
public:
    explicit Checker(std::string_view text)
        : m_text(text)
        , m_end(text.size())
    {
    }

    void run()
    {
        // The blank after "<?xml" is part of the test: "<?xml-stylesheet" begins with the same
        // five bytes but is an ordinary processing instruction. This runs before any blanks are
        // skipped, so a declaration counts only at offset 0.
        if (startsWith("<?xml") && m_pos + 5 < m_end && (kClass[byte(m_pos + 5)] & kBlank))
            xmlDeclaration();
        bool rootSeen = false;
        for (;;) {
            skipBlanks();
            if (m_pos == m_end)
                break;
            if (byte(m_pos) != '<') {
                fail(rootSeen ? "Text after the root element; a document holds one root element and nothing else"
                              : "Text before the root element");
            }
            if (startsWith("<!--")) {
                comment();
            } else if (startsWith("<?")) {
                processingInstruction();
            } else if (startsWith("<!DOCTYPE")) {
                // Must be tested before the general "<!" below, which would otherwise catch it and
                // give the less exact reason.
                fail("A DOCTYPE declaration is not accepted in a project file");
            } else if (startsWith("<!") || startsWith("</")) {
                fail("Markup outside the root element");
            } else if (rootSeen) {
                fail("A second root element; a document holds exactly one");
            } else {
                rootSeen = true;
                element();
            }
        }
        if (!rootSeen)
            fail("The document holds no root element");
    }

private:
    // Every fault leaves through here. Because the function does not return, callers go on after a
    // failed test without an else, and no method has to pass an error result upward.
    [[noreturn]] void fail(std::string reason, std::size_t at) { throw Stop { XmlFault { std::move(reason), at } }; }
    [[noreturn]] void fail(std::string reason) { fail(std::move(reason), m_pos); }

    unsigned char byte(std::size_t at) const { return static_cast<unsigned char>(m_text[at]); }

    bool startsWith(std::string_view prefix) const
    {
        // The length is compared first so that memcmp stays inside the text; the subtraction
        // cannot wrap while m_pos is at most m_end.
        return m_end - m_pos >= prefix.size() && std::memcmp(m_text.data() + m_pos, prefix.data(), prefix.size()) == 0;
    }

    void expect(std::string_view what, const char* reason)
    {
        if (!startsWith(what))
            fail(reason);
        m_pos += what.size();
    }

    void needMore(const char* what)
    {
        if (m_pos >= m_end)
            fail(std::string("The file ends inside ") + what);
    }

    // One character at m_pos that must be an XML character; returns it and
    // moves past it.
    char32_t character()
    {
        const unsigned char b = byte(m_pos);
        if (b < 0x80) {
            if (b < 0x20 && b != '\t' && b != '\n' && b != '\r')
                fail("The control character " + hexCode(b) + " is not allowed in XML 1.0");
            ++m_pos;
            return b;
        }
        const Utf8Char decoded = decodeUtf8(m_text, m_pos);
        // Length 0 must be caught before it is added below, or the cursor would stand still and
        // the loops that call this would never end.
        if (decoded.length == 0)
            fail("Invalid UTF-8 byte sequence");
        if (!isXmlChar(decoded.code))
            fail("The character " + hexCode(decoded.code) + " is not allowed in XML 1.0");
        m_pos += decoded.length;
        return decoded.code;
    }

    // The result tells whether at least one blank was there, which callers use where the grammar
    // demands a separator, as between two attributes.
    bool skipBlanks()
    {
        const std::size_t start = m_pos;
        while (m_pos < m_end && (kClass[byte(m_pos)] & kBlank))
            ++m_pos;
        return m_pos != start;
    }

    std::string_view name(const char* what)
    {
        const std::size_t start = m_pos;
        needMore(what);
        const unsigned char first = byte(m_pos);
        if (first < 0x80) {
            if (!(kClass[first] & kNameStart))
                fail(std::string("Invalid name of ") + what);
            ++m_pos;
        } else {
            const Utf8Char decoded = decodeUtf8(m_text, m_pos);
            if (decoded.length == 0)
                fail("Invalid UTF-8 byte sequence");
            if (!isNameStartChar(decoded.code))
                fail(std::string("Invalid name of ") + what);
            m_pos += decoded.length;
        }
        // Runs of ASCII name characters go through the table, and only other bytes are decoded. A
        // character that cannot continue the name ends it without a fault and stays at m_pos, so
        // the caller judges it: in "a=" the name is "a" and "=" is left over.
        for (;;) {
            while (m_pos < m_end && (kClass[byte(m_pos)] & kName))
                ++m_pos;
            if (m_pos == m_end || byte(m_pos) < 0x80)
                break;
            const Utf8Char decoded = decodeUtf8(m_text, m_pos);
            if (decoded.length == 0)
                fail("Invalid UTF-8 byte sequence");
            if (!isNameChar(decoded.code))
                break;
            m_pos += decoded.length;
        }
        return m_text.substr(start, m_pos - start);
    }

    // "&...;" at m_pos.
    void reference()
    {
        const std::size_t start = m_pos;
        ++m_pos;
        if (m_pos < m_end && byte(m_pos) == '#') {
            ++m_pos;
            // Only a small "x" marks hexadecimal. In "&#X41;" the "X" is read as a decimal digit,
            // fails, and leaves the digit count at 0, which makes the reference malformed.
            const bool hex = m_pos < m_end && byte(m_pos) == 'x';
            if (hex)
                ++m_pos;
            char32_t value = 0;
            std::size_t digits = 0;
            for (; m_pos < m_end; ++m_pos, ++digits) {
                const unsigned char c = byte(m_pos);
                unsigned digit = 0;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;
                else
                    break;
                // For "&#x41;" the value goes from 4 to 4 * 16 + 1 = 65. Once it has been set to
                // 0x110000, a further digit gives at most 0x110000F, which fits 32 bits and is set
                // back again, so any number of digits ends out of range.
                value = value * (hex ? 16 : 10) + digit;
                if (value > 0x10FFFF)
                    value = 0x110000; // stays out of range, never overflows
            }
            if (digits == 0 || m_pos == m_end || byte(m_pos) != ';')
                fail("A malformed character reference", start);
            if (!isXmlChar(value))
                fail("The character reference " + std::string(m_text.substr(start, m_pos + 1 - start))
                        + " names a character XML 1.0 does not allow",
                    start);
            ++m_pos;
            return;
        }
        // The predefined entities all begin with an ASCII letter, so anything else after "&" is
        // taken for a bare ampersand. This test also keeps name() from failing with its own, less
        // helpful reason on input such as "a & b".
        if (m_pos == m_end || !(kClass[byte(m_pos)] & kNameStart) || byte(m_pos) == ':')
            fail("\"&\" that starts no entity or character reference; write it as \"&amp;\"", start);
        const std::string_view entity = name("an entity reference");
        if (m_pos == m_end || byte(m_pos) != ';')
            fail("\"&\" that starts no entity or character reference; write it as \"&amp;\"", start);
        ++m_pos;
        if (entity != "amp" && entity != "lt" && entity != "gt" && entity != "quot" && entity != "apos")
            fail("The undefined entity \"&" + std::string(entity) + ";\"", start);
    }

    void xmlDeclaration()
    {
        m_pos += 5;
        // Reads one name="value" pair and returns a view of the value. An optional attribute that
        // is absent gives a view whose data() is null, whereas encoding="" gives an empty view
        // with a pointer; the tests below depend on that difference. Calling it in the order
        // version, encoding, standalone is what enforces that order.
        const auto attribute = [this](std::string_view attributeName, bool required) -> std::string_view {
            const std::size_t before = m_pos;
            const bool blank = skipBlanks();
            if (!blank || !startsWith(attributeName)) {
                if (required)
                    fail("The XML declaration lacks \"" + std::string(attributeName) + "\"");
                // Gives back the blanks already skipped, because the next attribute must find its
                // own separating blank.
                m_pos = before;
                return {};
            }
            m_pos += attributeName.size();
            skipBlanks();
            expect("=", "Malformed XML declaration");
            skipBlanks();
            needMore("the XML declaration");
            const unsigned char quote = byte(m_pos);
            if (quote != '"' && quote != '\'')
                fail("Malformed XML declaration");
            const std::size_t start = ++m_pos;
            // Stopping at "?" and "<" keeps a missing closing quote from running on into the
            // document until some later quote.
            while (m_pos < m_end && byte(m_pos) != quote && byte(m_pos) != '?' && byte(m_pos) != '<')
                ++m_pos;
            if (m_pos == m_end || byte(m_pos) != quote)
                fail("Malformed XML declaration");
            ++m_pos;
            return m_text.substr(start, m_pos - 1 - start);
        };
        const std::string_view version = attribute("version", true);
        // "1." is too short, "1.0" and "1.1" pass, and "2.0" fails on its first two characters.
        if (version.size() < 3 || version.substr(0, 2) != "1."
            || version.find_first_not_of("0123456789", 2) != std::string_view::npos)
            fail("The XML declaration names version \"" + std::string(version) + "\"; only XML 1.x is read");
        const std::string_view encoding = attribute("encoding", false);
        if (!encoding.data()) {
            // no encoding given
        } else if (encoding.empty()
            || encoding.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-")
                != std::string_view::npos) {
            fail("Malformed encoding name in the XML declaration");
        }
        const std::string_view standalone = attribute("standalone", false);
        if (standalone.data() && standalone != "yes" && standalone != "no")
            fail("Malformed XML declaration");
        skipBlanks();
        expect("?>", "Malformed XML declaration");
    }

    void comment()
    {
        m_pos += 4;
        for (;;) {
            needMore("a comment");
            if (byte(m_pos) == '-' && startsWith("--")) {
                if (startsWith("-->")) {
                    m_pos += 3;
                    return;
                }
                // Two hyphens may stand only in the closing "-->". A comment that ends in "--->"
                // is refused as well, since at its first hyphen the next three bytes are "---".
                fail("\"--\" inside a comment");
            }
            character();
        }
    }

    void processingInstruction()
    {
        m_pos += 2;
        const std::size_t start = m_pos;
        const std::string_view target = name("a processing instruction");
        // Setting bit 0x20 turns an ASCII capital into its small letter, so "XML" and "Xml" are
        // caught too. A start of 2 means that the "<?" was at offset 0 but run() did not take it
        // for a declaration, as with "<?xml?>".
        if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l')
            fail(start == 2 ? "Malformed XML declaration"
                            : "An XML declaration that is not at the very start of the file",
                start - 2);
        if (!startsWith("?>")) {
            if (!skipBlanks())
                fail("Malformed processing instruction");
            for (;;) {
                needMore("a processing instruction");
                if (byte(m_pos) == '?' && startsWith("?>"))
                    break;
                character();
            }
        }
        m_pos += 2;
    }

    void cdata()
    {
        m_pos += 9;
        for (;;) {
            needMore("a CDATA section");
            if (byte(m_pos) == ']' && startsWith("]]>")) {
                m_pos += 3;
                return;
            }
            character();
        }
    }

    // The start tag at m_pos ('<' followed by a name); returns whether the
    // element is empty ("/>").
    bool startTag()
    {
        ++m_pos;
        // The name is pushed before the attributes are read and popped again on "/>", so after a
        // start tag m_open holds exactly the elements still waiting for an end tag.
        m_open.push_back(name("an element"));
        m_attributes.clear();
        for (;;) {
            // Blanks are optional before ">" and "/>" but required before an attribute, so the
            // result is kept until the next byte shows which case it is.
            const bool blank = skipBlanks();
            needMore("a start tag");
            const unsigned char c = byte(m_pos);
            if (c == '>') {
                ++m_pos;
                return false;
            }
            if (c == '/') {
                expect("/>", "Malformed start tag");
                m_open.pop_back();
                return true;
            }
            if (!blank)
                fail("Malformed start tag: attributes must be separated by blanks");
            const std::size_t nameAt = m_pos;
            const std::string_view attributeName = name("an attribute");
            noteAttribute(attributeName, nameAt);
            skipBlanks();
            expect("=", "Malformed attribute: \"=\" expected after its name");
            skipBlanks();
            needMore("a start tag");
            const unsigned char quote = byte(m_pos);
            if (quote != '"' && quote != '\'')
                fail("Malformed attribute: its value must be quoted");
            ++m_pos;
            for (;;) {
                // The fast loop stops at either kind of quote. Only the one that opened the value
                // closes it; the other goes through character() as ordinary content, as in "it's".
                while (m_pos < m_end && (kClass[byte(m_pos)] & kAttrPlain))
                    ++m_pos;
                needMore("an attribute value");
                const unsigned char v = byte(m_pos);
                if (v == quote) {
                    ++m_pos;
                    break;
                }
                if (v == '<')
                    fail("\"<\" inside an attribute value; write it as \"&lt;\"");
                if (v == '&')
                    reference();
                else
                    character();
            }
        }
    }

    void noteAttribute(std::string_view attributeName, std::size_t at)
    {
        // Elements of project files carry a handful of attributes: a linear
        // look is fastest there; a set keeps a crafted file from costing
        // quadratic time.
        const auto duplicate
            = [&] { fail("The attribute \"" + std::string(attributeName) + "\" appears twice in one element", at); };
        if (m_attributes.size() < 16) {
            for (const std::string_view seen : m_attributes) {
                if (seen == attributeName)
                    duplicate();
            }
            m_attributes.push_back(attributeName);
            // The set is built when the 16th name arrives and serves from the 17th on. It is not
            // cleared between elements: the replacement here drops old names, and it is not
            // consulted before the vector has reached 16 again.
            if (m_attributes.size() == 16)
                m_attributeSet = std::unordered_set<std::string_view>(m_attributes.begin(), m_attributes.end());
            return;
        }
        if (!m_attributeSet.insert(attributeName).second)
            duplicate();
    }

    void endTag()
    {
        const std::size_t start = m_pos;
        m_pos += 2;
        const std::string_view closing = name("an end tag");
        skipBlanks();
        expect(">", "Malformed end tag");
        // Names are compared byte by byte, so case counts. m_open is not empty here because
        // element() calls this only while an element is open.
        if (closing != m_open.back())
            fail("The end tag </" + std::string(closing) + "> does not match the start tag <"
                    + std::string(m_open.back()) + ">",
                start);
        m_open.pop_back();
    }

    // The root element with everything inside it, without recursion so that
    // deep nesting cannot exhaust the stack.
    void element()
    {
        // True means that the root was "<a/>" and is already complete.
        if (startTag())
            return;
        while (!m_open.empty()) {
            // Text content up to the next markup.
            for (;;) {
                while (m_pos < m_end && (kClass[byte(m_pos)] & kTextPlain))
                    ++m_pos;
                if (m_pos == m_end)
                    fail("The file ends before the element <" + std::string(m_open.back()) + "> is closed");
                const unsigned char c = byte(m_pos);
                if (c == '<')
                    break;
                if (c == '&') {
                    reference();
                } else if (c == ']') {
                    // "]" is outside kTextPlain only so that "]]>" can be noticed here; a lone "]"
                    // is plain text and is stepped over.
                    if (startsWith("]]>"))
                        fail("\"]]>\" in text; write it as \"]]&gt;\"");
                    ++m_pos;
                } else {
                    character();
                }
            }
            if (startsWith("</")) {
                endTag();
            } else if (startsWith("<!--")) {
                comment();
            } else if (startsWith("<![CDATA[")) {
                cdata();
            } else if (startsWith("<?")) {
                processingInstruction();
            } else if (startsWith("<!")) {
                fail(startsWith("<!DOCTYPE") ? "A DOCTYPE declaration inside an element" : "Malformed markup");
            } else {
                // The result can be ignored, since an empty element has already taken itself off
                // m_open and an open one makes the loop continue inside it.
                startTag();
            }
        }
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_end;
    std::vector<std::string_view> m_open;
    std::vector<std::string_view> m_attributes;
    std::unordered_set<std::string_view> m_attributeSet;
};

} // namespace

// Needs at < text.size(), because the first byte is read without a check. For E2 82 AC the lead
// byte gives 2, the next makes 0x82 and the last 0x20AC, with length 3.
Utf8Char decodeUtf8(std::string_view text, std::size_t at)
{
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const std::size_t left = text.size() - at;
    const unsigned char first = b(0);
    if (first < 0x80)
        return { first, 1 };
    std::size_t length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    // The bytes C0 and C1 are missing from the ranges because they could only begin overlong forms
    // of ASCII, and those above F4 because they would lead past 0x10FFFF.
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
        code = first & 0x1Fu;
        minimum = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        code = first & 0x0Fu;
        minimum = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        code = first & 0x07u;
        minimum = 0x10000;
    } else {
        return {};
    }
    if (left < length)
        return {};
    for (std::size_t i = 1; i < length; ++i) {
        if ((b(i) & 0xC0) != 0x80)
            return {};
        code = (code << 6) | (b(i) & 0x3Fu);
    }
    // The minimum refuses longer forms of small values: E0 80 80 decodes to 0, below 0x800. The
    // other tests drop surrogates and what F4 can still reach above the last code point.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {};
    return { code, length };
}

std::optional<XmlFault> checkWellFormed(std::string_view text)
{
    try {
        Checker(text).run();
    } catch (Stop& stop) {
        return std::move(stop.fault);
    }
    return std::nullopt;
}

} // namespace qs::xml
