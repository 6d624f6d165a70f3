#pragma once

#include <functional>

class QAbstractItemView;
class QWidget;

namespace qs::ui {

// Moves a top-level window to the middle of the screen it is on. Called when
// the window is shown, once its size is known.
void centreOnScreen(QWidget& window);

// Runs `handler` when the left mouse button is released over `widget`, the
// way a button is clicked; for labels and pictures that act as links.
void onClick(QWidget& widget, std::function<void()> handler);

// Writes the text of the cell being edited in `view` to its model and
// closes the editor, so that what the user is typing counts when a button is
// pressed without the grid losing the focus first (a shortcut, a click that
// does not take the focus).
void commitOpenEditor(QAbstractItemView& view);

} // namespace qs::ui
