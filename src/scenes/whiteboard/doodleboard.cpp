/*
 * Runs a drawing board: it owns the tool buttons, translates Qt input into libobs events for a
 * drawing source, and shows converted document pages as that source's background. Button clicks
 * set the mode, colour, width or shape through the source wrapper, which exists only after
 * BindItem, so most paths test for it. A document is converted on a thread; when that finishes,
 * its pages fill the page list, and each change of the list's current row sets the background. The
 * checked tool button doubles as the memory of the tool to return to after a conversion.
 */
#include "scenes/whiteboard/doodleboard.h"

#include "scenes/documents/docpagenavigation.h"
#include "scenes/whiteboard/svgicontable.h"
#include "scenes/whiteboard/tqselectors.h"

#include <obs-ext/drawingtool.h>
#include <scenes/modes/basicpreview.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>
#include <widgets/closingpress.h>
#include <widgets/tqmessagebox.h>
#include <widgets/tqpopwidget.h>
#include <widgets/tqwaitingmask.h>

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsColorizeEffect>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardPaths>
#include <QWheelEvent>

using namespace drawingtool;

namespace {

// Made without a parent: the window that places the button takes it over, and the board's
// destructor deletes it if none did.
QPushButton *ToolButton(const char *name, const QString &tip, bool checkable, bool flat = false)
{
    auto *button = new QPushButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(tip);
    button->setFixedSize(35, 35);
    button->setCheckable(checkable);
    button->setFlat(flat);
    return button;
}

// A page button is never narrower than 58 pixels nor than its text in the style sheet's font and
// padding: a fixed least width let a narrow row squeeze "Previous" over its neighbours.
class PageButtonWidget : public QPushButton {
public:
    using QPushButton::QPushButton;
    QSize minimumSizeHint() const override { return QPushButton::minimumSizeHint().expandedTo(QSize(58, 0)); }
};

QPushButton *PageButton(const char *name, const QString &text, const QString &tip, const QKeySequence &key)
{
    auto *button = new PageButtonWidget(text);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(tip);
    button->setFixedHeight(23);
    button->setFlat(true);
    button->setShortcut(key);
    return button;
}

// Takes up free width. In the order of ToolButtons one spacer follows the page buttons and the
// other ends the row.
QWidget *Spacer()
{
    auto *spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return spacer;
}

// The tool bar belongs to the window that placed it and may be gone before the board.
bool IsChecked(const QPointer<QPushButton> &button) { return button && button->isChecked(); }

// Where a pop-up of the given content size opens, from the button's global top-left corner.
QPoint Corner(QWidget *button) { return button->mapToGlobal(QPoint(0, 0)); }

// A pop-up deletes itself when closed by a choice; one dismissed otherwise goes afterwards.
TQPopwidget *NewPopup(QWidget *content)
{
    auto *popup = new TQPopwidget(content);
    popup->setStyleSheet(QStringLiteral("background-color: #2e2e3a; border: 1px solid #4d4a5d;"));
    return popup;
}

// The press that closes a tool's pop-up on the board is the tool's first use there.
void RunPopup(TQPopwidget *popup, QWidget *opener, const QPoint &at)
{
    // The pop-up may delete itself while exec runs, so the guard is tested instead of the raw
    // pointer.
    QPointer<TQPopwidget> guard(popup);
    // Has to be set up before exec, which does not return until the pop-up has closed.
    PassOnClosingPress(popup, opener);
    popup->exec(at);
    if (guard)
        guard->deleteLater();
}

} // namespace

// Translates the held modifier keys into libobs flags; Shift with Ctrl gives both bits. The keypad
// flag is left out for pointer events, where it has no meaning.
uint32_t TranslateModifiers(const QInputEvent *event, bool pointer)
{
    uint32_t flags = 0;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers & Qt::ShiftModifier)
        flags |= INTERACT_SHIFT_KEY;
    if (modifiers & Qt::ControlModifier)
        flags |= INTERACT_CONTROL_KEY;
    if (modifiers & Qt::AltModifier)
        flags |= INTERACT_ALT_KEY;
    if (!pointer && (modifiers & Qt::KeypadModifier))
        flags |= INTERACT_IS_KEY_PAD;
    return flags;
}

// Adds the buttons that are held, not the one that changed. Qt leaves the released button out of
// buttons() on a release, so SendClick passes that button separately.
uint32_t TranslateMouseModifiers(const QMouseEvent *event)
{
    uint32_t flags = TranslateModifiers(event, true);
    if (event->buttons() & Qt::LeftButton)
        flags |= INTERACT_MOUSE_LEFT;
    if (event->buttons() & Qt::MiddleButton)
        flags |= INTERACT_MOUSE_MIDDLE;
    if (event->buttons() & Qt::RightButton)
        flags |= INTERACT_MOUSE_RIGHT;
    return flags;
}

QString DoodleBoard::SymbolsFolder()
{
    // Taken from the executable's folder, so the working folder does not matter.
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("data/ze-vovizi/symbols"));
}

DoodleBoard::DoodleBoard(QAbstractItemView *list, QObject *parent) : QObject(parent), pageList(list)
{
    eraserBtn = ToolButton("eraserBtn", tr("eraser"), true);
    penBtn = ToolButton("penBtn", tr("pencil"), true);
    shapeBtn = ToolButton("shapeBtn", tr("shape"), true);
    symbolBtn = ToolButton("symbolBtn", tr("symbol"), true);
    fontBtn = ToolButton("fontBtn", tr("font"), true);
    colorBtn = ToolButton("colorBtn", tr("pen-color"), false);
    prevBtn = PageButton("prevBtn", tr("Previous"), QString::fromUtf8("上一页"), QKeySequence(Qt::Key_PageUp));
    nextBtn = PageButton("nextBtn", tr("Next"), QString::fromUtf8("下一页"), QKeySequence(Qt::Key_PageDown));
    docBtn = ToolButton("docBtn", tr("open document"), false);
    undoBtn = ToolButton("undoBtn", tr("Undo"), false, true);
    redoBtn = ToolButton("redoBtn", tr("recover"), false, true);

    // Exclusive: checking one of the five tools unchecks the others. EraserSelect uses this to
    // take back the check that a click has just made.
    toolGroup = new QButtonGroup(this);
    toolGroup->setExclusive(true);
    for (QPushButton *button : {penBtn.data(), eraserBtn.data(), shapeBtn.data(), symbolBtn.data(), fontBtn.data()})
        toolGroup->addButton(button);
    // The name matches the first entry in SelectShape, so the button has a shape before one is
    // picked.
    shapeBtn->setProperty(SLECTED_SHAPE, QStringLiteral("Roundness"));
    spacer1 = Spacer();
    spacer2 = Spacer();

    connect(eraserBtn, &QPushButton::clicked, this, &DoodleBoard::EraserSelect);
    // Slots run in the order they are connected, so the mode is set before the second slot opens
    // its pop-up and blocks. A press that closes the pop-up on the board therefore already draws
    // with the new tool. The eraser has a single slot, since its menu decides whether the mode
    // changes at all.
    connect(penBtn, &QPushButton::clicked, this, &DoodleBoard::ChangePencilMode);
    connect(penBtn, &QPushButton::clicked, this, &DoodleBoard::SelectPenWidth);
    connect(shapeBtn, &QPushButton::clicked, this, &DoodleBoard::ChangeShapeMode);
    connect(shapeBtn, &QPushButton::clicked, this, &DoodleBoard::SelectShape);
    connect(symbolBtn, &QPushButton::clicked, this, &DoodleBoard::ChangeSymbolMode);
    connect(symbolBtn, &QPushButton::clicked, this, &DoodleBoard::SelectSymbol);
    connect(fontBtn, &QPushButton::clicked, this, &DoodleBoard::ChangeTextMode);
    connect(fontBtn, &QPushButton::clicked, this, &DoodleBoard::SelectFontSize);
    connect(colorBtn, &QPushButton::clicked, this, &DoodleBoard::SelectPenColor);
    connect(prevBtn, &QPushButton::clicked, this, &DoodleBoard::PageUp);
    connect(nextBtn, &QPushButton::clicked, this, &DoodleBoard::PageDown);
    connect(docBtn, &QPushButton::clicked, this, &DoodleBoard::OpenDoc);
    connect(undoBtn, &QPushButton::clicked, this, &DoodleBoard::Undo);
    connect(redoBtn, &QPushButton::clicked, this, &DoodleBoard::Redo);

    // Symbols live in the application's own data folder, never above it.
    iconsFolder = SymbolsFolder();
    const QDir icons(iconsFolder);
    // Each subfolder that has files overwrites the default, so it is the first listed file of the
    // last such folder. With unsorted listings that choice depends on the file system.
    for (const QString &sub : icons.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        const QDir dir(icons.filePath(sub));
        const QStringList files = dir.entryList(QDir::Files, QDir::Unsorted);
        if (!files.isEmpty())
            defaultSymbol = dir.absoluteFilePath(files.first());
    }
}

// Widgets the host never placed are still the board's. The pages go with the board, and so do
// those of a conversion still running (ended now) or ended but not yet taken. Page folders are
// removed away from the GUI thread: a document's pages may be many.
DoodleBoard::~DoodleBoard()
{
    // Conversion threads are direct children of the board, so this finds those still running as
    // well as those whose result has not been taken.
    for (ImageParserThread *thread : findChildren<ImageParserThread *>(QString(), Qt::FindDirectChildrenOnly)) {
        thread->Stop();
        // The path is copied out before the thread, which holds the file list, is deleted.
        const QString folder = thread->Files().Directory().absolutePath();
        delete thread;
        DiscardPageFolder(folder);
    }
    DiscardPageFolder(pageFiles.Directory().absolutePath());
    for (QWidget *widget : ToolButtons()) {
        // A widget with a parent is deleted by that parent; deleting it here would take it out of
        // a window that may still be in use.
        if (widget && !widget->parent())
            delete widget;
    }
}

// Gives the widgets in tool bar order. An entry is null once the window that held the widget has
// destroyed it, so callers have to test each one.
QList<QWidget *> DoodleBoard::ToolButtons() const
{
    return {prevBtn, nextBtn, spacer1, colorBtn, eraserBtn, penBtn, shapeBtn, symbolBtn, fontBtn, undoBtn, redoBtn,
            docBtn, spacer2};
}

// Null when no button has the name or when it has already been destroyed.
QPushButton *DoodleBoard::Button(const QString &objectName) const
{
    for (QWidget *widget : ToolButtons()) {
        if (widget && widget->objectName() == objectName)
            return qobject_cast<QPushButton *>(widget);
    }
    return nullptr;
}

void DoodleBoard::BindItem(SceneItem *item)
{
    if (!item)
        return;
    // A board gets a new drawing source with each binding, under a name not yet in use, so two
    // boards do not share their strokes.
    OBSSource source = CreateUniqueSource(SourceId);
    boardItem = item;
    item->BindSource(source);
    item->FitToCanvas();
    // The previous wrapper, and with it its source reference, goes with a new binding.
    wrap = std::make_unique<DrawingToolSourceWrap>(source);
    // The new wrapper does not know the colour chosen earlier, so the one kept on the button is
    // sent again. This has to follow the creation of the wrapper, without which ChangePenColor
    // returns early. If no colour was stored, the QColor is invalid and is ignored.
    if (colorBtn)
        ChangePenColor(QColor(colorBtn->property(COLOR).toString()));
}

void DoodleBoard::AttachToCurrentScene()
{
    SceneBase *scene = SceneManage::Instance()->CurrentScene();
    if (!scene)
        return;
    // AddItem removes an item of the same name first, so attaching twice leaves one board in the
    // scene.
    SceneItem *item = scene->AddItem(QStringLiteral("doodleBoard"), QString::fromUtf8("画板"));
    BindItem(item);
    // On top, because mousePressEvent accepts a press only where the board is the topmost item. It
    // stays hidden until DoodleBoardSub::Open finds it by its name and shows it.
    item->SetOrder(OrderMoveTop);
    item->SetVisible(false);
    SetBackgroundImage(QStringLiteral(":/lecture/tq_lecture/class/doodleBoard.png"));
}

void DoodleBoard::SetBackgroundImage(const QString &path)
{
    if (wrap)
        wrap->changeImagePath(path);
}

// Emits the picture for the checked pen, eraser or shape tool. A reset, like a tool without a
// picture of its own, sends a null pixmap, so a receiver has to handle that as well.
void DoodleBoard::UpdateCursor(bool reset)
{
    QPixmap icon;
    if (!reset) {
        if (IsChecked(penBtn))
            icon = QPixmap(QStringLiteral(":/lecture/tq_lecture/class/cursor_pen.png"));
        else if (IsChecked(eraserBtn))
            icon = QPixmap(QStringLiteral(":/lecture/tq_lecture/class/cursor_eraser.png"));
        else if (IsChecked(shapeBtn))
            icon = QPixmap(QStringLiteral(":/lecture/tq_lecture/class/shape_cursor.png"));
    }
    emit ChangeCursorShape(icon);
}

void DoodleBoard::ChangeSymbolPath(QString path)
{
    if (wrap)
        wrap->changeSymbolPath(path);
    UpdateCursor(false);
}

// Passes the mode to the source and moves the check mark to match. Text, laser and waiting have no
// button in this list: they leave the checked button and lastToolButton as they are, and that is
// how EnablePageButton can find the tool again after waiting.
void DoodleBoard::ChangePenMode(QString mode)
{
    if (wrap)
        wrap->changePenMode(mode);
    QPushButton *button = nullptr;
    if (mode == QLatin1String(MODE_PENCIL))
        button = penBtn;
    else if (mode == QLatin1String(MODE_ERASER))
        button = eraserBtn;
    else if (mode == QLatin1String(MODE_SHAPE))
        button = shapeBtn;
    else if (mode == QLatin1String(MODE_SYMBOL))
        button = symbolBtn;
    if (button) {
        // setChecked does not emit clicked, so no pop-up opens from here.
        button->setChecked(true);
        lastToolButton = button;
    }
    UpdateCursor(false);
}

void DoodleBoard::ChangePenColor(QColor color)
{
    if (!color.isValid() || !wrap)
        return;
    if (colorBtn) {
        // The widget takes ownership of the effect and deletes the one it had, so a new one for
        // each colour does not pile up.
        auto *effect = new QGraphicsColorizeEffect;
        effect->setColor(color);
        colorBtn->setGraphicsEffect(effect);
        // Kept as "#rrggbb" on the button, where SelectPenColor reads the current colour and
        // BindItem the one to restore.
        colorBtn->setProperty(COLOR, color.name());
    }
    wrap->changePenColor(color);
}

void DoodleBoard::Undo()
{
    if (wrap)
        wrap->changeOperation(OPERATION_UNDO);
}

void DoodleBoard::Redo()
{
    if (wrap)
        wrap->changeOperation(OPERATION_REDO);
}

void DoodleBoard::Clear()
{
    if (wrap)
        wrap->changeOperation(OPERATION_CLEAN);
}

void DoodleBoard::ChangePencilMode() { ChangePenMode(QString::fromLatin1(MODE_PENCIL)); }
void DoodleBoard::ChangeEraserMode() { ChangePenMode(QString::fromLatin1(MODE_ERASER)); }
void DoodleBoard::ChangeLaserMode() { ChangePenMode(QString::fromLatin1(MODE_LASERPEN)); }
void DoodleBoard::ChangeShapeMode() { ChangePenMode(QString::fromLatin1(MODE_SHAPE)); }
void DoodleBoard::ChangeTextMode() { ChangePenMode(QString::fromLatin1(MODE_TEXT)); }
// Starts with the symbol the constructor found; the table opened by SelectSymbol then sends the
// path of the picked one.
void DoodleBoard::ChangeSymbolMode() { ChangeSymbolPath(defaultSymbol); }

void DoodleBoard::ChangeFontToSmall()
{
    if (wrap)
        wrap->changeFontSize(30);
}

void DoodleBoard::ChangeFontToMedium()
{
    if (wrap)
        wrap->changeFontSize(45);
}

void DoodleBoard::ChagneFontToLarge()
{
    if (wrap)
        wrap->changeFontSize(60);
}

// ---- pop-ups -----------------------------------------------------------------------------------

void DoodleBoard::SelectPenColor()
{
    // The button comes from the signal, so calling this slot directly does nothing.
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    const QColor current(button->property(COLOR).toString());
    auto *content = new QWidget;
    auto *layout = new QHBoxLayout(content);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(1);
    auto *left = new TQColorSelector(current,
                                     {QColor("#ff6600"), QColor("#3333cc"), QColor("#cc0000"), QColor("#000000")}, content);
    auto *right = new TQColorSelector(current,
                                      {QColor("#cc3399"), QColor("#ffff00"), QColor("#00ff00"), QColor("#ffffff")}, content);
    layout->addWidget(left);
    layout->addWidget(right);
    TQPopwidget *popup = NewPopup(content);
    // Picking a colour closes the pop-up, which lets exec return inside RunPopup.
    connect(left, &TQColorSelector::ColorSelected, popup, &QMenu::close);
    connect(right, &TQColorSelector::ColorSelected, popup, &QMenu::close);
    // Measured from the content, as the pop-up has not been shown yet. For a content of 80x42 and
    // a button at (500, 600) it opens at (480, 553): a quarter of the width to the left and 5
    // pixels clear above the button.
    const QSize size = content->sizeHint();
    // The pop-up is deleted later, never during this slot, so its selectors can still be read.
    RunPopup(popup, button, Corner(button) - QPoint(size.width() / 4, size.height() + 5));
    // The left row is asked first. If neither row has a valid colour, ChangePenColor ignores the
    // result and the pen stays as it was.
    const QColor chosen = left->SelectedColor().isValid() ? left->SelectedColor() : right->SelectedColor();
    ChangePenColor(chosen);
}

void DoodleBoard::SelectPenWidth()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    // The button's property is the memory of the width between openings; before a first choice it
    // reads as 0.
    auto *selector = new TQPenWidthSelector(button->property(PEN_WIDTH).toInt(), {1, 3, 5});
    TQPopwidget *popup = NewPopup(selector);
    connect(selector, &TQPenWidthSelector::WidthSelected, popup, &QMenu::close);
    RunPopup(popup, button, Corner(button) - QPoint(5, selector->sizeHint().height() + 5));
    const int width = selector->CurrentWidth();
    // A width of 0 or less is no choice, so the stored value and the pen are left alone.
    if (width > 0) {
        button->setProperty(PEN_WIDTH, width);
        if (wrap)
            wrap->changePenWidth(width);
    }
}

void DoodleBoard::SelectShape()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    auto *selector = new TQShapeSelector({Roundness, Rectangle, RightTriangle, IsoscelesTriangle, Line});
    TQPopwidget *popup = NewPopup(selector);
    connect(selector, &TQShapeSelector::ShapeSelected, popup, &QMenu::close);
    RunPopup(popup, button, Corner(button) - QPoint(-2, selector->sizeHint().height() + 5));
    // The index serves twice, for the name here and for the cast to GEOMETRY below, so this list
    // has to keep the order of that enum. Number 2, for example, is "RightTriangle".
    static const char *const names[] = {"Roundness", "Rectangle", "RightTriangle", "IsoscelesTriangle", "Line"};
    const int shape = selector->CurrentShape();
    // Anything outside the five names, such as a negative number for no choice, would read past
    // the array.
    if (shape < 0 || shape > 4)
        return;
    button->setProperty(SLECTED_SHAPE, QString::fromLatin1(names[shape]));
    // Qt does not evaluate property selectors again when a dynamic property changes, so the sheet
    // is set once more to restyle the button.
    button->setStyleSheet(button->styleSheet());
    if (wrap)
        wrap->changeShape(GEOMETRY(shape));
}

void DoodleBoard::SelectSymbol()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    // The menu lives on the stack and owns the table, so both are gone when this returns. The
    // choice therefore arrives by signal while the menu is open and is not read afterwards.
    QMenu menu;
    auto *table = new SVGIconTable(iconsFolder, &menu);
    connect(table, &SVGIconTable::iconSelected, this, &DoodleBoard::ChangeSymbolPath);
    // The table is a plain child, not a menu action, so the menu would not make room for it by
    // itself.
    menu.setFixedSize(table->size());
    table->move(0, 0);
    PassOnClosingPress(&menu, button);
    // The menu's bottom-right corner meets the button's top-right one: with that corner at (535,
    // 600) and a table of 200x150, it opens at (335, 450).
    const QPoint corner = button->mapToGlobal(QPoint(button->width(), 0));
    menu.exec(corner - QPoint(table->width(), table->height()));
}

void DoodleBoard::SelectFontSize()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    QMenu menu;
    menu.setStyleSheet(QStringLiteral("QMenu { background-color: #666666; margin: 2px; }"
                                      "QMenu::item { color: #cff0ff; padding: 4px 25px 4px 20px; border: none; }"
                                      "QMenu::item:selected { border-color: none; background: #66789a; }"));
    menu.addAction(tr("S"), this, &DoodleBoard::ChangeFontToSmall);
    menu.addAction(tr("M"), this, &DoodleBoard::ChangeFontToMedium);
    menu.addAction(tr("L"), this, &DoodleBoard::ChagneFontToLarge);
    // Puts the menu's bottom edge at the button's top; exec below then centres it on the button
    // and lifts it by 2. For a button 35 wide and a menu 65 wide the shift is (35 - 65) / 2 = -15.
    QRect area(QPoint(), menu.sizeHint());
    area.moveBottomLeft(Corner(button));
    PassOnClosingPress(&menu, button);
    menu.exec(area.topLeft() + QPoint((button->width() - menu.sizeHint().width()) / 2, -2));
}

void DoodleBoard::EraserSelect()
{
    // The click has already checked the eraser although the mode has not changed, so the check
    // goes back to the last recorded tool. Choosing "Partial deleted" checks the eraser again
    // through ChangePenMode; "Delete All", or closing the menu, leaves the tool alone.
    if (lastToolButton)
        lastToolButton->setChecked(true);
    if (!eraserBtn)
        return;
    QMenu menu;
    menu.setStyleSheet(QStringLiteral(
        "QMenu { border: 1px solid #4e4b4c; font: 12px; color: #666666; background-color: #2e2e3a; }"
        "QMenu::item { background-color: #2e2e3a; padding: 2px 25px 2px 20px; border: 1px solid transparent; }"
        "QMenu::item:selected { background-color: #2e2e3a; color: #bebeca; }"
        "QMenu::separator { height: 1px; background: #cccccc; margin-left: 15px; margin-right: 12px; }"));
    menu.addAction(tr("Partial deleted"), this, &DoodleBoard::ChangeEraserMode);
    menu.addAction(tr("Delete All"), this, &DoodleBoard::Clear);
    PassOnClosingPress(&menu, eraserBtn);
    menu.exec(Corner(eraserBtn) - QPoint(22, menu.sizeHint().height() + 2));
}

// ---- input -------------------------------------------------------------------------------------

bool DoodleBoard::SendClick(QMouseEvent *event, bool mouseUp, uint32_t clicks)
{
    obs_mouse_event record = {};
    record.modifiers = TranslateMouseModifiers(event);
    int32_t type;
    // button() is the one button that caused the event. Others than these three are refused with
    // false, so the caller can treat the event as not handled.
    switch (event->button()) {
    case Qt::LeftButton: type = MOUSE_LEFT; break;
    case Qt::MiddleButton: type = MOUSE_MIDDLE; break;
    case Qt::RightButton: type = MOUSE_RIGHT; break;
    default:
        blog(LOG_WARNING, "unknown button type %d", int(event->button()));
        return false;
    }
    if (!wrap)
        return false;
    int x = 0;
    int y = 0;
    // Turns the event's widget position into source coordinates. Clicks are sent whether or not
    // the point lies on the picture, unlike the wheel.
    wrap->MapToSource(event->x(), event->y(), x, y);
    record.x = x;
    record.y = y;
    wrap->SendMouseClick(record, type, mouseUp, clicks);
    return true;
}

bool DoodleBoard::mousePressEvent(QMouseEvent *event)
{
    SceneBase *scene = SceneManage::Instance()->CurrentScene();
    SceneItem *item = scene ? scene->ItemAt(MouseEventCanvasPoint(event)) : nullptr;
    // Something else lies on top at this point, or nothing does, so the press is left to the
    // preview. Clearing pressed makes the matching release pass by as well.
    if (boardItem && item != boardItem) {
        pressed = false;
        return false;
    }
    pressed = true;
    return SendClick(event, false, 1);
}

bool DoodleBoard::mouseReleaseEvent(QMouseEvent *event)
{
    // Follows the press and not the position: a drag that began on the board is ended there even
    // if the pointer has left it, and the end of a drag that began elsewhere is not taken.
    if (!pressed)
        return false;
    pressed = false;
    return SendClick(event, true, 1);
}

bool DoodleBoard::mouseDoubleClickEvent(QMouseEvent *event) { return SendClick(event, false, 2); }

bool DoodleBoard::mouseMoveEvent(QMouseEvent *event)
{
    if (!wrap)
        return true;
    obs_mouse_event record = {};
    record.modifiers = TranslateMouseModifiers(event);
    int x = 0;
    int y = 0;
    const bool onPicture = wrap->MapToSource(event->x(), event->y(), x, y);
    record.x = x;
    record.y = y;
    // Off the picture the move is still sent, marked as the pointer leaving, so the source learns
    // that it is gone.
    wrap->SendMouseMove(record, !onPicture);
    return true;
}

bool DoodleBoard::wheelEvent(QWheelEvent *event)
{
    if (!wrap)
        return true;
    obs_mouse_event record = {};
    record.modifiers = TranslateModifiers(event, true);
    int xDelta = 0;
    int yDelta = 0;
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    // Only a purely sideways turn counts as horizontal; when both axes move, the vertical part is
    // used and the other dropped.
    const bool horizontal = angle.x() != 0 && angle.y() == 0;
    // Pixel deltas come from devices that scroll finely and are preferred when present. Without
    // them an angle of (120, 0) gives xDelta 120, and (120, -120) gives yDelta -120.
    if (!pixels.isNull()) {
        if (horizontal)
            xDelta = pixels.x();
        else
            yDelta = pixels.y();
    } else {
        if (horizontal)
            xDelta = angle.x();
        else
            yDelta = angle.y();
    }
    int x = 0;
    int y = 0;
    const QPoint at = event->position().toPoint();
    // A turn off the picture is not sent, yet true is returned, so it counts as handled.
    if (wrap->MapToSource(at.x(), at.y(), x, y)) {
        record.x = x;
        record.y = y;
        wrap->SendMouseWheel(record, xDelta, yDelta);
    }
    return true;
}

bool DoodleBoard::focusInEvent(QFocusEvent *)
{
    if (wrap)
        wrap->SendFocus(true);
    return true;
}

bool DoodleBoard::focusOutEvent(QFocusEvent *)
{
    if (wrap)
        wrap->SendFocus(false);
    return true;
}

static bool SendKey(DrawingToolSourceWrap *wrap, QKeyEvent *event, bool keyUp)
{
    if (!wrap)
        return true;
    // The record only points into this array, so it has to stay alive until SendKeyClick returns.
    // The cast is needed because the libobs field is not const.
    const QByteArray text = event->text().toUtf8();
    obs_key_event record = {};
    record.modifiers = TranslateModifiers(event, false);
    record.text = const_cast<char *>(text.constData());
    record.native_modifiers = event->nativeModifiers();
    record.native_scancode = event->nativeScanCode();
    record.native_vkey = event->nativeVirtualKey();
    wrap->SendKeyClick(record, keyUp);
    // Keys count as handled with or without a wrapper, so the caller does not act on them as well.
    return true;
}

bool DoodleBoard::keyPressEvent(QKeyEvent *event) { return SendKey(wrap.get(), event, false); }
bool DoodleBoard::keyReleaseEvent(QKeyEvent *event) { return SendKey(wrap.get(), event, true); }
bool DoodleBoard::enterEvent(QEvent *) { return false; }
bool DoodleBoard::leaveEvent(QEvent *) { return false; }

// ---- documents and pages -----------------------------------------------------------------------

void DoodleBoard::OpenDoc()
{
    // Where the teacher last opened a document, else the documents folder: never the working
    // folder, which is the program's own.
    QString start = documentFolder;
    // The remembered folder may have been deleted or its drive removed since, so it is checked
    // again each time, as is the fallback.
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = QDir::homePath();
    const QString path = QFileDialog::getOpenFileName(nullptr, QString::fromUtf8("选择演示文档"), start,
                                                      ParserNames().join(QStringLiteral(";;")));
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    documentFolder = QFileInfo(path).absolutePath();
    // Switches the source to waiting mode and disables the open button too, so a second conversion
    // cannot be started from it. ParserThreadFinished undoes both.
    EnablePageButton(false);
    // As a child of the board the thread is found by the destructor if the board goes first.
    auto *thread = new ImageParserThread(path, this);
    // Connected before the start, so that even a conversion that ends at once is noticed. The
    // board lives in the GUI thread, so the slot runs there.
    connect(thread, &QThread::finished, this, &DoodleBoard::ParserThreadFinished);
    thread->start(QThread::InheritPriority);
    SetBackgroundImage(QStringLiteral("NULL"));
    // A presentation takes the office seconds to convert, on a busy machine close to a minute:
    // the list the pages will fill says that they are being prepared until they come or fail.
    if (pageList) {
        // Made once as a child of the list and shown again for later documents.
        if (!preparing)
            preparing = new TQWaitingMask(pageList);
        preparing->Show();
        preparing->raise();
    }
}

void DoodleBoard::ParserThreadFinished()
{
    // The mask and the waiting mode are ended before the result is looked at, so a failed
    // conversion cannot leave the board locked.
    if (preparing)
        preparing->Hide();
    EnablePageButton(true);
    auto *thread = qobject_cast<ImageParserThread *>(sender());
    if (!thread)
        return;
    const QString error = thread->Error();
    if (!error.isEmpty()) {
        // A failed conversion may have written some pages already. The current document's files
        // and list are not touched on this path.
        DiscardPageFolder(thread->Files().Directory().absolutePath());
        // The error text is a copy, so the message does not depend on the thread, which is deleted
        // once control is back in the event loop.
        thread->deleteLater();
        TQMessageBox::warning(nullptr, QString::fromUtf8("错误"), QString::fromUtf8("文档解析失败。") + error,
                              TQMessageBox::Ok);
        return;
    }
    // The pages of the document this one replaces are not needed any more.
    const QString replaced = pageFiles.Directory().absolutePath();
    pageFiles = thread->Files();
    // If both lists use the same folder, discarding it would delete the pages about to be shown.
    if (replaced != pageFiles.Directory().absolutePath())
        DiscardPageFolder(replaced);
    if (pageList) {
        // A view does not own its model: each document's model is the view's child, so the last
        // one goes with the view, and the one it replaces goes now.
        auto *oldModel = qobject_cast<DocPageNavigationMode *>(pageList->model());
        // Has to be read before setModel, which gives the view a different selection model.
        QItemSelectionModel *oldSelection = pageList->selectionModel();
        auto *model = new DocPageNavigationMode(pageList);
        model->SetImageFiles(pageFiles);
        pageList->setModel(model);
        pageList->setSelectionMode(QAbstractItemView::SingleSelection);
        // Owned by the model, so it is deleted together with it when the next document arrives.
        auto *selection = new QItemSelectionModel(model, model);
        pageList->setSelectionModel(selection);
        connect(selection, &QItemSelectionModel::currentRowChanged, this, &DoodleBoard::RowChanged);
        // A selection owned by the old model goes with that model; only one with another owner has
        // to be deleted separately.
        if (oldSelection && oldSelection->parent() != oldModel)
            oldSelection->deleteLater();
        // Deletes only a page model that was made for this list; a foreign model has another type
        // or parent and is left alone.
        if (oldModel && oldModel->parent() == pageList)
            oldModel->deleteLater();
        // Selecting the first row after the connection above runs RowChanged, which puts page one
        // on the board.
        if (model->rowCount() > 0)
            pageList->setCurrentIndex(model->index(0, 0));
    }
    thread->deleteLater();
}

// Locks or unlocks the paging and open buttons and sets the matching mode. The waiting mode leaves
// the tool buttons as they are, so unlocking reads the tool to restore from whichever is checked.
void DoodleBoard::EnablePageButton(bool enable)
{
    for (QPushButton *button : {docBtn.data(), nextBtn.data(), prevBtn.data()}) {
        if (button)
            button->setEnabled(enable);
    }
    if (!enable) {
        ChangePenMode(QString::fromLatin1(MODE_WAITING));
        return;
    }
    if (IsChecked(penBtn))
        ChangePenMode(QString::fromLatin1(MODE_PENCIL));
    else if (IsChecked(eraserBtn))
        ChangePenMode(QString::fromLatin1(MODE_ERASER));
    else if (IsChecked(shapeBtn))
        ChangePenMode(QString::fromLatin1(MODE_SHAPE));
    else if (IsChecked(symbolBtn))
        ChangePenMode(QString::fromLatin1(MODE_SYMBOL));
    else {
        // Reached when none of the four above is checked, as with the font tool or before a first
        // choice; the pencil then becomes the tool.
        if (penBtn)
            penBtn->setChecked(true);
        ChangePenMode(QString::fromLatin1(MODE_PENCIL));
    }
}

void DoodleBoard::PageUp()
{
    if (!pageList || !pageList->model() || !pageList->currentIndex().isValid())
        return;
    const int row = pageList->currentIndex().row();
    // Stays on the first page. Changing the current index is enough, since RowChanged then loads
    // the page, just as for a click in the list.
    if (row - 1 >= 0)
        pageList->setCurrentIndex(pageList->model()->index(row - 1, 0));
}

void DoodleBoard::PageDown()
{
    if (!pageList || !pageList->model() || !pageList->currentIndex().isValid())
        return;
    const int row = pageList->currentIndex().row();
    // With 10 pages the last row is 9, and 9 + 1 < 10 fails, so the last page stays.
    if (row + 1 < pageList->model()->rowCount())
        pageList->setCurrentIndex(pageList->model()->index(row + 1, 0));
}

void DoodleBoard::RowChanged(QModelIndex current, QModelIndex)
{
    if (!current.isValid())
        return;
    // Rows count from 0 and pages from 1, so row 0 selects page 1. The page has to be set first,
    // because CurrentPage is read right after.
    pageFiles.SetCurrent(current.row() + 1);
    SetBackgroundImage(pageFiles.CurrentPage());
}

// ---- the lecture window's board ----------------------------------------------------------------

DoodleBoardSub::DoodleBoardSub(QObject *parent) : DoodleBoard(nullptr, parent)
{
    // This board has no page list, so paging has nothing to act on. An explicit hide lasts when
    // the window holding the buttons is shown later.
    docBtn->hide();
    prevBtn->hide();
    nextBtn->hide();
}

void DoodleBoardSub::Open()
{
    open = true;
    // The item is looked up by name in whichever scene is current, so it is found only where
    // AttachToCurrentScene has placed it. The open state and the cursor change even if it is not
    // there.
    if (SceneBase *scene = SceneManage::Instance()->CurrentScene()) {
        if (SceneItem *item = scene->FindItem(QStringLiteral("doodleBoard")))
            item->SetVisible(true);
    }
    UpdateCursor(false);
}

void DoodleBoardSub::Close()
{
    // Only hides the item: it stays in the scene with its source bound, so the drawing is there
    // again at the next Open. The cursor is reset with a null pixmap.
    open = false;
    if (SceneBase *scene = SceneManage::Instance()->CurrentScene()) {
        if (SceneItem *item = scene->FindItem(QStringLiteral("doodleBoard")))
            item->SetVisible(false);
    }
    UpdateCursor(true);
}
