/*
 * Tables of small XML documents, returned by value, that drive the reader tests. The refused,
 * fault-line and refused-encoding tables are run to finish(), which must return an error with the
 * listed text. The sound documents and accepted encodings are also parsed by pugixml, and the
 * reader has to deliver the same items. The tests feed each document both from memory and from a
 * file through several buffer sizes, so an expectation must not depend on where a piece ends.
 */
#pragma once

#include <string>
#include <vector>

// The documents the streaming reader is held to.
namespace qs::test::xmlcases {

// The reason is searched for anywhere in the message, but the tail from "\nLine: " on must match
// exactly. The reader must also keep returning Fault after that.
struct Refused {
    const char* what;
    // A std::string rather than a char pointer, because a case may hold a NUL byte.
    std::string content;
    const char* reason; // part of the reason
    // Counted from 1. LF, CR LF and a lone CR each end one line.
    int line;
    // The test compares only the first 40 bytes, so a line longer than that must be plain ASCII up
    // to the cut, or a character could be split. Raw control characters and broken bytes appear
    // here as U+FFFD.
    std::string shownLine;
};

// Files pugixml would read as if sound: each is refused with the reason, the
// line and that line's start.
inline std::vector<Refused> notWellFormed()
{
    // A content with a NUL needs its length given: "<r>\n\0</r>" is 9 bytes, and without the count
    // the string would stop after the line feed. Broken UTF-8 is shown byte by byte, so C0 AF
    // gives two U+FFFD, while EF BF BE is one well-formed but disallowed character and gives one.
    return {
        { "two roots", "<r/>\n<r2/>", "second root element", 2, "<r2/>" },
        { "text before the root", "junk<r/>", "Text before the root", 1, "junk<r/>" },
        { "text after the root", "<r/>\ntrailing", "Text after the root", 2, "trailing" },
        { "bare ampersand", "<r>\n<a>1 & 2</a></r>", "\"&\" that starts no", 2, "<a>1 & 2</a></r>" },
        { "undefined entity", "<r a=\"&nbsp;\"/>", "undefined entity \"&nbsp;\"", 1, "<r a=\"&nbsp;\"/>" },
        { "duplicate attribute", "<r>\n<row ID=\"1\" ID=\"2\"/></r>", "\"ID\" appears twice", 2,
            "<row ID=\"1\" ID=\"2\"/></r>" },
        { "< in an attribute value", "<r a=\"x<y\"/>", "\"<\" inside an attribute value", 1, "<r a=\"x<y\"/>" },
        { "< in a value of rows of one form", "<r>\n<a x=\"1\"/><a x=\"2\"/>\n<a x=\"3<\"/></r>",
            "\"<\" inside an attribute value", 3, "<a x=\"3<\"/></r>" },
        { "end tag that only starts like its element's", "<r><ab></a></r>", "does not match", 1, "<r><ab></a></r>" },
        { "raw control character", "<r>\n<a>x\x01y</a></r>", "control character U+0001", 2,
            "<a>x\xEF\xBF\xBDy</a></r>" },
        { "second XML declaration", "<?xml version=\"1.0\"?><r/>\n<?xml version=\"1.0\"?>", "not at the very start", 2,
            "<?xml version=\"1.0\"?>" },
        { "DOCTYPE with an internal entity", "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>", "DOCTYPE", 1,
            "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>" },
        { "mismatched end tag", "<r><a></b></r>", "does not match", 1, "<r><a></b></r>" },
        { "unclosed root", "<r><a/>", "ends before the element <r>", 1, "<r><a/>" },
        { "no root", "<!-- only -->", "no root element", 1, "<!-- only -->" },
        { "empty file", "", "no root element", 1, "" },
        { "character reference to NUL", "<r>&#0;</r>", "does not allow", 1, "<r>&#0;</r>" },
        { "-- in a comment", "<r><!-- a -- b --></r>", "\"--\" inside a comment", 1, "<r><!-- a -- b --></r>" },
        { "]]> in text", "<r>a]]>b</r>", "\"]]>\" in text", 1, "<r>a]]>b</r>" },
        { "invalid UTF-8", "<r>\n\xC3(</r>", "Invalid UTF-8", 2, "\xEF\xBF\xBD(</r>" },
        { "overlong UTF-8", "<r>\xC0\xAF</r>", "Invalid UTF-8", 1, "<r>\xEF\xBF\xBD\xEF\xBF\xBD</r>" },
        { "unquoted attribute", "<r a=1/>", "must be quoted", 1, "<r a=1/>" },
        { "attributes without a blank", "<r a=\"1\"b=\"2\"/>", "separated by blanks", 1, "<r a=\"1\"b=\"2\"/>" },
        { "lone CR ends a line", "<r>\r<a>\r</r>", "does not match", 3, "</r>" },
        { "NUL byte", std::string("<r>\n\0</r>", 9), "control character U+0000", 2, "\xEF\xBF\xBD</r>" },
        // What is left open is told where it begins, the line to mend.
        { "comment left open", "<r>\n<!-- open\nmore\n", "ends inside a comment", 2, "<!-- open" },
        { "processing instruction left open", "<r>\n<?pi data\nmore", "ends inside a processing instruction", 2,
            "<?pi data" },
        { "CDATA section left open", "<r>\n<![CDATA[x\ny", "ends inside a CDATA section", 2, "<![CDATA[x" },
        { "attribute value left open", "<r>\n<a b=\"x\ny", "ends inside an attribute value", 2, "<a b=\"x" },
        { "byte above 0x7F declared US-ASCII", "<?xml version='1.0' encoding='US-ASCII'?>\n<r a=\"\xC3\xA4\"/>",
            "above 0x7F", 2, "<r a=\"\xC3\xA4\"/>" },
        { "U+FFFE", "<r>\n\xEF\xBF\xBE</r>", "The character U+FFFE is not allowed", 2, "\xEF\xBF\xBD</r>" },
        { "control character in the version", "<?xml version=\"1.\x01\"?><r/>", "version \"1.\xEF\xBF\xBD\"", 1,
            "<?xml version=\"1.\xEF\xBF\xBD\"?><r/>" },
    };
}

// Each of these must be read to End without a fault and give the same items as pugixml.
inline std::vector<std::string> soundDocuments()
{
    // Covers what a too strict reader would refuse, such as "]]" in text without a following ">",
    // or "<" and "&" inside CDATA. The last three literals have no comma between them and form one
    // document.
    return {
        "<r/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<!-- c -->\n<?pi data?>\n<r/>\n",
        "<r a='1' b=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x42;\"><![CDATA[<&]]></r>",
        "<r>a]b]]c</r><!-- after --> <?after?>",
        "<\xC3\xA4r \xC3\xA4=\"\xE2\x82\xAC\xF0\x9F\x98\x80\">\t\r\n</\xC3\xA4r >",
        "<r><a><b><c/></b></a></r>",
        "<r a1=\"\" a2=\"\" a3=\"\" a4=\"\" a5=\"\" a6=\"\" a7=\"\" a8=\"\" a9=\"\" a10=\"\" a11=\"\" a12=\"\" "
        "a13=\"\" "
        "a14=\"\" a15=\"\" a16=\"\" a17=\"\" a18=\"\"/>",
    };
}

// `ascii` widened to UTF-16: every byte becomes one code unit (E4 becomes
// U+00E4).
inline std::string utf16(const std::string& ascii, bool littleEndian, bool bom)
{
    // The mark is U+FEFF in the chosen byte order. Without it the reader has only the zero bytes
    // of the text to go by.
    std::string out = bom ? (littleEndian ? std::string("\xFF\xFE") : std::string("\xFE\xFF")) : std::string();
    // Works byte by byte and does not decode UTF-8: C3 A4 would become two characters, so callers
    // pass "ä" as the single byte E4.
    for (const char c : ascii) {
        // The low byte comes first in little endian: "<" (3C) becomes 3C 00, and 00 3C in big
        // endian.
        out += littleEndian ? c : '\0';
        out += littleEndian ? '\0' : c;
    }
    return out;
}

struct Encoded {
    const char* what;
    std::string content;
};

// The encodings a project file is read in, each giving the root element an
// attribute "a" of "ä".
inline std::vector<Encoded> acceptedEncodings()
{
    // US-ASCII has no byte for "ä", so that case uses the reference &#228;, which is E4 in
    // decimal.
    return {
        { "UTF-8", "<r a=\"\xC3\xA4\"/>" },
        { "UTF-8 with BOM", "\xEF\xBB\xBF<r a=\"\xC3\xA4\"/>" },
        { "UTF-16LE with BOM", utf16("<r a=\"\xE4\"/>", true, true) },
        { "UTF-16BE with BOM", utf16("<r a=\"\xE4\"/>", false, true) },
        { "UTF-16LE without BOM", utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r a=\"\xE4\"/>", true, false) },
        { "ISO-8859-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xE4\"/>" },
        { "US-ASCII declared", "<?xml version='1.0' encoding='us-ascii'?><r a=\"&#228;\"/>" },
    };
}

// Holds no reason, as only the line number and the shown text are checked.
struct FaultLine {
    const char* what;
    std::string content;
    int line;
    // In UTF-8 whatever the encoding of the content. It is searched for uncut, so it may be just
    // the start of the line but must not exceed what the message shows.
    std::string shown;
};

inline std::vector<FaultLine> faultLinesInEveryEncoding()
{
    return {
        { "UTF-8 BOM counted once", "\xEF\xBB\xBF<r>\n<a>\n</r>", 3, "</r>" },
        { "UTF-16LE", utf16("<r>\r\n<a>\r\n</r>", true, true), 3, "</r>" },
        { "UTF-16BE", utf16("<r>\n<a x=\"1 & 2\"/>\n</r>", false, true), 2, "<a x=\"1 & 2\"/>" },
        { "ISO-8859-1", "<?xml version=\"1.0\" encoding=\"latin1\"?>\n<r>\n<\xE4></r>", 3, "<\xC3\xA4></r>" },
        { "UTF-16 broken surrogate", utf16("<r>\n<a/>", true, true) + std::string("\x00\xD8<\x00", 4), 2, "<a/>" },
    };
}

// Only the reason is checked here, not a line.
struct RefusedEncoding {
    const char* what;
    std::string content;
    const char* reason;
};

// A declared encoding the reader cannot honour is refused, never read as
// raw bytes (which a save would turn into invalid UTF-8).
inline std::vector<RefusedEncoding> refusedEncodings()
{
    // The UTF-32 mark FF FE 00 00 begins with the UTF-16LE mark FF FE, so the longer one has to be
    // recognised first. Undeclared content without a mark counts as UTF-8, where E4 followed by a
    // quote is invalid.
    return {
        { "windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r a=\"\x80\"/>",
            "\"windows-1252\", which is not supported" },
        { "Shift_JIS", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r/>", "not supported" },
        { "UTF-32", std::string("\xFF\xFE\x00\x00<\x00\x00\x00", 8), "UTF-32" },
        { "UTF-16 declared, UTF-8 bytes", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>", "not in UTF-16" },
        { "UTF-16 bytes, UTF-8 declared", utf16("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>", true, true),
            "is in UTF-16 but declares" },
        { "UTF-8 BOM, Latin-1 declared", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>",
            "byte-order mark but declares" },
        { "Latin-1 bytes undeclared", "<r a=\"\xE4\"/>", "Invalid UTF-8" },
        { "encoding name with a blank", "<?xml version=\"1.0\" encoding=\" UTF-8\"?><r/>", "Malformed encoding name" },
    };
}

} // namespace qs::test::xmlcases
