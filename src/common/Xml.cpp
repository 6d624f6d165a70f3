#include "common/Xml.h"

#include "common/Paths.h"
#include "common/ProjectFiles.h"

namespace qs::xml {
namespace {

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

std::string parseErrorText(const std::string& reason, std::size_t line, const std::string& lineText)
{
    return reason + "\nLine: " + std::to_string(line) + "\n" + firstCharacters(lineText, kShownLineLength);
}

ErrorText saveDocument(const std::string& path, const std::function<void(XmlWriter& writer)>& write)
{
    return replaceProjectFile(parentFolder(path), path, [&write](const ContentSink& sink) {
        XmlWriter writer(sink);
        write(writer);
        writer.finish();
    });
}

} // namespace qs::xml
