#pragma once

namespace qs::ui {

// Makes the shell's pictures (":/shell/logo.png") available; call it before
// using one. Calling it again does nothing.
void loadShellResources();

} // namespace qs::ui
