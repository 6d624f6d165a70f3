#pragma once

#include "common/Error.h"
#include "common/XmlCheck.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace qs::xml {

// What XmlReader::next() met.
enum class XmlEvent {
    StartElement, // name() and attributes(); "<a/>" gives StartElement, then EndElement
    EndElement, // name()
    Text, // text(): character data with references decoded and line ends read as "\n"; blanks alone between
          // two pieces of markup are no text
    CData, // text(): the content of a CDATA section, line ends read as "\n"
    Comment, // text(): the comment's content, line ends read as "\n"
    ProcessingInstruction, // name(): its target; text(): what follows the target and its blanks
    End, // the whole document was read and is well-formed
    Fault, // fault(): the first well-formedness fault; nothing is read after it
};

struct XmlAttribute {
    std::string_view name;
    std::string_view value; // references decoded; a tab, line feed or carriage return read as a blank
};

// The attributes of a start tag, in file order; valid until the next event.
class XmlAttributes {
public:
    XmlAttributes(const XmlAttribute* first, std::size_t count)
        : m_first(first)
        , m_count(count)
    {
    }
    const XmlAttribute* begin() const { return m_first; }
    const XmlAttribute* end() const { return m_first + m_count; }
    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    const XmlAttribute& operator[](std::size_t index) const { return m_first[index]; }

private:
    const XmlAttribute* m_first;
    std::size_t m_count;
};

// A pull reader over a project file's bytes that checks, in the same single
// pass, everything checkWellFormed() checks, with the same reasons at the
// same places, and the encodings detectEncoding() accepts. It builds no tree:
// names and most values are views into the bytes; only a text that needs
// decoding is copied, into a buffer the reader reuses.
//
// What it hands out reads as pugixml reads the same document (comments and
// processing instructions kept, blanks alone between elements dropped, the
// XML declaration passed over).
//
//     XmlReader reader(bytes);
//     for (XmlEvent event = reader.next(); event != XmlEvent::End; event = reader.next()) {
//         if (event == XmlEvent::Fault)
//             return reader.faultText();
//         if (event == XmlEvent::StartElement && reader.depth() == 4) // a row of DefOffset.xml
//             use(reader.attribute("Offset"));
//     }
//
// A file is well-formed only once End is reached: a caller that has what it
// needs still reads on (skipElement() passes over the rest of an element
// cheaply) and keeps nothing of a file that ends in Fault.
class XmlReader {
public:
    // `bytes` is the whole file and must outlive the reader. UTF-8 (with or
    // without a byte-order mark) is read in place; UTF-16 and ISO-8859-1 are
    // converted into a copy the reader holds.
    explicit XmlReader(std::string_view bytes);
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    // The next event. Names, texts and attributes stay valid until the next
    // call; after End or Fault every call returns the same.
    XmlEvent next();

    // Called after StartElement: reads and checks up to that element's end.
    // EndElement, or Fault.
    XmlEvent skipElement();

    // Reads and checks the rest of the document: nothing when it is
    // well-formed, else faultText().
    ErrorText finish();

    // Elements open, counting the one just started and no longer the one
    // just ended: the root's StartElement is at depth 1.
    std::size_t depth() const { return m_depth; }

    std::string_view name() const { return { m_nameData, m_nameSize }; }
    std::string_view text() const { return m_value; }
    XmlAttributes attributes() const { return { m_attributes.data(), m_attributeCount }; }

    // The value of the start tag's attribute of that exact name, if it has one.
    std::optional<std::string_view> attribute(std::string_view attributeName) const
    {
        for (const XmlAttribute& attribute : attributes()) {
            if (attribute.name == attributeName)
                return attribute.value;
        }
        return std::nullopt;
    }

    // The fault, its offset counted in utf8Text().
    const std::optional<XmlFault>& fault() const { return m_fault; }

    // The fault as the user reads it, the same text loadFile() gives: the
    // reason, "Line: " and the line number, and the start of that line.
    std::string faultText() const;

    // The document as UTF-8 without byte-order mark: a view into the bytes,
    // or the converted copy.
    std::string_view utf8Text() const { return { m_begin, static_cast<std::size_t>(m_end - m_begin) }; }

private:
    enum class Place : unsigned char { Start, Prolog, Content, Epilog, Done };
    struct Stop { };

    [[noreturn]] void fail(std::string reason, const char* at);
    [[noreturn]] void fail(std::string reason) { fail(std::move(reason), m_pos); }

    [[noreturn]] void failEndsInside(const char* what);
    bool startsWith(std::string_view prefix) const;
    void expect(std::string_view what, const char* reason);
    void expect(char what, const char* reason);
    void needMore(const char* what)
    {
        if (m_pos >= m_end)
            failEndsInside(what);
    }
    bool skipBlanks();
    char32_t character();
    std::string_view name(const char* what);
    std::string_view unicodeName(const char* what);
    inline std::string_view localName(const char*& p, const char* what);
    void reference();

    XmlEvent outside();
    XmlEvent content();
    XmlEvent startTag();
    XmlEvent endTag();
    XmlEvent closeElement(bool wasEmpty);
    void xmlDeclaration();
    void comment();
    void processingInstruction();
    void cdata();
    void noteAttribute(std::string_view attributeName, const char* at);
    void decodeAttributes();
    std::string_view lineEndsRead(std::string_view raw);

    std::string m_converted;
    const char* m_begin;
    const char* m_pos;
    const char* m_end;
    Place m_place = Place::Start;
    bool m_rootSeen = false;
    bool m_closeEmpty = false; // the last StartElement was "<a/>": its EndElement comes next
    // Names kept as a pointer and a length apart, not as views: stored from
    // registers, never copied whole from memory just written, which would
    // stall every element on the store.
    struct OpenName {
        const char* data;
        std::size_t size;
        std::string_view view() const { return { data, size }; }
    };
    void setName(std::string_view name)
    {
        m_nameData = name.data();
        m_nameSize = name.size();
    }

    std::vector<OpenName> m_open; // the open elements in its first m_depth entries
    std::size_t m_depth = 0;
    std::vector<XmlAttribute> m_attributes; // the start tag's in its first m_attributeCount entries
    std::size_t m_attributeCount = 0;
    std::unordered_set<std::string_view> m_attributeSet;
    const char* m_nameData = nullptr;
    std::size_t m_nameSize = 0;
    std::string_view m_value;
    std::string m_decoded;
    std::optional<XmlFault> m_fault;
};

// A whole file's bytes for an XmlReader, in one block that is not cleared
// before the read: a map of hundreds of megabytes is touched once. The
// block's pages are asked for all at once before the read: on a virtual
// machine a first touch of each page costs more than reading the bytes into
// it, while a block whose pages the heap hands out again costs nothing more.
class XmlFileBytes {
public:
    std::string_view view() const { return { m_data.get(), m_size }; }

    // The read error, the same text loadFile() gives for it.
    ErrorText read(const std::string& path);

private:
    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
};

} // namespace qs::xml
