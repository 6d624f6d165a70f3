#pragma once

#include <pugixml.hpp>

#include <cstddef>

namespace qs::defoffsetfile {

// The one walk over DefOffset.xml that its every reader shares (the offset
// map and the image), so that both agree on which node belongs to which slave
// and which row to which byte: by position among the elements, comments,
// processing instructions and text between them passed over.
//
// Calls visit(index, element) for the first `limit` element children of
// `parent`, in document order, for as long as it returns true.
template <typename Visit> void forEachElement(const pugi::xml_node& parent, std::size_t limit, Visit&& visit)
{
    std::size_t index = 0;
    for (const pugi::xml_node& child : parent.children()) {
        if (index == limit)
            return;
        if (child.type() != pugi::node_element)
            continue;
        if (!visit(index++, child))
            return;
    }
}

} // namespace qs::defoffsetfile
