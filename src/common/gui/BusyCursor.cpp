/*
 * Pushes a wait cursor when constructed and pops it when destroyed, so instances nest.
 */
#include "common/gui/BusyCursor.h"

#include <QApplication>

namespace qs::ui {

BusyCursor::BusyCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor()
{
    QApplication::restoreOverrideCursor();
}

} // namespace qs::ui
