#include "common/gui/WidgetTools.h"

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

} // namespace qs::ui
