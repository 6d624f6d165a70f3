#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace qs::pargenfile {

// The one reading of a pargen.xml element that the Set Communication dialog
// and the image composer share, so that both see the same value: the text of
// the first child element named `name` when its content is one text (or
// CDATA) piece or nothing at all; nothing when the element is missing or
// holds anything else (mixed content such as "9<!--c-->1", a child element),
// so that the field takes its default.
std::optional<std::string> elementText(const pugi::xml_node& root, const char* name);

// That element's text as a whole number, or `fallback` when there is no text
// or it is not a whole number: how the composer and the Define Offset
// dialog's array sizes read a number.
std::int32_t numberOr(const pugi::xml_node& root, const char* name, std::int32_t fallback);

// The gateway's factory addresses: what a new project starts with and what
// the image holds for an octet pargen.xml does not give.
inline constexpr std::uint8_t kDefaultIpAddress[4] = { 192, 168, 0, 5 };
inline constexpr std::uint8_t kDefaultSubnetMask[4] = { 255, 255, 255, 0 };
inline constexpr std::uint8_t kDefaultGateway[4] = { 192, 168, 0, 1 };

} // namespace qs::pargenfile
