#pragma once

// Project files read through pugixml's tree, as the programs read them before
// the streaming pass: the reference that targets hold the pass to.
#include "FuzzSupport.h"
#include "XmlItems.h"

#include "common/Error.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/XmlEncoding.h"
#include "common/XmlReader.h"

#include <pugixml.hpp>

#include <string>

namespace qs::fuzz {

// Loads the file at `path` into `doc`: true when `doc` holds it; false when
// the file is missing (`error` stays empty) or does not load (`error` says
// why). Whether a file is well-formed is the streaming reader's verdict, its
// fault text the error; the content is pugixml's tree of the same UTF-8 text,
// which must parse.
inline bool loadExistingTree(const std::string& path, pugi::xml_document& doc, ErrorText& error)
{
    doc.reset();
    error.reset();
    const Expected<bool> present = probeOptionalFile(path);
    if (!present) {
        error = present.error();
        return false;
    }
    if (!*present)
        return false;
    xml::XmlReader reader;
    if ((error = reader.open(path)) || (error = reader.finish()))
        return false;
    const Expected<std::string> read = readWholeFile(path);
    if ((error = errorOf(read)))
        return false;
    const std::string& bytes = *read;
    const xml::EncodingCheck encoding = xml::detectEncoding(bytes);
    std::string converted;
    std::string_view text;
    require(!encoding.fault && !xml::utf8Text(bytes, encoding.found, converted, text),
        "a file the reader accepts converts to UTF-8");
    const pugi::xml_parse_result result
        = doc.load_buffer(text.data(), text.size(), test::kPugixmlProjectOptions, pugi::encoding_utf8);
    if (!result)
        std::fprintf(stderr, "pugixml: %s at %td\n", result.description(), result.offset);
    require(result, "pugixml parses what the reader accepts");
    return true;
}

// The value of the element's attribute of that exact name, or nullptr.
inline const char* attributeValue(const pugi::xml_node& node, const char* name)
{
    const pugi::xml_attribute attribute = node.attribute(name);
    return attribute ? attribute.value() : nullptr;
}

} // namespace qs::fuzz
