#pragma once

#include "common/Error.h"
#include "common/Sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qs::test {

// The SHA-256 of `bytes` in hexadecimal; a digest that cannot be taken fails
// the test.
inline std::string sha256Of(std::string_view bytes)
{
    std::string hex;
    const ErrorText error = sha256Hex(bytes, hex);
    EXPECT_FALSE(error) << *error;
    return hex;
}

} // namespace qs::test
