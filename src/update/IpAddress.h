#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qs {

// The four parts of a dotted address as the update dialog's fields hold them.
using IpAddressParts = std::array<std::string, 4>;

// Splits a remembered address into the texts for the four fields: the text
// and each part are trimmed of blanks and control characters, the fourth part
// is everything after the third dot, and each part must be a whole number
// from 0 to 255 (hexadecimal forms included). The parts are returned as
// written ("001" stays "001"); nothing when the text is not such an address.
std::optional<IpAddressParts> splitIpAddress(const std::string& text);

// The parts joined by "." exactly as they stand, neither trimmed nor tested.
std::string joinIpAddress(const IpAddressParts& parts);

// Four octets in dotted decimal ("192.168.0.7"), as an image holds an address.
std::string dottedAddress(const std::uint8_t (&octets)[4]);

} // namespace qs
