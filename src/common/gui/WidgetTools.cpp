#include "common/gui/WidgetTools.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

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

} // namespace

void centreOnScreen(QWidget& window)
{
    const QScreen* screen = window.screen();
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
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
