/*
 * Turns a child element into text or a number, telling an empty element (an empty string) apart
 * from an unusable one (nothing).
 */
#include "settings/ParGenElements.h"

#include "common/WholeNumber.h"
#include "common/Xml.h"

namespace qs::pargenfile {

std::optional<std::string> elementText(const pugi::xml_node& root, const char* name)
{
    const pugi::xml_node element = xml::firstChildElement(root, name);
    if (!element)
        return std::nullopt;
    const pugi::xml_node content = element.first_child();
    if (!content)
        return std::string();
    const bool isText = content.type() == pugi::node_pcdata || content.type() == pugi::node_cdata;
    // A sibling after the first piece means mixed content; returning that piece alone would pass
    // off part of the value as the whole.
    if (!isText || content.next_sibling())
        return std::nullopt;
    return std::string(content.value());
}

std::int32_t numberOr(const pugi::xml_node& root, const char* name, std::int32_t fallback)
{
    const auto text = elementText(root, name);
    return text ? wholeNumberOr(*text, fallback) : fallback;
}

} // namespace qs::pargenfile
