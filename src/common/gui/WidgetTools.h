#pragma once

#include <functional>

class QWidget;

namespace qs::ui {

// Moves a top-level window to the middle of the screen it is on. Called when
// the window is shown, once its size is known.
void centreOnScreen(QWidget& window);

// Runs `handler` when the left mouse button is released over `widget`, the
// way a button is clicked; for labels and pictures that act as links.
void onClick(QWidget& widget, std::function<void()> handler);

} // namespace qs::ui
