/*
 * Reads the root's child elements of pargen.xml into one optional text per entry of kElements, in
 * a single forward pass. loadParGen opens the path and passes the reader to readParGen, which
 * fills a local ElementTexts and moves it into the result only at the end event. A fault on the
 * way therefore returns an error and no texts.
 */
#include "settings/ParGenElements.h"

#include "common/WholeNumber.h"
#include "common/XmlReader.h"

#include <cstring>

namespace qs::pargenfile {
namespace {

std::size_t elementIndex(std::string_view name)
{
    for (std::size_t i = 0; i < kElementCount; ++i) {
        if (name == kElements[i])
            return i;
    }
    return kElementCount;
}

} // namespace

struct ElementTextsReading {
    static std::optional<std::string>& text(ElementTexts& texts, std::size_t index) { return texts.m_texts[index]; }
};

const std::optional<std::string>& ElementTexts::text(const char* name) const
{
    // Returned by reference for a name outside kElements, so it has to outlive the call.
    static const std::optional<std::string> none;
    const std::size_t index = elementIndex(name);
    return index < kElementCount ? m_texts[index] : none;
}

std::int32_t ElementTexts::numberOr(const char* name, std::int32_t fallback) const
{
    const std::optional<std::string>& value = text(name);
    return value ? wholeNumberOr(*value, fallback) : fallback;
}

ParGenLoad readParGen(xml::XmlReader& reader)
{
    using xml::XmlEvent;
    ParGenLoad result;
    ElementTexts texts;
    std::array<bool, kElementCount> seen {};
    for (XmlEvent event = reader.next(); event != XmlEvent::End; event = reader.next()) {
        if (event == XmlEvent::Fault) {
            result.error = reader.faultText();
            return result;
        }
        if (event != XmlEvent::StartElement || reader.depth() != 2)
            continue;
        const std::size_t index = elementIndex(reader.name());
        // The first element of a name wins even when its content is unusable, since seen is set
        // before the content is read: a second Eth_PORT never replaces the first.
        if (index == kElementCount || seen[index]) {
            if (reader.skipElement() == XmlEvent::Fault) {
                result.error = reader.faultText();
                return result;
            }
            continue;
        }
        seen[index] = true;
        // The element's content: nothing, one piece of text, or anything else.
        std::size_t pieces = 0;
        bool text = true;
        std::string value;
        // Nested elements are skipped whole below, so the loop ends at this child's own end tag,
        // reported at depth 1.
        for (event = reader.next(); event != XmlEvent::EndElement || reader.depth() != 1; event = reader.next()) {
            if (event == XmlEvent::Fault) {
                result.error = reader.faultText();
                return result;
            }
            ++pieces;
            if (event == XmlEvent::Text || event == XmlEvent::CData) {
                if (pieces == 1)
                    value = reader.text();
            } else {
                text = false;
                if (event == XmlEvent::StartElement && reader.skipElement() == XmlEvent::Fault) {
                    result.error = reader.faultText();
                    return result;
                }
            }
        }
        // An empty element has no pieces and stores an empty string, which differs from the unset
        // text of a missing one.
        if (text && pieces <= 1)
            ElementTextsReading::text(texts, index) = std::move(value);
    }
    result.texts = std::move(texts);
    return result;
}

ParGenLoad loadParGen(const std::string& path)
{
    ParGenLoad result;
    xml::XmlReader reader;
    const Expected<bool> opened = reader.openExisting(path);
    if (!opened || !*opened) {
        result.error = errorOf(opened);
        return result;
    }
    return readParGen(reader);
}

} // namespace qs::pargenfile
