#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qs {

// The choice list of an Offset column: "None", then the positions "0" up to
// the array size - 1 in ascending order; only "None" for a size of 0 or
// less. The items are computed, not stored, so one list serves every cell of
// a column whatever the size.
class OffsetChoices {
public:
    // The image keeps a position in 16 bits, so a hand-edited size beyond
    // that offers no more positions than the image can hold.
    static constexpr std::size_t kMaxPositions = 65536;

    explicit OffsetChoices(std::int32_t arraySize = 0);

    std::size_t count() const { return m_positions + 1; }
    std::string text(std::size_t item) const;

    // The item that shows exactly `text`, or nothing for a text the list does
    // not offer: a position beyond the array ("450" after the array shrank to
    // 100), another spelling of one ("007", " 7") or any other text.
    std::optional<std::size_t> find(std::string_view text) const;

private:
    std::size_t m_positions = 0;
};

} // namespace qs
