#pragma once
// A TQLogoPushButton that pops up a menu of named items (devices, for instance) and reports the
// chosen one through triggered(). GUI thread only.

#include "widgets/tqlogopushbutton.h"

#include <QStringList>

class TQPopupMenuButton : public TQLogoPushButton {
    Q_OBJECT
public:
    explicit TQPopupMenuButton(QWidget *parent = nullptr);

    // Shows the items modally and returns when the menu closes. An item shows its text up to
    // ":\\?"; the current item is checked and cannot be chosen. The menu opens below the anchor
    // (global coordinates) in the upper half of the primary screen and above it in the lower
    // half; with a null anchor at the button's bottom-right corner. An empty list shows nothing.
    // labels, when given (one per item), are shown in place of the items' own texts.
    void PopupMenu(QStringList items, QString current, const QRect &anchor, const QStringList &labels = QStringList());

    static const QString Separator;   // ":\\?"

Q_SIGNALS:
    void triggered(QString name);   // the whole chosen item

public Q_SLOTS:
    void OnActionTriggered();
};
