#pragma once

#include "common/Error.h"
#include "common/Expected.h"
#include "common/Files.h"
#include "common/XmlEncoding.h"

#include <cstddef>
#include <cstdint>
#include <functional>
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

// A pull reader over a project file that checks, in the same single pass,
// that it is one well-formed XML 1.0 document: valid UTF-8 of characters XML
// allows, one root element and nothing but comments, processing
// instructions and blanks around it, an XML declaration only at the very
// start, matching tags, unique attributes, only the five predefined entities
// and character references, no "<" in attribute values, no DOCTYPE (its
// internal entities would otherwise be read literally), and one of the
// encodings detectEncoding() accepts. It builds no tree: names and most
// values are views into its buffer; only a text that needs decoding is
// copied, into a buffer the reader reuses.
//
// A file is read through one buffer of about 1 MiB, reused piece after
// piece, so that a map of hundreds of megabytes is never held; the buffer
// grows only for a single piece of markup or text larger than itself.
//
// What it hands out reads as pugixml reads the same document (comments and
// processing instructions kept, blanks alone between elements dropped, the
// XML declaration passed over).
//
//     XmlReader reader;
//     if (ErrorText error = reader.open(path))
//         return error;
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
    // Reads a file: open() first.
    XmlReader();
    // Reads a document held whole, which must outlive the reader. UTF-8 (with
    // or without a byte-order mark) is read in place; UTF-16 and ISO-8859-1
    // are converted into a copy the reader holds.
    explicit XmlReader(std::string_view bytes);
    ~XmlReader();

    // Opens the file to read (the read errors readWholeFile gives) and reads
    // its first piece. `seen`, when given, is handed every byte of the file
    // as it is read, in order, once: a digest is taken in the same pass.
    // `pieceSize` is the buffer's size (at least 64 bytes); tests make it
    // small, so that pieces end everywhere.
    using BytesSeen = std::function<void(std::string_view piece)>;
    static constexpr std::size_t kPieceSize = std::size_t { 1 } << 20;
    ErrorText open(const std::string& path, BytesSeen seen = {}, std::size_t pieceSize = kPieceSize);
    // open() for readers to whom a missing file is no error: false when there
    // is no file (probeOptionalFile), true when it is open.
    Expected<bool> openExisting(const std::string& path);
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    // The next event. Names, texts and attributes stay valid until the next
    // call; after End or Fault every call returns the same.
    XmlEvent next();

    // Called after StartElement: reads and checks up to that element's end.
    // EndElement, or Fault.
    XmlEvent skipElement();

    // Called right after the EndElement of an element written "<a .../>"
    // whose attribute values needed no decoding: passes over the copies of
    // its tag that follow it at once, byte for byte, as the unplaced rows of a
    // map follow each other, and returns how many. Each copy is well-formed as
    // the tag it copies and stands for a StartElement and EndElement of its
    // own; name() and attributes() then give the tag's again, valid until the
    // next event. Copies the buffer does not hold whole are left to next();
    // after any other event, none is passed over.
    std::size_t skipCopies();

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

    // The fault, its offset counted in the document as UTF-8 without
    // byte-order mark. A file that could not be read on is a fault too, its
    // reason the read error.
    const std::optional<XmlFault>& fault() const { return m_fault; }

    // The fault as the user reads it (parseErrorText): the reason, "Line: "
    // and the line number, and the start of that line; a read error as it is.
    std::string faultText() const;

private:
    enum class Place : unsigned char { Start, Prolog, Content, Epilog, Done };
    struct Stop { };
    struct NeedMore { }; // the piece in the buffer ends before the event does

    XmlEvent readEvent();
    void startFile(std::size_t firstPieceSize);
    bool readOn();
    void keepOpenNames();
    LineAt faultLine() const;
    std::string_view utf8Text() const { return { m_begin, static_cast<std::size_t>(m_end - m_begin) }; }
    void needData()
    {
        if (!m_atEnd)
            throw NeedMore {};
    }

    [[noreturn]] void fail(std::string reason, const char* at);
    [[noreturn]] void fail(std::string reason) { fail(std::move(reason), m_pos); }

    [[noreturn]] void failEndsInside(const char* what, const char* start);
    [[noreturn]] void failNotAscii();
    bool startsWith(std::string_view prefix) const;
    void expect(std::string_view what, const char* reason);
    void expect(char what, const char* reason);
    // The document must go on at m_pos inside what began at `start`.
    void needMore(const char* what, const char* start)
    {
        if (m_pos >= m_end)
            failEndsInside(what, start);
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
    [[gnu::noinline]] XmlEvent generalStartTag();
    struct Shape;
    bool sameShapeStartTag(const Shape& shape);
    void keepShape(const char* tagStart, const char* tagEnd, std::size_t nameSize);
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
    const char* m_begin = nullptr; // the buffer's first byte, at m_offset in the document
    const char* m_pos = nullptr;
    const char* m_end = nullptr;
    std::uint64_t m_offset = 0;
    bool m_atEnd = true; // the buffer holds the document's last byte
    bool m_asciiOnly = false;

    // A file read in pieces.
    InputFile m_file;
    BytesSeen m_seen;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity = 0;
    std::size_t m_byteOrderMark = 0; // bytes of the file before the document
    ErrorText m_readError;
    Place m_place = Place::Start;
    bool m_rootSeen = false;
    bool m_closeEmpty = false; // the last StartElement was "<a/>": its EndElement comes next
    // The last "<a .../>" read without decoding, for skipCopies(): its tag
    // [m_copyFrom, m_copyEnd) in the buffer, its name's size and its
    // attribute count.
    void noteCopySource(const char* tagStart, const char* tagEnd, std::size_t nameSize, std::size_t attributeCount)
    {
        m_copyFrom = tagStart;
        m_copyEnd = tagEnd;
        m_copyNameSize = nameSize;
        m_copyAttributeCount = attributeCount;
    }
    const char* m_copyFrom = nullptr;
    const char* m_copyEnd = nullptr;
    std::size_t m_copyNameSize = 0;
    std::size_t m_copyAttributeCount = 0;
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
    // Entries of m_open from this one on may name bytes in the buffer; the
    // others name their copies, kept when the buffer moved on.
    std::size_t m_firstNameInBuffer = 0;
    std::vector<std::vector<char>> m_nameCopies;
    std::vector<XmlAttribute> m_attributes; // the start tag's in its first m_attributeCount entries
    std::size_t m_attributeCount = 0;
    // A run of at most 16 bytes of a shape, compared at once.
    struct ShapeSegment {
        unsigned char bytes[16] = {}; // zero beyond `size`
        unsigned mask = 0; // a bit for each of its bytes, in the order of sameBytes()
        unsigned char size = 0;
        bool valueFollows = false; // it ends with an attribute value's opening quote
    };
    // The last two start tags read the general way at one depth, without
    // their attribute values (sameShapeStartTag()). Per depth, so that the
    // rows of a file keep theirs while the elements around them come and go.
    struct Shape {
        std::vector<ShapeSegment> segments; // the bytes around the values, in order
        std::string names;
        std::vector<std::string_view> nameViews;
        bool kept = false;
        std::size_t nameSize = 0;
        bool closes = false; // it ended in "/>"
    };
    static constexpr std::size_t kMaxShape = 1024;
    // Each shape on the heap: attribute names view its `names`, which must
    // not move.
    struct ShapeSlots {
        std::unique_ptr<Shape> shapes[2];
        unsigned char older; // the one matched or kept less lately
    };
    std::vector<ShapeSlots> m_shapes;
    std::unordered_set<std::string_view> m_attributeSet;
    const char* m_nameData = nullptr;
    std::size_t m_nameSize = 0;
    std::string_view m_value;
    std::string m_decoded;
    std::optional<XmlFault> m_fault;
};

} // namespace qs::xml
