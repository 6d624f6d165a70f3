#pragma once

namespace qs::ui {

// The wait cursor for as long as it lives: around anything that blocks the
// user interface thread (an echo request, the updater's run).
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace qs::ui
