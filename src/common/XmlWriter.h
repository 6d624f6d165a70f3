#pragma once

#include "common/Files.h"

#include <string>
#include <string_view>
#include <vector>

namespace qs::xml {

// Writes a document piece by piece, without a tree, in the bytes the project
// files have always had (those of pugixml's raw save, which the tests hold
// it to): UTF-8, no declaration, no indentation, an element without content
// closed as "<name/>", an element with a text (even an empty one) as
// "<name>text</name>", attribute values and texts escaped alike. A value
// ends at its first NUL character, as it always did.
//
// The bytes go to `sink` in pieces of about 64 KiB, so that a file of
// hundreds of megabytes is never held in memory:
//
//     xml::saveDocument(path, [&](XmlWriter& writer) {  // common/Xml.h
//         writer.startElement("Define_Offset");
//         ...
//     });
class XmlWriter {
public:
    explicit XmlWriter(const ContentSink& sink);
    XmlWriter(const XmlWriter&) = delete;
    XmlWriter& operator=(const XmlWriter&) = delete;

    // A child of the element open last (or the root). The name is written as
    // given and must outlive the element.
    void startElement(std::string_view name);

    // An attribute of the element just started, before any child or text.
    void attribute(std::string_view name, std::string_view value);

    // Text content of the element open last.
    void text(std::string_view value);

    void endElement();

    // Ends every element still open and hands the rest to the sink.
    void finish();

private:
    void closeStartTag();
    void put(char c) { m_buffer += c; }
    void put(std::string_view bytes);
    void flushIfFull();

    enum class Escape { Attribute, Text };
    void escaped(std::string_view value, Escape escape);

    const ContentSink& m_sink;
    std::string m_buffer;
    std::vector<std::string_view> m_open;
    bool m_startTagOpen = false; // "<name attributes" written, its ">" or "/>" not yet
};

} // namespace qs::xml
