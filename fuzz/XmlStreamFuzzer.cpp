// The streaming reader against what it replaces: the encoding handling and
// the well-formedness check refuse exactly what the reader refuses, with the
// same reason at the same place; on what they accept, the reader hands out
// the same elements, attributes, texts, comments and processing instructions
// as pugixml's tree of the same text. And what it hands out, written back
// through the streaming writer, gives the bytes pugixml saves for that tree.
#include "FuzzSupport.h"
#include "XmlItems.h"

#include "common/Xml.h"
#include "common/XmlCheck.h"
#include "common/XmlEncoding.h"
#include "common/XmlReader.h"
#include "common/XmlWriter.h"

#include <pugixml.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using qs::fuzz::require;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const qs::xml::EncodingCheck encoding = qs::xml::detectEncoding(bytes);
    std::string converted;
    std::string_view text;
    std::optional<qs::xml::XmlFault> expected = qs::xml::utf8Text(bytes, encoding.found, converted, text);
    if (!expected)
        expected = encoding.fault;
    if (!expected)
        expected = qs::xml::checkWellFormed(text);

    qs::xml::XmlReader reader(bytes);
    qs::xml::XmlEvent last {};
    const std::vector<qs::test::XmlItem> items = qs::test::readerItems(reader, last);
    require(reader.utf8Text() == text, "the reader reads the same text");
    if (expected) {
        require(last == qs::xml::XmlEvent::Fault, "the reader refuses what the check refuses");
        require(reader.fault()->reason == expected->reason, "the same reason");
        require(reader.fault()->offset == expected->offset, "at the same place");
        return 0;
    }
    if (last != qs::xml::XmlEvent::End)
        std::fprintf(stderr, "reader: %s\n", reader.faultText().c_str());
    require(last == qs::xml::XmlEvent::End, "the reader accepts what the check accepts");

    pugi::xml_document doc;
    const pugi::xml_parse_result result
        = doc.load_buffer(text.data(), text.size(), qs::test::kPugixmlProjectOptions, pugi::encoding_utf8);
    require(result, "pugixml parses what the check passes");
    const std::vector<qs::test::XmlItem> tree = qs::test::pugixmlItems(doc);
    if (!(items == tree))
        std::fprintf(
            stderr, "reader:  %s\npugixml: %s\n", qs::test::describe(items).c_str(), qs::test::describe(tree).c_str());
    require(items == tree, "the reader hands out what pugixml's tree holds");

    // The writer knows elements, attributes and texts only: documents with
    // more are left to the comparison above.
    for (const qs::test::XmlItem& item : items) {
        if (item.kind != '<' && item.kind != '>' && item.kind != 't')
            return 0;
    }
    std::string streamed;
    const qs::ContentSink sink = [&streamed](std::string_view piece) { streamed += piece; };
    qs::xml::XmlWriter writer(sink);
    for (const qs::test::XmlItem& item : items) {
        if (item.kind == '<') {
            writer.startElement(item.name);
            for (const auto& [name, value] : item.attributes)
                writer.attribute(name, value);
        } else if (item.kind == '>') {
            writer.endElement();
        } else {
            writer.text(item.value);
        }
    }
    writer.finish();
    require(streamed == qs::xml::serializeRaw(doc), "the writer writes what pugixml saves");
    return 0;
}
