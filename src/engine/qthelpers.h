#pragma once
// Small glue around the display widget: the graphics window of a native
// window id, keyboard modifiers for libobs, the data-stream form of scene references, and list
// rows that carry widgets. GUI thread.

#include <QDataStream>
#include <QtGui/qwindowdefs.h>

#include <obs.hpp>

class QListWidget;
class QListWidgetItem;
class QWidget;

void ToGraphicsWindow(WId id, gs_window &window);
uint32_t TranslateKeyModifiers(Qt::KeyboardModifiers modifiers);   // INTERACT_* flags

// A scene as its name; an item as its scene's name then its source's name.
QDataStream &operator<<(QDataStream &out, const OBSScene &scene);
QDataStream &operator>>(QDataStream &in, OBSScene &scene);
QDataStream &operator<<(QDataStream &out, const OBSSceneItem &item);
QDataStream &operator>>(QDataStream &in, OBSSceneItem &item);

// Each deletes a row's item widget before the row goes.
QListWidgetItem *TakeRowItem(QListWidget *list, int row);   // the caller owns the item
void DisposeRowItem(QListWidget *list, QListWidgetItem *item);
void DisposeAllRows(QListWidget *list);
