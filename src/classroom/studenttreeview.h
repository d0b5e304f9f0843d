#pragma once
// The student tree of the student list panel. It owns the filter proxy and the row painter, and
// turns a mouse press into an icon click: the press repaints the view at once with `pressed` set,
// and the row whose icon lies under the pointer acts during that paint. GUI thread only.

#include <QTreeView>

class SqlBaseModel;
class StudentFilterModel;
class StudentItemDelegate;

class StudentTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit StudentTreeView(QWidget *parent = nullptr);

    void SetSourceModel(SqlBaseModel *model);   // not owned
    bool IsPopMenuVisible() const;

    StudentFilterModel *GetFilterModel() const { return filter; }
    StudentItemDelegate *GetDelegate() const { return delegate; }

    // True only during the repaint a press makes; the painter clears it when it acts on the press.
    bool IsPressed() const { return pressed; }
    void ClearPressed() { pressed = false; }
    // Where the pointer was last seen over the viewport (viewport coordinates); off the viewport
    // (-1, -1). Kept from the mouse events, as asking the display server on every row of a
    // repaint would cost a round trip per row.
    QPoint PointerPos() const { return pointerPos; }

public Q_SLOTS:
    void SetFilterWord(QString keyword);
    void IndexClicked(QModelIndex index);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    bool pressed = false;
    QPoint pointerPos{-1, -1};
    StudentFilterModel *filter;
    StudentItemDelegate *delegate;
};
