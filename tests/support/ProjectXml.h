#pragma once

#include "dnet/SlaveList.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The project files as text, one builder per file, for a test that writes a
// file before a reader, the composer or a dialog takes it in, or states what
// a writer must have written. The bytes are those our writers write: no
// declaration, no indentation, an element without content as "<name/>",
// values given plainly and escaped here ("&", "<", in text ">", in an
// attribute '"'). Unlike ProjectBuilder they may hold what no writer would
// write (an ID "many", 65 rows, fewer offset rows than bytes), and `raw`
// puts bytes in as they are where those bytes are the case (a comment
// between rows, a damaged row):
//
//     write("DNET_Net.xml", SlaveListXml({ { "7", "2", "1", "Valve" } }).raw("<!-- spare -->").text());
//
// A file whose whole shape is the case (not well-formed, another root, a
// declaration or a comment placed on purpose) is written by hand.
namespace qs::test {

namespace xmltext {

inline std::string escaped(std::string_view value, bool inAttribute)
{
    std::string text;
    for (const char c : value) {
        if (c == '&')
            text += "&amp;";
        else if (c == '<')
            text += "&lt;";
        else if (c == '>' && !inAttribute)
            text += "&gt;";
        else if (c == '"' && inAttribute)
            text += "&quot;";
        else
            text += c;
    }
    return text;
}

inline std::string attribute(const char* name, std::string_view value)
{
    return std::string(" ") + name + "=\"" + escaped(value, true) + "\"";
}

// "<name>content</name>", or "<name/>" when there is no content.
inline std::string element(const char* name, const std::string& content)
{
    if (content.empty())
        return std::string("<") + name + "/>";
    return std::string("<") + name + ">" + content + "</" + name + ">";
}

} // namespace xmltext

// DNET_Net.xml: one row element per slave, its four attributes as given.
class SlaveListXml {
public:
    SlaveListXml() = default;
    explicit SlaveListXml(const std::vector<SlaveRow>& rows) { this->rows(rows); }

    SlaveListXml& row(const SlaveRow& row)
    {
        m_content += std::string("<row") + xmltext::attribute("ID", row.ID) + xmltext::attribute("NB_IN", row.NB_IN)
            + xmltext::attribute("NB_OUT", row.NB_OUT) + xmltext::attribute("Mnemonic", row.Mnemonic) + "/>";
        return *this;
    }
    SlaveListXml& rows(const std::vector<SlaveRow>& rows)
    {
        for (const SlaveRow& each : rows)
            row(each);
        return *this;
    }
    // Bytes as they are, among the rows.
    SlaveListXml& raw(std::string_view bytes)
    {
        m_content += bytes;
        return *this;
    }

    // The whole file.
    std::string text() const { return xmltext::element("DNET_Net", m_content); }
    // What stands between the root's tags, for a file built around it by hand.
    const std::string& content() const { return m_content; }

private:
    std::string m_content;
};

// DefOffset.xml: one Nodo_DNET element per slave, in slave-list order, with
// a row per byte of each direction.
class OffsetMapXml {
public:
    using Texts = std::vector<std::string>;

    // A slave's node: its offsets of each direction, with the mnemonics
    // given (in order; the rest empty), as slaveOffsets takes them.
    OffsetMapXml& node(const Texts& in, const Texts& out, const Texts& mnemonicsIn = {}, const Texts& mnemonicsOut = {})
    {
        m_content
            += "<Nodo_DNET>" + bytes("ByteIN", in, mnemonicsIn) + bytes("ByteOUT", out, mnemonicsOut) + "</Nodo_DNET>";
        return *this;
    }
    // Bytes as they are, among the nodes.
    OffsetMapXml& raw(std::string_view bytes)
    {
        m_content += bytes;
        return *this;
    }

    std::string text() const { return xmltext::element("Define_Offset", m_content); }
    const std::string& content() const { return m_content; }

private:
    static std::string bytes(const char* direction, const Texts& offsets, const Texts& mnemonics)
    {
        std::string rows;
        for (std::size_t i = 0; i < offsets.size(); ++i)
            rows += std::string("<row") + xmltext::attribute("Offset", offsets[i])
                + xmltext::attribute("Mnemonic", i < mnemonics.size() ? mnemonics[i] : std::string()) + "/>";
        return xmltext::element(direction, rows);
    }

    std::string m_content;
};

// pargen.xml: the elements given, in the given order, each with its text.
class SettingsXml {
public:
    SettingsXml() = default;
    explicit SettingsXml(std::initializer_list<std::pair<std::string, std::string>> elements)
    {
        for (const auto& [name, text] : elements)
            element(name, text);
    }

    SettingsXml& element(const std::string& name, std::string_view text)
    {
        m_content += "<" + name + ">" + xmltext::escaped(text, false) + "</" + name + ">";
        return *this;
    }
    // Bytes as they are, among the elements.
    SettingsXml& raw(std::string_view bytes)
    {
        m_content += bytes;
        return *this;
    }

    std::string text() const { return xmltext::element("Par_Gen", m_content); }

private:
    std::string m_content;
};

} // namespace qs::test
