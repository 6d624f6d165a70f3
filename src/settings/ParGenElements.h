#pragma once

#include <pugixml.hpp>

#include <optional>
#include <string>

namespace qs::pargen {

// The one reading of a pargen.xml element that the Set Communication dialog
// and the image composer share, so that both see the same value: the text of
// the first child element named `name` when its content is one text (or
// CDATA) piece or nothing at all; nothing when the element is missing or
// holds anything else (mixed content such as "9<!--c-->1", a child element),
// so that the field takes its default.
std::optional<std::string> elementText(const pugi::xml_node& root, const char* name);

} // namespace qs::pargen
