#pragma once
// A list of one scene's items, the top row standing for the topmost item. A drop hands the whole new
// order to the scene in one atomic update; only left-button double clicks count. Each row holds its
// item's OBSSceneItem under Qt::UserRole. GUI thread only.

#include <QListWidget>

class SourceListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit SourceListWidget(QWidget *parent = nullptr);

    bool reordering = false;   // true only while the scene reorders inside a drop

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
