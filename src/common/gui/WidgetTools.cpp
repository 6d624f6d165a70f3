#include "common/gui/WidgetTools.h"

#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QChildEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QTableView>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace qs::ui {
namespace {

// Lives as a child of the widget it watches, so it goes with it.
class ClickFilter : public QObject {
public:
    explicit ClickFilter(QWidget& widget, std::function<void()> handler)
        : QObject(&widget)
        , m_widget(widget)
        , m_handler(std::move(handler))
    {
        widget.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_widget && event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && m_widget.rect().contains(mouse->position().toPoint())) {
                m_handler();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& m_widget;
    std::function<void()> m_handler;
};

// Tab moves from cell to cell inside a grid, and leaves it after its last
// cell (Shift+Tab before its first); Ctrl+Tab and Ctrl+Shift+Tab always
// leave, so a grid never traps the keyboard. For a spreadsheet's keys,
// Return (with or without an editor) moves down a row.
class GridTabFilter : public QObject {
public:
    GridTabFilter(QAbstractItemView& view, bool returnMovesDown)
        : QObject(&view)
        , m_view(view)
        , m_viewport(view.viewport())
        , m_returnMovesDown(returnMovesDown)
    {
        view.installEventFilter(this);
        m_viewport->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_viewport && event->type() == QEvent::ChildAdded) {
            watchEditor(static_cast<QChildEvent*>(event)->child());
            return QObject::eventFilter(watched, event);
        }
        const bool inEditor = watched != &m_view && watched != m_viewport;
        if (inEditor && (event->type() == QEvent::Show || event->type() == QEvent::FocusIn))
            watchBeforeDelegate(watched);
        if ((watched != &m_view && !inEditor) || event->type() != QEvent::KeyPress || m_leaving)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (m_returnMovesDown && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (inEditor)
                commitOpenEditor(m_view);
            moveDown();
            return true;
        }
        const bool backward = key->key() == Qt::Key_Backtab
            || (key->key() == Qt::Key_Tab && key->modifiers().testFlag(Qt::ShiftModifier));
        if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
            return QObject::eventFilter(watched, event);
        const bool always = key->modifiers().testFlag(Qt::ControlModifier);
        if (!always && !atEnd(backward))
            return QObject::eventFilter(watched, event);
        if (inEditor) // what is typed in the cell counts, then the grid is left
            commitOpenEditor(m_view);
        leave(backward);
        return true;
    }

private:
    // A cell's editor passes Tab to its delegate, which would go on to the
    // next cell, wrapping at the end. This filter watches every editor from
    // its making, and moves in front of the delegate's filter (installed
    // after it) when the editor is shown, so that it sees the key first.
    void watchEditor(QObject* child)
    {
        if (child->isWidgetType())
            child->installEventFilter(this);
    }

    void watchBeforeDelegate(QObject* editor)
    {
        if (editor->property(kFirstFilter).toBool())
            return;
        editor->setProperty(kFirstFilter, true);
        editor->removeEventFilter(this);
        editor->installEventFilter(this); // the last installed is asked first
    }

    static constexpr const char* kFirstFilter = "qs_gridTabFirst";

    bool atEnd(bool backward) const
    {
        const QModelIndex current = m_view.currentIndex();
        const QAbstractItemModel* model = m_view.model();
        if (!current.isValid() || model == nullptr)
            return true;
        const auto* table = qobject_cast<const QTableView*>(&m_view);
        int edgeColumn = -1;
        const int columns = model->columnCount(current.parent());
        for (int step = 0; step < columns; ++step) {
            const int column = backward ? step : columns - 1 - step;
            if (table == nullptr || !table->isColumnHidden(column)) {
                edgeColumn = column;
                break;
            }
        }
        const int edgeRow = backward ? 0 : model->rowCount(current.parent()) - 1;
        return current.row() == edgeRow && current.column() == edgeColumn;
    }

    // The view passes a plain Tab on to the window's focus chain once it no
    // longer moves between cells.
    void leave(bool backward)
    {
        m_leaving = true;
        const bool navigation = m_view.tabKeyNavigation();
        m_view.setTabKeyNavigation(false);
        QKeyEvent plain(
            QEvent::KeyPress, backward ? Qt::Key_Backtab : Qt::Key_Tab, backward ? Qt::ShiftModifier : Qt::NoModifier);
        m_view.setFocus(Qt::OtherFocusReason);
        QCoreApplication::sendEvent(&m_view, &plain);
        m_view.setTabKeyNavigation(navigation);
        m_leaving = false;
    }

    void moveDown()
    {
        const QModelIndex current = m_view.currentIndex();
        if (!current.isValid())
            return;
        const QModelIndex below = current.sibling(current.row() + 1, current.column());
        if (below.isValid())
            m_view.setCurrentIndex(below);
        m_view.setFocus(Qt::OtherFocusReason);
    }

    QAbstractItemView& m_view;
    // Kept, not asked for: the viewport's last events arrive while the view
    // is already being destroyed.
    QWidget* m_viewport;
    bool m_returnMovesDown;
    bool m_leaving = false;
};

// Keeps a label's whole text and shows as much of it as fits, eliding in the
// middle, where the two ends of a path tell most.
class ElidedText : public QObject {
public:
    explicit ElidedText(QLabel& label)
        : QObject(&label)
        , m_label(label)
    {
        setObjectName(QString::fromLatin1(kObjectName));
        label.installEventFilter(this);
    }

    static constexpr const char* kObjectName = "qs_elidedText";

    void setText(const QString& text)
    {
        m_text = text;
        update();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_label && event->type() == QEvent::Resize)
            update();
        return QObject::eventFilter(watched, event);
    }

private:
    void update()
    {
        const QString shown = m_label.fontMetrics().elidedText(m_text, Qt::ElideMiddle, m_label.contentsRect().width());
        m_label.setText(shown);
        m_label.setToolTip(shown == m_text ? QString() : m_text);
    }

    QLabel& m_label;
    QString m_text;
};

} // namespace

void setElidedText(QLabel& label, const QString& text)
{
    // The one keeper of this label's text, found by its name (it has no
    // meta-object of its own).
    auto* elided = static_cast<ElidedText*>(
        label.findChild<QObject*>(QString::fromLatin1(ElidedText::kObjectName), Qt::FindDirectChildrenOnly));
    if (elided == nullptr)
        elided = new ElidedText(label);
    elided->setText(text);
}

void pressWithCtrlReturn(QAbstractButton& button)
{
    // Held by the button, so that it counts only while the button is shown:
    // two buttons on two pages of one window may share the keys.
    for (const QKeySequence& keys :
        { QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter) }) {
        auto* shortcut = new QShortcut(keys, &button);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, &button, [&button] {
            if (button.isEnabled() && button.isVisible())
                button.click();
        });
    }
}

void pressWithReturnWhenFocused(QAbstractButton& button)
{
    class ReturnFilter : public QObject {
    public:
        explicit ReturnFilter(QAbstractButton& button)
            : QObject(&button)
            , m_button(button)
        {
            button.installEventFilter(this);
        }

        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched != &m_button || event->type() != QEvent::KeyPress)
                return QObject::eventFilter(watched, event);
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool returnKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (!returnKey || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !m_button.isEnabled())
                return QObject::eventFilter(watched, event);
            m_button.click();
            return true;
        }

    private:
        QAbstractButton& m_button;
    };
    new ReturnFilter(button);
}

void leaveGridAtEnds(QAbstractItemView& view)
{
    new GridTabFilter(view, false);
}

void useSpreadsheetKeys(QAbstractItemView& view)
{
    new GridTabFilter(view, true);
}

void centreOnScreen(QWidget& window)
{
    const QScreen* screen = window.screen();
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    // A window made for a larger screen, or shown at a larger scale, is
    // shrunk to the area, its frame included, as far as its minimum size lets it.
    const QSize frameExtra = window.frameGeometry().size() - window.size();
    const QSize fitted = window.size().boundedTo(area.size() - frameExtra).expandedTo(window.minimumSize());
    if (fitted != window.size())
        window.resize(fitted);
    QRect frame = window.frameGeometry();
    frame.moveCenter(area.center());
    // One still too large keeps its title bar on the screen.
    frame.moveTopLeft({ std::max(frame.left(), area.left()), std::max(frame.top(), area.top()) });
    window.move(frame.topLeft());
}

void onClick(QWidget& widget, std::function<void()> handler)
{
    new ClickFilter(widget, std::move(handler));
}

void commitOpenEditor(QAbstractItemView& view)
{
    const QModelIndex current = view.currentIndex();
    QWidget* editor = current.isValid() ? view.indexWidget(current) : nullptr;
    QAbstractItemDelegate* delegate = current.isValid() ? view.itemDelegateForIndex(current) : nullptr;
    if (editor == nullptr || delegate == nullptr)
        return;
    // As the delegate itself does when its editor loses the focus.
    Q_EMIT delegate->commitData(editor);
    Q_EMIT delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

} // namespace qs::ui
