// The well-formedness check in front of pugixml: it never crashes, and what
// it passes pugixml parses.
#include "FuzzSupport.h"

#include "common/XmlCheck.h"

#include <pugixml.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (qs::xml::checkWellFormed(text))
        return 0;
    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_buffer(
        text.data(), text.size(), pugi::parse_default | pugi::parse_comments | pugi::parse_pi, pugi::encoding_utf8);
    if (!result)
        std::fprintf(stderr, "pugixml: %s at %td\n", result.description(), result.offset);
    qs::fuzz::require(result, "pugixml parses what the check passes");
    qs::fuzz::require(doc.document_element(), "a checked document has a root element");
    return 0;
}
