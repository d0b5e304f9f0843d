// The capture choice dialogs with libobs running under Xvfb: the base's fit, size, texts, live
// preview and restore on every way out but OK; the window choice over the "window_capture" source,
// which lists the desktop's windows less this program's own (a window manager runs for that part),
// captures the one chosen and, on Cancel, goes back to what was captured before, nothing included.
#include <mediatest.h>

#include <engine/obsbasic.h>
#include <engine/qtdisplay.h>
#include <engine/tqcustompropertydlg.h>
#include <engine/tqwindowcappropertydlg.h>
#include <obs-ext/obs-ext.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>
#include <widgets/tqdialogform.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <xinput.h>   // X11 headers last: their macros clash with Qt's names
#include <windowwait.h>

namespace {

// Returns the titles the source offers in its "window" list. When values is given, the ids are
// appended in the same order, so names.at(i) and values.at(i) belong together as long as the
// caller passes in an empty list. Each call asks for the properties anew, which makes it usable
// for polling.
QStringList ListedWindows(obs_source_t *source, QStringList *values = nullptr)
{
    obs_properties_t *props = obs_source_properties(source);
    obs_property_t *list = obs_properties_get(props, "window");
    QStringList names;
    for (size_t i = 0; i < obs_property_list_item_count(list); ++i) {
        names << QString::fromUtf8(obs_property_list_item_name(list, i));
        if (values)
            *values << QString::fromUtf8(obs_property_list_item_string(list, i));
    }
    // The caller owns what obs_source_properties returns, and the item strings belong to it, so
    // they are copied into QStrings before this point.
    obs_properties_destroy(props);
    return names;
}

// Writes the id as "0x" plus lower-case hex without padding, the same form as
// OtherProgramWindow::id(), which the test finds among the source's list values. winId() creates
// the native window if the widget has none yet.
QString WindowId(const QWidget &widget) { return QString("0x%1").arg(widget.winId(), 0, 16); }

// A window of another program as the X server sees it: a plain window in one colour with a title,
// made on a connection of its own.
class OtherProgramWindow {
public:
    // Without a reachable X server the display stays null, no window is made, and id() gives
    // "0x0". The colour is passed as a raw pixel value and becomes the window's background, so the
    // server paints it without any drawing code here.
    OtherProgramWindow(const char *title, unsigned long rgb, const QSize &size) : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, unsigned(size.width()),
                                       unsigned(size.height()), 0, 0, rgb);
        XStoreName(m_display, m_window, title);
        XMapWindow(m_display, m_window);
        // Xlib buffers requests, and nothing reads events on this connection later. XSync sends
        // the requests and waits until the server has handled them, so the window exists when the
        // constructor returns.
        XSync(m_display, False);
    }
    ~OtherProgramWindow()
    {
        if (!m_display)
            return;
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    QString id() const { return QString("0x%1").arg(m_window, 0, 16); }

private:
    Display *m_display;
    Window m_window = 0;
};

// Reads the id from the source's settings, not from what it is capturing: the settings change at
// once, while the captured size follows later.
QString StoredWindow(obs_source_t *source)
{
    OBSDataAutoRelease settings = obs_source_get_settings(source);
    return QString::fromUtf8(obs_data_get_string(settings, "window"));
}

// obs_source_update merges these settings into the source's own, so only "window" changes. An
// empty QString is stored as an empty string.
void StoreWindow(obs_source_t *source, const QString &window)
{
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_string(settings, "window", window.toUtf8().constData());
    obs_source_update(source, settings);
}

// A top-level window filled with one colour.
void Paint(QWidget &window, const QString &title, const QColor &color, const QRect &geometry)
{
    window.setWindowTitle(title);
    window.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, color);
    window.setPalette(palette);
    window.setGeometry(geometry);
}

} // namespace

// Qt Test runs the slots in the order of their declaration, and all share one scene and one colour
// item. windowChoiceWithoutWindows has to stay ahead of windowChoiceListsAndCaptures, which starts
// the window manager.
class TestPropertyDlg : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        m_frame.resize(200, 100);
        // The dialogs are expected to take this widget as their parent, which storedSizeAndTexts
        // checks.
        m_engine.SetMainWidget(&m_frame);
        m_engine.Init();
        m_scene = SceneManage::Instance()->CreateScene("choices", "");
        SceneManage::Instance()->SetCurrentScene(m_scene);
        m_item = m_scene->AddItem("picture", "");
        // This 1920 x 1080 source is the starting point for the restore test, and the preview test
        // looks for its red.
        m_item->BindSource(mediatest::ColorSource("choice red", 0xffff0000, 1920, 1080));
        m_item->FitToCanvas();
    }
    void cleanupTestCase() { SceneManage::Instance()->Clear(); }

    void letterboxOfThePreview_data()
    {
        QTest::addColumn<QSize>("base");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QRect>("drawn");
        // The smaller ratio wins: 700 / 1920 = 0.3646 against 500 / 1080 = 0.463. The height is
        // 1080 x 0.3646 = 393.75, cut to 393, and the top is 250 - 196 = 54, each half taken as an
        // integer.
        QTest::newRow("wide source") << QSize(1920, 1080) << QSize(700, 500) << QRect(0, 54, 700, 393);
        QTest::newRow("tall source") << QSize(1080, 1920) << QSize(700, 500) << QRect(210, 0, 281, 499);   // int(1920 x 500 / 1920) in floats
        QTest::newRow("same aspect") << QSize(1280, 720) << QSize(640, 360) << QRect(0, 0, 640, 360);
    }
    void letterboxOfThePreview()
    {
        QFETCH(QSize, base);
        QFETCH(QSize, window);
        QFETCH(QRect, drawn);
        // No row expects a negative position, so a value the function leaves unwritten fails the
        // comparison.
        int x = -1, y = -1;
        float scale = 0;
        GetScaleAndCenterPos(base.width(), base.height(), window.width(), window.height(), x, y, scale);
        QCOMPARE(QRect(x, y, int(base.width() * scale), int(base.height() * scale)), drawn);
    }

    void storedSizeAndTexts_data()
    {
        QTest::addColumn<int>("cx");
        QTest::addColumn<int>("cy");
        QTest::addColumn<bool>("applied");
        // Only this pair is to be taken over. In the other two rows one small side, a height of
        // 300 or a width of 400, is enough to have the whole pair ignored.
        QTest::newRow("500 x 450") << 500 << 450 << true;
        QTest::newRow("401 x 300") << 401 << 300 << false;
        QTest::newRow("400 x 800") << 400 << 800 << false;
    }
    void storedSizeAndTexts()
    {
        QFETCH(int, cx);
        QFETCH(int, cy);
        QFETCH(bool, applied);
        config_t *global = GetApp()->GetGlobalConfig();
        // The size has to be in the config before the dialog is constructed, because it is checked
        // straight after construction, without a show.
        config_set_int(global, "PropertiesWindow", "cx", cx);
        config_set_int(global, "PropertiesWindow", "cy", cy);
        TQCustomPropertyDlg dialog(&m_engine, m_item->GetOBSSceneItem());
        // For a refused pair this only demands some other size; it doesn't fix which one.
        QCOMPARE(dialog.size() == QSize(cx, cy), applied);
        QCOMPARE(dialog.parentWidget(), &m_frame);
        auto *box = dialog.findChild<QDialogButtonBox *>("buttonBox");
        QCOMPARE(box->button(QDialogButtonBox::Ok)->text(), QString::fromUtf8("确定"));
        QCOMPARE(box->button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("取消"));
        QCOMPARE(dialog.findChild<QLabel *>("label_Title")->text(), QString::fromUtf8("选择屏幕"));
        QVERIFY(dialog.isSizeGripEnabled());
    }

    // The base restores what a subclass changed on every way out but OK; untouched keys stay.
    void restoreOnEveryWayOut_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("kept");
        QTest::newRow("OK") << "ok" << true;
        QTest::newRow("Cancel") << "cancel" << false;
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("title bar close") << "titlebar" << false;
        QTest::newRow("window close") << "close" << false;
    }
    void restoreOnEveryWayOut()
    {
        QFETCH(QString, way);
        QFETCH(bool, kept);
        OBSSource source = m_item->GetSource();
        {
            // The OK row leaves the source at 640, so each row first returns it to 1920. The
            // dialog is made after that, as 1920 is the width the other ways out must bring back.
            OBSDataAutoRelease reset = obs_data_create();
            obs_data_set_int(reset, "width", 1920);
            obs_source_update(source, reset);
        }
        QTRY_COMPARE(obs_source_get_width(source), 1920u);
        TQCustomPropertyDlg dialog(&m_engine, m_item->GetOBSSceneItem());
        dialog.resize(620, 480);
        dialog.show();
        QVERIFY(testsupport::WaitForExposed(&dialog));
        // What a subclass does: write into the live settings and apply them.
        OBSDataAutoRelease live = obs_source_get_settings(source);
        // live is the source's own settings object and not a copy, so this write already changes
        // the stored value; the update below makes the source act on it.
        obs_data_set_int(live, "width", 640);
        obs_source_update(source, live);
        QTRY_COMPARE(obs_source_get_width(source), 640u);   // sources apply updates at their next tick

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
        QVERIFY(!dialog.isVisible());
        // The width follows at a later tick, hence the wait. The height was never written here and
        // must come through the restore unchanged.
        QTRY_COMPARE(obs_source_get_width(source), kept ? 640u : 1920u);
        QCOMPARE(obs_source_get_height(source), 1080u);
        config_t *global = GetApp()->GetGlobalConfig();
        // The size set by resize() above is stored on every way out, Cancel included; only the
        // source's settings depend on OK.
        QCOMPARE(config_get_int(global, "PropertiesWindow", "cx"), 620ll);
        QCOMPARE(config_get_int(global, "PropertiesWindow", "cy"), 480ll);
    }

    void previewShowsTheSourceLetterboxed()
    {
        // Made on the heap so that it can be deleted while still visible, which is part of the
        // test.
        auto *dialog = new TQCustomPropertyDlg(&m_engine, m_item->GetOBSSceneItem());
        dialog->move(300, 200);
        dialog->show();
        QVERIFY(testsupport::WaitForExposed(dialog));
        auto *preview = dialog->findChild<OBSQTDisplay *>("preview");
        QTRY_VERIFY(preview->GetDisplay());
        // Green behind the source tells a bare display from one that draws the red source: the
        // check below wants red above 200 and green below 50.
        obs_display_set_background_color(preview->GetDisplay(), 0x00ff00);
        const QPoint middle = preview->mapToGlobal(preview->rect().center());
        QImage shot;
        // The comma expression takes a new screenshot at each poll, and the null check comes
        // before any pixel is read.
        QTRY_VERIFY_WITH_TIMEOUT((shot = QImage(testsupport::takeScreenshot("property-preview")),
                                  !shot.isNull() && shot.pixelColor(middle).red() > 200 &&
                                      shot.pixelColor(middle).green() < 50),
                                 10000);
        // Deleting the dialog while its display draws: the callback goes before the source.
        delete dialog;
        // Leaves the graphics thread time for further frames, so a draw callback that outlived the
        // dialog would run during the test.
        QTest::qWait(100);
    }

    // Without a window manager there is no client list: nothing to choose, nothing written.
    void windowChoiceWithoutWindows()
    {
        OBSSource capture = CreateUniqueSource("window_capture");
        QVERIFY(capture);
        StoreWindow(capture, "0x123");
        SceneItem *item = m_scene->AddItem("window", "");
        item->BindSource(capture);
        {
            TQWindowCapPropertyDlg dialog(&m_engine, item->GetOBSSceneItem());
            // The index is -1 because the list is empty. The next check shows that constructing
            // the dialog left the stored id alone, and the one after reject() shows the same for
            // Cancel.
            QCOMPARE(dialog.findChild<QComboBox *>("comboBox")->currentIndex(), -1);
            QCOMPARE(StoredWindow(capture), QString("0x123"));
            dialog.reject();
            QCOMPARE(StoredWindow(capture), QString("0x123"));
        }
        // Done after the dialog's scope has ended, since the dialog was given this item. It also
        // frees the name "window" for the next test.
        m_scene->RemoveItem("window");
    }

    void windowChoiceListsAndCaptures()
    {
        testsupport::Daemon openbox("openbox", {"--sm-disable"});
        QVERIFY(openbox.start());
        // The source finds windows through the client list that the manager keeps, so the manager
        // must be running before any list is read.
        QTRY_VERIFY_WITH_TIMEOUT(testsupport::WindowManagerRunning(), 10000);

        // Two windows of other programs, and one of this program, which the choice leaves out.
        OtherProgramWindow green("voren probe green", 0x00c800, QSize(400, 300));
        // The widths differ, 400 for green and 320 for blue, so the captured width alone tells
        // which window is being captured.
        OtherProgramWindow blue("voren probe blue", 0x0000e6, QSize(320, 240));
        QWidget own;
        Paint(own, "voren probe own", QColor(230, 0, 0), QRect(1000, 500, 300, 200));
        own.show();
        QVERIFY(testsupport::WaitForExposed(&own));

        OBSSource capture = CreateUniqueSource("window_capture");
        SceneItem *item = m_scene->AddItem("window", "");
        item->BindSource(capture);
        item->FitToCanvas();
        QStringList values;
        // The source itself does list this program's window. Waiting for it here gives the -1
        // checks below their meaning: it is the dialog that leaves it out.
        QTRY_VERIFY(ListedWindows(capture).contains("voren probe blue") && ListedWindows(capture).contains("voren probe own"));
        // Names and ids come from a single call, so their indexes match even if the list changes
        // between calls.
        const QStringList names = ListedWindows(capture, &values);
        QVERIFY(names.contains("voren probe green"));
        QCOMPARE(values.at(names.indexOf("voren probe green")), green.id());
        {
            TQWindowCapPropertyDlg dialog(&m_engine, item->GetOBSSceneItem());
            auto *combo = dialog.findChild<QComboBox *>("comboBox");
            QVERIFY(combo->findText("voren probe green") >= 0 && combo->findText("voren probe blue") >= 0);
            QCOMPARE(combo->findText("voren probe own"), -1);
            // Looking up the id as well covers an entry that shows the window under another title.
            QCOMPARE(combo->findData(WindowId(own)), -1);
            dialog.reject();
        }

        // A listed window is taken as it is; choosing another is applied at once.
        StoreWindow(capture, green.id());
        QTRY_COMPARE(obs_source_get_width(capture), 400u);
        mediatest::Rgb pixel;
        // The width only proves the size. The pixel proves that the window's content reaches the
        // output: 0x00c800 is 0, 200, 0.
        QVERIFY2(mediatest::WaitForOutputPixel(640, 360, 0, 200, 0, pixel), qPrintable(QString("%1,%2,%3").arg(pixel.r).arg(pixel.g).arg(pixel.b)));
        {
            TQWindowCapPropertyDlg dialog(&m_engine, item->GetOBSSceneItem());
            auto *combo = dialog.findChild<QComboBox *>("comboBox");
            QCOMPARE(combo->currentText(), QString("voren probe green"));
            QCOMPARE(dialog.findChild<QLabel *>("label")->text(), QString("Window:  "));
            // This dialog has a size of its own: the pair stored by restoreOnEveryWayOut was 620 x
            // 480.
            QCOMPARE(dialog.size(), QSize(500, 400));
            dialog.show();
            QVERIFY(testsupport::WaitForExposed(&dialog));
            // The change signal is handled within this call, so the stored id is checked without
            // waiting, while the captured width needs a retry.
            combo->setCurrentIndex(combo->findText("voren probe blue"));
            QCOMPARE(StoredWindow(capture), blue.id());
            QTRY_COMPARE(obs_source_get_width(capture), 320u);
            QVERIFY2(mediatest::WaitForOutputPixel(640, 360, 0, 0, 230, pixel), qPrintable(QString("%1,%2,%3").arg(pixel.r).arg(pixel.g).arg(pixel.b)));
            QTest::keyClick(&dialog, Qt::Key_Escape);
            QCOMPARE(StoredWindow(capture), green.id());
        }
        QTRY_COMPARE(obs_source_get_width(capture), 400u);

        // No window chosen yet (the mode's first use), or one that is gone: the first listed one is
        // shown while the dialog is open, and Cancel leaves what was there, nothing captured.
        for (const QString &before : {QString(), QStringLiteral("0x7fffff0")}) {
            StoreWindow(capture, before);
            // Waits until nothing is captured, so that a width above 0 further down can only come
            // from the dialog's own choice.
            QTRY_COMPARE(obs_source_get_width(capture), 0u);
            {
                TQWindowCapPropertyDlg dialog(&m_engine, item->GetOBSSceneItem());
                auto *combo = dialog.findChild<QComboBox *>("comboBox");
                QCOMPARE(combo->currentIndex(), 0);
                const QString first = combo->itemData(0).toString();
                QCOMPARE(StoredWindow(capture), first);
                // Which window comes first is left open, so any width above 0 will do.
                QTRY_VERIFY(obs_source_get_width(capture) > 0u);
                dialog.reject();
                QCOMPARE(StoredWindow(capture), before);
            }
            QTRY_COMPARE(obs_source_get_width(capture), 0u);
        }
        m_scene->RemoveItem("window");
        own.hide();
        openbox.stop();
    }

private:
    // Declared before m_engine and therefore destroyed after it, so the widget handed to
    // SetMainWidget outlives the engine.
    QWidget m_frame;
    OBSBasic m_engine;
    SceneBase *m_scene = nullptr;
    SceneItem *m_item = nullptr;
};

// Supplies main(). The moc file has to be included below because the Q_OBJECT class is defined in
// this .cpp.
VOREN_ENGINE_TEST_MAIN(TestPropertyDlg)
#include "tst_propertydlg.moc"
