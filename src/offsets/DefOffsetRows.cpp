#include "offsets/DefOffsetRows.h"

#include "offsets/DefOffsetNames.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace qs::defoffsetfile {
namespace {

using xml::XmlEvent;

// The depths of the file's levels while their start tag is read.
constexpr std::size_t kSlaveDepth = 2;
constexpr std::size_t kBytesDepth = 3;

std::optional<ByteDirection> bytesDirection(std::string_view name)
{
    if (name == kInputBytes)
        return ByteDirection::Input;
    if (name == kOutputBytes)
        return ByteDirection::Output;
    return std::nullopt;
}

// Compared by length first: nearly every name is one of the two.
bool named(std::string_view name, std::string_view wanted)
{
    return name.size() == wanted.size() && std::memcmp(name.data(), wanted.data(), wanted.size()) == 0;
}

RowVisitor::Row rowAttributes(const xml::XmlReader& reader)
{
    constexpr std::string_view offsetName = kOffset;
    constexpr std::string_view mnemonicName = kMnemonic;
    const xml::XmlAttributes attributes = reader.attributes();
    // A saved row, as nearly every row is: its two attributes in this order.
    if (attributes.size() == 2 && named(attributes[0].name, offsetName) && named(attributes[1].name, mnemonicName))
        return { &attributes[0], &attributes[1] };
    RowVisitor::Row row;
    for (const xml::XmlAttribute& attribute : attributes) {
        if (!row.offset && named(attribute.name, offsetName))
            row.offset = &attribute;
        else if (!row.mnemonic && named(attribute.name, mnemonicName))
            row.mnemonic = &attribute;
    }
    return row;
}

// From just after a bytes element's start tag to its end.
bool walkBytes(xml::XmlReader& reader, std::size_t slave, ByteDirection direction, RowVisitor& visitor)
{
    std::size_t byte = 0;
    // Most rows of a large map are copies of the one before, read at once.
    // Rows that differ (placed and named bytes) are looked at for copies
    // ever less often while none follow, from every row up to every 32nd.
    std::size_t misses = 0;
    std::size_t nextLook = 0;
    for (;;) {
        const XmlEvent event = reader.next();
        if (event == XmlEvent::Fault || event == XmlEvent::End)
            return false;
        if (event == XmlEvent::EndElement && reader.depth() < kBytesDepth)
            return true;
        if (event == XmlEvent::StartElement) {
            visitor.row(slave, direction, byte++, rowAttributes(reader));
            if (reader.skipElement() == XmlEvent::Fault)
                return false;
            if (byte < nextLook)
                continue;
            if (const std::size_t copies = reader.skipCopies()) {
                visitor.rowCopies(slave, direction, byte, copies, rowAttributes(reader));
                byte += copies;
                misses = 0;
            } else {
                misses = std::min<std::size_t>(misses + 1, 5);
            }
            nextLook = byte + (std::size_t { 1 } << misses) - 1;
        }
    }
}

// From just after a slave node's start tag to its end.
bool walkSlave(xml::XmlReader& reader, std::size_t slave, RowVisitor& visitor)
{
    PerDirection<bool> found {};
    for (;;) {
        const XmlEvent event = reader.next();
        if (event == XmlEvent::Fault || event == XmlEvent::End)
            return false;
        if (event == XmlEvent::EndElement && reader.depth() < kSlaveDepth)
            break;
        if (event != XmlEvent::StartElement)
            continue;
        const std::optional<ByteDirection> direction = bytesDirection(reader.name());
        // A second element of the same direction is skipped like an unknown one; walking it would
        // restart the byte numbers at 0 and hand out the same bytes twice.
        if (direction && !found[*direction]) {
            found[*direction] = true;
            if (!walkBytes(reader, slave, *direction, visitor))
                return false;
        } else if (reader.skipElement() == XmlEvent::Fault) {
            return false;
        }
    }
    visitor.slaveEnd(slave, found);
    return true;
}

} // namespace

ErrorText walkRows(xml::XmlReader& reader, std::size_t slaveLimit, RowVisitor& visitor)
{
    std::size_t slave = 0;
    for (;;) {
        const XmlEvent event = reader.next();
        if (event == XmlEvent::End)
            return std::nullopt;
        if (event == XmlEvent::Fault)
            return reader.faultText();
        if (event != XmlEvent::StartElement || reader.depth() != kSlaveDepth)
            continue;
        // Nodes beyond the limit belong to slaves removed since the save.
        if (slave == slaveLimit)
            return reader.finish();
        if (!walkSlave(reader, slave++, visitor))
            return reader.faultText();
    }
}

} // namespace qs::defoffsetfile
