/*
 * Converts between item numbers and texts by arithmetic alone: item 0 is "None" and item n shows
 * position n - 1.
 */
#include "offsets/OffsetChoices.h"

#include "offsets/OffsetMap.h"

#include <algorithm>

namespace qs {

// The sign is tested before the cast, which would turn -1 into a huge count.
OffsetChoices::OffsetChoices(std::int32_t arraySize)
    : m_positions(arraySize <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(arraySize), kMaxPositions))
{
}

std::string OffsetChoices::text(std::size_t item) const
{
    return item == 0 ? std::string(kOffsetNone) : std::to_string(item - 1);
}

std::optional<std::size_t> OffsetChoices::find(std::string_view text) const
{
    if (text == kOffsetNone)
        return 0;
    // Plain decimal as the list writes it: digits only, no leading zero.
    if (text.empty() || text.size() > 6 || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    std::size_t position = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        position = position * 10 + static_cast<std::size_t>(c - '0');
    }
    // With 100 positions, "99" gives item 100 and "100" gives nothing.
    if (position >= m_positions)
        return std::nullopt;
    return position + 1;
}

} // namespace qs
