#pragma once

#include "common/Error.h"
#include "settings/ParGenNames.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qs::xml {
class XmlReader;
}

namespace qs::pargenfile {

// The elements of pargen.xml as the Set Communication dialog, the image
// composer and the Define Offset dialog's array sizes all read them, so that
// each sees the same value.
class ElementTexts {
public:
    // The text of the root's first child element named `name` (one of
    // kElements) when its content is one text (or CDATA) piece or nothing at
    // all; nothing when the element is missing or holds anything else (mixed
    // content such as "9<!--c-->1", a child element), so that the field takes
    // its default.
    const std::optional<std::string>& text(const char* name) const;

    // That text as a whole number, or `fallback` when there is no text or it
    // is not a whole number.
    std::int32_t numberOr(const char* name, std::int32_t fallback) const;

private:
    friend struct ElementTextsReading;
    std::array<std::optional<std::string>, kElementCount> m_texts;
};

struct ParGenLoad {
    ElementTexts texts; // of a file read whole; else no texts
    ErrorText error; // the read or parse error
};

// Reads pargen.xml in one pass. A missing file is no error.
ParGenLoad loadParGen(const std::string& path);

// The same over a document `reader` reads from its start to its end.
ParGenLoad readParGen(xml::XmlReader& reader);

// The gateway's factory addresses: what a new project starts with and what
// the image holds for an octet pargen.xml does not give.
inline constexpr std::uint8_t kDefaultIpAddress[4] = { 192, 168, 0, 5 };
inline constexpr std::uint8_t kDefaultSubnetMask[4] = { 255, 255, 255, 0 };
inline constexpr std::uint8_t kDefaultGateway[4] = { 192, 168, 0, 1 };

} // namespace qs::pargenfile
