#include "widgets/closingpress.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

namespace {

class ClosingPressFilter : public QObject {
public:
    ClosingPressFilter(QMenu *menu, QWidget *opener) : QObject(menu), menu(menu), opener(opener) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != menu || event->type() != QEvent::MouseButtonPress)
            return false;
        const auto *press = static_cast<QMouseEvent *>(event);
        if (menu->rect().contains(press->pos()))
            return false;
        QWidget *target = QApplication::widgetAt(press->globalPos());
        if (!target || target->window() == menu || (opener && (target == opener || opener->isAncestorOf(target))))
            return false;
        QWidget *native = target->internalWinId() ? target : target->nativeParentWidget();
        QWindow *window = native ? native->windowHandle() : nullptr;
        if (!window)
            return false;
        // Posted: it is handled once the menu has closed (its own loop ends with this press).
        const QPointF local = window->mapFromGlobal(press->globalPos());
        QCoreApplication::postEvent(window, new QMouseEvent(QEvent::MouseButtonPress, local, local, press->screenPos(),
                                                            press->button(), press->buttons(), press->modifiers()));
        return false;
    }

private:
    QMenu *menu;
    QPointer<QWidget> opener;
};

} // namespace

void PassOnClosingPress(QMenu *menu, QWidget *opener)
{
    // Qt's own replay of that press is not reliable on every platform; ours replaces it.
    menu->setAttribute(Qt::WA_NoMouseReplay);
    menu->installEventFilter(new ClosingPressFilter(menu, opener));
}
