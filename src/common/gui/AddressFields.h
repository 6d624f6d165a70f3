#pragma once

#include <array>

class QLineEdit;

namespace qs::ui {

// What a "." does in the fourth field of an address row.
enum class LastFieldDot {
    Swallowed, // never typed: the address is complete (the settings' octets)
    Typed, // typed like any other character (the update dialog's address)
};

// The "." key of a row of four address fields, so that "192.168.0.5" can be
// typed straight through: in the first three fields it is never typed and
// moves the focus to the next field of the row, when that field can take it,
// with its text selected to be typed over; in the fourth it does what `last`
// says. Every other key, and pasted text, passes unchanged.
void useDotToAdvance(const std::array<QLineEdit*, 4>& row, LastFieldDot last);

} // namespace qs::ui
