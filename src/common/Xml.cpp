#include "common/Xml.h"

#include "common/Files.h"
#include "common/Paths.h"

#include <cstring>
#include <sstream>

namespace qs::xml {
namespace {

constexpr unsigned int kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;
constexpr unsigned int kSaveOptions = pugi::format_raw | pugi::format_no_declaration;
constexpr std::size_t kShownLineLength = 40;

// The first `count` characters of a UTF-8 text, never cutting a character.
std::string firstCharacters(const std::string& text, std::size_t count)
{
    std::size_t end = 0;
    for (std::size_t seen = 0; end < text.size() && seen < count; ++seen) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
    }
    return text.substr(0, end);
}

} // namespace

ErrorText loadFile(const std::string& path, pugi::xml_document& doc)
{
    doc.reset();
    std::string content;
    if (auto error = readWholeFile(path, content))
        return error;

    // Offsets are reported relative to the text after a UTF-8 byte-order mark.
    const std::size_t bomLength = content.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const pugi::xml_parse_result result =
        doc.load_buffer(content.data(), content.size(), kParseOptions, pugi::encoding_auto);
    if (result)
        return std::nullopt;
    doc.reset();

    std::size_t offset = static_cast<std::size_t>(result.offset < 0 ? 0 : result.offset) + bomLength;
    if (offset > content.size())
        offset = content.size();
    std::size_t line = 1;
    std::size_t lineStart = bomLength;
    for (std::size_t i = bomLength; i < offset; ++i) {
        if (content[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    std::size_t lineEnd = content.find('\n', lineStart);
    if (lineEnd == std::string::npos)
        lineEnd = content.size();
    if (lineEnd > lineStart && content[lineEnd - 1] == '\r')
        --lineEnd;
    return parseErrorText(result.description(), line, content.substr(lineStart, lineEnd - lineStart));
}

bool loadExistingFile(const std::string& path, pugi::xml_document& doc, ErrorText& error)
{
    doc.reset();
    error.reset();
    if (!fileExists(path))
        return false;
    error = loadFile(path, doc);
    return !error;
}

pugi::xml_node rootElement(const pugi::xml_document& doc)
{
    return doc.document_element();
}

pugi::xml_node firstChildElement(const pugi::xml_node& parent, const char* name)
{
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && std::strcmp(child.name(), name) == 0)
            return child;
    }
    return {};
}

std::string parseErrorText(const std::string& reason, std::size_t line, const std::string& lineText)
{
    return reason + "\nLine: " + std::to_string(line) + "\n" + firstCharacters(lineText, kShownLineLength);
}

std::string serializeRaw(const pugi::xml_document& doc)
{
    std::ostringstream out;
    doc.save(out, "", kSaveOptions, pugi::encoding_utf8);
    return out.str();
}

ErrorText saveFile(const std::string& path, const pugi::xml_document& doc)
{
    // Written straight into the file: a map of 64 slaves with 65535 bytes
    // each is hundreds of megabytes, too much to hold a second time.
    class SinkWriter : public pugi::xml_writer {
    public:
        explicit SinkWriter(const ContentSink& sink)
            : m_sink(sink)
        {
        }
        void write(const void* data, std::size_t size) override
        {
            m_sink(std::string_view(static_cast<const char*>(data), size));
        }

    private:
        const ContentSink& m_sink;
    };
    return replaceFileAtomically(path, [&doc](const ContentSink& sink) {
        SinkWriter writer(sink);
        doc.save(writer, "", kSaveOptions, pugi::encoding_utf8);
    });
}

const char* findAttribute(const pugi::xml_node& node, const char* name)
{
    const pugi::xml_attribute attribute = node.attribute(name);
    return attribute ? attribute.value() : nullptr;
}

} // namespace qs::xml
