#pragma once

#include <cstdint>
#include <string>

namespace qs {

struct RgbColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// The colour of a slave's cells on the Map page and in the report: a pale
// colour per slave ID, far apart for neighbouring IDs (hues a golden angle
// apart), so the black ID stays readable on it and a slave keeps its colour
// between openings and between the window and the printout.
RgbColour slaveColour(unsigned slaveId);

// "#rrggbb".
std::string colourText(const RgbColour& colour);

} // namespace qs
