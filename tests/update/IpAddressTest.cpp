#include "update/IpAddress.h"

#include <gtest/gtest.h>

#include <optional>

namespace qs {
namespace {

TEST(SplitIpAddress, AcceptsFourPartsFrom0To255AsWritten)
{
    struct Case {
        const char* text;
        std::optional<IpAddressParts> parts;
    };
    const Case cases[] = {
        { "192.168.0.5", IpAddressParts { "192", "168", "0", "5" } },
        { "10 . 0 . 0 . 7", IpAddressParts { "10", "0", "0", "7" } },
        { " \t10.0.0.7\r\n", IpAddressParts { "10", "0", "0", "7" } },
        { "192.168.000.001", IpAddressParts { "192", "168", "000", "001" } }, // kept as typed
        { "0.0.0.0", IpAddressParts { "0", "0", "0", "0" } },
        { "255.255.255.255", IpAddressParts { "255", "255", "255", "255" } },
        { "$C0.168.0.5", IpAddressParts { "$C0", "168", "0", "5" } }, // the whole-number rule reads hexadecimal
        { "192.168.0", std::nullopt }, // three parts
        { "192.168.0.256", std::nullopt },
        { "192.168.0.-1", std::nullopt },
        { "192.168.0.5.1", std::nullopt }, // five parts: the last reads 5.1, no whole number
        { "a.b.c.d", std::nullopt },
        { "192.168..5", std::nullopt }, // an empty part is no number
        { "192168005", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(splitIpAddress(c.text), c.parts);
    }
}

} // namespace
} // namespace qs
