/*
 * Shows the teacher's frameless main window: a sliding stack with the course list as page 0 and
 * the lecture as page 1. GoToCourseList asks the server for a lesson's title and students, and the
 * replies fill the lecture page and slide it in; the end of the slide emits the signal that starts
 * the devices. Since the window draws its own borders, mouse presses are sorted into move and
 * resize requests here, with a manual drag as the fallback. Size and position come from the global
 * config at construction and go back to it on an accepted close. Leaving the lecture page or
 * closing first passes through the lecture page's ConfirmEndClass, which can stop either.
 */
#include "frame/tqbasicframe.h"

#include "frame/logwindow.h"
#include "frame/placeholderpages.h"
#include "ui_tqbasicframe.h"

#include <api/sharedholders.h>
#include <api/tqglobalvalue.h>
#include <api/tqhttpfnc.h>
#include <engine/obsbasic.h>
#include <shell/obsapp.h>
#include <widgets/elidedlabel.h>
#include <widgets/screenfit.h>
#include <widgets/stylesheet.h>
#include <widgets/tqconfirmdialog.h>
#include <widgets/tqmessagebox.h>

#include <QCloseEvent>
#include <QDialog>
#include <QJsonObject>
#include <QMouseEvent>
#include <QProcess>
#include <QPropertyAnimation>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include <obs.hpp>
#include <util/config-file.h>

#include <memory>

// Set by the constructor and cleared by the destructor, so Instance() returns null outside a
// frame's lifetime and callers have to check it.
static TQBasicFrame *frameInstance = nullptr;

// Maps a point to the part of the frame it would grab. Each border band is four pixels deep and
// leaves out the outermost ones: for w = 1200 the left band is x 2 to 5 and the right one x 1195
// to 1198, while x = 0 or x = 1199 touches neither.
FrameHit FrameHitTest(int x, int y, int w, int h, bool onTitleBar)
{
    // The title bar wins over the borders, so a point on it at y = 3 moves the window instead of
    // resizing it.
    if (onTitleBar)
        return HitCaption;
    const bool left = 1 < x && x < 6;
    const bool right = w - 6 < x && x < w - 1;
    const bool top = 1 < y && y < 6;
    const bool bottom = h - 6 < y && y < h - 1;
    FrameHit hit = HitNone;
    if (left)
        hit = HitLeft;
    if (right)
        hit = HitRight;
    if (top)
        hit = HitTop;
    if (bottom)
        hit = HitBottom;
    // Corners are tested after the single edges because the last match wins: (3, 3) sets HitLeft,
    // then HitTop, and ends as HitTopLeft.
    if (left && top)
        hit = HitTopLeft;
    if (right && top)
        hit = HitTopRight;
    if (left && bottom)
        hit = HitBottomLeft;
    if (right && bottom)
        hit = HitBottomRight;
    return hit;
}

QString LessonTitle(const QJsonObject &courseInfo)
{
    // The Chinese counter words are taken out because the translated format brings its own
    // wording: "3班" becomes "3" and "第2章" becomes "2". Keys absent from the reply give empty
    // strings. The three values go through one arg() call, so a "%2" inside a course name is not
    // replaced in turn.
    QString className = courseInfo.value("className").toString();
    className.remove(QString::fromUtf8("班"));
    QString section = courseInfo.value("sectionName").toString();
    section.remove(QString::fromUtf8("第"));
    section.remove(QString::fromUtf8("章"));
    section.remove(QString::fromUtf8("课时"));
    return TQBasicFrame::tr("%1 Class %2  Current section: %3")
        .arg(courseInfo.value("courseName").toString(), className, section);
}

TQBasicFrame::TQBasicFrame(const QString &userName, const QString &latestVersion, QWidget *parent)
    : QWidget(parent), ui(new Ui::TQBasicFrame)
{
    // Has to exist before InitPages, which hands it to the page factories and gives it the preview
    // window.
    m_engine = new OBSBasic(this);
    frameInstance = this;

    ui->setupUi(this);
    LoadStyleSheet(this);
    ui->pushButton_play_link->hide();
    ui->label_lecture_title->setTextFormat(Qt::PlainText);   // the server's course and class names

    InitPages(userName, latestVersion);

    // InitPages may already have shown the window through RestoreGeometry. Qt hides a window whose
    // flags change, so it needs a show after this to be visible.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    ui->label_flower->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->widget_title->installEventFilter(this);
    // X11 sends no hit-test message: presses reach the native window, where the frame gives the
    // borders and the bare title bar their roles (FrameHitTest) and lets the window manager act.
    winId();
    // windowHandle() is null until the native window exists, which is why winId() is called first.
    windowHandle()->installEventFilter(this);
    ui->lab_Title->setText(tr(" VorenAssistant(TeacherClient) V") + QCoreApplication::applicationVersion());

    // The frame is the parent and the animation deletes itself when it stops, so no pointer to it
    // is kept.
    auto *fadeIn = new QPropertyAnimation(this, "windowOpacity");
    fadeIn->setDuration(1000);
    fadeIn->setStartValue(0);
    fadeIn->setEndValue(1);
    fadeIn->setEasingCurve(QEasingCurve::OutCurve);
    fadeIn->start(QAbstractAnimation::DeleteWhenStopped);

    // The first hook looks the frame up when it is called instead of capturing this, so it does
    // nothing when no frame is registered.
    TQGlobalValue::SetClassRoomHooks(
        {[](int courseId, int classId, int planId) {
             if (TQBasicFrame *frame = Instance())
                 frame->GoToCourseList(courseId, classId, planId);
         },
         [](const QString &title, const QString &text) { TQMessageBox::warning(nullptr, title, text); }});
}

TQBasicFrame::~TQBasicFrame()
{
    // Cleared first, so that no hook reaches a frame that is being taken apart.
    TQGlobalValue::SetClassRoomHooks({});
    delete ui;
    // The pages in the stack are child widgets and are destroyed later, by the base class
    // destructor. The engine pointer given to them is dead by then, so a page's destructor must
    // not use it.
    delete m_engine;
    m_engine = nullptr;
    if (frameInstance == this)
        frameInstance = nullptr;
}

TQBasicFrame *TQBasicFrame::Instance() { return frameInstance; }

void TQBasicFrame::InitPages(const QString &userName, const QString &latestVersion)
{
    const PageFactories &pages = GetPageFactories();
    // Where no factory is registered a placeholder page takes the place, because the frame calls
    // both pages without checking for null.
    m_courseList = pages.courseList ? pages.courseList(userName, latestVersion, m_engine)
                                    : new UnavailableCourseListPage();
    m_lectureView = pages.lecture ? pages.lecture(m_engine) : new UnavailableLecturePage();
    // The order of these two calls fixes the page indexes: 0 for the course list and 1 for the
    // lecture. IsInLectureView, SetPage's callers and OnStackedWidgetAnimationFinished rely on
    // them.
    AddMainWidget(m_courseList);
    AddMainWidget(m_lectureView);
    connect(this, &TQBasicFrame::intoLectureView, m_lectureView, &LecturePage::AsynInitDevice);
    connect(m_lectureView, &LecturePage::TitleChanged, this, &TQBasicFrame::SetTitle);
    connect(m_lectureView, &LecturePage::FlowerInfoChanged, this, &TQBasicFrame::setFlowerInfo);

    // An accepted close deletes the frame, so it must be created with new and not be used by its
    // creator afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    ui->btn_Goback->hide();
    ui->stackedWidget->setSpeed(200);
    connect(ui->stackedWidget, &SlidingStackedWidget::animationFinished, this,
            &TQBasicFrame::OnStackedWidgetAnimationFinished);
    connect(ui->stackedWidget, &QStackedWidget::currentChanged, this, &TQBasicFrame::currentChanged);

    RestoreGeometry();

    // Registered by name so that queued signals can carry these types.
    qRegisterMetaType<OBSScene>("OBSScene");
    qRegisterMetaType<OBSSceneItem>("OBSSceneItem");
    qRegisterMetaType<OBSSource>("OBSSource");

    QWidget *preview = m_lectureView->GetPreview();
    preview->winId();   // the engine draws into the preview's own native window
    if (QWindow *window = preview->windowHandle()) {
        // On a move to another screen the preview is laid out again for the engine's base canvas
        // size. Nothing happens while the engine has no video set up.
        connect(window, &QWindow::screenChanged, this, [this] {
            obs_video_info info;
            if (obs_get_video_info(&info))
                m_engine->ResizePreview(info.base_width, info.base_height);
        });
    }
    m_engine->SetPreviewWinId(preview->winId());
    m_engine->SetPreview(preview);
    m_engine->SetMainWidget(this);

    OBSMainWindow::SetMainWidget(this);
    m_basic = m_engine;
}

// A stored width of 0 means that nothing was saved yet. In that case, or when FitToScreens finds
// no place for the stored rectangle, the window opens maximised over a default size.
void TQBasicFrame::RestoreGeometry()
{
    config_t *config = TQGlobalValue::GetGlobalConfig();   // the application object's global.ini
    const int cx = config ? int(config_get_int(config, "TQMainwindow", "cx")) : 0;
    bool restored = false;
    if (cx != 0) {
        const int cy = int(config_get_int(config, "TQMainwindow", "cy"));
        const int x = int(config_get_int(config, "TQMainwindow", "posx"));
        const int y = int(config_get_int(config, "TQMainwindow", "posy"));
        const bool maximized = config_get_bool(config, "TQMainwindow", "maximized");
        // The screens may have changed since: a window larger than its screen hides its own
        // title-bar buttons.
        if (const std::optional<QRect> fitted = FitToScreens(QRect(x, y, cx, cy), CurrentScreens())) {
            // Set before maximising, so that this rectangle is what the window returns to when the
            // teacher restores it.
            setGeometry(*fitted);
            if (maximized) {
                showMaximized();
                UpdateMaxProperty();
            }
            restored = true;
        }
    }
    if (!restored) {
        resize(FitSizeToScreen(QSize(1200, 700), this));
        showMaximized();
        UpdateMaxProperty();
    }
}

// Maximised as the teacher sees it: asked for, and filling the screen's free area (without a
// window manager the request changes nothing, and the window stays at its normal size). The
// window draws its own frame: its area is all it covers, while the toolkit's measure of the
// window manager's frame around it may be taken while that frame is still being built.
bool TQBasicFrame::FillsScreen() const
{
    const QRect free = FreeAreaOf(this);
    if (!isMaximized() || free.isEmpty())
        return false;
    return width() >= free.width() && height() >= free.height();
}

void TQBasicFrame::UpdateMaxProperty()
{
    const bool max = FillsScreen();
    // The property is unset at first and reads as false, so the validity test makes the first call
    // apply the style too. After that the button is restyled only when the state changes, not at
    // each step of a resize.
    if (ui->btnMenu_Max->property("max").toBool() != max || !ui->btnMenu_Max->property("max").isValid())
        SetMaxProperty(max);
}

void TQBasicFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The window manager carries out a maximise request later, so the button state is checked
    // again when the new size arrives.
    UpdateMaxProperty();
}

void TQBasicFrame::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        UpdateMaxProperty();
}

void TQBasicFrame::SaveGeometry()
{
    config_t *config = TQGlobalValue::GetGlobalConfig();   // the application object's global.ini
    if (!config)
        return;
    // The unmaximised rectangle is stored even while the window is maximised; the state goes into
    // its own key, and RestoreGeometry applies the two in that order.
    const QRect normal = normalGeometry();
    config_set_int(config, "TQMainwindow", "cx", normal.width());
    config_set_int(config, "TQMainwindow", "cy", normal.height());
    config_set_int(config, "TQMainwindow", "posx", normal.x());
    config_set_int(config, "TQMainwindow", "posy", normal.y());
    config_set_int(config, "TQMainwindow", "maximized", isMaximized() ? 1 : 0);
    TQGlobalValue::SaveGlobalConfig();
}

void TQBasicFrame::SetMaxProperty(bool max)
{
    ui->btnMenu_Max->setProperty("max", max);
    // Re-apply the sheet so the rule on the property takes effect.
    ui->btnMenu_Max->setStyleSheet(ui->btnMenu_Max->styleSheet());
    ui->btnMenu_Max->style()->unpolish(ui->btnMenu_Max);
    ui->btnMenu_Max->style()->polish(ui->btnMenu_Max);
}

bool TQBasicFrame::IsInLectureView() const { return ui->stackedWidget->currentIndex() == 1; }

void TQBasicFrame::AddMainWidget(QWidget *page)
{
    // The frame knows only indexes 0 and 1. A refused page is not added to the stack and so gets
    // no owner here.
    if (ui->stackedWidget->count() >= 2) {
        qWarning("only suppot two mainWidget !");
        return;
    }
    ui->stackedWidget->addWidget(page);
}

void TQBasicFrame::InitEngine() { m_engine->Init(); }

// Enters a lesson, or only refreshes the title when one of the ids is not positive. BeginRequest
// turns the call away while an earlier entry is still being answered. The current ids change only
// in OnStudentList, so a failed entry leaves the previous lesson in place.
bool TQBasicFrame::GoToCourseList(int courseId, int classId, int playId)
{
    TQHttpFnc *http = TQHttpFnc::Instance();
    if (!http->BeginRequest("GoToCourseList"))
        return false;

    const bool wholeLesson = courseId > 0 && classId > 0 && playId > 0;
    const bool sameLesson = wholeLesson && playId == GetCurrentPlanId() && classId == GetCurrentClassId() &&
                            courseId == GetCurrentCourseId();
    // The busy name is held until every reply of this entry has arrived.
    auto pending = std::make_shared<int>(wholeLesson && !sameLesson ? 2 : 1);
    // Both callbacks share one counter, so the order of the replies does not matter: a new lesson
    // counts 2, 1, 0 and the name is released at 0. This runs outside the test on self, since the
    // name must be released even when the frame is gone.
    auto replyDone = [pending] {
        if (--*pending == 0)
            TQHttpFnc::Instance()->EndRequest("GoToCourseList");
    };

    // Becomes null if the frame is destroyed while a reply is under way.
    QPointer<TQBasicFrame> self(this);
    http->GetCourseInfo(playId, [self, replyDone](const QJsonObject &reply, const QString &error) {
        if (self)
            self->OnCourseInfo(reply, error);
        replyDone();
    });
    // The lesson is already loaded, so the page is shown at once and neither its session nor its
    // students are set up again.
    if (sameLesson) {
        SetPage(1);
    } else if (wholeLesson) {
        http->GetStudentList(courseId, classId,
                             [self, replyDone, courseId, classId, playId](const QJsonObject &reply, const QString &error) {
                                 if (self)
                                     self->OnStudentList(reply, error, courseId, classId, playId);
                                 replyDone();
                             });
    }
    return false;
}

void TQBasicFrame::OnCourseInfo(const QJsonObject &reply, const QString &error)
{
    // Only the title is lost here; the student reply still decides whether the lecture page opens.
    if (!error.isEmpty()) {
        TQMessageBox::warning(nullptr, QCoreApplication::translate("TQDialog", "error"),
                              QCoreApplication::translate("TQDialog", "The title is not available"));
        return;
    }
    m_lectureView->SetTitle(LessonTitle(TQHttpFnc::GetResultObject(reply)));
}

void TQBasicFrame::OnStudentList(const QJsonObject &reply, const QString &error, int courseId, int classId, int playId)
{
    // Returning before the ids are stored keeps this lesson from counting as the current one, so
    // another try asks for the students again.
    if (!error.isEmpty()) {
        blog(LOG_WARNING, "TQHttpFnc::GetStudentList is error, %s\n", error.toLocal8Bit().constData());
        TQMessageBox::warning(nullptr, QString::fromUtf8("错误"), QString::fromUtf8("学生信息初始化失败。"));
        return;
    }
    // The ids are stored before InitClassSession so that session code reading them sees the new
    // lesson, and the page slides in only once the students have been handed over.
    SetCurrentPlanId(playId);
    SetCurrentClassId(classId);
    SetCurrentCourseId(courseId);
    m_lectureView->InitClassSession();
    if (GetPageFactories().loadStudents)
        GetPageFactories().loadStudents(TQHttpFnc::GetResultArray(reply));
    SetPage(1);
}

void TQBasicFrame::SetTitle(QString title)
{
    // The course and class names can be longer than the title bar holds: cut at the end.
    SetElidedText(ui->label_lecture_title, title);
    ui->pushButton_play_link->show();
    ui->label_flower->show();
}

void TQBasicFrame::setFlowerInfo(QString info) { ui->label_flower->setText(info); }

void TQBasicFrame::SetPage(int index)
{
    // No slide for the page already shown, and so no second intoLectureView or outLectureView from
    // the end of an animation.
    const int current = ui->stackedWidget->currentIndex();
    if (current == index)
        return;
    ui->stackedWidget->slideInIdx(index, index < current ? SlidingStackedWidget::SlideLeft
                                                         : SlidingStackedWidget::SlideRight);
}

void TQBasicFrame::OnStackedWidgetAnimationFinished()
{
    // The two resizes cancel out, 1200x700 to 1201x701 and back, but send the window through a
    // resize once the new page is in place.
    resize(size() + QSize(1, 1));
    resize(size() - QSize(1, 1));
    switch (ui->stackedWidget->currentIndex()) {
    case 0:
        ui->btn_Goback->hide();
        Q_EMIT outLectureView();
        break;
    case 1:
        ui->btn_Goback->show();
        // Emitted only after the slide has ended, so AsynInitDevice does not start while the page
        // is still moving.
        Q_EMIT intoLectureView();
        break;
    default:
        break;
    }
}

// True when no class runs (any more): a class the teacher has just ended lets the close go on.
bool TQBasicFrame::CloseRequire() { return m_lectureView->ConfirmEndClass(); }

// Asks up to twice: about a running class, then about the exit itself. close() leads to
// closeEvent, which calls ConfirmEndClass once more; with the class already ended it lets the
// close through.
void TQBasicFrame::Close(bool restart)
{
    if (!CloseRequire())
        return;
    TQConfirmDialog confirm(tr("Warm Tips"), tr("Now Exit ?"), this);
    if (confirm.exec() != QDialog::Accepted)
        return;
    // The new process starts while this one still runs, so it can reach the single-instance step
    // before this one has ended. It gets no lesson ids and therefore opens with the login dialog.
    if (restart)
        QProcess::startDetached(QCoreApplication::applicationFilePath(), {QCoreApplication::applicationDirPath()});
    m_lectureView->PrepareExit();
    close();
}

// The variant for a restart that makes a change take effect: str is not used, the question
// differs, and only the default camera is closed instead of calling PrepareExit.
void TQBasicFrame::Close(QString str, bool restart)
{
    Q_UNUSED(str);
    if (!CloseRequire())
        return;
    TQConfirmDialog confirm(tr("Restart Effect"), tr("Now Restart ?"), this);
    if (confirm.exec() != QDialog::Accepted)
        return;
    if (restart)
        QProcess::startDetached(QCoreApplication::applicationFilePath(), {QCoreApplication::applicationDirPath()});
    m_lectureView->CloseDefaultCamera();
    close();
}

void TQBasicFrame::on_btnMenu_Close_clicked() { Close(false); }
void TQBasicFrame::on_btnMenu_Min_clicked() { showMinimized(); }

void TQBasicFrame::on_btnMenu_Max_clicked()
{
    // Tests what the teacher sees, not isMaximized() alone: if an earlier request left the window
    // at its normal size, this press asks to maximise again.
    if (FillsScreen()) {
        showNormal();
    } else {
        showMaximized();
    }
    UpdateMaxProperty();
}

void TQBasicFrame::on_btnMenu_clicked()
{
    // Counting from 0, the first ten presses do nothing visible; the eleventh and later ones open
    // the message channel and log windows where they are not open yet.
    if (m_menuPresses < 10) {
        ++m_menuPresses;
        return;
    }
    auto bringUp = [](QWidget *window) {
        window->resize(500, 350);
        window->show();
        window->activateWindow();
        window->raise();
    };
    if (!m_channelView && GetPageFactories().createMessageChannelView) {
        m_channelView = GetPageFactories().createMessageChannelView();
        if (m_channelView)
            bringUp(m_channelView);
    }
    if (!QtLogTextBrows::onlyOne) {
        m_logView = GreateTextBrows();
        bringUp(m_logView);
    }
}

void TQBasicFrame::on_btn_Goback_clicked()
{
    // A class the teacher keeps keeps its title bar.
    if (!m_lectureView->ConfirmEndClass())
        return;
    // The title, flower label and link button are reset here because the end of the slide hides
    // only the back button.
    SetElidedText(ui->label_lecture_title, QString());
    ui->label_flower->hide();
    ui->pushButton_play_link->hide();
    m_lectureView->HideQuizPanels();
    m_lectureView->CloseDefaultCamera();
    m_courseList->UpdataCourseOfTeacherInfo();
    SetPage(0);
}

void TQBasicFrame::on_pushButton_play_link_clicked() { m_lectureView->copyPlayLinkd(); }

static Qt::Edges EdgesOf(FrameHit hit)
{
    switch (hit) {
    case HitLeft: return Qt::LeftEdge;
    case HitRight: return Qt::RightEdge;
    case HitTop: return Qt::TopEdge;
    case HitBottom: return Qt::BottomEdge;
    case HitTopLeft: return Qt::TopEdge | Qt::LeftEdge;
    case HitTopRight: return Qt::TopEdge | Qt::RightEdge;
    case HitBottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
    case HitBottomRight: return Qt::BottomEdge | Qt::RightEdge;
    // HitNone and HitCaption give no edges, which HandleWindowPress takes as "not a border".
    default: return {};
    }
}

// Returns true only when the window manager has taken over the move or resize; the press is then
// consumed. With false it travels on to the widgets and may start the manual drag. In a 1200x700
// window a press at (1197, 697) away from the title bar gives HitBottomRight and resizes by the
// bottom and right edges.
bool TQBasicFrame::HandleWindowPress(QMouseEvent *event)
{
    if (isMaximized() || event->button() != Qt::LeftButton)
        return false;
    const QPoint pos = event->pos();
    // A button on the title bar is returned as the child itself, so its press does not count as
    // the bare bar and still reaches the button.
    QWidget *child = childAt(pos);
    const FrameHit hit =
        FrameHitTest(pos.x(), pos.y(), width(), height(), child == ui->widget_title || child == ui->widget_menu);
    if (hit == HitCaption)
        return windowHandle()->startSystemMove();   // without a window manager the drag below moves it
    const Qt::Edges edges = EdgesOf(hit);
    return edges && windowHandle()->startSystemResize(edges);
}

bool TQBasicFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle() && event->type() == QEvent::MouseButtonPress)
        return HandleWindowPress(static_cast<QMouseEvent *>(event));
    if (watched == ui->widget_title && event->type() == QEvent::MouseButtonDblClick) {
        on_btnMenu_Max_clicked();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TQBasicFrame::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // The cursor's distance from the frame's corner stays fixed during a drag: pressed at
        // (500, 300) with the frame at (400, 200) it is (100, 100), so a cursor at (550, 320) puts
        // the frame at (450, 220).
        m_dragOffset = event->globalPos() - pos();
        event->accept();
    }
}

void TQBasicFrame::mouseReleaseEvent(QMouseEvent *) { m_dragging = false; }

void TQBasicFrame::mouseMoveEvent(QMouseEvent *event)
{
    // The button test also covers a release that never arrived here, which would leave m_dragging
    // set.
    if (isMaximized() || !m_dragging || event->buttons() == Qt::NoButton)
        return;
    event->accept();
    // The screen the cursor is on, which is where the frame goes: a second one beside or below the
    // primary one too.
    if (DragFollowsCursor(event->globalPos(), CurrentScreens()))
        move(event->globalPos() - m_dragOffset);
}

void TQBasicFrame::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // The page is used without a null check, which is why InitPages creates it before
    // RestoreGeometry moves the window.
    m_lectureView->UpdateRecessLocation();
}

void TQBasicFrame::closeEvent(QCloseEvent *event)
{
    // A class ended with the teacher's OK lets this same close go on.
    if (!m_lectureView->ConfirmEndClass()) {
        // The teacher kept the class going: the frame stays open.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    // Saved only once the close is certain, and before the frame is deleted.
    SaveGeometry();
    // Finds dialogs at any depth below the frame, not just its direct children.
    for (QDialog *dialog : findChildren<QDialog *>())
        dialog->close();
    if (m_channelView)
        m_channelView->close();
    if (m_logView)
        m_logView->close();
}
