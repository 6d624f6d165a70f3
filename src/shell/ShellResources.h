#pragma once

#include <QPixmap>

namespace qs::ui {

// The maker's logo, the program's window icon and the About window's
// picture. Compiled in as pixels (resources/logo.png, converted at build
// time by qs-png-to-pixels), so that the first window shows it without
// decoding an image: decoding one first has Qt look through every image
// format plugin installed, loading some of them.
QPixmap logoPixmap();

} // namespace qs::ui
