#pragma once
// A splitter that can collapse a pane by moving the handle after it. GUI thread only.

#include <QSplitter>

class TQSplitter : public QSplitter {
    Q_OBJECT
public:
    explicit TQSplitter(QWidget *parent = nullptr);

    // Moves the handle after pane to 0 (collapse) or to the pane's minimum width.
    void SetCollapsed(QWidget *pane, bool collapse);
};
