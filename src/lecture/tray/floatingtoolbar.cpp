/*
 * Builds a strip of lesson buttons and turns their clicks into signals: class, device and
 * recording actions go out through the face, the two crop requests through the bar's own signals.
 * States come back through slots connected to the engine and the face, which set a button's
 * enabled state, check and picture. Widgets are looked up by object name with Button(), so
 * BuildForm() has to run before any slot that touches one. The student and discussion buttons
 * share an exclusive group with a zero-width third button, and checking that one is what closes
 * the side panel.
 */
#include "lecture/tray/floatingtoolbar.h"

#include "lecture/tray/autohidepanel.h"
#include "lecture/tray/interactionpanel.h"
#include "lecture/tray/lectureface.h"

#include <engine/obsbasic.h>
#include <widgets/screenfit.h>
#include <widgets/stylesheet.h>

#include <QApplication>
#include <QButtonGroup>
#include <QDesktopWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QTimer>

namespace {

// Ends with a slash because PictureSheet appends the file name to it directly.
const char *const PicturePath = ":/lecture-view/images/new_ui/lecture-view/mode/system-tray-mode/";

// A button's rectangle in screen coordinates, where the pop-ups it opens are placed.
QRect GlobalRect(const QWidget *widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

// The button's own sheet: one picture, another under the mouse and when checked.
QString PictureSheet(const QString &object, const QString &normal, const QString &hover)
{
    const QString path = QString::fromLatin1(PicturePath);
    // Each selector starts at #FloatingToolBar, so the rules match only while an ancestor of the
    // button carries that object name. For object pushButton_mic with microphone_normal.png, the
    // first rule puts that file from PicturePath on #pushButton_mic. The checked and hover
    // combination is listed too, so a checked button keeps the second picture under the mouse.
    return QStringLiteral("#FloatingToolBar #%1{border-image: url(%2%3);}#FloatingToolBar #%1:hover, "
                          "#FloatingToolBar #%1:checked, #FloatingToolBar #%1:checked:hover{border-image: url(%2%4);}")
        .arg(object, path, normal, hover);
}

// Minimum and maximum size are equal, so the layout cannot stretch the button. The name is the key
// for Button() and for the style sheets, so it has to be unique within the bar.
QPushButton *SquareButton(const char *name, const QString &toolTip, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumSize(28, 28);
    button->setMaximumSize(28, 28);
    button->setToolTip(toolTip);
    return button;
}

// A device's button with its list arrow beside it.
QWidget *DevicePair(const char *holder, const char *layoutName, QPushButton *button, const char *arrowName, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    widget->setObjectName(QString::fromLatin1(holder));
    auto *layout = new QHBoxLayout(widget);
    layout->setObjectName(QString::fromLatin1(layoutName));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    // The button was created as a direct child of the bar and moves into the holder here. Button()
    // still finds it, because findChild searches all levels below the bar.
    button->setParent(widget);
    layout->addWidget(button);
    auto *arrow = new QPushButton(widget);
    arrow->setObjectName(QString::fromLatin1(arrowName));
    arrow->setMaximumSize(15, 12);
    arrow->setFlat(true);
    arrow->setIcon(QIcon(QStringLiteral(":/lecture/tq_lecture/camera_select.png")));
    arrow->setIconSize(QSize(7, 4));
    layout->addWidget(arrow);
    return widget;
}

} // namespace

FloatingToolBar::FloatingToolBar(LectureFace *face, SqlTreeModel *students, QWidget *parent) : QWidget(parent), face(face)
{
    // Created without a parent, so Qt's parent-child cleanup does not cover it; the destructor
    // deletes it.
    sidePanel = new AutoHidePanel(true, nullptr);
    flashTimer = new QTimer(this);

    setAutoFillBackground(false);
    const Qt::WindowFlags hints = Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint;
    setWindowFlags(windowFlags() | hints);
    ensurePolished();
    // Has to precede the status updates and connections below, which look buttons up by name and
    // use the result without a null test.
    BuildForm();
    setWindowFlags(windowFlags() | hints);
    LoadStyleSheet(this, QStringLiteral(":/qss/qss/multiple-modes-select/FloatingToolBar.qss"));

    interactionPanel = new InteractionPanel(students, nullptr);
    sidePanel->SetContentWidget(interactionPanel);
    sidePanel->hide();
    // Puts the panel near the right edge, leaving a gap of 2 pixels: a free width of 1920 and a
    // panel width of 319 give x = 1920 - 319 - 2 = 1599. The content's width is used, so the
    // interaction panel must exist by now.
    sidePanel->move(FreeAreaOf(QGuiApplication::primaryScreen()).width() - interactionPanel->width() - 2, 1);

    // Until the face reports something else, the three devices count as unavailable: button
    // disabled and list arrow hidden.
    VoiceStatusUpdate(1);
    CameraStatusUpdate(1);
    MicStatusUpdate(1);

    {
        // The engine is optional. Without it these connections are left out, and the play and
        // record buttons follow no stream or recording.
        if (OBSBasic *engine = face ? face->Engine() : nullptr) {
            connect(engine, &OBSBasic::StreamingInitialize, this, &FloatingToolBar::OnStreamingInitialize);
            connect(engine, &OBSBasic::StreamingStarted, this, &FloatingToolBar::OnStreamingStarted);
            connect(engine, &OBSBasic::StreamingStoped, this, &FloatingToolBar::OnStreamingStoped);
            connect(engine, &OBSBasic::RecordingStarted, this, &FloatingToolBar::OnRecordingStarted);
            connect(engine, &OBSBasic::RecordingStoped, this, &FloatingToolBar::OnRecordingStoped);
        }
    }
    // Listens to toggled and not to clicked, because this button is checked from code and
    // setChecked() emits no clicked signal.
    connect(Button("pushButton_check_alter"), &QPushButton::toggled, this, &FloatingToolBar::OnCheckAlterChecked);
    connect(flashTimer, &QTimer::timeout, this, &FloatingToolBar::RecordFlash);
    ConnectFace();
}

FloatingToolBar::~FloatingToolBar() { delete sidePanel; }

// Creates the widgets and wires the clicks that the bar handles itself. The object names given
// here are used again by Button(), the click table and the picture sheets, so a renamed widget has
// to be renamed in all of them.
void FloatingToolBar::BuildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("FloatingToolBar"));
    resize(700, 49);
    setMinimumSize(700, 0);
    setMaximumSize(1000, QWIDGETSIZE_MAX);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setWindowTitle(tr("Form"));

    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(12);
    layout->setContentsMargins(15, 5, 2, 5);

    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("label_logo"));
    logo->setMinimumSize(84, 32);
    logo->setPixmap(QPixmap(QStringLiteral(":/monitor-share/tq_lecture/monitor-share/logo.png")));
    layout->addWidget(logo);

    QPushButton *play = SquareButton("pushButton_play", tr("Stream"), this);
    // Being checkable, the button flips its own check on a click, before the class has really
    // started or ended. OnStreamingStarted and OnStreamingStoped then set the check to the
    // engine's state.
    play->setCheckable(true);
    layout->addWidget(play);
    layout->addWidget(SquareButton("pushButton_crop", tr("Partial Crop"), this));
    layout->addWidget(SquareButton("pushButton_crop_full", tr("Full Crop"), this));
    layout->addWidget(DevicePair("widget_2", "horizontalLayout_3", SquareButton("pushButton_camera", tr("Camera"), this),
                                 "pushButton_camera_list", this));
    layout->addWidget(DevicePair("widget_3", "horizontalLayout_4", SquareButton("pushButton_mic", tr("Microphone"), this),
                                 "pushButton_mic_list", this));
    layout->addWidget(DevicePair("widget_4", "horizontalLayout_5", SquareButton("pushButton_voice", tr("Voice"), this),
                                 "pushButton_voice_list", this));
    layout->addWidget(SquareButton("pushButton_record", tr("Record"), this));
    // The expanding spacer takes the spare width, which keeps the side buttons at the right end
    // when the bar is wider than its contents.
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    auto *side = new QWidget(this);
    side->setObjectName(QStringLiteral("widget"));
    side->setMinimumWidth(200);
    auto *sideLayout = new QHBoxLayout(side);
    sideLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    sideLayout->setSpacing(0);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    buttonGroup = new QButtonGroup(this);
    buttonGroup->setObjectName(QStringLiteral("buttonGroup"));
    // In an exclusive group a click on the checked button does not uncheck it. Clearing the
    // student or discussion button therefore needs another member of the group to take the check.
    buttonGroup->setExclusive(true);
    auto addSide = [&](const char *name, const QString &text, const QString &toolTip, bool grouped) {
        auto *button = new QPushButton(text, side);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(toolTip);
        if (grouped) {
            button->setCheckable(true);
            buttonGroup->addButton(button);
        }
        sideLayout->addWidget(button);
        return button;
    };
    addSide("pushButton_show_student_list", tr("学生"), tr("Student"), true);
    addSide("pushButton_show_chat_view", tr("讨论"), tr("Chat"), true);
    // Takes over the check when the side panel closes, leaving both visible tab buttons unchecked.
    // The zero maximum width keeps it out of sight while it stays in the group.
    addSide("pushButton_check_alter", QString(), QString(), true)->setMaximumWidth(0);
    addSide("pushButton_back", tr("返回"), tr("Back"), false);
    layout->addWidget(side);

    // Pairs object names with the handlers for their clicked signals. pushButton_back is not
    // listed, since ConnectFace() links it straight to the face.
    const std::pair<const char *, void (FloatingToolBar::*)()> clicks[] = {
        {"pushButton_play", &FloatingToolBar::on_pushButton_play_clicked},
        {"pushButton_crop", &FloatingToolBar::on_pushButton_crop_clicked},
        {"pushButton_crop_full", &FloatingToolBar::on_pushButton_crop_full_clicked},
        {"pushButton_camera", &FloatingToolBar::on_pushButton_camera_clicked},
        {"pushButton_camera_list", &FloatingToolBar::on_pushButton_camera_list_clicked},
        {"pushButton_mic", &FloatingToolBar::on_pushButton_mic_clicked},
        {"pushButton_mic_list", &FloatingToolBar::on_pushButton_mic_list_clicked},
        {"pushButton_voice", &FloatingToolBar::on_pushButton_voice_clicked},
        {"pushButton_voice_list", &FloatingToolBar::on_pushButton_voice_list_clicked},
        {"pushButton_record", &FloatingToolBar::on_pushButton_record_clicked},
        {"pushButton_show_student_list", &FloatingToolBar::on_pushButton_show_student_list_clicked},
        {"pushButton_show_chat_view", &FloatingToolBar::on_pushButton_show_chat_view_clicked},
    };
    // A name without a matching button would give connect() a null sender and leave that handler
    // unconnected. Adding QMetaObject::connectSlotsByName() for the bar would match the same slots
    // by their names and run each handler twice per click.
    for (const auto &click : clicks)
        connect(Button(click.first), &QPushButton::clicked, this, click.second);
}

// Links the bar with the face in both directions. With a null face nothing is connected: the back
// button does nothing and the device states stay at the 1 set by the constructor.
void FloatingToolBar::ConnectFace()
{
    if (!face)
        return;
    connect(Button("pushButton_back"), &QPushButton::clicked, face, &LectureFace::LeaveTrayMode);
    connect(face, &LectureFace::MicStatusUpdate, this, &FloatingToolBar::MicStatusUpdate);
    connect(face, &LectureFace::VoiceStatusUpdate, this, &FloatingToolBar::VoiceStatusUpdate);
    connect(face, &LectureFace::CameraStatusUpdate, this, &FloatingToolBar::CameraStatusUpdate);
}

// Returns null for an unknown name, and callers use the result directly, so a name passed here
// must be one that BuildForm() assigned.
QPushButton *FloatingToolBar::Button(const char *name) const
{
    return findChild<QPushButton *>(QString::fromLatin1(name));
}

// A plain QWidget subclass does not draw its style sheet background by itself. Drawing PE_Widget
// through the style makes the background and border from the sheet appear.
void FloatingToolBar::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

// ---- buttons ----------------------------------------------------------------------------------------

void FloatingToolBar::on_pushButton_play_clicked()
{
    if (face)
        emit face->StartOrEndClass();
}

void FloatingToolBar::on_pushButton_crop_clicked()
{
    // Set before the signal goes out, because a directly connected receiver runs inside the emit
    // and may open its window there. The other handlers that call KeepPanelOpen() keep the same
    // order.
    KeepPanelOpen();
    emit cropShareArea();
}

void FloatingToolBar::on_pushButton_crop_full_clicked() { emit cropFullArea(); }

void FloatingToolBar::on_pushButton_camera_clicked()
{
    if (face)
        emit face->ToggleCamera();
}

void FloatingToolBar::on_pushButton_camera_list_clicked()
{
    KeepPanelOpen();
    if (face)
        emit face->ShowCameraList(GlobalRect(Button("pushButton_camera_list")));
}

void FloatingToolBar::on_pushButton_mic_clicked()
{
    KeepPanelOpen();
    if (face)
        emit face->ShowMicControl(GlobalRect(Button("pushButton_mic")));
}

void FloatingToolBar::on_pushButton_mic_list_clicked()
{
    KeepPanelOpen();
    if (face)
        emit face->ShowMicList(GlobalRect(Button("pushButton_mic_list")));
}

void FloatingToolBar::on_pushButton_voice_clicked()
{
    KeepPanelOpen();
    if (face)
        emit face->ShowSpeakerControl(GlobalRect(Button("pushButton_voice")));
}

void FloatingToolBar::on_pushButton_voice_list_clicked()
{
    KeepPanelOpen();
    if (face)
        emit face->ShowSpeakerList(GlobalRect(Button("pushButton_voice_list")));
}

void FloatingToolBar::on_pushButton_record_clicked()
{
    KeepPanelOpen();
    if (face)
        emit face->StartOrStopRecording();
}

// Works only when the bar's direct parent is an AutoHidePanel. With another parent, or none, the
// cast gives null and the call has no effect.
void FloatingToolBar::KeepPanelOpen()
{
    if (auto *panel = qobject_cast<AutoHidePanel *>(parentWidget()))
        panel->SkipNextCollapse();
}

// ---- side panel ----------------------------------------------------------------------------------

void FloatingToolBar::OpenSideTab(int index)
{
    interactionPanel->SetCurrentIndex(index);
    sidePanel->show();
    sidePanel->SkipNextCollapse();
    sidePanel->ShowPanel();
}

// Opens, switches or closes, depending on what is on view. With the discussion showing, the index
// is 1, so a click switches to tab 0. A second click finds index 0 and a visible panel, so the
// check passes to pushButton_check_alter, the group unchecks the student button, and
// OnCheckAlterChecked(true) hides the panel.
void FloatingToolBar::on_pushButton_show_student_list_clicked()
{
    if (interactionPanel->CurrentIndex() != 0 || !sidePanel->isVisible())
        OpenSideTab(0);
    else
        Button("pushButton_check_alter")->setChecked(true);   // the list was on view: close it
}

void FloatingToolBar::on_pushButton_show_chat_view_clicked()
{
    if (interactionPanel->CurrentIndex() == 1 && sidePanel->isVisible())
        Button("pushButton_check_alter")->setChecked(true);
    else
        OpenSideTab(1);
}

// The signal also arrives with false when a tab button takes the check back. That happens while a
// tab is being opened, so hiding the panel then would be wrong.
void FloatingToolBar::OnCheckAlterChecked(bool checked)
{
    if (checked)
        sidePanel->hide();
}

void FloatingToolBar::ShowStudentList()
{
    ShowTabFromTray(Button("pushButton_show_student_list"), &FloatingToolBar::on_pushButton_show_student_list_clicked);
}

void FloatingToolBar::ShowChatView()
{
    ShowTabFromTray(Button("pushButton_show_chat_view"), &FloatingToolBar::on_pushButton_show_chat_view_clicked);
}

// The tab's button is checked as if clicked; a tab already chosen only slides the panel in.
void FloatingToolBar::ShowTabFromTray(QPushButton *button, void (FloatingToolBar::*open)())
{
    sidePanel->SkipNextCollapse();
    if (button->isChecked()) {
        sidePanel->ShowPanel();
        return;
    }
    // setChecked() emits toggled but not clicked, so the click handler does not run by itself and
    // is called explicitly afterwards.
    button->setChecked(true);
    (this->*open)();
}

void FloatingToolBar::ShowToolBar(bool show)
{
    setVisible(show);
    if (show) {
        if (sidePanelWasVisible)
            sidePanel->show();
        return;
    }
    // Visibility must be read before hide(), otherwise the stored value would be false whatever
    // the panel's state was and it would not return with the bar.
    sidePanelWasVisible = sidePanel->isVisible();
    sidePanel->hide();
}

void FloatingToolBar::SetChatWidget(QWidget *widget)
{
    if (interactionPanel)
        interactionPanel->SetChatRoom(widget);
}

// ---- engine and device states --------------------------------------------------------------------

void FloatingToolBar::OnStreamingInitialize() { Button("pushButton_play")->setEnabled(false); }

// Ends the disabled state set by OnStreamingInitialize. Checking the button from code emits no
// clicked signal, so this does not loop back into StartOrEndClass.
void FloatingToolBar::OnStreamingStarted()
{
    QPushButton *play = Button("pushButton_play");
    play->setEnabled(true);
    play->setChecked(true);
}

// The code is ignored: whatever ended the stream, the button becomes usable again and shows the
// class as not running.
void FloatingToolBar::OnStreamingStoped(int)
{
    QPushButton *play = Button("pushButton_play");
    play->setEnabled(true);
    play->setChecked(false);
}

// The first change of picture comes one interval later, after 500 ms.
void FloatingToolBar::OnRecordingStarted() { flashTimer->start(FlashMs); }

void FloatingToolBar::OnRecordingStoped()
{
    // With the timer still running, a later tick could bring the dot picture back after recording
    // has ended.
    flashTimer->stop();
    SetRecordIndicator(false);
}

void FloatingToolBar::RecordFlash()
{
    flashPhase = !flashPhase;
    SetRecordIndicator(flashPhase);
}

void FloatingToolBar::SetRecordIndicator(bool on)
{
    // setStyleSheet() replaces the button's whole own sheet, so both the normal and the hover
    // picture are given each time.
    Button("pushButton_record")
        ->setStyleSheet(on ? PictureSheet("pushButton_record", "record_dot_normal.png", "record_dot_hover.png")
                           : PictureSheet("pushButton_record", "record_normal.png", "record_hover.png"));
}

// Applies one device state to a button and its list arrow. With stem camera, status 1 disables the
// button, hides the arrow and uses camera_invalid_normal.png; status 2 or 3 enables it, shows the
// arrow and uses camera_normal.png. For another value neither branch runs and the last look
// remains.
void FloatingToolBar::ShowDeviceStatus(QPushButton *button, QPushButton *arrow, const char *stem, int status)
{
    const QString name = QString::fromLatin1(stem);
    if (status == 1) {
        button->setEnabled(false);
        arrow->hide();
        button->setStyleSheet(PictureSheet(button->objectName(), name + "_invalid_normal.png", name + "_invalid_hover.png"));
    } else if (status == 2 || status == 3) {
        button->setEnabled(true);
        arrow->show();
        button->setStyleSheet(PictureSheet(button->objectName(), name + "_normal.png", name + "_hover.png"));
    }
}

void FloatingToolBar::MicStatusUpdate(int status)
{
    ShowDeviceStatus(Button("pushButton_mic"), Button("pushButton_mic_list"), "microphone", status);
}

// The picture files use the stem speaker although the buttons are named voice.
void FloatingToolBar::VoiceStatusUpdate(int status)
{
    ShowDeviceStatus(Button("pushButton_voice"), Button("pushButton_voice_list"), "speaker", status);
}

void FloatingToolBar::CameraStatusUpdate(int status)
{
    ShowDeviceStatus(Button("pushButton_camera"), Button("pushButton_camera_list"), "camera", status);
}
