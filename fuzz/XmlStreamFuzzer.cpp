// The streaming reader: a file read in small pieces reads as the same bytes
// held whole (the same items, the same end, the same fault at the same
// place), and the pieces handed to the caller are the file's bytes, in order,
// once each; passing over the copies of empty elements' tags at once reads
// the same. What it accepts pugixml parses, and pugixml's tree holds what
// the reader handed out. And what it hands out, written back through the
// streaming writer, gives the bytes pugixml saves for that tree.
#include "FuzzSupport.h"
#include "XmlItems.h"

#include "common/XmlEncoding.h"
#include "common/XmlReader.h"
#include "common/XmlWriter.h"

#include <pugixml.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using qs::fuzz::require;
    using qs::xml::XmlEvent;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    qs::xml::XmlReader whole(bytes);
    XmlEvent last {};
    const std::vector<qs::test::XmlItem> items = qs::test::readerItems(whole, last);

    // Small pieces of a size taken from the input, so that they end inside
    // every kind of markup, character and reference.
    const std::string path = qs::fuzz::scratchFolder() + "/stream.xml";
    qs::fuzz::writeBytes(path, bytes);
    const std::size_t pieceSize = 64 + (size == 0 ? 0 : data[0] % 64);
    std::string seen;
    qs::xml::XmlReader pieces;
    const qs::ErrorText openError = pieces.open(
        path, [&seen](std::string_view piece) { seen += piece; }, pieceSize);
    if (openError)
        std::fprintf(stderr, "open: %s\n", openError->c_str());
    require(!openError, "a file just written opens");
    XmlEvent piecesLast {};
    const std::vector<qs::test::XmlItem> piecesItems = qs::test::readerItems(pieces, piecesLast);
    if (!(piecesItems == items))
        std::fprintf(stderr, "whole:  %s\npieces: %s\n", qs::test::describe(items).c_str(),
            qs::test::describe(piecesItems).c_str());
    require(piecesItems == items, "read in pieces, the same items as held whole");
    require(piecesLast == last, "read in pieces, the same end as held whole");
    if (last == XmlEvent::Fault) {
        // Both texts are taken now: the one read in pieces reads its line from the file again.
        const std::string wholeText = whole.faultText();
        const std::string piecesText = pieces.faultText();
        if (piecesText != wholeText)
            std::fprintf(stderr, "whole:  %s\npieces: %s\n", wholeText.c_str(), piecesText.c_str());
        require(piecesText == wholeText, "read in pieces, the same fault text");
        require(pieces.fault()->offset == whole.fault()->offset, "read in pieces, the fault at the same place");
    }
    require(pieces.next() == last && whole.next() == last, "after the end, the same end again");

    // Passing over the copies of empty elements' tags, in the same pieces:
    // the same items, the same end, the same fault at the same place.
    qs::xml::XmlReader copies;
    require(!copies.open(path, {}, pieceSize), "a file just written opens again");
    XmlEvent copiesLast {};
    const std::vector<qs::test::XmlItem> copiesItems
        = qs::test::readerItems(copies, copiesLast, qs::test::Copies::Skip);
    if (!(copiesItems == items))
        std::fprintf(stderr, "whole:  %s\ncopies: %s\n", qs::test::describe(items).c_str(),
            qs::test::describe(copiesItems).c_str());
    require(copiesItems == items && copiesLast == last, "copies passed over, the same items and end as held whole");
    if (last == XmlEvent::Fault)
        require(copies.faultText() == whole.faultText() && copies.fault()->offset == whole.fault()->offset,
            "copies passed over, the same fault at the same place");
    // A reader stops reading at a fault; at the end it has handed out every byte.
    require(bytes.substr(0, seen.size()) == seen, "the pieces handed out are the file's bytes, in order");
    require(last != XmlEvent::End || seen.size() == bytes.size(), "at the end, every byte of the file was handed out");
    if (last != XmlEvent::End)
        return 0;

    // The text the reader read, converted as it converts it.
    const qs::xml::EncodingCheck encoding = qs::xml::detectEncoding(bytes);
    require(!encoding.fault, "the reader accepts only an encoding detectEncoding accepts");
    std::string converted;
    std::string_view text;
    require(!qs::xml::utf8Text(bytes, encoding.found, converted, text), "the reader accepts only text that converts");

    pugi::xml_document doc;
    const pugi::xml_parse_result result
        = doc.load_buffer(text.data(), text.size(), qs::test::kPugixmlProjectOptions, pugi::encoding_utf8);
    if (!result)
        std::fprintf(stderr, "pugixml: %s at %td\n", result.description(), result.offset);
    require(result, "pugixml parses what the reader accepts");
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
    require(streamed == qs::test::pugixmlRaw(doc), "the writer writes what pugixml saves");
    return 0;
}
