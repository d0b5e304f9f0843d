/*
 * Connects a lecture mode to a DoodleBoard: input events, tool buttons and Clear are passed to the
 * board, and GetScene builds the mode's scene on first request and returns the same one
 * afterwards. Activation and deactivation switch the board's cursor. The board can disappear
 * before the mode, so calls to it are preceded by a test of the pointer.
 */
#include "scenes/whiteboard/documentmode.h"

#include "scenes/whiteboard/doodleboard.h"

#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>

#include <QAbstractItemView>

DocumentMode::DocumentMode(SceneManage *scenes, QAbstractItemView *pageList, QObject *parent)
    : IMode(scenes, parent)
{
    // The board's parent is the mode's parent, not the mode, so the two have separate lifetimes.
    board = new DoodleBoard(pageList, parent);
    SetShortcut(QKeySequence(Qt::CTRL + Qt::Key_4));
}

bool DocumentMode::mousePressEvent(QMouseEvent *event) { return board && board->mousePressEvent(event); }
bool DocumentMode::mouseReleaseEvent(QMouseEvent *event) { return board && board->mouseReleaseEvent(event); }

// Moves go to the board but stay the preview's too.
bool DocumentMode::mouseMoveEvent(QMouseEvent *event)
{
    // Returns false even after the board has used the move, so the caller goes on with its own
    // handling.
    if (board)
        board->mouseMoveEvent(event);
    return false;
}

bool DocumentMode::mouseDoubleClickEvent(QMouseEvent *event) { return board && board->mouseDoubleClickEvent(event); }
bool DocumentMode::enterEvent(QEvent *) { return false; }
bool DocumentMode::leaveEvent(QEvent *) { return false; }
bool DocumentMode::wheelEvent(QWheelEvent *event) { return board && board->wheelEvent(event); }
bool DocumentMode::focusInEvent(QFocusEvent *event) { return board && board->focusInEvent(event); }
bool DocumentMode::focusOutEvent(QFocusEvent *event) { return board && board->focusOutEvent(event); }
bool DocumentMode::keyPressEvent(QKeyEvent *event) { return board && board->keyPressEvent(event); }
bool DocumentMode::keyReleaseEvent(QKeyEvent *event) { return board && board->keyReleaseEvent(event); }

SceneBase *DocumentMode::GetScene()
{
    SceneManage *manager = Scenes();
    if (SceneBase *scene = manager->GetScene(QStringLiteral("SDocument")))
        return scene;
    SceneBase *scene = manager->CreateScene(QStringLiteral("SDocument"), QString::fromUtf8("文档模式场景"));
    if (!scene)
        return nullptr;
    SceneItem *item = scene->AddItem(QStringLiteral("IDocument"), QString::fromUtf8("文档"));
    // Binding creates the drawing source and its wrapper. It has to come before
    // SetBackgroundImage, which does nothing while there is no wrapper.
    if (board)
        board->BindItem(item);
    item->SetOrder(OrderMoveBottom);
    item->SetLocked(true);
    if (board)
        board->SetBackgroundImage(QStringLiteral(":/lecture/tq_lecture/class/document.jpg"));
    return scene;
}

void DocumentMode::Activate(IMode *previous)
{
    IMode::Activate(previous);
    // Sends the cursor of the checked tool; Deactivate sends the empty one.
    if (board)
        board->UpdateCursor(false);
}

int DocumentMode::Deactivate()
{
    const int result = IMode::Deactivate();
    if (board)
        board->UpdateCursor(true);
    return result;
}

QList<QWidget *> DocumentMode::ToolWidgets() { return board ? board->ToolButtons() : QList<QWidget *>(); }

void DocumentMode::Clear()
{
    if (board)
        board->Clear();
}
