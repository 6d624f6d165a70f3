/*
 * Builds markup in one buffer and passes it to the sink when an element ends or a value has been
 * written and at least kPieceSize bytes are waiting. A start tag is left without its ">" so that
 * attribute() can add to it; the next child, text or end completes it. Whatever stays below the
 * piece size reaches the sink only through finish(), so a document must end with that call.
 */
#include "common/XmlWriter.h"

namespace qs::xml {
namespace {

constexpr std::size_t kPieceSize = 64 * 1024;

} // namespace

XmlWriter::XmlWriter(const ContentSink& sink)
    : m_sink(sink)
{
    // The size is checked only after a value or an end tag, so the buffer can pass kPieceSize
    // before it is handed over; the extra 1024 bytes spare a reallocation for small overshoots.
    m_buffer.reserve(kPieceSize + 1024);
}

void XmlWriter::startElement(std::string_view name)
{
    closeStartTag();
    put('<');
    put(name);
    m_open.push_back(name);
    m_startTagOpen = true;
}

void XmlWriter::attribute(std::string_view name, std::string_view value)
{
    put(' ');
    put(name);
    put("=\"");
    escaped(value, Escape::Attribute);
    put('"');
}

void XmlWriter::text(std::string_view value)
{
    closeStartTag();
    escaped(value, Escape::Text);
}

void XmlWriter::endElement()
{
    // Still set only if neither child nor text followed the start tag. text("") clears it too, so
    // an empty text gives "<a></a>" and not "<a/>".
    if (m_startTagOpen) {
        put("/>");
        m_startTagOpen = false;
    } else {
        put("</");
        put(m_open.back());
        put('>');
    }
    m_open.pop_back();
    flushIfFull();
}

void XmlWriter::finish()
{
    while (!m_open.empty())
        endElement();
    if (!m_buffer.empty())
        m_sink(m_buffer);
    m_buffer.clear();
}

void XmlWriter::closeStartTag()
{
    if (m_startTagOpen) {
        put('>');
        m_startTagOpen = false;
    }
}

void XmlWriter::put(std::string_view bytes)
{
    m_buffer.append(bytes.data(), bytes.size());
}

void XmlWriter::flushIfFull()
{
    if (m_buffer.size() >= kPieceSize) {
        m_sink(m_buffer);
        m_buffer.clear();
    }
}

// pugixml's escaping: "&", "<" and, in text, ">"; in attribute values the
// double quote; control characters as "&#" and two decimal digits, except
// tab, line feed and carriage return in text.
void XmlWriter::escaped(std::string_view value, Escape escape)
{
    const bool inAttribute = escape == Escape::Attribute;
    std::size_t plainFrom = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up pass as plain instead of comparing as
        // negative, below 0x20.
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c >= 0x20 && c != '&' && c != '<' && c != '>' && c != '"')
            continue;
        if (c == 0) {
            // Cutting the view here also bounds the final put() after the loop, which writes the
            // rest from plainFrom.
            value = value.substr(0, i);
            break;
        }
        // Null leaves the byte in the current plain run; an empty string asks for a numeric
        // reference.
        const char* replacement = nullptr;
        switch (c) {
        case '&':
            replacement = "&amp;";
            break;
        case '<':
            replacement = "&lt;";
            break;
        case '>':
            replacement = inAttribute ? nullptr : "&gt;";
            break;
        case '"':
            replacement = inAttribute ? "&quot;" : nullptr;
            break;
        case '\t':
        case '\n':
        case '\r':
            replacement = inAttribute ? "" : nullptr;
            break;
        default:
            replacement = "";
            break;
        }
        if (!replacement)
            continue;
        put(value.substr(plainFrom, i - plainFrom));
        plainFrom = i + 1;
        if (*replacement) {
            put(replacement);
        } else {
            // Here c is below 32, so two digits are enough: a tab in an attribute, 9, becomes
            // "&#09;".
            const char digits[] = { '&', '#', static_cast<char>('0' + c / 10), static_cast<char>('0' + c % 10), ';' };
            put(std::string_view(digits, sizeof digits));
        }
    }
    put(value.substr(plainFrom));
    flushIfFull();
}

} // namespace qs::xml
