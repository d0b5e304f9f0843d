/*
 * Fills a temporary menu with checkable actions, each carrying its whole item as data, and runs it
 * in a nested event loop. A choice reaches OnActionTriggered() through sender(), which emits
 * triggered() with that data before PopupMenu() returns.
 */
#include "widgets/tqpopupmenubutton.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

const QString TQPopupMenuButton::Separator = QStringLiteral(":\\\\?");

TQPopupMenuButton::TQPopupMenuButton(QWidget *parent) : TQLogoPushButton(parent) {}

void TQPopupMenuButton::PopupMenu(QStringList items, QString current, const QRect &anchor, const QStringList &labels)
{
    QMenu menu;
    // Labels of any other count are ignored and the items' own texts are shown.
    const bool labelled = labels.size() == items.size();
    for (int i = 0; i < items.size(); ++i) {
        const QString &item = items.at(i);
        const int cut = item.indexOf(Separator);
        QAction *action = menu.addAction(labelled ? labels.at(i) : cut < 0 ? item : item.left(cut));
        action->setCheckable(true);
        action->setData(item);
        connect(action, &QAction::triggered, this, &TQPopupMenuButton::OnActionTriggered);
        // The whole item is compared, including the part after the separator.
        if (item == current) {
            action->setChecked(true);
            action->setEnabled(false);
        }
    }
    if (menu.actions().isEmpty())
        return;

    QPoint pos;
    if (anchor.isNull()) {
        pos = mapToGlobal(rect().bottomRight());
    } else {
        const int screenHeight = QGuiApplication::primaryScreen()->geometry().height();
        // On a screen 1080 high, an anchor centred at y 300 gets the menu below it, one at 700
        // above it by the menu's height.
        if (anchor.center().y() < screenHeight / 2)
            pos = anchor.bottomLeft();
        else
            pos = anchor.topLeft() - QPoint(0, menu.sizeHint().height());
    }
    menu.exec(pos);
}

void TQPopupMenuButton::OnActionTriggered()
{
    if (auto *action = qobject_cast<QAction *>(sender()))
        emit triggered(action->data().toString());
}
