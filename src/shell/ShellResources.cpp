#include "shell/ShellResources.h"

#include "LogoPixels.h"

#include <QImage>

namespace qs::ui {

QPixmap logoPixmap()
{
    // The image and the pixmap share the pixels, which live for the whole run
    // and are read-only: Qt copies them before anything would write to them.
    const QImage logo(reinterpret_cast<const uchar*>(pixels::kLogo), pixels::kLogoWidth, pixels::kLogoHeight,
        pixels::kLogoWidth * static_cast<int>(sizeof pixels::kLogo[0]), QImage::Format_ARGB32_Premultiplied);
    return QPixmap::fromImage(logo);
}

} // namespace qs::ui
