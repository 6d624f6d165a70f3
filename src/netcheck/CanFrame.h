#pragma once

#include <array>
#include <cstdint>

namespace qs::netcheck {

// One classic CAN frame as a listener receives it.
struct CanFrame {
    std::int64_t microseconds = 0; // receive time
    std::uint32_t id = 0;
    bool extended = false; // a 29-bit identifier, which DeviceNet never uses
    bool remote = false;
    std::uint8_t size = 0; // data bytes, 0 to 8
    std::array<std::uint8_t, 8> data {};
};

} // namespace qs::netcheck
