#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qs {

inline constexpr const char* kOffsetNone = "None";

// The position an offset text names, -1 for "not passed": the one rule of
// the duplicate check, the Define Offset dialog and the image.
std::int32_t offsetPosition(std::string_view text);

// A list of texts, one per slave byte, most of them empty (mnemonics): only
// the others cost memory, so a map of 64 × 65535 bytes each way stays small.
class SparseTexts {
public:
    SparseTexts() = default;
    // `size` empty texts.
    explicit SparseTexts(std::size_t size)
        : m_size(size)
    {
    }

    std::size_t size() const { return m_size; }
    // The text of entry `index` (below size()), empty unless set.
    const std::string& operator[](std::size_t index) const;
    void set(std::size_t index, std::string_view text);

    // The entries that are not empty, by ascending index.
    const std::vector<std::pair<std::uint32_t, std::string>>& nonEmpty() const { return m_texts; }

    bool operator==(const SparseTexts& other) const { return m_size == other.m_size && m_texts == other.m_texts; }
    bool operator!=(const SparseTexts& other) const { return !(*this == other); }

private:
    std::size_t m_size = 0;
    std::vector<std::pair<std::uint32_t, std::string>> m_texts; // sorted by index
};

// The offset texts of one direction of a slave, one per byte. Most texts are
// "None" or a position in its plain decimal form ("0", "499"): those are kept
// as a number. Any other text ("abc", "007", "-1", "") is kept as it stands
// for its byte alone, so that it is shown and saved unchanged.
class OffsetList {
public:
    OffsetList() = default;
    // `size` bytes, all "None".
    explicit OffsetList(std::size_t size);

    std::size_t size() const { return m_positions.size(); }
    std::string text(std::size_t byte) const;
    // offsetPosition of the byte's text, without building it.
    std::int32_t position(std::size_t byte) const;
    void setText(std::size_t byte, std::string_view text);
    // The plain form of a position; a negative one sets "None".
    void setPosition(std::size_t byte, std::int32_t position);

    // The texts that are neither "None" nor a plain position, by ascending byte.
    const SparseTexts& otherTexts() const { return m_otherTexts; }

    bool operator==(const OffsetList& other) const
    {
        return m_positions == other.m_positions && m_otherTexts == other.m_otherTexts;
    }
    bool operator!=(const OffsetList& other) const { return !(*this == other); }

private:
    static constexpr std::int32_t kNone = -1;
    static constexpr std::int32_t kOther = -2; // the text is in m_otherTexts

    std::vector<std::int32_t> m_positions;
    SparseTexts m_otherTexts;
};

} // namespace qs
