/*
 * Catches key presses whose text is "." before an address field handles them, and either moves the
 * focus or drops the key. One filter object serves the whole row, comparing the watched object
 * with its stored fields to find the position.
 */
#include "common/gui/AddressFields.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace qs::ui {
namespace {

// Lives as a child of the row's first field, so it goes with the row.
class DotFilter : public QObject {
public:
    DotFilter(const std::array<QLineEdit*, 4>& row, LastFieldDot last)
        : QObject(row[0])
        , m_row(row)
        , m_last(last)
    {
        for (QLineEdit* field : m_row)
            field->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->text() != QStringLiteral("."))
            return QObject::eventFilter(watched, event);
        for (std::size_t i = 0; i + 1 < m_row.size(); ++i) {
            if (watched == m_row[i]) {
                // The key is consumed even when moveTo() leaves the focus where it is.
                moveTo(*m_row[i + 1]);
                return true;
            }
        }
        if (watched == m_row.back() && m_last == LastFieldDot::Swallowed)
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    static void moveTo(QLineEdit& next)
    {
        // A field that is disabled, hidden or out of the Tab order is not skipped in favour of a
        // later one.
        if (!next.isEnabled() || !next.isVisible() || (next.focusPolicy() & Qt::TabFocus) == 0)
            return;
        next.setFocus(Qt::TabFocusReason);
        next.selectAll(); // ready to be typed over, as after Tab
    }

    std::array<QLineEdit*, 4> m_row;
    LastFieldDot m_last;
};

} // namespace

void useDotToAdvance(const std::array<QLineEdit*, 4>& row, LastFieldDot last)
{
    // Owned by row[0] through its QObject parent, so no pointer is kept.
    new DotFilter(row, last);
}

} // namespace qs::ui
