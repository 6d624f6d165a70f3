#include "common/Xml.h"

#include "common/Files.h"
#include "common/Paths.h"
#include "common/ProjectFiles.h"
#include "common/XmlCheck.h"
#include "common/XmlEncoding.h"

#include <algorithm>
#include <utility>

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

// A block from pugixml's allocator, freed unless handed over.
class OwnedBlock {
public:
    explicit OwnedBlock(char* data = nullptr)
        : m_data(data)
    {
    }
    OwnedBlock(const OwnedBlock&) = delete;
    OwnedBlock& operator=(const OwnedBlock&) = delete;
    OwnedBlock& operator=(OwnedBlock&& other) noexcept
    {
        std::swap(m_data, other.m_data);
        return *this;
    }
    ~OwnedBlock()
    {
        if (m_data)
            pugi::get_memory_deallocation_function()(m_data);
    }
    char* get() const { return m_data; }
    char* release() { return std::exchange(m_data, nullptr); }

private:
    char* m_data;
};

std::string faultText(const XmlFault& fault, std::string_view text)
{
    const LineAt line = lineAt(text, fault.offset);
    return parseErrorText(fault.reason, line.number, line.text);
}

} // namespace

ErrorText loadFile(const std::string& path, pugi::xml_document& doc)
{
    doc.reset();
    // Read straight into a block that pugixml then parses in place and owns:
    // the largest offset map is hundreds of megabytes, held once.
    char* data = nullptr;
    std::size_t size = 0;
    const auto allocate
        = [](std::size_t bytes) { return static_cast<char*>(pugi::get_memory_allocation_function()(bytes)); };
    ErrorText readError = readWholeFile(path, allocate, data, size);
    OwnedBlock block(data);
    if (readError)
        return readError;

    const std::string_view bytes(data, size);
    const EncodingCheck encoding = detectEncoding(bytes);
    std::string converted;
    std::string_view text;
    std::optional<XmlFault> fault = utf8Text(bytes, encoding.found, converted, text);
    if (!fault)
        fault = encoding.fault;
    if (!fault)
        fault = checkWellFormed(text);
    if (fault)
        return faultText(*fault, text);

    if (encoding.found.encoding != SourceEncoding::Utf8) {
        // Converted text: hand pugixml a block of its own holding it.
        block = OwnedBlock(allocate(converted.empty() ? 1 : converted.size()));
        if (!block.get())
            return "Cannot read file \"" + path + "\". Not enough memory.";
        std::memcpy(block.get(), converted.data(), converted.size());
        size = converted.size();
        std::string().swap(converted);
    }
    // pugixml skips a UTF-8 byte-order mark itself.
    const pugi::xml_parse_result result
        = doc.load_buffer_inplace_own(block.release(), size, kParseOptions, pugi::encoding_utf8);
    if (result)
        return std::nullopt;
    doc.reset();
    // Not reached for a text the check passed; the buffer is spent by now, so
    // the line is taken from a fresh read.
    std::string again;
    if (encoding.found.encoding != SourceEncoding::Utf8 || readWholeFile(path, again))
        return parseErrorText(result.description(), 0, std::string());
    const std::size_t offset = static_cast<std::size_t>(result.offset < 0 ? 0 : result.offset);
    const std::size_t bom = encoding.found.bomLength;
    return faultText(XmlFault { result.description(), offset > bom ? offset - bom : 0 },
        std::string_view(again).substr(std::min(bom, again.size())));
}

bool loadExistingFile(const std::string& path, pugi::xml_document& doc, ErrorText& error)
{
    doc.reset();
    error.reset();
    const Expected<bool> present = probeOptionalFile(path);
    error = errorOf(present);
    if (!present || !*present)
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
    // The project files lie directly in their project folder.
    return replaceProjectFile(parentFolder(path), path, [&doc](const ContentSink& sink) {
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
