#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qs::test {

// A `candump -l` log as text, built frame by frame as the predefined
// master/slave connection set carries them; each frame 1 ms after the last.
class CandumpText {
public:
    using Bytes = std::vector<std::uint8_t>;

    CandumpText& frame(std::uint32_t id, const Bytes& data)
    {
        char head[48];
        std::snprintf(head, sizeof head, "(%lld.%06lld) can0 %03X#", static_cast<long long>(m_micro / 1000000),
            static_cast<long long>(m_micro % 1000000), static_cast<unsigned>(id));
        m_text += head;
        for (const std::uint8_t byte : data) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(byte));
            m_text += hex;
        }
        m_text += '\n';
        m_micro += 1000;
        return *this;
    }

    // The master's poll command to `mac`, then the slave's response, each a
    // frame or (above 8 bytes) fragments of 7.
    CandumpText& poll(std::uint32_t mac, std::size_t outputBytes, std::size_t inputBytes)
    {
        return pollCommand(mac, outputBytes).pollResponse(mac, inputBytes);
    }
    CandumpText& pollCommand(std::uint32_t mac, std::size_t bytes) { return message(0x400 | mac << 3 | 5, bytes); }
    CandumpText& pollResponse(std::uint32_t mac, std::size_t bytes) { return message(15u << 6 | mac, bytes); }

    // A duplicate MAC ID check by `mac`: port byte, vendor and serial number.
    CandumpText& duplicateMacCheck(std::uint32_t mac, std::uint16_t vendor, std::uint32_t serial)
    {
        return frame(0x400 | mac << 3 | 7,
            { 0, static_cast<std::uint8_t>(vendor), static_cast<std::uint8_t>(vendor >> 8),
                static_cast<std::uint8_t>(serial), static_cast<std::uint8_t>(serial >> 8),
                static_cast<std::uint8_t>(serial >> 16), static_cast<std::uint8_t>(serial >> 24) });
    }

    // Lets time pass without a frame.
    CandumpText& wait(std::int64_t microseconds)
    {
        m_micro += microseconds;
        return *this;
    }
    CandumpText& raw(std::string_view line)
    {
        m_text.append(line).append("\n");
        return *this;
    }
    const std::string& text() const { return m_text; }

private:
    // Bytes 0, 1, 2, ... in one frame, or fragments: type and count, then 7.
    CandumpText& message(std::uint32_t id, std::size_t bytes)
    {
        Bytes data;
        for (std::size_t i = 0; i < bytes; ++i)
            data.push_back(static_cast<std::uint8_t>(i));
        if (bytes <= 8)
            return frame(id, data);
        for (std::size_t from = 0, count = 0; from < bytes; from += 7, ++count) {
            const std::uint8_t type = from == 0 ? 0 : from + 7 >= bytes ? 2 : 1;
            Bytes fragment { static_cast<std::uint8_t>(type << 6 | (count & 0x3F)) };
            fragment.insert(fragment.end(), data.begin() + static_cast<std::ptrdiff_t>(from),
                data.begin() + static_cast<std::ptrdiff_t>(std::min(bytes, from + 7)));
            frame(id, fragment);
        }
        return *this;
    }

    std::string m_text;
    std::int64_t m_micro = 1436509052000000;
};

} // namespace qs::test
