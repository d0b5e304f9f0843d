// The lecture window's modes with libobs running under Xvfb: the first arrival on the page makes
// the screen and window modes (once, however often the page is entered), the tabs, the default
// camera's place and the first mode (remembered, or asked for); tabs, the mode menu and the
// system-wide hot keys select modes, which carry the shared items from scene to scene and write
// the mode's key to basic.ini; a new window restores the last mode without asking. The window's
// reactions to the camera mode are driven through a plain mode registered under its title, as
// that mode comes with cameras of its own; the tray mode is the real one and returns with "Back".
#include "lecturetest.h"

#include <lecture/tqlectureview.h>

#include <api/sharedholders.h>
#include <scenes/modes/basicpreview.h>
#include <scenes/modes/imode.h>
#include <scenes/modes/modeselectdialog.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>
#include <shell/configpath.h>
#include <widgets/collpasedstackwidget.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTranslator>
#include <QWidgetItem>
#include <QtTest>
#include <screencheck.h>
#include <xinput.h>
#include <windowwait.h>


namespace {

// Answers the mode selection dialog with a click on the named button and counts how often it came;
// any other modal box is recorded (its texts) and answered with OK.
class ModeDialogAnswerer : public QObject {
public:
    explicit ModeDialogAnswerer(const QString &button) : m_button(button)
    {
        connect(&m_timer, &QTimer::timeout, this, &ModeDialogAnswerer::poll);
        m_timer.start(10);
    }
    int shown = 0;
    QStringList notices;

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal->property("answered").toBool())
            return;
        modal->setProperty("answered", true);
        auto *dialog = qobject_cast<ModeSelectDialog *>(modal);
        if (!dialog) {
            QStringList texts;
            for (const QLabel *label : modal->findChildren<QLabel *>())
                if (!label->text().isEmpty())
                    texts << label->text();
            notices << texts.join(" | ");
            if (auto *ok = modal->findChild<QPushButton *>("pushButton_OK"))
                ok->click();
            else
                modal->close();
            return;
        }
        ++shown;
        if (auto *button = dialog->findChild<QPushButton *>(m_button))
            button->click();
        else
            dialog->reject();
    }
    QTimer m_timer;
    QString m_button;
};

QString StoredMode() { return GetConfigString("Preview", "CurrentMode"); }

// basic.ini as the next start of the program reads it.
QString StoredModeOnDisk()
{
    char path[512];
    if (GetConfigPath(path, sizeof(path), "ze-vovizi/basic/basic.ini") <= 0)
        return QStringLiteral("<no path>");
    return QSettings(QString::fromUtf8(path), QSettings::IniFormat).value("Preview/CurrentMode").toString();
}

// Each of the row's buttons that reaches outside it, and each pair of them that overlaps.
template <typename Button>
QString OutsideOrOver(QWidget *row, const QList<Button *> &buttons)
{
    const auto place = [row](QWidget *w) { return QRect(w->mapTo(row, QPoint(0, 0)), w->size()); };
    QString found;
    for (int i = 0; i < buttons.size(); ++i) {
        if (!row->rect().contains(place(buttons.at(i))))
            found += QString("%1 outside the row; ").arg(buttons.at(i)->objectName());
        for (int j = i + 1; j < buttons.size(); ++j)
            if (place(buttons.at(i)).intersects(place(buttons.at(j))))
                found += QString("%1 over %2; ").arg(buttons.at(i)->objectName(), buttons.at(j)->objectName());
    }
    return found;
}

} // namespace

class TestModeSelection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void firstArrivalMakesTheModesOnce();
    void firstMode_data();
    void firstMode();
    void tabsMenuAndHotKeysCarryTheSharedItems();
    void lastModeComesBackAfterARestart();
    void chineseTitlesStoreTheKeys();
    void unknownTitleChangesNothing();
    void unavailablePicksKeepTheCurrentMode();
    void cameraDocumentAndTrayModes();
    void previewCursorAndToggle();
    void everyModeReadsWhole_data();
    void everyModeReadsWhole();
    void stoppedRecordingButtonReadsWhole_data();
    void stoppedRecordingButtonReadsWhole();
    void documentPageButtonsStandWhole_data();
    void documentPageButtonsStandWhole();
    void whiteboardToolRowStandsWhole_data();
    void whiteboardToolRowStandsWhole();

private:
    // A new window on the screen, its first arrival on the page run with the dialog answered by
    // `button` ("none": no dialog expected, a mode is restored). The stored mode is set first
    // unless `stored` is null. Returns once the first arrival has run.
    void arrive(const QString &stored, const QString &button = QStringLiteral("none"));
    QStringList notices() const { return m_answerer ? m_answerer->notices : QStringList(); }
    // The scene libobs streams (output channel 0), or null.
    static obs_source_t *OnAir()
    {
        OBSSourceAutoRelease output = obs_get_output_source(0);
        return output.Get();
    }
    BasicPreview *preview() const { return qobject_cast<BasicPreview *>(m_view->GetPreview()); }
    QTabBar *tabs() const { return m_view->findChild<QTabBar *>("mode_tabbar"); }
    QString currentMode() const { return preview()->CurrentMode() ? preview()->CurrentMode()->Name() : QString(); }
    // The student list, the chat and the courseware list opened, as a teacher opens them.
    void openSidePanels()
    {
        for (const char *name : {"student_stack", "widget_chat_room_stack", "document_stack"}) {
            auto *panel = m_view->findChild<CollpasedStackWidget *>(name);
            QVERIFY2(panel, name);
            panel->SetCollapsed(false);
            QTRY_VERIFY(panel->width() > CollpasedStackWidget::CollapsedWidth);
        }
    }
    QPoint tabCentre(const QString &title) const
    {
        for (int i = 0; i < tabs()->count(); ++i)
            if (tabs()->tabText(i) == title)
                return tabs()->tabRect(i).center();
        return QPoint(-1, -1);
    }
    QStringList tabTexts() const
    {
        QStringList texts;
        for (int i = 0; i < tabs()->count(); ++i)
            texts << tabs()->tabText(i);
        return texts;
    }
    // Names of the widgets the window shows in its mode tool area.
    QStringList modeTools() const
    {
        QStringList names;
        auto *area = m_view->findChild<QWidget *>("widget_mode_tools");
        for (QWidget *tool : area->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (tool->isVisibleTo(area))
                names << tool->objectName();
        return names;
    }
    bool visible(const char *name) const { return m_view->findChild<QWidget *>(name)->isVisibleTo(m_view); }

    TQLectureView *m_view = nullptr;
    std::unique_ptr<ModeDialogAnswerer> m_answerer;
    int m_dialogs = 0;
};

void TestModeSelection::cleanup()
{
    delete m_view;
    m_view = nullptr;
    m_answerer.reset();
}

void TestModeSelection::arrive(const QString &stored, const QString &button)
{
    delete m_view;
    if (!stored.isNull())
        SetConfigString("Preview", "CurrentMode", stored.toUtf8().constData());
    m_view = lecturetest::MakeLectureView(GetApp()->GetBasic());
    m_view->setGeometry(40, 40, 1246, 640);
    m_view->show();
    QVERIFY(testsupport::WaitForExposed(m_view));
    m_answerer = std::make_unique<ModeDialogAnswerer>(button);
    m_view->AsynInitDevice();
    QTRY_COMPARE(tabs()->count(), 5);
    if (button == QLatin1String("none"))
        QTRY_VERIFY(preview()->CurrentMode());
    else
        QTRY_VERIFY(m_answerer->shown == 1 && !QApplication::activeModalWidget());
    m_dialogs = m_answerer->shown;
}

// Entering the page three times builds the modes once; with no mode stored the teacher is asked.
void TestModeSelection::firstArrivalMakesTheModesOnce()
{
    SetConfigString("Preview", "CurrentMode", "");
    m_view = lecturetest::MakeLectureView(GetApp()->GetBasic());
    m_view->show();
    QVERIFY(testsupport::WaitForExposed(m_view));
    QVERIFY(preview());
    QCOMPARE(tabs()->count(), 0);   // nothing before the first arrival
    QVERIFY(!preview()->CurrentMode());

    ModeDialogAnswerer answerer("pushButton_window");
    for (int i = 0; i < 3; ++i)
        m_view->AsynInitDevice();
    QCOMPARE(tabs()->count(), 0);   // built from the event loop, after the arrival
    QTRY_COMPARE(currentMode(), QString("Window mode"));
    QTest::qWait(100);
    QCOMPARE(answerer.shown, 1);
    const QStringList titles{"Camera mode", "Share document", "Share screen", "System tray", "Window mode"};
    QCOMPARE(preview()->ModeNames(), titles);
    QCOMPARE(tabTexts(), titles);
    QCOMPARE(tabs()->tabText(tabs()->currentIndex()), QString("Window mode"));
    QCOMPARE(StoredMode(), QString("WINDOW_MODE"));

    // Both modes own their capture scene; the window's scene is on the stream.
    // The window's scene is on the stream; the screen was never captured on the way.
    SceneManage *scenes = SceneManage::Instance();
    QVERIFY(!scenes->GetScene("SMonitorCapture"));
    SceneBase *window = scenes->GetScene("SWindowCapture");
    QVERIFY(window);
    QCOMPARE(scenes->CurrentScene(), window);
    QCOMPARE(QString(obs_source_get_id(window->FindItem("IWindowCapture")->GetSource())), QString("window_capture"));
    QCOMPARE(OnAir(), window->GetSceneSource().Get());

    // The default camera's place was made in the first mode's scene, at the top right of the
    // canvas, 256 x 144, above the capture.
    SceneItem *camera = window->FindItem("defaultCamera");
    QVERIFY(camera);
    QCOMPARE(camera->DisplayName(), QString::fromUtf8("默认摄像头"));
    obs_video_info ovi;
    QVERIFY(obs_get_video_info(&ovi));
    QCOMPARE(camera->GetPos().x, float(ovi.base_width));
    QCOMPARE(camera->GetPos().y, 0.0f);
    QCOMPARE(camera->GetBounds().x, 256.0f);
    QCOMPARE(camera->GetBounds().y, 144.0f);
    QVERIFY(window->IndexOfName("defaultCamera") > window->IndexOfName("IWindowCapture"));

    QCOMPARE(modeTools(), QStringList{"openWndBtn"});
    QVERIFY(visible("pushButton_doodleBoard"));
    QVERIFY(visible("checkBox_close_camera"));
    QVERIFY(!visible("pushButton_camera_select"));   // no camera here
    QVERIFY(!visible("camera_list_stack"));
}

void TestModeSelection::firstMode_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("button");   // the dialog's answer; "none": no dialog
    QTest::addColumn<QString>("mode");     // empty: no mode, nothing on the stream
    QTest::addColumn<QString>("storedAfter");
    QTest::addColumn<QString>("notice");   // the title named in the "not available" box; empty: no box
    QTest::newRow("window remembered") << "WINDOW_MODE" << "none" << "Window mode" << "WINDOW_MODE" << "";
    QTest::newRow("screen remembered") << "SCREEN_SHARE_MODE" << "none" << "Share screen" << "SCREEN_SHARE_MODE" << "";
    QTest::newRow("nothing stored") << "" << "pushButton_screen" << "Share screen" << "SCREEN_SHARE_MODE" << "";
    QTest::newRow("tray never restored") << "SYSTEM_TRAY_MODE" << "pushButton_window" << "Window mode" << "WINDOW_MODE" << "";
    QTest::newRow("camera remembered") << "CAMERA_MODE" << "none" << "Camera mode" << "CAMERA_MODE" << "";
    // An unknown key names the document mode, which is there: taken without asking.
    QTest::newRow("unknown key") << "NO_SUCH_MODE" << "none" << "Share document" << "DOCUMENT_MODE" << "";
    // Nothing chosen: the document mode, current while the teacher is asked, stays; it shares no
    // screen or window of the teacher's.
    QTest::newRow("dialog closed") << "" << "pushButton_close" << "Share document" << "DOCUMENT_MODE" << "";
    QTest::newRow("camera picked") << "" << "pushButton_camera" << "Camera mode" << "CAMERA_MODE" << "";
    QTest::newRow("document picked") << "" << "pushButton_document" << "Share document" << "DOCUMENT_MODE" << "";
}
void TestModeSelection::firstMode()
{
    QFETCH(QString, stored);
    QFETCH(QString, button);
    QFETCH(QString, mode);
    QFETCH(QString, storedAfter);
    QFETCH(QString, notice);
    arrive(stored, button);
    if (!notice.isEmpty())
        QTRY_COMPARE(notices().size(), 1);
    QTest::qWait(50);
    QCOMPARE(m_dialogs, button == "none" ? 0 : 1);
    QCOMPARE(currentMode(), mode);
    QCOMPARE(StoredMode(), storedAfter);
    QCOMPARE(StoredModeOnDisk(), storedAfter);
    if (notice.isEmpty()) {
        QCOMPARE(notices(), QStringList());
    } else {
        QCOMPARE(notices().size(), 1);
        QVERIFY2(notices().at(0).contains("Mode not available") && notices().at(0).contains("\"" + notice + "\""),
                 qPrintable(notices().at(0)));
    }
    QCOMPARE(tabs()->tabText(tabs()->currentIndex()), mode);
    QCOMPARE(OnAir(), preview()->CurrentMode()->GetScene()->GetSceneSource().Get());
    QVERIFY(preview()->CurrentMode()->GetScene()->FindItem("defaultCamera"));
    QVERIFY(preview()->CurrentMode()->GetScene()->FindItem("doodleBoard"));
}

void TestModeSelection::tabsMenuAndHotKeysCarryTheSharedItems()
{
    arrive("WINDOW_MODE");
    SceneManage *scenes = SceneManage::Instance();
    SceneBase *window = scenes->GetScene("SWindowCapture");
    // The other shared items, as the student-video and whiteboard parts place them.
    window->AddItem("tq_ffmpeg_rtmp", QString::fromUtf8("视屏聊天"));
    window->AddItem("board", "");   // an item of the mode's own
    const QStringList shared{"tq_ffmpeg_rtmp", "defaultCamera", "doodleBoard"};
    auto itemsIn = [&shared](SceneBase *scene) {
        QStringList names;
        for (const QString &name : shared)
            if (scene->FindItem(name))
                names << name;
        return names;
    };
    QCOMPARE(itemsIn(window), shared);

    // A tab.
    QTest::mouseClick(tabs(), Qt::LeftButton, {}, tabCentre("Share screen"));
    QCOMPARE(currentMode(), QString("Share screen"));
    SceneBase *screen = scenes->GetScene("SMonitorCapture");
    QVERIFY(screen);
    QCOMPARE(scenes->CurrentScene(), screen);
    QCOMPARE(itemsIn(screen), shared);
    QCOMPARE(itemsIn(window), QStringList());
    QVERIFY(window->FindItem("board"));
    QCOMPARE(StoredMode(), QString("SCREEN_SHARE_MODE"));
    QCOMPARE(modeTools(), QStringList{"selectMonitorPbt"});
    IMode *windowMode = preview()->GetMode("Window mode");
    QWidget *windowTool = windowMode->ToolWidgets().first();
    QVERIFY(!windowTool->parent());
    QVERIFY(!windowTool->isVisible());
    // A click on the current tab selects nothing.
    QTest::mouseClick(tabs(), Qt::LeftButton, {}, tabCentre("Share screen"));
    QCOMPARE(currentMode(), QString("Share screen"));

    // The system-wide hot keys: Ctrl+5 the window, Ctrl+1 the screen.
    testsupport::TypeOnServer({XK_Control_L, XK_5});
    QTRY_COMPARE(currentMode(), QString("Window mode"));
    QCOMPARE(tabs()->tabText(tabs()->currentIndex()), QString("Window mode"));
    QCOMPARE(itemsIn(window), shared);
    QCOMPARE(StoredMode(), QString("WINDOW_MODE"));
    testsupport::TypeOnServer({XK_Control_L, XK_1});
    QTRY_COMPARE(currentMode(), QString("Share screen"));
    QCOMPARE(itemsIn(screen), shared);

    // The mode menu (its button is hidden in the form; a click still opens it).
    QStringList menuTexts;
    QList<QKeySequence> menuKeys;
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        for (QAction *action : menu->actions()) {
            menuTexts << action->text();
            menuKeys << action->shortcut();
        }
        menu->actions().at(4)->trigger();
        menu->close();
    });
    m_view->findChild<QPushButton *>("pushButton_select_mode")->click();
    QCOMPARE(menuTexts, (QStringList{"Camera mode", "Share document", "Share screen", "System tray", "Window mode"}));
    QCOMPARE(menuKeys, (QList<QKeySequence>{QKeySequence("Ctrl+3"), QKeySequence("Ctrl+4"), QKeySequence("Ctrl+1"),
                                             QKeySequence("Ctrl+2"), QKeySequence("Ctrl+5")}));
    QCOMPARE(currentMode(), QString("Window mode"));
    QCOMPARE(itemsIn(window), shared);
    QCOMPARE(tabs()->tabText(tabs()->currentIndex()), QString("Window mode"));

    // Leaving the page for good: the mode is deactivated and forgotten.
    m_view->PrepareExit();
    QVERIFY(!preview()->CurrentMode());
}

// What the window wrote is what a new window (the next start) finds: it asks nothing.
void TestModeSelection::lastModeComesBackAfterARestart()
{
    arrive("", "pushButton_screen");
    QCOMPARE(m_dialogs, 1);
    QTest::mouseClick(tabs(), Qt::LeftButton, {}, tabCentre("Window mode"));
    QCOMPARE(currentMode(), QString("Window mode"));
    QCOMPARE(StoredModeOnDisk(), QString("WINDOW_MODE"));

    arrive(QString());   // a new window with the profile as it was left
    QTest::qWait(50);
    QCOMPARE(m_dialogs, 0);
    QCOMPARE(currentMode(), QString("Window mode"));
    QCOMPARE(tabs()->tabText(tabs()->currentIndex()), QString("Window mode"));
    QCOMPARE(SceneManage::Instance()->CurrentScene(), SceneManage::Instance()->GetScene("SWindowCapture"));
    QVERIFY(SceneManage::Instance()->GetScene("SWindowCapture")->FindItem("defaultCamera"));
}

void TestModeSelection::chineseTitlesStoreTheKeys()
{
    QTranslator translator;
    QVERIFY(translator.load(":/translate/translate/TQTranslate_zh_CN.qm"));
    QCoreApplication::installTranslator(&translator);
    arrive("SCREEN_SHARE_MODE");
    const QString screen = QString::fromUtf8("屏幕分享模式"), window = QString::fromUtf8("窗口模式");
    QCOMPARE(tabTexts(), (QStringList{screen, QString::fromUtf8("屏幕截取模式"), QString::fromUtf8("摄像头模式"),
                                      QString::fromUtf8("文档演示模式"), window}));
    QCOMPARE(currentMode(), screen);
    QCOMPARE(TQLectureView::ModeTitle("DOCUMENT_MODE"), QString::fromUtf8("文档演示模式"));
    QCOMPARE(TQLectureView::ModeTitle("CAMERA_MODE"), QString::fromUtf8("摄像头模式"));
    QCOMPARE(TQLectureView::ModeTitle("SYSTEM_TRAY_MODE"), QString::fromUtf8("屏幕截取模式"));
    QCOMPARE(TQLectureView::ModeTitle(""), QString::fromUtf8("文档演示模式"));
    QTest::mouseClick(tabs(), Qt::LeftButton, {}, tabCentre(window));
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(currentMode(), window);
    QCOMPARE(StoredMode(), QString("WINDOW_MODE"));
    QCOMPARE(m_view->findChild<QPushButton *>("pushButton_doodleBoard")->toolTip(), QString::fromUtf8("画板"));
}

void TestModeSelection::unknownTitleChangesNothing()
{
    arrive("WINDOW_MODE");
    const int tab = tabs()->currentIndex();
    m_view->SelectMode("Share slides");   // no such mode
    m_view->SelectMode(QString::fromUtf8("窗口模式"));   // a title of another language
    QCOMPARE(currentMode(), QString("Window mode"));
    QCOMPARE(tabs()->currentIndex(), tab);
    QCOMPARE(StoredMode(), QString("WINDOW_MODE"));
    QCOMPARE(modeTools(), QStringList{"openWndBtn"});
    QVERIFY(visible("checkBox_close_camera"));
    QVERIFY(!visible("camera_list_stack"));
}

// A stale tab, or a hot key of a mode the preview does not hold: the teacher is told, and the mode
// on the stream stays.
void TestModeSelection::unavailablePicksKeepTheCurrentMode()
{
    arrive("WINDOW_MODE");
    SceneBase *window = SceneManage::Instance()->GetScene("SWindowCapture");
    const int stale = tabs()->addTab("Share slides");
    QTest::mouseClick(tabs(), Qt::LeftButton, {}, tabs()->tabRect(stale).center());
    QTRY_COMPARE(notices().size(), 1);
    QVERIFY2(notices().at(0).contains("\"Share slides\" is not available"), qPrintable(notices().at(0)));
    QCOMPARE(currentMode(), QString("Window mode"));
    QCOMPARE(OnAir(), window->GetSceneSource().Get());
    QCOMPARE(StoredModeOnDisk(), QString("WINDOW_MODE"));

    IMode unregistered(SceneManage::Instance());
    unregistered.SetName("Share slides");
    m_view->modeSelectRequest(&unregistered);
    QTRY_COMPARE(notices().size(), 2);
    QVERIFY2(notices().at(1).contains("\"Share slides\" is not available"), qPrintable(notices().at(1)));
    QCOMPARE(currentMode(), QString("Window mode"));
    QCOMPARE(OnAir(), window->GetSceneSource().Get());
    QCOMPARE(StoredModeOnDisk(), QString("WINDOW_MODE"));
    QVERIFY(!SceneManage::Instance()->GetScene("SMonitorCapture"));
}

// The window's side of the camera, document and tray modes: controls, whiteboard button, return.
void TestModeSelection::cameraDocumentAndTrayModes()
{
    arrive("WINDOW_MODE");
    preview()->AddMode("Camera mode", new IMode(SceneManage::Instance(), m_view));
    QPushButton *doodle = m_view->findChild<QPushButton *>("pushButton_doodleBoard");

    m_view->SelectMode("Camera mode");
    QCOMPARE(StoredMode(), QString("CAMERA_MODE"));
    QVERIFY(!visible("checkBox_close_camera"));
    QVERIFY(!visible("pushButton_camera_select"));
    QVERIFY(visible("camera_list_stack"));
    QCOMPARE(modeTools(), QStringList());
    QCOMPARE(tabs()->tabText(tabs()->currentIndex()), QString("Camera mode"));

    m_view->SelectMode("Share document");
    QCOMPARE(StoredMode(), QString("DOCUMENT_MODE"));
    QVERIFY(visible("checkBox_close_camera"));
    QVERIFY(!visible("pushButton_camera_select"));   // no camera here
    QVERIFY(!visible("camera_list_stack"));
    QVERIFY(!visible("pushButton_doodleBoard"));
    QCOMPARE(doodle->toolTip(), QString("Disabled in document mode."));

    // The tray and back: the mode before the tray returns, with its tools.
    m_view->SelectMode("Window mode");
    QVERIFY(visible("pushButton_doodleBoard"));
    QCOMPARE(doodle->toolTip(), QString("Doodle board"));
    m_view->SelectMode("System tray");
    QCOMPARE(currentMode(), QString("System tray"));
    QCOMPARE(StoredMode(), QString("SYSTEM_TRAY_MODE"));
    QCOMPARE(modeTools(), (QStringList{"", "selectMonitorPbt"}));   // the crop and tray buttons
    m_view->LeaveSystemTrayMode();
    QCOMPARE(currentMode(), QString("Window mode"));
    QCOMPARE(modeTools(), QStringList{"openWndBtn"});
    QCOMPARE(tabs()->tabText(tabs()->currentIndex()), QString("Window mode"));
    QCOMPARE(StoredMode(), QString("WINDOW_MODE"));

    // The whiteboard button opens the board over the current mode and closes it again.
    SceneManage *scenes = SceneManage::Instance();
    doodle->click();
    QVERIFY(doodle->isChecked());
    QVERIFY(visible("widget_doodle_toolbar"));
    QVERIFY(scenes->CurrentScene()->FindItem("doodleBoard")->IsVisible());
    doodle->click();
    QVERIFY(!doodle->isChecked());
    QVERIFY(!visible("widget_doodle_toolbar"));
    QVERIFY(!scenes->CurrentScene()->FindItem("doodleBoard")->IsVisible());
    // Entering the document mode closes an open board.
    doodle->click();
    m_view->SelectMode("Share document");
    QVERIFY(!doodle->isChecked());
    QVERIFY(!visible("widget_doodle_toolbar"));
    QVERIFY(!scenes->CurrentScene()->FindItem("doodleBoard")->IsVisible());
}

void TestModeSelection::previewCursorAndToggle()
{
    arrive("WINDOW_MODE");
    QWidget *view = preview();
    QPixmap pen(20, 16);
    pen.fill(Qt::red);
    m_view->ChangeCanvasCursor(pen);
    QCOMPARE(view->cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(view->cursor().hotSpot(), QPoint(10, 8));
    m_view->ChangeCanvasCursor(QPixmap());
    QCOMPARE(view->cursor().shape(), Qt::ArrowCursor);

    QTRY_VERIFY(preview()->GetDisplay());
    QVERIFY(obs_display_enabled(preview()->GetDisplay()));
    m_view->TogglePreview();
    QVERIFY(!obs_display_enabled(preview()->GetDisplay()));
    QVERIFY(!view->isVisibleTo(m_view));
    QVERIFY(m_view->findChild<QWidget *>("previewDisabledLabel")->isVisibleTo(view));
    m_view->TogglePreview();
    QVERIFY(obs_display_enabled(preview()->GetDisplay()));
    QVERIFY(view->isVisibleTo(m_view));
    QVERIFY(!m_view->findChild<QWidget *>("previewDisabledLabel")->isVisibleTo(view));
}


// Every mode's page of the window, at the room the window has at the first start, in English and
// in Chinese: each text has its room or ends in "…" with its whole text as tool tip, every mode tab
// is in sight without scroll arrows, and every picture loads. A wider window shows the tabs whole.
void TestModeSelection::everyModeReadsWhole_data()
{
    screencheck::addLanguageRows();
}
void TestModeSelection::everyModeReadsWhole()
{
    QFETCH(QString, language);
    const screencheck::Language translation(language);
    QVERIFY(translation.loaded());
    screencheck::PictureWarnings warnings;
    arrive("WINDOW_MODE");
    m_view->resize(1200, 665);
    QStringList findings;
    const QString tray = TQLectureView::ModeTitle("SYSTEM_TRAY_MODE");
    const QStringList titles = tabTexts();
    for (int i = 0; i < titles.size(); ++i) {
        if (titles.at(i) == tray)
            continue;   // the window leaves the screen in that mode
        m_view->SelectMode(titles.at(i));
        QTRY_COMPARE(currentMode(), titles.at(i));
        QCoreApplication::processEvents();
        for (const QString &finding :
             screencheck::checkAndKeep(m_view, QStringLiteral("lecture-mode-%1-%2").arg(language).arg(i), warnings))
            findings << titles.at(i) + ": " + finding;
    }
    QVERIFY2(findings.isEmpty(), qPrintable(findings.join('\n')));
    QTabBar *bar = tabs();
    QVERIFY(bar);
    for (QAbstractButton *arrow : bar->findChildren<QAbstractButton *>())
        QVERIFY2(!arrow->isVisible(), qPrintable(arrow->objectName()));
    m_view->resize(1600, 665);
    QTRY_COMPARE(m_view->width(), 1600);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (int i = 0; i < bar->count(); ++i) {
        const int text = bar->fontMetrics().horizontalAdvance(bar->tabText(i));
        QVERIFY2(bar->tabRect(i).width() >= text,
                 qPrintable(QString("%1: %2 px for %3").arg(bar->tabText(i)).arg(bar->tabRect(i).width()).arg(text)));
    }
}

// The document mode's tool row at the window's first size with the courseware list open beside
// the student list and the chat: "Previous", "Next" and the colour button each have their whole
// width, side by side, inside the row (the open panels give way to the row as they do to the head).
void TestModeSelection::documentPageButtonsStandWhole_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("labels");   // the page buttons' texts instead of the translation's
    QTest::newRow("English, 1200 px") << "en" << 1200 << QStringList();
    QTest::newRow("Chinese, 1200 px") << "zh_CN" << 1200 << QStringList();
    QTest::newRow("English, 1366 px") << "en" << 1366 << QStringList();
    // Both wider than the 58 px a page button had at least: the least width follows the text.
    QTest::newRow("longer labels, 1200 px") << "en" << 1200 << QStringList{"Previous page", "Next page"};
}
void TestModeSelection::documentPageButtonsStandWhole()
{
    QFETCH(QString, language);
    QFETCH(int, width);
    QFETCH(QStringList, labels);
    const screencheck::Language translation(language);
    QVERIFY(translation.loaded());
    arrive("WINDOW_MODE");
    m_view->resize(width, 665);
    QTRY_COMPARE(m_view->width(), width);
    // In the document mode, as the teacher opens the courseware list there.
    const QString document = TQLectureView::ModeTitle("DOCUMENT_MODE");
    m_view->SelectMode(document);
    QTRY_COMPARE(currentMode(), document);
    openSidePanels();
    if (QTest::currentTestFailed())
        return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget *row = m_view->findChild<QWidget *>("widget_video_contrl");
    QVERIFY(row);
    QList<QWidget *> buttons;
    for (const char *name : {"prevBtn", "nextBtn", "colorBtn"}) {
        QWidget *button = nullptr;
        for (QWidget *candidate : row->findChildren<QWidget *>(name))
            if (candidate->isVisible())
                button = candidate;
        QVERIFY2(button, name);
        buttons << button;
    }
    for (int i = 0; i < labels.size(); ++i)
        qobject_cast<QAbstractButton *>(buttons.at(i))->setText(labels.at(i));
    const auto laidOut = [&] {
        QString found;
        // A row too wide for the room left beside the panels widened the whole window (a frame
        // the window manager holds at its size squeezed the row instead).
        if (m_view->width() != width)
            found += QString("the window %1 px wide; ").arg(m_view->width());
        for (QWidget *b : buttons) {
            if (b->width() < b->minimumSizeHint().width())
                found += QString("%1 %2 px of %3; ").arg(b->objectName()).arg(b->width()).arg(b->minimumSizeHint().width());
            // The least width a layout may squeeze it to (a set minimum width stands before the
            // hint) against what its text needs with the style sheet's font and padding: a
            // narrower row must not lay the text over its neighbours.
            const int least = QWidgetItem(b).minimumSize().width();
            if (least < b->minimumSizeHint().width())
                found += QString("%1 may shrink to %2 px, its text needs %3; ")
                             .arg(b->objectName())
                             .arg(least)
                             .arg(b->minimumSizeHint().width());
        }
        return found + OutsideOrOver(row, buttons);
    };
    (void)QTest::qWaitFor([&] { return laidOut().isEmpty(); }, 5000);   // checked below, after the picture
    testsupport::takeScreenshot(QStringLiteral("lecture-document-tools-%1-%2").arg(language).arg(width));
    QCOMPARE(laidOut(), QString());
}

// The whiteboard's tools over the shared screen with the student list, the courseware list and
// the chat open: every shown button of the tool row (the screen choice, the page buttons, the
// pens) has at least its least width, reads whole, stands inside the row and over no other.
void TestModeSelection::whiteboardToolRowStandsWhole_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("width");   // 0: as narrow as the window goes
    for (const char *language : {"en", "zh_CN"}) {
        const QString name = QLatin1String(language) == QLatin1String("en") ? "English" : "Chinese";
        QTest::newRow(qPrintable(name + ", 1280 px")) << language << 1280;
        QTest::newRow(qPrintable(name + ", 1200 px")) << language << 1200;
        QTest::newRow(qPrintable(name + ", narrowest")) << language << 0;
    }
}
void TestModeSelection::whiteboardToolRowStandsWhole()
{
    QFETCH(QString, language);
    QFETCH(int, width);
    const screencheck::Language translation(language);
    QVERIFY(translation.loaded());
    arrive("WINDOW_MODE");
    m_view->resize(qMax(width, 1280), 665);
    QTRY_COMPARE(m_view->width(), qMax(width, 1280));
    const QString screen = TQLectureView::ModeTitle("SCREEN_SHARE_MODE");
    m_view->SelectMode(screen);
    QTRY_COMPARE(currentMode(), screen);
    auto *board = m_view->findChild<QPushButton *>("pushButton_doodleBoard");
    auto *tools = m_view->findChild<QWidget *>("widget_doodle_toolbar");
    QVERIFY(board && tools);
    if (!tools->isVisible())
        board->click();
    QTRY_VERIFY(tools->isVisible());
    openSidePanels();
    if (QTest::currentTestFailed())
        return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (width == 0) {
        // The window's least width holds the panels at their least and the whole tool row.
        m_view->resize(600, 665);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QTRY_VERIFY(m_view->width() < 1280);
        width = m_view->width();
        qInfo("narrowest: %d px", width);
    } else if (m_view->width() != width) {
        m_view->resize(width, 665);
        QTRY_COMPARE(m_view->width(), width);
    }
    QWidget *row = m_view->findChild<QWidget *>("widget_video_contrl");
    QVERIFY(row);
    const auto laidOut = [&] {
        QString found;
        for (const QString &finding : screencheck::check(row))
            found += finding + "; ";
        if (m_view->width() != width)
            found += QString("the window %1 px wide; ").arg(m_view->width());
        QList<QPushButton *> buttons;
        for (QPushButton *b : row->findChildren<QPushButton *>())
            if (b->isVisibleTo(m_view) && b->isVisible())
                buttons << b;
        if (!buttons.contains(m_view->findChild<QPushButton *>("selectMonitorPbt")))
            found += "no screen choice shown; ";
        for (QPushButton *b : buttons) {
            const int least = qMin(b->maximumWidth(), qMax(b->minimumWidth(), b->minimumSizeHint().width()));
            if (b->width() < least)
                found += QString("%1 %2 px of %3; ").arg(b->objectName()).arg(b->width()).arg(least);
            // What the row may squeeze a button to, as its layout asks it, holds its text and the
            // style sheet's border: the window sums these into the preview column's least width.
            const int text = b->text().isEmpty() ? 0 : b->fontMetrics().size(Qt::TextShowMnemonic, b->text()).width() + 2;
            const int squeezable = QWidgetItem(b).minimumSize().width();
            if (squeezable < text)
                found += QString("%1 may go down to %2 px, its text needs %3; ").arg(b->objectName()).arg(squeezable).arg(text);
        }
        return found + OutsideOrOver(row, buttons);
    };
    (void)QTest::qWaitFor([&] { return laidOut().isEmpty(); }, 5000);   // checked below, after the picture
    testsupport::takeScreenshot(QStringLiteral("lecture-whiteboard-tools-%1-%2").arg(language).arg(width));
    const QString found = laidOut();
    board->click();   // the next row starts without the board
    QCOMPARE(found, QString());
}

// After recordings start and stop the record button reads and looks as it did before the first one,
// and its red dot stands clear of its text, in English and in Chinese.
void TestModeSelection::stoppedRecordingButtonReadsWhole_data()
{
    screencheck::addLanguageRows();
}
void TestModeSelection::stoppedRecordingButtonReadsWhole()
{
    QFETCH(QString, language);
    const screencheck::Language translation(language);
    QVERIFY(translation.loaded());
    arrive("WINDOW_MODE");
    auto *record = m_view->findChild<QPushButton *>("pushButton_record");
    QVERIFY(record);
    const QString idle = record->text();
    QCOMPARE(idle, language == QLatin1String("en") ? QString("Record") : QString::fromUtf8("录制视频"));
    // After a stop it reads "Video recording" (in Chinese the same words as "Record").
    const QString stopped = language == QLatin1String("en") ? QString("Video recording") : idle;
    for (int cycle = 0; cycle < 2; ++cycle) {
        emit GetApp()->GetBasic()->RecordingStarted();
        QVERIFY(record->isChecked());
        QVERIFY(record->text() != idle);
        emit GetApp()->GetBasic()->RecordingStoped();
        QCOMPARE(record->text(), stopped);
        QVERIFY(!record->isChecked());
    }
    const QImage after = record->grab().toImage();
    const QStringList findings = screencheck::check(record);
    QVERIFY2(findings.isEmpty(), qPrintable(findings.join('\n')));

    // The dot: the red pixels; the text: the light grey ones inside the border.
    QRect dot;
    QRect text;
    for (int y = 2; y < after.height() - 2; ++y) {
        for (int x = 2; x < after.width() - 2; ++x) {
            const QColor c = after.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 100 && c.blue() < 100)
                dot |= QRect(x, y, 1, 1);
            else if (qAbs(c.red() - c.green()) < 12 && qAbs(c.green() - c.blue()) < 12 && c.red() > 0x70)
                text |= QRect(x, y, 1, 1);
        }
    }
    QVERIFY2(!dot.isEmpty() && !text.isEmpty(), "a dot and a text");
    QVERIFY2(dot.right() + 3 <= text.left(),
             qPrintable(QString("dot %1..%2, text from %3").arg(dot.left()).arg(dot.right()).arg(text.left())));
}

VOREN_LECTURE_TEST_MAIN(TestModeSelection, [](const QString &, const QString &) { return new lecturetest::EngineHost; })
#include "tst_modeselection.moc"
