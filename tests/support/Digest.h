#pragma once

#include "common/Expected.h"
#include "common/Sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qs::test {

// The SHA-256 of `bytes` in hexadecimal; a digest that cannot be taken fails
// the test.
inline std::string sha256Of(std::string_view bytes)
{
    const Expected<std::string> hex = sha256Hex(bytes);
    EXPECT_TRUE(hex) << hex.error();
    return hex.value_or("");
}

} // namespace qs::test
