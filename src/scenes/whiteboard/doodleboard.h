#pragma once
// The whiteboard's tool controller. It owns no window: it makes the tool bar's buttons for a host to
// lay out, keeps the current tool, runs the tool pop-ups, binds a fresh "drawing_tool" source to a
// board item and drives it, turns preview input into the source's input, and (in the document
// mode) converts documents into pages shown as the board's background. DoodleBoardSub is the
// lecture window's overlay over the current scene. GUI thread only.

#include "scenes/documents/imagefiles.h"
#include "scenes/modes/previewinput.h"
#include "scenes/whiteboard/drawingtoolsourcewrap.h"

#include <QColor>
#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <memory>

class QAbstractButton;
class QAbstractItemView;
class QButtonGroup;
class QEvent;
class QInputEvent;
class QPushButton;
class QWidget;
class SceneItem;
class TQWaitingMask;

// Modifier bits of libobs's interaction events.
uint32_t TranslateModifiers(const QInputEvent *event, bool pointer);
uint32_t TranslateMouseModifiers(const QMouseEvent *event);

class DoodleBoard : public QObject {
    Q_OBJECT
public:
    DoodleBoard(QAbstractItemView *pageList, QObject *parent);
    ~DoodleBoard() override;

    QList<QWidget *> ToolButtons() const;
    void BindItem(SceneItem *item);
    void AttachToCurrentScene();
    void SetBackgroundImage(const QString &path);
    void UpdateCursor(bool reset);

    SceneItem *BoardItem() const { return boardItem; }
    DrawingToolSourceWrap *SourceWrap() const { return wrap.get(); }
    QString IconsFolder() const { return iconsFolder; }
    QString DefaultSymbol() const { return defaultSymbol; }
    QPushButton *Button(const QString &objectName) const;
    ImageFiles PageFiles() const { return pageFiles; }

    // Input (true: consumed).
    bool mousePressEvent(QMouseEvent *event);
    bool mouseReleaseEvent(QMouseEvent *event);
    bool mouseDoubleClickEvent(QMouseEvent *event);
    bool mouseMoveEvent(QMouseEvent *event);
    bool wheelEvent(QWheelEvent *event);
    bool focusInEvent(QFocusEvent *event);
    bool focusOutEvent(QFocusEvent *event);
    bool keyPressEvent(QKeyEvent *event);
    bool keyReleaseEvent(QKeyEvent *event);
    bool enterEvent(QEvent *event);
    bool leaveEvent(QEvent *event);

    // Where the symbols are installed: the application's data folder.
    static QString SymbolsFolder();

Q_SIGNALS:
    void ChangeCursorShape(QPixmap icon);

public Q_SLOTS:
    void ChangeSymbolPath(QString path);
    void ChangePenMode(QString mode);
    void ChangePenColor(QColor color);
    void SelectPenColor();
    void SelectPenWidth();
    void SelectShape();
    void SelectSymbol();
    void SelectFontSize();
    void OpenDoc();
    void PageUp();
    void PageDown();
    void ParserThreadFinished();
    void EnablePageButton(bool enable);
    void RowChanged(QModelIndex current, QModelIndex previous);
    void Undo();
    void Redo();
    void Clear();
    void ChangePencilMode();
    void ChangeEraserMode();
    void ChangeLaserMode();
    void ChangeShapeMode();
    void ChangeTextMode();
    void ChangeSymbolMode();
    void EraserSelect();
    void ChangeFontToSmall();
    void ChangeFontToMedium();
    void ChagneFontToLarge();

protected:
    QPointer<QPushButton> eraserBtn;
    QPointer<QPushButton> penBtn;
    QPointer<QPushButton> shapeBtn;
    QPointer<QPushButton> symbolBtn;
    QPointer<QPushButton> fontBtn;
    QPointer<QPushButton> colorBtn;
    QPointer<QPushButton> prevBtn;
    QPointer<QPushButton> nextBtn;
    QPointer<QPushButton> docBtn;
    QPointer<QPushButton> undoBtn;
    QPointer<QPushButton> redoBtn;

private:
    bool SendClick(QMouseEvent *event, bool mouseUp, uint32_t clicks);

    SceneItem *boardItem = nullptr;
    std::unique_ptr<DrawingToolSourceWrap> wrap;
    bool pressed = false;
    ImageFiles pageFiles;
    QPointer<QAbstractItemView> pageList;
    QPointer<TQWaitingMask> preparing;   // over the page list while a document is made into pages
    QString documentFolder;              // where the teacher last opened a document
    QPointer<QAbstractButton> lastToolButton;
    QPointer<QWidget> spacer1;   // the host's once placed
    QPointer<QWidget> spacer2;
    QButtonGroup *toolGroup = nullptr;
    QString iconsFolder;
    QString defaultSymbol;
};

class DoodleBoardSub : public DoodleBoard, public PreviewInputTarget {
    Q_OBJECT
public:
    explicit DoodleBoardSub(QObject *parent);
    void Open();
    void Close();
    bool IsOpen() const override { return open; }

    bool mousePressEvent(QMouseEvent *e) override { return DoodleBoard::mousePressEvent(e); }
    bool mouseReleaseEvent(QMouseEvent *e) override { return DoodleBoard::mouseReleaseEvent(e); }
    bool mouseDoubleClickEvent(QMouseEvent *e) override { return DoodleBoard::mouseDoubleClickEvent(e); }
    bool mouseMoveEvent(QMouseEvent *e) override { return DoodleBoard::mouseMoveEvent(e); }
    bool wheelEvent(QWheelEvent *e) override { return DoodleBoard::wheelEvent(e); }
    bool focusInEvent(QFocusEvent *e) override { return DoodleBoard::focusInEvent(e); }
    bool focusOutEvent(QFocusEvent *e) override { return DoodleBoard::focusOutEvent(e); }
    bool keyPressEvent(QKeyEvent *e) override { return DoodleBoard::keyPressEvent(e); }
    bool keyReleaseEvent(QKeyEvent *e) override { return DoodleBoard::keyReleaseEvent(e); }
    bool enterEvent(QEvent *e) override { return DoodleBoard::enterEvent(e); }
    bool leaveEvent(QEvent *e) override { return DoodleBoard::leaveEvent(e); }

private:
    bool open = false;
};
