// The screen and window modes and their dialogs with libobs running under Xvfb: the system-wide hot
// key, the modes' scenes and tool buttons, their input hooks in the preview, the mode selection
// dialog, the monitor choice (live change, and every way out but OK restoring the old choice), and
// a recording of the shared screen in which a window of a known colour is found.
#include "modestest.h"

#include <mediatest.h>

#include <engine/basicoutputhandler.h>
#include <engine/obsbasic.h>
#include <obs-ext/obs-ext.h>
#include <scenes/modes/basicpreview.h>
#include <scenes/modes/modeselectdialog.h>
#include <scenes/modes/monitorpropertydlg.h>
#include <scenes/modes/monitorsharingmode.h>
#include <scenes/modes/qxtglobalshortcut.h>
#include <scenes/modes/windowmode.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>
#include <vorenresources.h>
#include <widgets/tqdialogform.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTranslator>
#include <QVBoxLayout>
#include <xinput.h>
#include <windowwait.h>


using namespace modestest;

// The macro specialises a Qt template and so stands outside any namespace; QVariant::value<IMode
// *>() on the recorded signal arguments does not compile without it.
Q_DECLARE_METATYPE(IMode *)

namespace {

// Counts the double clicks that reach the object it is installed on. Set on the frame around the
// preview, it tells whether the preview let the event go up to its parent.
class DoubleClickWatcher : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick)
            ++count;
        // False leaves the event unfiltered, so the frame still handles what is counted here.
        return false;
    }
};

// An absent item yields an empty OBSSource, so callers need no null check of the item before
// asking for its source.
OBSSource CaptureSource(SceneItem *item) { return item ? item->GetSource() : OBSSource(); }

// Reads the setting back from the live source rather than from the dialog, so the tests see what
// was really applied.
long long MonitorSetting(SceneItem *item)
{
    // obs_source_get_settings returns a counted reference; the auto-release wrapper gives it back
    // when the function returns.
    OBSDataAutoRelease settings = obs_source_get_settings(CaptureSource(item));
    return obs_data_get_int(settings, "monitor");
}

// Writes the choice without the dialog, to give a test its starting point. obs_source_update
// merges what it gets into the source's settings, so the object needs to hold just the one key
// that changes.
void SetMonitor(SceneItem *item, long long monitor)
{
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_int(settings, "monitor", monitor);
    obs_source_update(CaptureSource(item), settings);
}

} // namespace

// Qt Test runs the slots in the order of their declaration, on one engine, one preview and two
// modes shared by them all. There is no cleanup between tests: a test that changes a capture
// source or its monitor has to put back what the following ones rely on, and each test that needs
// a mode selects it itself.
class TestLectureModes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        InitVorenResources();
        // QSignalSpy stores signal arguments as QVariants by their registered type, so the pointer
        // type has to be known before the first spy on modeSelectRequest is made.
        qRegisterMetaType<IMode *>();
        m_preview = modestest::BuildPreviewWindow(m_frame, m_engine);
        QVERIFY(testsupport::WaitForExposed(&m_frame));
        // At scale 1 a distance in widget pixels is the same distance on the 1280 x 720 canvas.
        // The drags below depend on it: 100 pixels of mouse travel are expected to move an item by
        // exactly 100.
        QTRY_COMPARE(m_engine.previewScale.load(), 1.0f);

        // The test object is the parent of both modes and deletes them as its children. They
        // outlive every test, so the pointers stay good even while no mode is selected.
        m_monitor = new MonitorSharingMode(SceneManage::Instance(), this);
        m_window = new WindowMode(SceneManage::Instance(), this);
        m_preview->AddMode("Share screen", m_monitor);
        m_preview->AddMode("Window mode", m_window);
    }

    void cleanupTestCase()
    {
        // The active mode is let go first, while the scene it works on still exists; only then are
        // the scenes dropped.
        m_preview->ClearMode();
        SceneManage::Instance()->Clear();
    }

    void globalHotKeySelectsTheMode()
    {
        // Both sequences are fixed here because the key presses sent below have to match them:
        // Ctrl+5 for the window mode, Ctrl+1 for the screen.
        QCOMPARE(m_monitor->GetShortcut(), QKeySequence(Qt::CTRL + Qt::Key_1));
        QCOMPARE(m_window->GetShortcut(), QKeySequence(Qt::CTRL + Qt::Key_5));
        m_monitor->CreateGlobalShortcut();   // AddMode made it already: still one
        const auto hotKeys = m_monitor->findChildren<QxtGlobalShortcut *>();
        QCOMPARE(hotKeys.size(), 1);
        QVERIFY(hotKeys.first()->isRegistered());

        // One spy on the preview serves both modes and both kinds of shortcut, so the count runs
        // on from 1 to 3 and a request that came twice would show as a wrong count.
        QSignalSpy requests(m_preview, &BasicPreview::modeSelectRequest);
        testsupport::TypeOnServer({XK_Control_L, XK_5});
        // The keys take the way through the X server and come back as events, so the request
        // arrives some time later and the check has to keep the event loop turning.
        QTRY_COMPARE(requests.count(), 1);
        QCOMPARE(requests.at(0).at(0).value<IMode *>(), static_cast<IMode *>(m_window));
        testsupport::TypeOnServer({XK_Control_L, XK_1});
        QTRY_COMPARE(requests.count(), 2);
        QCOMPARE(requests.at(1).at(0).value<IMode *>(), static_cast<IMode *>(m_monitor));

        // The second way to the same request: an ordinary Qt shortcut with the same keys, owned by
        // the window it is made for and valid in the whole application rather than for one focused
        // widget.
        QShortcut *shortcut = m_monitor->CreateShortcut(&m_frame);
        QVERIFY(shortcut);
        QCOMPARE(shortcut->key(), QKeySequence(Qt::CTRL + Qt::Key_1));
        QCOMPARE(shortcut->context(), Qt::ApplicationShortcut);
        QCOMPARE(shortcut->parent(), &m_frame);
        // Emitting the signal by hand leaves keyboard and focus out of it. The slots run within
        // the emit, so the count can be compared without waiting.
        emit shortcut->activated();
        QCOMPARE(requests.count(), 3);
        // As a child of the frame the shortcut would live on and keep claiming Ctrl+1 during the
        // later tests.
        delete shortcut;
    }

    void toolButtons_data()
    {
        QTest::addColumn<bool>("monitor");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("monitor") << true << "selectMonitorPbt" << "Choose screen" << "Choose screen";
        // The two strings differ in language on purpose of the check: with no translator installed
        // by this test, the window button already shows Chinese text while its tool tip is still
        // the English source string.
        QTest::newRow("window") << false << "openWndBtn" << QString::fromUtf8("选择窗口") << "Selection Window";
    }
    void toolButtons()
    {
        QFETCH(bool, monitor);
        QFETCH(QString, objectName);
        QFETCH(QString, text);
        QFETCH(QString, toolTip);
        // The cast on one branch gives the conditional operator a common type; the two mode
        // classes have none of their own that it could pick.
        IMode *mode = monitor ? static_cast<IMode *>(m_monitor) : m_window;
        const QList<QWidget *> tools = mode->ToolWidgets();
        QCOMPARE(tools.size(), 1);
        auto *button = qobject_cast<QPushButton *>(tools.first());
        QVERIFY(button);
        QCOMPARE(button->objectName(), objectName);
        QCOMPARE(button->text(), text);
        QCOMPARE(button->toolTip(), toolTip);
        // 25 high, 70 wide at least and never narrower than its text: its least width is the one
        // a layout may squeeze it to, so no fixed least width below the text may be set.
        QCOMPARE(button->minimumHeight(), 25);
        // An explicit minimum would override minimumSizeHint() in a layout. Zero means none is
        // set, so the hint checked next, which grows with the text, is what counts.
        QCOMPARE(button->minimumWidth(), 0);
        QVERIFY(button->minimumSizeHint().width() >= 70);
        QVERIFY(button->minimumSizeHint().width() >= button->fontMetrics().horizontalAdvance(button->text()));
        QCOMPARE(button->maximumHeight(), 25);
        QCOMPARE(button->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QVERIFY(!button->isCheckable());
        // The button is handed out without a parent, leaving it to whoever lays out the tools to
        // adopt it.
        QVERIFY(!button->parent());
    }

    void chineseTexts()
    {
        // The texts are looked up while the objects are being built, so the translator has to be
        // installed before the three constructors. It is taken out before the checks, which shows
        // that the texts stay as they were set.
        QTranslator translator;
        QVERIFY(translator.load(":/translate/translate/TQTranslate_zh_CN.qm"));
        QCoreApplication::installTranslator(&translator);
        // Fresh objects are needed: m_monitor and m_window were built in initTestCase without this
        // translator and keep their texts.
        MonitorSharingMode monitor(SceneManage::Instance());
        WindowMode window(SceneManage::Instance());
        ModeSelectDialog dialog;
        QCoreApplication::removeTranslator(&translator);
        auto *monitorButton = qobject_cast<QPushButton *>(monitor.ToolWidgets().first());
        QCOMPARE(monitorButton->text(), QString::fromUtf8("选择屏幕"));
        QCOMPARE(monitorButton->toolTip(), QString::fromUtf8("选择屏幕"));
        QCOMPARE(window.ToolWidgets().first()->toolTip(), QString::fromUtf8("选择窗口"));
        QCOMPARE(dialog.findChild<QPushButton *>("pushButton_document")->text(), QString::fromUtf8("\n\n\n\n\n共享文档"));
    }

    // Each row ties the name a mode was added under to the scene and item it makes, by internal
    // name, by displayed name and by the libobs id of the capture source.
    void modesOwnTheirCaptureScene_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QString>("sceneDisplay");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("itemDisplay");
        QTest::addColumn<QString>("sourceId");
        QTest::newRow("monitor") << "Share screen" << "SMonitorCapture" << QString::fromUtf8("显示器捕获")
                                 << "IMonitorCapture" << QString::fromUtf8("捕获显示器") << "monitor_capture";
        QTest::newRow("window") << "Window mode" << "SWindowCapture" << QString::fromUtf8("窗口捕获") << "IWindowCapture"
                                << QString::fromUtf8("捕获窗口") << "window_capture";
    }
    void modesOwnTheirCaptureScene()
    {
        QFETCH(QString, mode);
        QFETCH(QString, scene);
        QFETCH(QString, sceneDisplay);
        QFETCH(QString, item);
        QFETCH(QString, itemDisplay);
        QFETCH(QString, sourceId);
        // Selecting the mode is what makes its scene the current one; the test never creates or
        // selects a scene itself.
        m_preview->SelectMode(mode);
        SceneBase *current = SceneManage::Instance()->CurrentScene();
        QVERIFY(current);
        QCOMPARE(current->Name(), scene);
        QCOMPARE(current->DisplayName(), sceneDisplay);
        SceneItem *capture = current->FindItem(item);
        QVERIFY(capture);
        QCOMPARE(capture->DisplayName(), itemDisplay);
        // Holding a counted reference over the switch below keeps this source alive, so a newly
        // made one could not turn up at the same address and pass for it.
        OBSSource source = capture->GetSource();
        QCOMPARE(QString(obs_source_get_id(source)), sourceId);
        // The bounds are the whole canvas, and scaling to the inner bounds keeps the proportions
        // of a screen or window of another shape.
        QCOMPARE(capture->GetBoundsType(), OBS_BOUNDS_SCALE_INNER);
        QCOMPARE(capture->GetBounds().x, 1280.f);
        QCOMPARE(capture->GetBounds().y, 720.f);
        QVERIFY(!capture->IsClosable());
        QVERIFY(!capture->IsLocked());

        // Selecting it again later reuses the scene and the same source.
        m_preview->SelectMode(mode == "Share screen" ? "Window mode" : "Share screen");
        m_preview->SelectMode(mode);
        QCOMPARE(SceneManage::Instance()->CurrentScene(), current);
        QCOMPARE(current->FindItem(item)->GetSource().Get(), source.Get());
    }

    // Who gets a press depends on the item under it: the mode's own capture picture is left to the
    // mode, other items are edited by the preview. Both modes have to agree on that.
    void pressesOnThePictureAreTheModes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("monitor") << "Share screen";
        QTest::newRow("window") << "Window mode";
    }
    void pressesOnThePictureAreTheModes()
    {
        QFETCH(QString, mode);
        m_preview->SelectMode(mode);
        SceneBase *scene = SceneManage::Instance()->CurrentScene();
        SceneItem *capture = mode == "Share screen" ? m_monitor->CaptureItem() : m_window->CaptureItem();
        QVERIFY(capture);
        // The capture source may be empty here: give the item a box the hit tests can find.
        capture->UnbindSource();
        capture->BindSource(mediatest::ColorSource("picture", 0xff404040, 1280, 720));
        // Added after the capture item, the tile lies above it, so a press inside its box meets
        // the tile first although the picture fills the canvas behind.
        SceneItem *tile = scene->AddItem("defaultCamera", "");
        tile->BindSource(mediatest::ColorSource("tile", 0xffe0e020, 320, 180));
        tile->PlaceAtTopRight();
        // Starts unselected, so that being selected later can only come from the press.
        tile->Deselect();

        // A drag the preview handled itself would have selected the picture and moved it by (100,
        // 50); staying unselected at (0, 0) shows that the preview kept out.
        Drag(m_preview, QPoint(401, 301), QPoint(501, 351));   // on the picture: the mode's
        QVERIFY(!capture->IsSelected());
        QCOMPARE(capture->GetPos().x, 0.f);
        QCOMPARE(capture->GetPos().y, 0.f);

        Drag(m_preview, QPoint(1101, 51), QPoint(1001, 101));   // on the tile: the preview edits it
        QVERIFY(tile->IsSelected());
        // The position of a tile placed at the top right is its right edge, so it starts at (1280,
        // 0). The drag goes by (-100, +50), which gives (1180, 50).
        QCOMPARE(tile->GetPos().x, 1180.f);
        QCOMPARE(tile->GetPos().y, 50.f);

        // A double click is always the mode's: the widget's own handler would pass it up to the frame.
        DoubleClickWatcher watcher;
        m_frame.installEventFilter(&watcher);
        Mouse(m_preview, QEvent::MouseButtonDblClick, QPoint(1101, 51));
        QCOMPARE(watcher.count, 0);
        // Kept to find the way back: with no mode active the same double click has to reach the
        // frame, and the mode is then selected again by its name.
        IMode *current = m_preview->CurrentMode();
        m_preview->ClearMode();
        Mouse(m_preview, QEvent::MouseButtonDblClick, QPoint(1101, 51));
        QCOMPARE(watcher.count, 1);
        m_frame.removeEventFilter(&watcher);
        m_preview->SelectMode(current->Name());
        // The scene is reused by later tests, so the tile has to go and the colour picture is
        // exchanged for a real capture source; monitorChoice and the recording read that source's
        // width.
        scene->RemoveItem("defaultCamera");
        capture->UnbindSource();
        capture->BindSource(CreateUniqueSource(mode == "Share screen" ? "monitor_capture" : "window_capture"));
    }

    // Closing rejects the dialog and leaves the key empty; the four mode buttons accept it, each
    // with a key of its own.
    void modeSelectDialog_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("key");
        QTest::newRow("close") << "pushButton_close" << int(QDialog::Rejected) << "";
        QTest::newRow("camera") << "pushButton_camera" << int(QDialog::Accepted) << "CAMERA_MODE";
        QTest::newRow("screen") << "pushButton_screen" << int(QDialog::Accepted) << "SCREEN_SHARE_MODE";
        QTest::newRow("window") << "pushButton_window" << int(QDialog::Accepted) << "WINDOW_MODE";
        QTest::newRow("document") << "pushButton_document" << int(QDialog::Accepted) << "DOCUMENT_MODE";
    }
    void modeSelectDialog()
    {
        QFETCH(QString, button);
        QFETCH(int, result);
        QFETCH(QString, key);
        ModeSelectDialog dialog;
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(dialog.findChild<QLabel *>("label_title")->text(), QString("Select Mode"));
        QCOMPARE(dialog.findChild<QPushButton *>("pushButton_document")->text(), QString("\n\n\n\n\nShare document"));
        QVERIFY(!dialog.styleSheet().isEmpty());
        // exec() blocks until the dialog ends, so the click is queued beforehand and delivered by
        // the dialog's own event loop. With the dialog as context object the timer cannot fire
        // after it is gone.
        QTimer::singleShot(0, &dialog, [&] { QTest::mouseClick(dialog.findChild<QPushButton *>(button), Qt::LeftButton); });
        QCOMPARE(dialog.exec(), result);
        QCOMPARE(dialog.SelectedMode(), key);
    }

    // Only OK may keep the choice. The other four rows are separate ways out of the dialog and
    // each has to bring back the monitor that was set before it opened.
    void monitorChoice_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("kept");
        QTest::newRow("OK") << "ok" << true;
        QTest::newRow("Cancel") << "cancel" << false;
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("title bar close") << "titlebar" << false;
        QTest::newRow("window close") << "close" << false;
    }
    void monitorChoice()
    {
        QFETCH(QString, way);
        QFETCH(bool, kept);
        m_preview->SelectMode("Share screen");
        SceneItem *capture = m_monitor->CaptureItem();
        SetMonitor(capture, 0);
        // A width above zero means the capture is really running, which makes the drop to zero
        // further down a proof that the choice took effect.
        QTRY_VERIFY(obs_source_get_width(CaptureSource(capture)) > 0);

        MonitorPropertyDlg dialog(&m_engine, capture->GetOBSSceneItem());
        auto *combo = dialog.findChild<QComboBox *>();
        QVERIFY(combo);
        QVERIFY(combo->count() >= 2);
        QCOMPARE(combo->itemText(0), QString::fromUtf8("空白"));
        // The first entry is the blank one and carries -1; screens follow with their number as
        // data, so monitor 0 sits at index 1. Index and monitor number must not be mixed up.
        QCOMPARE(combo->itemData(0).toInt(), -1);
        QCOMPARE(combo->itemData(1).toInt(), 0);
        QCOMPARE(combo->currentIndex(), 1);   // the stored monitor, unchanged
        QCOMPARE(MonitorSetting(capture), 0ll);
        QCOMPARE(dialog.size(), QSize(500, 400));
        QCOMPARE(dialog.findChild<QLabel *>("label")->text(), QString::fromUtf8("屏幕列表"));
        dialog.show();
        QVERIFY(testsupport::WaitForExposed(&dialog));

        // No button has been pressed yet: a changed selection goes straight to the source, from 0
        // to -1, which is why leaving by another way than OK has to write the old value back.
        combo->setCurrentIndex(0);   // applied at once: no picture
        QCOMPARE(MonitorSetting(capture), -1ll);
        QTRY_COMPARE(obs_source_get_width(CaptureSource(capture)), 0u);

        auto *box = dialog.findChild<QDialogButtonBox *>("buttonBox");
        if (way == "ok")
            QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
        else if (way == "cancel")
            QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        else if (way == "escape")
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else if (way == "titlebar")
            QTest::mouseClick(dialog.findChild<QPushButton *>("btnMenu_Close"), Qt::LeftButton);
        else
            dialog.close();
        // Common to the five ways: the dialog is hidden by the time the call returns, and its
        // result separates OK from the rest.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(kept ? QDialog::Accepted : QDialog::Rejected));
        // With OK the setting stays at -1; otherwise it is 0 again, and the width checked at the
        // end has to come back above zero too.
        QCOMPARE(MonitorSetting(capture), kept ? -1ll : 0ll);
        config_t *global = GetApp()->GetGlobalConfig();
        // The window size is stored whichever way the dialog is left, so a cancelled one remembers
        // its 500 x 400 as well.
        QCOMPARE(config_get_int(global, "PropertiesWindow", "cx"), 500ll);
        QCOMPARE(config_get_int(global, "PropertiesWindow", "cy"), 400ll);
        QTRY_COMPARE(obs_source_get_width(CaptureSource(capture)) > 0, !kept);
    }

    void unlistedMonitorFallsBackToNone()
    {
        m_preview->SelectMode("Share screen");
        SceneItem *capture = m_monitor->CaptureItem();
        // Stores a number that no entry of the list carries, as happens when a screen has been
        // unplugged since the choice was made.
        SetMonitor(capture, 7);
        MonitorPropertyDlg dialog(&m_engine, capture->GetOBSSceneItem());
        auto *combo = dialog.findChild<QComboBox *>();
        QCOMPARE(combo->findData(7), -1);   // only screens that exist are offered
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(MonitorSetting(capture), -1ll);   // written at opening
        // Even after the fallback has overwritten the setting, the value put back is the one found
        // at opening, 7, and not the -1 the dialog wrote itself.
        dialog.reject();
        QCOMPARE(MonitorSetting(capture), 7ll);
        // Screen 0 again, so that the source has a picture for what follows.
        SetMonitor(capture, 0);
    }

    void monitorModeRecordsTheScreen()
    {
        m_preview->SelectMode("Share screen");
        SceneItem *capture = m_monitor->CaptureItem();
        SetMonitor(capture, 0);
        // The picture is shrunk by 1280 / 1920 = 2/3, and the pixel positions checked at the end
        // rest on that factor, so the screen has to have this width.
        QTRY_COMPARE(obs_source_get_width(CaptureSource(capture)), 1920u);
        // A magenta window away from the preview: on the 1920 x 1080 screen shown in 1280 x 720.
        QWidget probe;
        probe.setWindowFlag(Qt::FramelessWindowHint);
        probe.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(255, 0, 255));
        probe.setPalette(palette);
        // On the canvas this is 1400 x 2/3 = 933 to 1820 x 2/3 = 1213 across and 780 x 2/3 = 520
        // to 1050 x 2/3 = 700 down.
        probe.setGeometry(1400, 780, 420, 270);
        probe.show();
        QVERIFY(testsupport::WaitForExposed(&probe));

        QTemporaryDir folder;
        // Set before the recording starts, so that the file goes to a folder of its own, where a
        // single mp4 can be expected.
        config_set_string(m_engine.Config(), "SimpleOutput", "FilePath", folder.path().toUtf8().constData());
        QSignalSpy started(&m_engine, &OBSBasic::RecordingStarted);
        QSignalSpy stopped(&m_engine, &OBSBasic::RecordingStoped);
        m_engine.StartRecording();
        QTRY_VERIFY_WITH_TIMEOUT(started.count() == 1, 10000);
        // a few seconds of the screen in the file
        QTRY_VERIFY_WITH_TIMEOUT(obs_output_get_total_frames(m_engine.Outputs()->RecordOutput()) >= 75, 60000);
        m_engine.StopRecording();
        QTRY_VERIFY_WITH_TIMEOUT(stopped.count() == 1, 10000);
        // The file is opened only after no output counts as active any more.
        QTRY_COMPARE(m_engine.Outputs()->ActiveCount(), 0);
        const QStringList files = QDir(folder.path()).entryList({"*.mp4"}, QDir::Files);
        QCOMPARE(files.size(), 1);

        // The last picture: the window was on screen for the whole recording.
        QString reason;
        const QImage image = mediatest::LastPicture(folder.path() + "/" + files.first(), &reason);
        QVERIFY2(!image.isNull(), qPrintable(reason));
        QVERIFY(mediatest::ProbeStreams(folder.path() + "/" + files.first()).contains("video h264 1280x720 25/1"));
        QCOMPARE(image.size(), QSize(1280, 720));
        // The window spans canvas x 933..1213, y 520..700.
        const QColor inside = image.pixelColor(1073, 610);
        QVERIFY2(std::abs(inside.red() - 255) < 40 && inside.green() < 40 && std::abs(inside.blue() - 255) < 40,
                 qPrintable(QString("(%1,%2,%3)").arg(inside.red()).arg(inside.green()).arg(inside.blue())));
        // The counter-check on the same row: x 800 is screen x 1200, 200 pixels left of the
        // window. It fails if the whole picture were magenta.
        const QColor outside = image.pixelColor(800, 610);
        QVERIFY(!(outside.red() > 200 && outside.green() < 40 && outside.blue() > 200));
        // The temporary folder is deleted when the test returns, so the setting must not go on
        // pointing at it.
        config_remove_value(m_engine.Config(), "SimpleOutput", "FilePath");
    }

private:
    // The preview is built into this frame and used through the plain pointer below, which owns
    // nothing. Members are destroyed in reverse order, so the engine goes before the frame.
    QWidget m_frame;
    BasicPreview *m_preview = nullptr;
    OBSBasic m_engine;
    MonitorSharingMode *m_monitor = nullptr;
    WindowMode *m_window = nullptr;
};

VOREN_ENGINE_TEST_MAIN(TestLectureModes)
#include "tst_lecturemodes.moc"
