/*
 * Reads the two array sizes from the settings file, keeping the defaults when it cannot be loaded.
 */
#include "offsets/ArraySizes.h"

#include "common/Xml.h"
#include "settings/ParGenElements.h"
#include "settings/ParGenNames.h"

namespace qs {
ArraySizesLoad loadArraySizes(const std::string& path)
{
    ArraySizesLoad result;
    pugi::xml_document doc;
    if (!xml::loadExistingFile(path, doc, result.error)) {
        // A missing file arrives here without an error, so there is no message to prefix.
        if (result.error)
            result.error = path + ": " + *result.error;
        return result;
    }
    const pugi::xml_node root = xml::rootElement(doc);
    result.sizes.input = pargenfile::numberOr(root, pargenfile::kInputSize, kArraySizeFallback);
    result.sizes.output = pargenfile::numberOr(root, pargenfile::kOutputSize, kArraySizeFallback);
    return result;
}

} // namespace qs
