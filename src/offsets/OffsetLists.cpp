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

// Entries a list makes room for when it gets its first text.
constexpr std::size_t kFirstRoom = 1024;

// Orders a list's entries by the index they hold.
constexpr auto byIndex = [](const auto& entry, std::size_t wanted) { return entry.index < wanted; };

} // namespace

std::int32_t numberedOffsetPosition(std::string_view text)
{
    // Any negative number means "not passed" as much as "None" does.
    return std::max(wholeNumberOr(text, -1), -1);
}

std::string_view SparseTexts::operator[](std::size_t index) const
{
    const Texts& texts = m_texts.get();
    const auto found = std::lower_bound(texts.entries.begin(), texts.entries.end(), index, byIndex);
    if (found == texts.entries.end() || found->index != index)
        return {};
    return std::string_view(texts.characters).substr(found->start, found->length);
}

void SparseTexts::set(std::size_t index, std::string_view text)
{
    const Texts& now = m_texts.get();
    // A file is read in byte order: appending is the common case.
    const bool append = now.entries.empty() || now.entries.back().index < index;
    if (append && text.empty())
        return;
    Texts& texts = m_texts.change();
    if (texts.entries.empty()) {
        // A list that has one text mostly has many (a file's mnemonics): room
        // for a good part of them at once spares growing a step at a time.
        const std::size_t room = std::min<std::size_t>(m_size, kFirstRoom);
        texts.entries.reserve(room);
        texts.characters.reserve(room * std::max<std::size_t>(text.size(), 8));
    }
    const Entry entry { static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(texts.characters.size()),
        static_cast<std::uint32_t>(text.size()) };
    if (append) {
        texts.entries.push_back(entry);
        texts.characters.append(text);
        return;
    }
    const auto found = std::lower_bound(texts.entries.begin(), texts.entries.end(), index, byIndex);
    if (text.empty()) {
        if (found != texts.entries.end() && found->index == index)
            texts.entries.erase(found);
        return;
    }
    if (found != texts.entries.end() && found->index == index)
        *found = entry;
    else
        texts.entries.insert(found, entry);
    texts.characters.append(text);
}

bool SparseTexts::operator==(const SparseTexts& other) const
{
    if (m_size != other.m_size)
        return false;
    if (m_texts.sameAs(other.m_texts))
        return true;
    const Texts& a = m_texts.get();
    const Texts& b = other.m_texts.get();
    if (a.entries.size() != b.entries.size())
        return false;
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        const Entry& x = a.entries[i];
        const Entry& y = b.entries[i];
        if (x.index != y.index || x.length != y.length
            || a.characters.compare(x.start, x.length, b.characters, y.start, y.length) != 0)
            return false;
    }
    return true;
}

OffsetList::OffsetList(std::size_t size)
    : m_otherTexts(size)
{
    m_positions.change().assign(size, kNone);
}

std::string OffsetList::text(std::size_t byte) const
{
    const std::int32_t value = m_positions.get()[byte];
    if (value >= 0)
        return std::to_string(value);
    return value == kNone ? std::string(kOffsetNone) : std::string(m_otherTexts[byte]);
}

std::int32_t OffsetList::otherPosition(std::size_t byte) const
{
    return offsetPosition(m_otherTexts[byte]);
}

void OffsetList::setText(std::size_t byte, std::string_view text)
{
    // Most bytes of a map are not placed and stay as they were made.
    if (text == kOffsetNone && m_positions.get()[byte] == kNone)
        return;
    std::int32_t value = kOther;
    if (text == kOffsetNone)
        value = kNone;
    else if (const auto position = plainPosition(text))
        value = *position;
    setValue(byte, value);
    if (value == kOther)
        m_otherTexts.set(byte, text);
}

void OffsetList::setPosition(std::size_t byte, std::int32_t position)
{
    setValue(byte, std::max(position, kNone));
}

void OffsetList::setPositions(const std::vector<std::pair<std::size_t, std::int32_t>>& changes)
{
    if (m_otherTexts.allEmpty()) {
        for (const auto& [byte, position] : changes)
            setPosition(byte, position);
        return;
    }
    if (changes.empty())
        return;
    std::vector<std::int32_t>& positions = m_positions.change();
    for (const auto& [byte, position] : changes)
        positions[byte] = std::max(position, kNone);
    SparseTexts kept(m_otherTexts.size());
    auto change = changes.begin();
    m_otherTexts.visitNonEmpty([&](std::size_t byte, std::string_view text) {
        while (change != changes.end() && change->first < byte)
            ++change;
        if (change == changes.end() || change->first != byte)
            kept.set(byte, text);
        return true;
    });
    m_otherTexts = std::move(kept);
}

void OffsetList::setValue(std::size_t byte, std::int32_t value)
{
    const std::int32_t was = m_positions.get()[byte];
    if (was == kOther)
        m_otherTexts.set(byte, {});
    // Rewriting what stands there keeps a list shared with its copies.
    if (was != value || value == kOther)
        m_positions.change()[byte] = value;
}

} // namespace qs
