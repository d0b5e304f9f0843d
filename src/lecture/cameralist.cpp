/*
 * Builds a panel of camera rows and keeps it in step with the camera manager. A click on a row's
 * box or menu leaves the row as a signal carrying the camera's id; the list passes it to the
 * manager, and the manager's signal comes back to a slot that finds rows by id and changes them.
 * The two section layouts are the only record of the rows, read afresh by RowsOf each time. A
 * row's major flag has to change together with its move between them.
 */
#include "lecture/cameralist.h"

#include "lecture/lecturelog.h"

#include <engine/camera/cameramanage.h>
#include <scenes/modes/widgetcameraproperties.h>
#include <widgets/tqdialog.h>

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The # selectors match object names given in the CameraList constructor; a name changed there
// loses its rule here.
const char *const PanelStyle = R"(
QWidget { background: #292929; border: none; }
QLabel { color: #aaaaaa; }
#label_3, #label_4 { padding-left: 4px; }
#line { background: #44888888; }
#pushButton_expand { border: none; font-size: 16px; color: #aeaeae; background: #33383f; text-align: center;
    padding-top: 20px; padding-bottom: 8px; border-top: 16px solid transparent;
    background-image: url(:/lecture/tq_lecture/class/expand_normal.png); background-position: top;
    background-repeat: no-repeat; }
#pushButton_expand:hover { color: #c2e5ee; background-image: url(:/lecture/tq_lecture/class/expand_hover.png); }
#pushButton_expand_doc_list { border: none; font-size: 16px; color: #aeaeae; background: #33383f; text-align: center;
    padding-top: 20px; padding-bottom: 8px; border-top: 16px solid transparent;
    background-image: url(:/lecture/tq_lecture/class/expand_normal.png); background-position: top;
    background-repeat: no-repeat; }
#pushButton_expand_doc_list:hover { color: #c2e5ee; background-image: url(:/lecture/tq_lecture/class/expand_hover.png); }
#pushButton_expand_doc_list:disabled { color: #838383; font-size: 14px; background: transparent; text-align: left; }
#pushButton_callpase { font-size: 15px; color: #aeaeae; background: #33383f; text-align: left; padding-left: 5px; }
#pushButton_callpase:disabled { color: #33383f; font-size: 14px; background: transparent; }
)";

const char *const RowStyle = R"(
QWidget { background: #2e3138; }
QCheckBox { font-size: 15px; spacing: 5px; color: #888888; }
QCheckBox:checked { color: #fe8135; }
QCheckBox::indicator { width: 13px; height: 13px; }
QCheckBox::indicator:unchecked { image: url(:/tq_lecture/camera-list/unchecked.png); }
QCheckBox::indicator:checked { image: url(:/tq_lecture/camera-list/checked.png); }
QPushButton { background-image: url(:/tq_lecture/camera-list/config_normal.png); background-repeat: no-repeat; border: none; }
QPushButton:hover { background-image: url(:/tq_lecture/camera-list/config_horver.png); }
)";

// Spacers and widgets of another class drop out, since qobject_cast gives null for them. The
// result is a copy, so callers can move rows between the layouts while looping over it.
QList<CameraListItem *> RowsOf(QVBoxLayout *layout)
{
    QList<CameraListItem *> rows;
    for (int i = 0; i < layout->count(); ++i)
        if (auto *row = qobject_cast<CameraListItem *>(layout->itemAt(i)->widget()))
            rows << row;
    return rows;
}

} // namespace

// ---- a row ---------------------------------------------------------------------------------------------

CameraListItem::CameraListItem(const CameraInfo &cameraInfo, bool isMajor, QWidget *parent)
    : QWidget(parent), info(cameraInfo), major(isMajor)
{
    setFixedHeight(30);
    setStyleSheet(QString::fromLatin1(RowStyle));
    auto *layout = new QHBoxLayout(this);
    layout->setMargin(0);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->setSpacing(0);
    checkBox = new QCheckBox(info.displayName, this);
    checkBox->setObjectName(QStringLiteral("checkBox"));
    checkBox->setToolTip(info.displayName);
    checkBox->setFixedHeight(28);
    checkBox->setMaximumWidth(160);
    checkBox->setStyleSheet(QStringLiteral("background: transparent"));
    // Set before toggled is connected below, so building a row for an open camera sends no
    // request.
    checkBox->setChecked(info.opened);
    layout->addWidget(checkBox);
    auto *menuButton = new QPushButton(this);
    menuButton->setObjectName(QStringLiteral("menuButton"));
    menuButton->setFixedSize(16, 16);
    layout->addWidget(menuButton);
    connect(checkBox, &QCheckBox::toggled, this, &CameraListItem::checkBoxToggled);
    connect(menuButton, &QPushButton::clicked, this, &CameraListItem::menuTigered);
}

bool CameraListItem::isChecked() const { return checkBox->isChecked(); }

void CameraListItem::setChecked(bool on)
{
    // Without the blocker this change would fire toggled, and checkBoxToggled would send a request
    // and flip the box back.
    const QSignalBlocker blocker(checkBox);
    info.opened = on;
    checkBox->setChecked(on);
}

// The box shows the old state again: it changes for real only when the manager reports.
void CameraListItem::checkBoxToggled()
{
    // The handlers run before emit returns and may delete this row; the pointer is then null and
    // the box must not be touched.
    QPointer<CameraListItem> self(this);
    emit cameraOpenRequest(info.id, checkBox->isChecked());
    if (!self)
        return;
    const QSignalBlocker blocker(checkBox);
    // A click on an unchecked box has checked it and sent open = true; this flip unchecks it until
    // cameraOpened leads to setChecked(true). The flip is relative to what the box shows now, so
    // it counts on the report coming after the emit.
    checkBox->setChecked(!checkBox->isChecked());
}

void CameraListItem::switchToMajarTrigered() { emit switchToMajorRequest(info.id); }
void CameraListItem::configTrigered() { emit conifgRequest(info.id); }

void CameraListItem::menuTigered()
{
    auto *button = qobject_cast<QWidget *>(sender());
    if (!button)
        return;
    QMenu menu;
    menu.setObjectName(QStringLiteral("cameraMenu"));
    QAction *config = menu.addAction(QString::fromUtf8("高级设置"));
    connect(config, &QAction::triggered, this, &CameraListItem::configTrigered);
    // Read each time the menu opens, so a row moved by setMajorCamera offers the right entries
    // without being rebuilt.
    if (!major) {
        menu.addSeparator();
        QAction *toMajor = menu.addAction(QString::fromUtf8("切换主摄像头"));
        connect(toMajor, &QAction::triggered, this, &CameraListItem::switchToMajarTrigered);
    }
    // A nested event loop runs until the menu closes, and the chosen action's slot runs inside it.
    // The row may go meanwhile, so nothing of it is used afterwards.
    menu.exec(button->mapToGlobal(button->rect().bottomLeft()));
}

// ---- the list ------------------------------------------------------------------------------------------

CameraList::CameraList(CameraManage *manager, QWidget *parent) : QWidget(parent), manager(manager)
{
    setObjectName(QStringLiteral("CameraList"));
    resize(252, 537);
    setWindowTitle(QStringLiteral("CameraList"));
    setStyleSheet(QString::fromLatin1(PanelStyle));
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    // Page 0 is the narrow strip with the expand button, page 1 the list; the order of the
    // addWidget calls fixes these indexes.
    stackedWidget = new QStackedWidget(this);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    verticalLayout->addWidget(stackedWidget);

    page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    page->setStyleSheet(QStringLiteral("background-color: #33383f;"));
    auto *verticalLayout_3 = new QVBoxLayout(page);
    verticalLayout_3->setSpacing(6);
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);
    auto *verticalLayout_2 = new QVBoxLayout;
    verticalLayout_2->setSpacing(6);
    auto *pushButton_expand = new QPushButton(tr("摄\n像\n头\n列\n表"), page);
    pushButton_expand->setObjectName(QStringLiteral("pushButton_expand"));
    verticalLayout_2->addWidget(pushButton_expand);
    verticalLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    verticalLayout_3->addLayout(verticalLayout_2);
    stackedWidget->addWidget(page);

    page_2 = new QWidget;
    page_2->setObjectName(QStringLiteral("page_2"));
    auto *verticalLayout_4 = new QVBoxLayout(page_2);
    verticalLayout_4->setSpacing(12);
    verticalLayout_4->setContentsMargins(0, 1, 0, 1);
    scrollArea = new QScrollArea(page_2);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setWidgetResizable(true);
    auto *contents = new QWidget;
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    contents->setGeometry(0, 0, 252, 535);
    auto *verticalLayout_5 = new QVBoxLayout(contents);
    verticalLayout_5->setSpacing(6);
    verticalLayout_5->setContentsMargins(0, 0, 0, 0);
    QFont font(QString::fromUtf8("微软雅黑"));
    font.setPointSize(10);
    auto *label_3 = new QLabel(tr("主"), contents);
    label_3->setObjectName(QStringLiteral("label_3"));
    label_3->setFont(font);
    verticalLayout_5->addWidget(label_3);
    verticalLayout_major = new QVBoxLayout;
    verticalLayout_major->setObjectName(QStringLiteral("verticalLayout_major"));
    verticalLayout_major->setSpacing(15);
    verticalLayout_major->setContentsMargins(5, 1, 8, 1);
    verticalLayout_5->addLayout(verticalLayout_major);
    auto *line = new QFrame(contents);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setMaximumHeight(1);
    verticalLayout_5->addWidget(line);
    auto *label_4 = new QLabel(tr("副"), contents);
    label_4->setObjectName(QStringLiteral("label_4"));
    label_4->setFont(font);
    verticalLayout_5->addWidget(label_4);
    verticalLayout_sub = new QVBoxLayout;
    verticalLayout_sub->setObjectName(QStringLiteral("verticalLayout_sub"));
    verticalLayout_sub->setSpacing(15);
    // Left and right match the major section (5 and 8); top and bottom stay as the style gives
    // them.
    const QMargins defaults = verticalLayout_sub->contentsMargins();
    verticalLayout_sub->setContentsMargins(5, defaults.top(), 8, defaults.bottom());
    verticalLayout_5->addLayout(verticalLayout_sub);
    verticalLayout_5->addItem(new QSpacerItem(20, 276, QSizePolicy::Minimum, QSizePolicy::Expanding));
    scrollArea->setWidget(contents);
    // Rows come and go, and a scroll bar for many of them takes room: the list's least width with them.
    contents->installEventFilter(this);
    scrollArea->verticalScrollBar()->installEventFilter(this);
    verticalLayout_4->addWidget(scrollArea);
    stackedWidget->addWidget(page_2);
    stackedWidget->setCurrentIndex(1);
    // The form has no collapse button, so only the expand button is wired.
    connect(pushButton_expand, &QPushButton::clicked, this, &CameraList::on_pushButton_expand_clicked);

    connect(manager, &CameraManage::deviceArrival, this, &CameraList::deviceArrival);
    connect(manager, &CameraManage::deviceMoveComplete, this, &CameraList::deviceRemove);
    connect(manager, &CameraManage::cameraOpened, this, &CameraList::cameraOpened);
    connect(manager, &CameraManage::cameraClosed, this, &CameraList::cameraClosed);
    connect(manager, &CameraManage::defaultCameraChanged, this, &CameraList::defaultCameraChanged);

    // The signals tell only of later changes, so cameras already present are read once here.
    QList<CameraInfo> infos;
    for (const DirectShow::VideoDevice &device : manager->videoDevices())
        infos << infoOf(CameraManage::deviceId(device));
    qCDebug(lcLecture) << "###################" << infos.size();
    addItems(infos);
}

CameraInfo CameraList::infoOf(const QString &id) const
{
    CameraInfo info;
    info.id = id;
    info.displayName = CameraManage::cameraName(id);
    info.opened = manager->isOpened(id);
    return info;
}

// The scroll area's own hint takes no account of how wide its contents are, so the rows' width is
// worked out here. With contents needing 190 px, a frame of 1 px and a visible bar of 17 px the
// result is 190 + 2 + 17 = 209, unless the base hint is wider.
QSize CameraList::minimumSizeHint() const
{
    QSize least = QWidget::minimumSizeHint();
    if (stackedWidget->currentWidget() != page_2)
        return least;
    int rows = scrollArea->widget()->minimumSizeHint().width() + 2 * scrollArea->frameWidth();
    // Counted only while shown, which is why eventFilter watches the bar's Show and Hide.
    if (scrollArea->verticalScrollBar()->isVisible())
        rows += scrollArea->verticalScrollBar()->sizeHint().width();
    least.setWidth(qMax(least.width(), rows));
    return least;
}

bool CameraList::eventFilter(QObject *watched, QEvent *event)
{
    // The rows' layout has changed (a row added, gone or renamed), or the rows' scroll bar came or
    // went: the panel asks its parent anew.
    const bool rowsChanged = watched == scrollArea->widget() && event->type() == QEvent::LayoutRequest;
    const bool barChanged = watched == scrollArea->verticalScrollBar()
        && (event->type() == QEvent::Show || event->type() == QEvent::Hide);
    // Makes the parent's layout read minimumSizeHint again; otherwise the panel would keep the
    // width worked out for the former rows.
    if (rowsChanged || barChanged)
        updateGeometry();
    return QWidget::eventFilter(watched, event);
}

QList<CameraListItem *> CameraList::majorItems() const { return RowsOf(verticalLayout_major); }
QList<CameraListItem *> CameraList::subItems() const { return RowsOf(verticalLayout_sub); }

// New rows join the end of the sub section, even for the default camera. Ids are not compared with
// the rows present, so the caller passes each camera once.
void CameraList::addItems(const QList<CameraInfo> &infos)
{
    for (const CameraInfo &info : infos) {
        auto *row = new CameraListItem(info, false);
        connectItem(row);
        // The row was made without a parent; adding it here makes the scroll area's contents its
        // parent and owner.
        verticalLayout_sub->addWidget(row);
    }
}

// Called once for a row, when it is made: the connections survive a move to the other section, and
// a second call would send each request twice.
void CameraList::connectItem(CameraListItem *item)
{
    connect(item, &CameraListItem::switchToMajorRequest, this, &CameraList::switchToMajorHandle);
    connect(item, &CameraListItem::conifgRequest, this, &CameraList::configHandle);
    connect(item, &CameraListItem::cameraOpenRequest, this, &CameraList::cemeraOpenHandle);
}

// deleteLater rather than delete, as a report may arrive while a signal or the menu of the row is
// still on the stack. Until the event loop deletes it, the row stays in its layout and is still
// returned by majorItems or subItems.
void CameraList::removeItems(QString id)
{
    for (CameraListItem *row : majorItems() + subItems())
        if (row->cameraInfo().id == id)
            row->deleteLater();
}

// Returns false when the camera is major already, so a repeated report moves nothing, and true
// otherwise. With major A, sub B, C and id C, A first joins the sub section (B, C, A), then C
// moves up, leaving major C and sub B, A. An id without a row still empties the major section.
bool CameraList::setMajorCamera(QString id)
{
    for (CameraListItem *row : majorItems())
        if (row->cameraInfo().id == id)
            return false;
    for (CameraListItem *row : majorItems()) {
        verticalLayout_major->removeWidget(row);
        verticalLayout_sub->addWidget(row);
        // Without this the former major row's menu would lack the entry that makes it major again.
        row->setMajor(false);
    }
    for (CameraListItem *row : subItems()) {
        if (row->cameraInfo().id != id)
            continue;
        row->setMajor(true);
        verticalLayout_sub->removeWidget(row);
        verticalLayout_major->addWidget(row);
    }
    return true;
}

// Uses the row's setChecked, which sends no request; otherwise each report would go back to the
// manager as a new request. An id without a row changes nothing.
void CameraList::setCameraChecked(QString id, bool on)
{
    for (CameraListItem *row : majorItems() + subItems())
        if (row->cameraInfo().id == id)
            row->setChecked(on);
}

void CameraList::switchToMajorHandle(QString id)
{
    qCDebug(lcLecture) << "switchToMajorHandle" << id;
    manager->setDefaultCamera(id);
}

void CameraList::configHandle(QString id)
{
    qCDebug(lcLecture) << "configHandle" << id;
    // exec blocks in a nested event loop until the dialog closes; the id is a by-value copy, so it
    // does not depend on the row that sent it.
    TQDialog dialog;
    dialog.SetTitle(QString::fromUtf8("摄像头属性"));
    dialog.SetContentWidget(new WidgetCameraProperties(manager, manager->cameraSource(id)));
    dialog.exec();
}

void CameraList::cemeraOpenHandle(QString id, bool open)
{
    qCDebug(lcLecture) << "cemeraOpenHandle" << id << open;
    // The manager's state decides, not the box: a request for the state the camera is already in
    // is dropped.
    if (open == manager->isOpened(id))
        return;
    if (open)
        manager->openCamera(id);
    else
        manager->closeCamera(id);
}

// setFixedWidth pins both the least and the greatest width, so page and width have to change
// together, here and in on_pushButton_expand_clicked.
void CameraList::on_pushButton_callpase_clicked()
{
    stackedWidget->setCurrentWidget(page);
    setFixedWidth(30);
}

void CameraList::on_pushButton_expand_clicked()
{
    stackedWidget->setCurrentWidget(page_2);
    setFixedWidth(200);
}

void CameraList::deviceArrival(QString id)
{
    // The row has to exist before setMajorCamera looks for it among the sub rows; called first,
    // that would empty the major section and find nothing to move up.
    addItems({infoOf(id)});
    if (manager->defaultCameraId() == id)
        setMajorCamera(id);
}

void CameraList::deviceRemove(QString id) { removeItems(id); }
// Here the box that checkBoxToggled flipped back gets its new state.
void CameraList::cameraOpened(QString id) { setCameraChecked(id, true); }
void CameraList::cameraClosed(QString id) { setCameraChecked(id, false); }
void CameraList::defaultCameraChanged() { setMajorCamera(manager->defaultCameraId()); }
