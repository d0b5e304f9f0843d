// The camera properties panel: the example camera (recorded V4L2 answers) gives the lists, the
// selections and the queued requests; building the panel queues nothing; on a test-pattern camera
// a 16:9 choice changes the size libobs reports and keeps a frame-rate list; and, in the dialog the
// camera list shows it in, under a window manager, the lists open at their boxes and take choices
// clicked on the X server.
#include <fakevideobackend.h>
#include <mediatest.h>
#include <queuedspy.h>
#include <testsupport.h>

#include <engine/camera/cameramanage.h>
#include <obs-ext/obs-ext.h>
#include <scenes/modes/widgetcameraproperties.h>
#include <widgets/tqdialog.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QScopeGuard>
#include <QSemaphore>
#include <QtTest>

#include <xinput.h>   // X11 headers last: their macros clash with Qt's names
#include <windowwait.h>

namespace {

// The recorded devices, then the test-pattern devices.
class CompositeBackend : public DirectShow::VideoBackend {
public:
    CompositeBackend(std::shared_ptr<fakev4l2::Backend> fake, std::shared_ptr<DirectShow::VideoBackend> rest)
        : m_fake(std::move(fake)), m_rest(std::move(rest)) {}
    std::vector<std::string> NodePaths() override
    {
        std::vector<std::string> paths = m_fake->NodePaths();
        for (const std::string &path : m_rest->NodePaths())
            paths.push_back(path);
        return paths;
    }
    std::unique_ptr<DirectShow::VideoNode> OpenNode(const std::string &path, int &error) override
    {
        return m_fake->find(path) ? m_fake->OpenNode(path, error) : m_rest->OpenNode(path, error);
    }

private:
    std::shared_ptr<fakev4l2::Backend> m_fake;
    std::shared_ptr<DirectShow::VideoBackend> m_rest;
};

QStringList Texts(QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

void SetProperty(const OBSSource &source, const char *name, const char *text)
{
    obs_runtime_property_t *p = obs_source_get_property(source, name);
    property_str_set(p, text);
    property_destroy(p);
}

void SetProperty(const OBSSource &source, const char *name, long long value)
{
    obs_runtime_property_t *p = obs_source_get_property(source, name);
    property_int_set(p, value);
    property_destroy(p);
}

long long IntProperty(const OBSSource &source, const char *name)
{
    obs_runtime_property_t *p = obs_source_get_property(source, name);
    const long long value = property_int_get(p);
    property_destroy(p);
    return value;
}

// Where a widget lies on the screen as the X server has it, not as Qt believes.
QRect RectOnServer(const QWidget *widget)
{
    const QWidget *window = widget->window();
    return QRect(testsupport::WindowOriginOnServer(window->winId()) + widget->mapTo(window, QPoint(0, 0)), widget->size());
}

QString Describe(const QRect &r)
{
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Opens a combo box's list with a click on the server, checks that the list shows up at the box,
// and clicks the entry with the text. Empty when done, otherwise what went wrong.
QString ChooseByClicks(QComboBox *combo, const QString &text, const QString &shotName)
{
    const int index = combo->findText(text);
    if (index < 0)
        return "no entry " + text;
    const QRect box = RectOnServer(combo);
    testsupport::ClickOnServer(box.center());
    QAbstractItemView *list = combo->view();
    QWidget *popup = list->window();
    if (!testsupport::waitFor([&] { return list->isVisible() && testsupport::ViewableOnServer(popup->winId()); }, 10000))
        return "the list did not open";
    const QRect shown = RectOnServer(popup);
    if (!shown.intersects(box.adjusted(-4, -4, 4, 4))) {
        testsupport::takeScreenshot(shotName);
        return QString("the list opened at %1, away from its box at %2").arg(Describe(shown), Describe(box));
    }
    const QRect entry = list->visualRect(combo->model()->index(index, 0));
    testsupport::ClickOnServer(RectOnServer(list->viewport()).topLeft() + entry.center());
    if (!testsupport::waitFor([&] { return !list->isVisible(); }, 10000))
        return "the list stayed open";
    if (combo->currentText() != text)
        return QString("\"%1\" chosen instead of \"%2\"").arg(combo->currentText(), text);
    return QString();
}

} // namespace

class TestCameraProperties : public QObject {
    Q_OBJECT

    CameraManage *cameras() const { return CameraManage::instance(); }
    QString m_example, m_pattern;

    // Holds the camera thread until the returned semaphore is released; null when the thread did
    // not come. Shared, so the thread may still be leaving it when the test is done with it.
    std::shared_ptr<QSemaphore> hold()
    {
        auto release = std::make_shared<QSemaphore>();
        auto held = std::make_shared<QSemaphore>();
        QMetaObject::invokeMethod(
            cameras()->cameraThreadContext(), [release, held] { held->release(); release->tryAcquire(1, 20000); },
            Qt::QueuedConnection);
        return held->tryAcquire(1, 10000) ? release : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(mediatest::Start(1280, 720, 30, &error), qPrintable(error));
        mediatest::LoadStagedModules();
        obs_ext_register_types();

        // The example camera: 640 x 480 at 30 only, 1280 x 720 from 30 down to 10.
        fakev4l2::Device device;
        device.card = "Example Cam";
        device.path = "/dev/v4l/by-id/usb-example-video-index0";
        fakev4l2::Format format;
        format.pixelFormat = V4L2_PIX_FMT_YUYV;
        fakev4l2::FrameSize vga, hd;
        vga.width = 640, vga.height = 480, vga.intervals = {{1, 30}};
        hd.width = 1280, hd.height = 720, hd.stepwiseIntervals = true, hd.intervals = {{1, 30}, {1, 10}};
        format.sizes = {vga, hd};
        device.formats = {format};
        auto fake = std::make_shared<fakev4l2::Backend>(std::vector<fakev4l2::Device>{device});
        DirectShow::TestPatternSpec spec;
        spec.name = "Pattern Cam";
        DirectShow::PlugTestPattern(spec);
        DirectShow::SetVideoBackend(std::make_shared<CompositeBackend>(fake, DirectShow::CurrentVideoBackend()));

        QSignalSpy inited(cameras(), &CameraManage::cameraInited);
        cameras()->Inited();
        QTRY_VERIFY_WITH_TIMEOUT(inited.count() == 1, 10000);
        QCOMPARE(cameras()->cameraIdList().size(), 2);
        m_example = cameras()->cameraIdList().at(0);
        m_pattern = cameras()->cameraIdList().at(1);
    }
    void cleanupTestCase()
    {
        cameras()->shutdown();
        DirectShow::SetVideoBackend(nullptr);
        DirectShow::UnplugAllTestPatterns();
        mediatest::Stop();
    }

    void texts_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("text");
        QTest::newRow("16:9") << 1280 << 720 << "1280x720 (16 : 9)";
        QTest::newRow("4:3 keeps a trailing space") << 640 << 480 << "640x480 ";
        QTest::newRow("near 16:9") << 854 << 480 << "854x480 (16 : 9)";
        QTest::newRow("16:10") << 1280 << 800 << "1280x800 ";
    }
    void texts()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, text);
        QCOMPARE(WidgetCameraProperties::ResolutionText(width, height), text);
        int w = 0, h = 0;
        WidgetCameraProperties::ReadResolution(text, w, h);
        QCOMPARE(w, width);
        QCOMPARE(h, height);
        WidgetCameraProperties::ReadResolution("axb", w, h);
        QCOMPARE(w, 0);
        QCOMPARE(h, 0);
    }

    // The example of the panel: lists, selections, and what each choice queues; building queues nothing.
    void exampleCamera()
    {
        const OBSSource source = cameras()->cameraSource(m_example);
        QVERIFY(source);
        SetProperty(source, "Resolution", "1280x720");
        SetProperty(source, "FrameInterval", 400000);

        const auto release = hold();
        QVERIFY(release);
        WidgetCameraProperties panel(CameraManage::instance(), source);
        QCOMPARE(cameras()->queuedActions(), 0);
        QCOMPARE(panel.findChild<QLabel *>("labelCameraDeviceName")->text(), QString("Example Cam"));
        QVERIFY(panel.findChild<QComboBox *>("comboBoxVideoFormat")->isHidden());
        QVERIFY(panel.findChild<QLabel *>("labelVideoFormat")->isHidden());
        auto *resolution = panel.findChild<QComboBox *>("comboBoxResolution");
        auto *fps = panel.findChild<QComboBox *>("comboBoxFPS");
        QCOMPARE(Texts(resolution), (QStringList{"640x480 ", "1280x720 (16 : 9)"}));
        QCOMPARE(resolution->currentIndex(), 1);
        QCOMPARE(Texts(fps), (QStringList{"30", "25", "20", "15", "10"}));
        QCOMPARE(fps->currentText(), QString("25"));

        resolution->setCurrentIndex(0);
        QCOMPARE(cameras()->queuedActions(), 1);
        CameraManage::Action action = cameras()->popAction();
        QCOMPARE(action.type, int(CameraManage::Resolution));
        QCOMPARE(action.value, QString("640x480 "));   // the entry's exact text
        QCOMPARE(action.source, source);
        QCOMPARE(Texts(fps).size(), 5);                // the rate list is not rebuilt

        fps->setCurrentIndex(3);
        action = cameras()->popAction();
        QCOMPARE(action.type, int(CameraManage::FrameInterval));
        QCOMPARE(action.value, QString("666666"));
        QTest::ignoreMessage(QtWarningMsg, "CameraManage::popAction() listActions size 0!");
        QTest::ignoreMessage(QtWarningMsg, "CameraManage::popAction() listActions size 0!");
        release->release();
        const auto drained = hold();   // the thread has served the two notices before this
        QVERIFY(drained);
        drained->release();
    }

    void noMatchingCapabilityNoRates()
    {
        const OBSSource source = cameras()->cameraSource(m_example);
        SetProperty(source, "Resolution", "800x600");
        WidgetCameraProperties panel(CameraManage::instance(), source);
        auto *resolution = panel.findChild<QComboBox *>("comboBoxResolution");
        QCOMPARE(resolution->currentIndex(), 0);   // stays on the first entry
        QCOMPARE(panel.findChild<QComboBox *>("comboBoxFPS")->count(), 0);
    }

    void nullSource()
    {
        QTest::ignoreMessage(QtWarningMsg, "source is null in ReloadProperties !");
        WidgetCameraProperties panel(CameraManage::instance(), OBSSource{});
        QCOMPARE(panel.findChild<QComboBox *>("comboBoxResolution")->count(), 0);
        QCOMPARE(panel.findChild<QComboBox *>("comboBoxFPS")->count(), 0);
    }

    // In its dialog, as the camera list opens it, each caption's text ends well clear of its box.
    void captionsKeepClearOfTheirBoxes()
    {
        const OBSSource source = cameras()->cameraSource(m_pattern);
        TQDialog dialog;
        dialog.SetTitle(QString::fromUtf8("摄像头属性"));
        auto *panel = new WidgetCameraProperties(CameraManage::instance(), source);
        dialog.SetContentWidget(panel);
        dialog.show();
        QVERIFY(testsupport::WaitForExposed(&dialog));
        dialog.grab().save(testsupport::artifactsDir() + "/camera-properties-dialog.png");
        QStringList findings;
        for (const char *name : {"labelResolution", "labelFPS"}) {
            auto *caption = panel->findChild<QLabel *>(name);
            QVERIFY2(caption, name);
            const QString field = QString(name) == "labelFPS" ? "comboBoxFPS" : "comboBoxResolution";
            QWidget *box = panel->findChild<QWidget *>(field);
            const QRect text = caption->fontMetrics().boundingRect(caption->contentsRect(), int(caption->alignment()),
                                                                   caption->text());
            const int end = caption->mapTo(panel, text.topRight()).x();
            if (end + 10 > box->x())
                findings << QString("%1 ends at %2, its box starts at %3").arg(caption->text()).arg(end).arg(box->x());
        }
        QVERIFY2(findings.isEmpty(), qPrintable(findings.join('\n')));
    }

    // On a camera: choosing the 16:9 entry changes the picture's size, and the rates of that size
    // are offered when the panel is read again.
    void patternCameraTakesTheChoice()
    {
        const OBSSource source = cameras()->cameraSource(m_pattern);
        testsupport::QueuedSpy opened(cameras(), &CameraManage::cameraOpened);   // emitted on the camera thread
        cameras()->openCamera(m_pattern);
        QTRY_VERIFY_WITH_TIMEOUT(opened.count() == 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(obs_source_get_width(source), 320u, 10000);

        WidgetCameraProperties panel(CameraManage::instance(), source);
        auto *resolution = panel.findChild<QComboBox *>("comboBoxResolution");
        const int hd = resolution->findText("1280x720 (16 : 9)");
        QVERIFY(hd >= 0);
        resolution->setCurrentIndex(hd);
        QTRY_COMPARE_WITH_TIMEOUT(obs_source_get_width(source), 1280u, 10000);
        QCOMPARE(obs_source_get_height(source), 720u);
        panel.RefreshPropertiess(source);
        QCOMPARE(resolution->currentText(), QString("1280x720 (16 : 9)"));
        auto *fps = panel.findChild<QComboBox *>("comboBoxFPS");
        QCOMPARE(Texts(fps), (QStringList{"30", "25", "20", "15"}));   // the pattern offers 30 to 15
        QCOMPARE(fps->currentText(), QString("30"));
        cameras()->closeCamera(m_pattern);
        QTRY_VERIFY(!cameras()->isOpened(m_pattern));
    }

    // As the camera list shows the panel (in a frameless TQDialog, application modal) with a
    // window manager running: each time the dialog opens, a size and a rate are picked with clicks
    // on the X server, and the camera takes them. The manager places each new dialog in a race
    // with Qt, so the dialog is opened several times.
    void clickedChoicesUnderWindowManager()
    {
        testsupport::Daemon openbox("openbox", {"--sm-disable"});
        QVERIFY(openbox.start());
        QTRY_VERIFY_WITH_TIMEOUT(testsupport::WindowManagerRunning(), 10000);
        // A release that Qt handles late on a busy machine must not count as the press-drag-release
        // that picks the entry under the pointer.
        const int doubleClick = QApplication::doubleClickInterval();
        QApplication::setDoubleClickInterval(2000);
        const auto restore = qScopeGuard([doubleClick] { QApplication::setDoubleClickInterval(doubleClick); });

        const OBSSource source = cameras()->cameraSource(m_pattern);
        testsupport::QueuedSpy opened(cameras(), &CameraManage::cameraOpened);   // emitted on the camera thread
        cameras()->openCamera(m_pattern);
        QTRY_VERIFY_WITH_TIMEOUT(opened.count() == 1, 10000);

        struct Choice {
            const char *size;
            const char *rate;
            unsigned width, height;
            long long interval;
        };
        const Choice choices[] = {{"640x480 ", "15", 640, 480, 666666},
                                  {"1280x720 (16 : 9)", "30", 1280, 720, 333333},
                                  {"320x240 ", "15", 320, 240, 666666},
                                  {"640x480 ", "30", 640, 480, 333333},
                                  {"1280x720 (16 : 9)", "15", 1280, 720, 666666},
                                  {"320x240 ", "30", 320, 240, 333333}};
        int round = 0;
        for (const Choice &choice : choices) {
            ++round;
            TQDialog dialog;
            dialog.SetTitle(QString::fromUtf8("摄像头属性"));
            auto *panel = new WidgetCameraProperties(CameraManage::instance(), source);
            dialog.SetContentWidget(panel);
            auto *sizes = panel->findChild<QComboBox *>("comboBoxResolution");
            auto *rates = panel->findChild<QComboBox *>("comboBoxFPS");
            QVERIFY(sizes->currentText() != choice.size);
            QVERIFY(rates->currentText() != choice.rate);
            dialog.setWindowModality(Qt::ApplicationModal);   // as exec() shows it
            dialog.show();
            QVERIFY(testsupport::WaitForExposed(&dialog));
            QTRY_VERIFY_WITH_TIMEOUT(dialog.isActiveWindow(), 10000);

            QString failure = ChooseByClicks(sizes, choice.size, QString("camera-properties-sizes-%1").arg(round));
            QVERIFY2(failure.isEmpty(), qPrintable(QString("round %1, sizes: %2").arg(round).arg(failure)));
            QTRY_COMPARE_WITH_TIMEOUT(obs_source_get_width(source), choice.width, 10000);
            QCOMPARE(obs_source_get_height(source), choice.height);

            failure = ChooseByClicks(rates, choice.rate, QString("camera-properties-rates-%1").arg(round));
            QVERIFY2(failure.isEmpty(), qPrintable(QString("round %1, rates: %2").arg(round).arg(failure)));
            QTRY_COMPARE_WITH_TIMEOUT(IntProperty(source, "FrameInterval"), choice.interval, 10000);
            // The camera starts again with the new rate, at the size chosen before.
            QTRY_COMPARE_WITH_TIMEOUT(obs_source_get_width(source), choice.width, 10000);
            QCOMPARE(obs_source_get_height(source), choice.height);
            dialog.reject();
        }

        cameras()->closeCamera(m_pattern);
        QTRY_VERIFY(!cameras()->isOpened(m_pattern));
    }
};

QTEST_MAIN(TestCameraProperties)
#include "tst_cameraproperties.moc"
