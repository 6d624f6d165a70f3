#include "offsets/ArraySizes.h"

#include "common/WholeNumber.h"
#include "common/Xml.h"
#include "settings/ParGenNames.h"

namespace qs {
namespace {

std::int32_t sizeOr(const pugi::xml_node& root, const char* name, std::int32_t fallback)
{
    const pugi::xml_node element = xml::firstChildElement(root, name);
    if (!element)
        return fallback;
    // Only an element whose content is one text piece has a text to parse;
    // an empty one has none that is a number.
    const pugi::xml_node content = element.first_child();
    if (!content || content.next_sibling()
        || (content.type() != pugi::node_pcdata && content.type() != pugi::node_cdata))
        return fallback;
    return wholeNumberOr(content.value(), fallback);
}

} // namespace

ArraySizesLoad loadArraySizes(const std::string& path)
{
    ArraySizesLoad result;
    pugi::xml_document doc;
    if (!xml::loadExistingFile(path, doc, result.error)) {
        if (result.error)
            result.error = path + ": " + *result.error;
        return result;
    }
    const pugi::xml_node root = xml::rootElement(doc);
    result.sizes.input = sizeOr(root, pargen::kInputSize, kArraySizeFallback);
    result.sizes.output = sizeOr(root, pargen::kOutputSize, kArraySizeFallback);
    return result;
}

} // namespace qs
