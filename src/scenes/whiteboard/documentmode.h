#pragma once
// The lecture mode for presenting document pages and writing on them: the scene "SDocument" with
// one full-canvas item "IDocument" showing the whiteboard controller's drawing source, a document
// picture as its background. The mode hands its input to the controller. GUI thread only.

#include "scenes/modes/imode.h"

#include <QPointer>

class DoodleBoard;
class QAbstractItemView;

class DocumentMode : public IMode {
    Q_OBJECT
public:
    DocumentMode(SceneManage *scenes, QAbstractItemView *pageList, QObject *parent);   // key sequence Ctrl+4

    DoodleBoard *GetDoodleBoard() const { return board; }

    bool mousePressEvent(QMouseEvent *event) override;
    bool mouseReleaseEvent(QMouseEvent *event) override;
    bool mouseMoveEvent(QMouseEvent *event) override;
    bool mouseDoubleClickEvent(QMouseEvent *event) override;
    bool enterEvent(QEvent *event) override;
    bool leaveEvent(QEvent *event) override;
    bool wheelEvent(QWheelEvent *event) override;
    bool focusInEvent(QFocusEvent *event) override;
    bool focusOutEvent(QFocusEvent *event) override;
    bool keyPressEvent(QKeyEvent *event) override;
    bool keyReleaseEvent(QKeyEvent *event) override;
    SceneBase *GetScene() override;
    void Activate(IMode *previous) override;
    int Deactivate() override;
    QList<QWidget *> ToolWidgets() override;

public Q_SLOTS:
    void Clear();

private:
    // Made with the lecture window as parent; it may go before the mode.
    QPointer<DoodleBoard> board;
};
