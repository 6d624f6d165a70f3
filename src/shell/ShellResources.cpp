#include "shell/ShellResources.h"

#include "LogoPixels.h"

#include <QImage>

namespace qs::ui {

QPixmap logoPixmap()
{
    // The image only borrows the pixels; the pixmap takes its own copy.
    const QImage logo(reinterpret_cast<const uchar*>(pixels::kLogo), pixels::kLogoWidth, pixels::kLogoHeight,
        pixels::kLogoWidth * static_cast<int>(sizeof pixels::kLogo[0]), QImage::Format_ARGB32_Premultiplied);
    return QPixmap::fromImage(logo);
}

} // namespace qs::ui
