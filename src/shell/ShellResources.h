#pragma once

#include <QPixmap>

namespace qs::ui {

// The maker's logo, the program's window icon and the About window's
// picture. Compiled in as pixels (resources/logo.png, converted at build
// time), so that the first window shows it without decoding an image.
QPixmap logoPixmap();

} // namespace qs::ui
