#include "common/gui/Fonts.h"

#include <QFont>
#include <QStringList>

namespace qs::ui {

void useFontFallbacks()
{
    static const bool registered = [] {
        // DejaVu Sans comes from Bitstream Vera, drawn to Verdana's wide,
        // tall proportions; its condensed cut is as close to Tahoma.
        QFont::insertSubstitutions(
            QStringLiteral("Verdana"), { QStringLiteral("DejaVu Sans"), QStringLiteral("Bitstream Vera Sans") });
        QFont::insertSubstitutions(
            QStringLiteral("Tahoma"), { QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans") });
        return true;
    }();
    (void)registered;
}

} // namespace qs::ui
