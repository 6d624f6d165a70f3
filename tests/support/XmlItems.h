#pragma once

#include "common/XmlReader.h"

#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A document as a flat list of what it holds, from the streaming reader or
// from pugixml's tree, so that the two can be compared.
namespace qs::test {

struct XmlItem {
    char kind = 0; // '<' start tag, '>' end tag, 't' text, 'c' CDATA, '!' comment, '?' processing instruction
    std::string name;
    std::string value;
    std::vector<std::pair<std::string, std::string>> attributes;

    bool operator==(const XmlItem& other) const
    {
        return kind == other.kind && name == other.name && value == other.value && attributes == other.attributes;
    }
};

// Short and readable: <r a="1">t(x)</r>, c(...) for CDATA, !(...) for a
// comment, ?target(...) for a processing instruction.
inline std::string describe(const std::vector<XmlItem>& items)
{
    std::string text;
    for (const XmlItem& item : items) {
        switch (item.kind) {
        case '<':
            text += "<" + item.name;
            for (const auto& [name, value] : item.attributes)
                text += " " + name + "=\"" + value + "\"";
            text += ">";
            break;
        case '>':
            text += "</" + item.name + ">";
            break;
        case '?':
            text += "?" + item.name + "(" + item.value + ")";
            break;
        default:
            text += std::string(1, item.kind) + "(" + item.value + ")";
            break;
        }
    }
    return text;
}

// Whether readerItems passes over copies of a tag with skipCopies(), each
// copy read as the start and end tag it stands for.
enum class Copies { Read, Skip };

// What the reader hands out, up to End or Fault; `event` is the last event.
inline std::vector<XmlItem> readerItems(xml::XmlReader& reader, xml::XmlEvent& event, Copies copies = Copies::Read)
{
    using xml::XmlEvent;
    std::vector<XmlItem> items;
    for (event = reader.next(); event != XmlEvent::End && event != XmlEvent::Fault; event = reader.next()) {
        if (event == XmlEvent::EndElement && copies == Copies::Skip) {
            const XmlItem end { '>', std::string(reader.name()), std::string(), {} };
            items.push_back(end);
            const std::size_t skipped = reader.skipCopies();
            // Each copy as the start and end tag it stands for, from what the reader gives now.
            XmlItem start { '<', std::string(reader.name()), std::string(), {} };
            for (const xml::XmlAttribute& attribute : reader.attributes())
                start.attributes.emplace_back(attribute.name, attribute.value);
            for (std::size_t i = 0; i < skipped; ++i) {
                items.push_back(start);
                items.push_back(end);
            }
            continue;
        }
        XmlItem item;
        switch (event) {
        case XmlEvent::StartElement:
            item.kind = '<';
            for (const xml::XmlAttribute& attribute : reader.attributes())
                item.attributes.emplace_back(attribute.name, attribute.value);
            break;
        case XmlEvent::EndElement:
            item.kind = '>';
            break;
        case XmlEvent::Text:
            item.kind = 't';
            break;
        case XmlEvent::CData:
            item.kind = 'c';
            break;
        case XmlEvent::Comment:
            item.kind = '!';
            break;
        default:
            item.kind = '?';
            break;
        }
        item.name = std::string(reader.name());
        item.value = std::string(reader.text());
        items.push_back(std::move(item));
    }
    return items;
}

// The project files' pugixml options: comments and processing instructions
// kept as nodes.
inline constexpr unsigned int kPugixmlProjectOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;

// The same from pugixml's tree, walked without recursion.
inline std::vector<XmlItem> pugixmlItems(const pugi::xml_document& doc)
{
    std::vector<XmlItem> items;
    pugi::xml_node node = doc.first_child();
    while (node) {
        XmlItem item;
        item.name = node.name();
        item.value = node.value();
        switch (node.type()) {
        case pugi::node_element:
            item.kind = '<';
            for (const pugi::xml_attribute& attribute : node.attributes())
                item.attributes.emplace_back(attribute.name(), attribute.value());
            break;
        case pugi::node_pcdata:
            item.kind = 't';
            break;
        case pugi::node_cdata:
            item.kind = 'c';
            break;
        case pugi::node_comment:
            item.kind = '!';
            break;
        case pugi::node_pi:
            item.kind = '?';
            break;
        default:
            item.kind = 'x'; // nothing the reader hands out
            break;
        }
        items.push_back(std::move(item));
        if (node.type() == pugi::node_element && node.first_child()) {
            node = node.first_child();
            continue;
        }
        if (node.type() == pugi::node_element)
            items.push_back(XmlItem { '>', node.name(), std::string(), {} });
        while (!node.next_sibling() && node.parent() != doc) {
            node = node.parent();
            items.push_back(XmlItem { '>', node.name(), std::string(), {} });
        }
        node = node.next_sibling();
    }
    return items;
}

// The bytes pugixml saves for `doc` with the options the project files were
// saved with before the streaming writer (raw, no declaration, UTF-8): the
// writer's oracle.
inline std::string pugixmlRaw(const pugi::xml_document& doc)
{
    struct Collect : pugi::xml_writer {
        std::string bytes;
        void write(const void* data, std::size_t size) override { bytes.append(static_cast<const char*>(data), size); }
    } collect;
    doc.save(collect, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return collect.bytes;
}

// The first child element of that exact name; comments and processing
// instructions never match.
inline pugi::xml_node pugixmlChild(const pugi::xml_node& parent, const char* name)
{
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && std::string_view(child.name()) == name)
            return child;
    }
    return {};
}

} // namespace qs::test
