#include "offsets/SlaveColour.h"

#include <cmath>
#include <cstdio>

namespace qs {
namespace {

// Hue in degrees, saturation and value from 0 to 255, turned into RGB with
// the arithmetic of the window toolkit's HSV colours (16-bit channels), so
// that the window and the report show the very same colour.
RgbColour fromHsv(int hue, int saturation, int value)
{
    constexpr double kMax = 65535.0;
    const double h = hue * 100 / 6000.0;
    const double s = saturation * 0x101 / kMax;
    const double v = value * 0x101 / kMax;
    const int i = static_cast<int>(h);
    const double f = h - i;
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * f);
    const double t = v * (1.0 - s * (1.0 - f));
    // Red, green and blue in each sixth of the hue circle.
    const double sectors[6][3] = { { v, t, p }, { q, v, p }, { p, v, t }, { p, q, v }, { t, p, v }, { v, p, q } };
    const double* rgb = sectors[i % 6];
    // 16-bit channels, then down to 8 bits as the toolkit rounds them.
    const auto channel = [](double c) {
        const unsigned wide = static_cast<unsigned>(std::lround(c * kMax));
        return static_cast<std::uint8_t>((wide - (wide >> 8) + 0x80) >> 8);
    };
    return { channel(rgb[0]), channel(rgb[1]), channel(rgb[2]) };
}

} // namespace

RgbColour slaveColour(unsigned slaveId)
{
    const int hue = static_cast<int>(static_cast<double>(slaveId) * 137.508) % 360;
    return fromHsv(hue, 110, 245);
}

std::string colourText(const RgbColour& colour)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", unsigned { colour.red }, unsigned { colour.green },
        unsigned { colour.blue });
    return text;
}

} // namespace qs
