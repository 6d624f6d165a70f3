#pragma once

#include "common/WholeNumber.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qs {

inline constexpr const char* kOffsetNone = "None";

// offsetPosition of a text that is not "None".
std::int32_t numberedOffsetPosition(std::string_view text);

// The position an offset text names, -1 for "not passed": the one rule of
// the duplicate check, the Define Offset dialog and the image. Inline for
// "None" and plain positions, which most rows of a map hold: every row read
// asks it.
inline std::int32_t offsetPosition(std::string_view text)
{
    if (text.size() == 4 && std::memcmp(text.data(), kOffsetNone, 4) == 0)
        return -1;
    // The other common text: a plain position.
    if (const std::optional<std::int32_t> plain = plainDecimalNumber(text))
        return *plain;
    return numberedOffsetPosition(text);
}

// Data that copies of a list share until one of them changes it: the Define
// Offset dialog keeps the map as it was read beside the one being edited, and
// only the lists edited cost a second copy.
template <typename T> class SharedUntilChanged {
public:
    const T& get() const
    {
        static const T empty {};
        return m_data ? *m_data : empty;
    }
    T& change()
    {
        if (!m_data)
            m_data = std::make_shared<T>();
        else if (m_data.use_count() > 1)
            m_data = std::make_shared<T>(*m_data);
        return *m_data;
    }
    bool sameAs(const SharedUntilChanged& other) const { return m_data == other.m_data; }

private:
    std::shared_ptr<T> m_data;
};

// A list of texts, one per slave byte, most of them empty (mnemonics): only
// the others cost memory, their characters kept side by side, so a map of
// 64 × 65535 bytes each way stays small and a first opening touches little.
class SparseTexts {
public:
    SparseTexts() = default;
    // `size` empty texts.
    explicit SparseTexts(std::size_t size)
        : m_size(size)
    {
    }

    std::size_t size() const { return m_size; }
    // The text of entry `index` (below size()), empty unless set. Valid until
    // the list changes.
    std::string_view operator[](std::size_t index) const;
    void set(std::size_t index, std::string_view text);

    // Calls visit(index, text) for each entry that is not empty, by ascending
    // index, until it returns false.
    template <typename Visit> void visitNonEmpty(Visit visit) const
    {
        const Texts& texts = m_texts.get();
        for (const Entry& entry : texts.entries) {
            if (!visit(
                    std::size_t { entry.index }, std::string_view(texts.characters).substr(entry.start, entry.length)))
                return;
        }
    }
    bool allEmpty() const { return m_texts.get().entries.empty(); }

    bool operator==(const SparseTexts& other) const;
    bool operator!=(const SparseTexts& other) const { return !(*this == other); }

private:
    struct Entry {
        std::uint32_t index;
        std::uint32_t start; // in `characters`
        std::uint32_t length;
    };
    struct Texts {
        std::vector<Entry> entries; // sorted by index
        std::string characters; // a replaced text's characters stay behind until the next copy
    };

    std::size_t m_size = 0;
    SharedUntilChanged<Texts> m_texts;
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

    std::size_t size() const { return m_positions.get().size(); }
    std::string text(std::size_t byte) const;
    // offsetPosition of the byte's text, without building it. Inline: the
    // placement index asks it of every byte of a map.
    std::int32_t position(std::size_t byte) const
    {
        const std::int32_t value = m_positions.get()[byte];
        return value >= kNone ? value : otherPosition(byte);
    }
    void setText(std::size_t byte, std::string_view text);
    // The plain form of a position; a negative one sets "None".
    void setPosition(std::size_t byte, std::int32_t position);
    // setPosition for many bytes, given in ascending byte order, each once:
    // in one pass over the texts that are no position, not a search each.
    void setPositions(const std::vector<std::pair<std::size_t, std::int32_t>>& changes);

    // The texts that are neither "None" nor a plain position.
    const SparseTexts& otherTexts() const { return m_otherTexts; }

    bool operator==(const OffsetList& other) const
    {
        return (m_positions.sameAs(other.m_positions) || m_positions.get() == other.m_positions.get())
            && m_otherTexts == other.m_otherTexts;
    }
    bool operator!=(const OffsetList& other) const { return !(*this == other); }

private:
    void setValue(std::size_t byte, std::int32_t value);
    std::int32_t otherPosition(std::size_t byte) const;

    static constexpr std::int32_t kNone = -1;
    static constexpr std::int32_t kOther = -2; // the text is in m_otherTexts

    SharedUntilChanged<std::vector<std::int32_t>> m_positions;
    SparseTexts m_otherTexts;
};

} // namespace qs
