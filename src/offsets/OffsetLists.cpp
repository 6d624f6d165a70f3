#include "offsets/OffsetLists.h"

#include "common/WholeNumber.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace qs {
namespace {

// The position a text is the plain decimal form of: what std::to_string
// gives back for it.
std::optional<std::int32_t> plainPosition(std::string_view text)
{
    constexpr std::size_t kMaxDigits = std::numeric_limits<std::int32_t>::digits10 + 1;
    if (text.empty() || text.size() > kMaxDigits || (text[0] == '0' && text.size() > 1))
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

bool byIndex(const std::pair<std::uint32_t, std::string>& entry, std::size_t index)
{
    return entry.first < index;
}

} // namespace

std::int32_t offsetPosition(std::string_view text)
{
    // Any negative number means "not passed" as much as "None" does.
    return std::max(wholeNumberOr(text, -1), -1);
}

const std::string& SparseTexts::operator[](std::size_t index) const
{
    static const std::string empty;
    const auto found = std::lower_bound(m_texts.begin(), m_texts.end(), index, byIndex);
    return found != m_texts.end() && found->first == index ? found->second : empty;
}

void SparseTexts::set(std::size_t index, std::string_view text)
{
    // A file is read in byte order: appending is the common case.
    if (m_texts.empty() || m_texts.back().first < index) {
        if (!text.empty())
            m_texts.emplace_back(static_cast<std::uint32_t>(index), std::string(text));
        return;
    }
    const auto found = std::lower_bound(m_texts.begin(), m_texts.end(), index, byIndex);
    if (found != m_texts.end() && found->first == index) {
        if (text.empty())
            m_texts.erase(found);
        else
            found->second.assign(text);
    } else if (!text.empty()) {
        m_texts.emplace(found, static_cast<std::uint32_t>(index), std::string(text));
    }
}

OffsetList::OffsetList(std::size_t size)
    : m_positions(size, kNone)
    , m_otherTexts(size)
{
}

std::string OffsetList::text(std::size_t byte) const
{
    const std::int32_t value = m_positions[byte];
    if (value >= 0)
        return std::to_string(value);
    return value == kNone ? std::string(kOffsetNone) : m_otherTexts[byte];
}

std::int32_t OffsetList::position(std::size_t byte) const
{
    const std::int32_t value = m_positions[byte];
    if (value >= 0)
        return value;
    return value == kNone ? -1 : offsetPosition(m_otherTexts[byte]);
}

void OffsetList::setText(std::size_t byte, std::string_view text)
{
    if (m_positions[byte] == kOther)
        m_otherTexts.set(byte, {});
    if (text == kOffsetNone) {
        m_positions[byte] = kNone;
    } else if (const auto position = plainPosition(text)) {
        m_positions[byte] = *position;
    } else {
        m_positions[byte] = kOther;
        m_otherTexts.set(byte, text);
    }
}

void OffsetList::setPosition(std::size_t byte, std::int32_t position)
{
    if (m_positions[byte] == kOther)
        m_otherTexts.set(byte, {});
    m_positions[byte] = std::max(position, kNone);
}

} // namespace qs
