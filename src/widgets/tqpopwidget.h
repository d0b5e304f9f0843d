#pragma once
// Turns a widget into a pop-up: a menu holding only that widget, edge to edge, at the size of
// the widget's size hint when it is made. Closing it deletes it with its content. The caller
// places it and runs it with QMenu::exec. GUI thread only.

#include <QMenu>

class TQPopwidget : public QMenu {
public:
    TQPopwidget(QWidget *content, QWidget *parent = nullptr);
};
