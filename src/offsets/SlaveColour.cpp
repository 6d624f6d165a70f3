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
    double r = 0;
    double g = 0;
    double b = 0;
    if (i & 1) {
        const double q = v * (1.0 - s * f);
        switch (i) {
        case 1:
            r = q, g = v, b = p;
            break;
        case 3:
            r = p, g = q, b = v;
            break;
        default:
            r = v, g = p, b = q;
            break;
        }
    } else {
        const double t = v * (1.0 - s * (1.0 - f));
        switch (i) {
        case 0:
            r = v, g = t, b = p;
            break;
        case 2:
            r = p, g = v, b = t;
            break;
        default:
            r = t, g = p, b = v;
            break;
        }
    }
    // 16-bit channels, then down to 8 bits as the toolkit rounds them.
    const auto channel = [](double c) {
        const unsigned wide = static_cast<unsigned>(std::lround(c * kMax));
        return static_cast<std::uint8_t>((wide - (wide >> 8) + 0x80) >> 8);
    };
    return { channel(r), channel(g), channel(b) };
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
