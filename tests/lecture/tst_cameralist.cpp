// The camera list with libobs under Xvfb and test-pattern cameras: the major and sub sections, the
// check box that shows the old state until the manager reports, the row menu, rows that come and go
// with their devices, and a screenshot of the panel.
#include <mediatest.h>
#include <queuedspy.h>

#include <engine/camera/cameramanage.h>
#include <lecture/cameralist.h>
#include <obs-ext/obs-ext.h>
#include <platform/capture/capturedevice.h>
#include <platform/capture/videobackend.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>
#include <vorenresources.h>

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QtTest>

#include <widgets/tqdialog.h>

#include <xinput.h>   // X11 headers last: their macros clash with Qt's names
#include <windowwait.h>

namespace {

QStringList Ids(const QList<CameraListItem *> &rows)
{
    QStringList ids;
    for (CameraListItem *row : rows)
        ids << row->cameraInfo().id;
    return ids;
}

long long FrameInterval(obs_source_t *source)
{
    obs_runtime_property_t *p = obs_source_get_property(source, "FrameInterval");
    const long long value = property_int_get(p);
    property_destroy(p);
    return value;
}

} // namespace

class TestCameraList : public QObject {
    Q_OBJECT

    CameraManage *cameras() const { return CameraManage::instance(); }
    QStringList m_ids;
    std::unique_ptr<CameraList> m_list;   // made before the manager started
    struct {
        QStringList majorBeforeDevices, subBeforeDevices;   // a list made before the manager started
        QStringList major, sub;                             // the program's list once the devices came
        QString firstText;
        bool firstChecked = true;
    } m_start;

    CameraListItem *row(const QString &id) const
    {
        for (CameraListItem *item : m_list->majorItems() + m_list->subItems())
            if (item->cameraInfo().id == id)
                return item;
        return nullptr;
    }
    // The texts of a row's menu, which is closed again.
    QStringList menuOf(CameraListItem *item)
    {
        QStringList texts;
        QTimer::singleShot(0, this, [&texts] {
            QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            for (QAction *action : menu->actions())
                texts << (action->isSeparator() ? QString("-") : action->text());
            menu->close();
        });
        item->findChild<QPushButton *>("menuButton")->click();
        return texts;
    }

    // The program's list on the screen, where the X server's clicks reach it.
    bool showList()
    {
        m_list->setGeometry(100, 100, 252, 400);
        m_list->show();
        return testsupport::WaitForExposed(m_list.get());
    }
    // The program starts with no default camera: the scene's item loses its camera again and the
    // program's list moves its major row back among the others.
    void restoreNoDefaultCamera()
    {
        if (SceneItem *item = SceneManage::Instance()->CurrentScene()->FindItem("defaultCamera"))
            item->UnbindSource();
        m_list->defaultCameraChanged();
        QVERIFY(cameras()->defaultCameraId().isEmpty());
        QVERIFY(m_list->majorItems().isEmpty());
    }

private Q_SLOTS:
    void initTestCase()
    {
        InitVorenResources();
        QString error;
        QVERIFY2(mediatest::Start(1280, 720, 30, &error), qPrintable(error));
        mediatest::LoadStagedModules();
        obs_ext_register_types();
        SceneBase *scene = SceneManage::Instance()->CreateScene("SList", "list");
        SceneManage::Instance()->SetCurrentScene(scene);
        scene->AddItem("defaultCamera", QString::fromUtf8("默认摄像头"))->PlaceAtTopRight();

        // Before the manager lists any device: a list has empty sections.
        {
            CameraList list(CameraManage::instance());
            m_start.majorBeforeDevices = Ids(list.majorItems());
            m_start.subBeforeDevices = Ids(list.subItems());
        }

        // The program's list is made first; its rows arrive with the devices the manager finds.
        m_list = std::make_unique<CameraList>(CameraManage::instance());
        DirectShow::EnableTestPatternDevices(3);
        QSignalSpy inited(cameras(), &CameraManage::cameraInited);
        cameras()->Inited();
        QTRY_VERIFY_WITH_TIMEOUT(inited.count() == 1, 10000);
        m_ids = cameras()->cameraIdList();
        QCOMPARE(m_ids.size(), 3);
        (void)QTest::qWaitFor([this] { return Ids(m_list->subItems()) == m_ids; });
        m_start.sub = Ids(m_list->subItems());
        m_start.major = Ids(m_list->majorItems());
        if (CameraListItem *first = row(m_ids[0])) {
            m_start.firstText = first->findChild<QCheckBox *>()->text();
            m_start.firstChecked = first->isChecked();
        }
    }
    void cleanupTestCase()
    {
        m_list.reset();
        cameras()->shutdown();
        SceneManage::Instance()->Clear();
        DirectShow::UnplugAllTestPatterns();
        mediatest::Stop();
    }

    void noDeviceEmptySections()
    {
        QVERIFY(m_start.majorBeforeDevices.isEmpty());
        QVERIFY(m_start.subBeforeDevices.isEmpty());
        CameraList list(CameraManage::instance());
        QCOMPARE(list.findChild<QLabel *>("label_3")->text(), QString::fromUtf8("主"));
        QCOMPARE(list.findChild<QLabel *>("label_4")->text(), QString::fromUtf8("副"));
        QVERIFY(list.findChild<QFrame *>("line"));

        // The pages: the list first; the strip only by its slot; its button expands again.
        auto *pages = list.findChild<QStackedWidget *>("stackedWidget");
        QCOMPARE(pages->currentWidget()->objectName(), QString("page_2"));
        list.on_pushButton_callpase_clicked();
        QCOMPARE(pages->currentWidget()->objectName(), QString("page"));
        QCOMPARE(list.width(), 30);
        list.findChild<QPushButton *>("pushButton_expand")->click();
        QCOMPARE(pages->currentWidget()->objectName(), QString("page_2"));
        QCOMPARE(list.width(), 200);
    }

    void rowsArriveWithTheirDevices()
    {
        QCOMPARE(m_start.sub, m_ids);
        QVERIFY(m_start.major.isEmpty());
        QCOMPARE(m_start.firstText, QString("Voren Test Pattern 1"));
        QVERIFY(!m_start.firstChecked);
    }

    // A click asks once and shows the old state; only the manager's report ticks the box.
    void checkBoxRevertsUntilTheManagerReports()
    {
        CameraListItem *item = row(m_ids[0]);
        QSignalSpy requests(item, &CameraListItem::cameraOpenRequest);
        testsupport::QueuedSpy opened(cameras(), &CameraManage::cameraOpened);   // emitted on the camera thread
        item->findChild<QCheckBox *>()->click();
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.at(0).at(1).toBool(), true);
        QVERIFY(!item->isChecked());
        QTRY_VERIFY_WITH_TIMEOUT(opened.count() == 1, 10000);
        QTRY_VERIFY(item->isChecked());
        QVERIFY(item->cameraInfo().opened);

        // A second report for the open camera: still checked, no request.
        m_list->cameraOpened(m_ids[0]);
        QVERIFY(item->isChecked());
        QCOMPARE(requests.count(), 1);

        // Asking for what already is sends nothing to the manager.
        testsupport::QueuedSpy closed(cameras(), &CameraManage::cameraClosed);   // emitted on the camera thread
        m_list->cemeraOpenHandle(m_ids[0], true);
        QCOMPARE(cameras()->queuedActions(), 0);
        item->findChild<QCheckBox *>()->click();   // off
        QTRY_VERIFY_WITH_TIMEOUT(closed.count() == 1, 10000);
        QTRY_VERIFY(!item->isChecked());
    }

    // The device is busy elsewhere: one request, no report, the box stays unchecked.
    void failedOpenLeavesTheBoxUnchecked()
    {
        QString name, path;
        QVERIFY(CameraManage::decodeDeviceId(m_ids[2], name, path));
        DirectShow::CaptureDevice other;
        DirectShow::VideoCaptureSettings config;
        config.name = name.toStdString();
        config.path = path.toStdString();
        config.cx = 320;
        config.cy = 240;
        config.frameInterval = 333333;
        QVERIFY(other.SetVideoConfig(&config));
        QVERIFY(other.ConnectFilters());
        QCOMPARE(other.Start(), 0);
        CameraListItem *item = row(m_ids[2]);
        QSignalSpy requests(item, &CameraListItem::cameraOpenRequest);
        testsupport::QueuedSpy opened(cameras(), &CameraManage::cameraOpened);   // emitted on the camera thread
        item->findChild<QCheckBox *>()->click();
        QCOMPARE(requests.count(), 1);
        QTRY_COMPARE(cameras()->queuedActions(), 0);
        QTRY_COMPARE(cameras()->activateState(m_ids[2]), 0);
        QCoreApplication::processEvents();   // an open the thread reported has reached the spy
        QCOMPARE(opened.count(), 0);
        QVERIFY(!item->isChecked());
        other.Stop();
    }

    // Making a sub camera major moves the old major row to the end of the sub section.
    void majorAndSubSections()
    {
        // A list of its own: a new list holds every camera in the sub section, in the devices' order
        // (a device plugged back comes last).
        CameraList list(CameraManage::instance());
        const auto rowOf = [&list](const QString &id) -> CameraListItem * {
            for (CameraListItem *item : list.majorItems() + list.subItems())
                if (item->cameraInfo().id == id)
                    return item;
            return nullptr;
        };
        const auto giveBack = qScopeGuard([this] { restoreNoDefaultCamera(); });
        const QStringList ids = cameras()->cameraIdList();
        QCOMPARE(Ids(list.subItems()), ids);
        QVERIFY(list.majorItems().isEmpty());
        QCOMPARE(menuOf(rowOf(ids[1])), (QStringList{QString::fromUtf8("高级设置"), "-", QString::fromUtf8("切换主摄像头")}));
        cameras()->setDefaultCamera(ids[0]);
        QCOMPARE(Ids(list.majorItems()), QStringList{ids[0]});
        QCOMPARE(Ids(list.subItems()), (QStringList{ids[1], ids[2]}));
        QVERIFY(rowOf(ids[0])->isMajor());

        // Through the row's menu.
        QTimer::singleShot(0, this, [] {
            QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            menu->actions().last()->trigger();
            menu->close();
        });
        rowOf(ids[1])->findChild<QPushButton *>("menuButton")->click();
        QCOMPARE(cameras()->defaultCameraId(), ids[1]);
        QCOMPARE(Ids(list.majorItems()), QStringList{ids[1]});
        QCOMPARE(Ids(list.subItems()), (QStringList{ids[2], ids[0]}));
        QVERIFY(!rowOf(ids[0])->isMajor());
        QCOMPARE(menuOf(rowOf(ids[1])), QStringList{QString::fromUtf8("高级设置")});

        // The same camera again moves nothing.
        list.defaultCameraChanged();
        QCOMPARE(Ids(list.majorItems()), QStringList{ids[1]});
        QCOMPARE(Ids(list.subItems()), (QStringList{ids[2], ids[0]}));
    }

    void screenshotOfThePanel()
    {
        const auto hide = qScopeGuard([this] { m_list->hide(); });
        QVERIFY(showList());
        QString path;
        QTRY_VERIFY(!(path = testsupport::takeScreenshot("camera-list-panel")).isEmpty());
        m_list->grab().save(testsupport::artifactsDir() + "/camera-list-panel-widget.png");
    }

    // At its least width every row shows its check box with the camera's name and its menu button
    // whole, with no sideways scroll bar: the lecture window's side panels give way down to this.
    // Also when the panel is too low for its rows, so that their scroll bar takes its width.
    void leastWidthHoldsEveryRow_data()
    {
        QTest::addColumn<bool>("scrolled");
        QTest::newRow("every row in view") << false;
        QTest::newRow("rows scrolled") << true;
    }
    void leastWidthHoldsEveryRow()
    {
        QFETCH(bool, scrolled);
        const auto hide = qScopeGuard([this] { m_list->hide(); });
        QVERIFY(showList());
        auto *area = m_list->findChild<QScrollArea *>("scrollArea");
        QVERIFY(area);
        QScrollBar *bar = area->verticalScrollBar();
        const int rowsHeight = area->widget()->minimumSizeHint().height();
        const int height = scrolled ? m_list->height() - area->viewport()->height() + rowsHeight / 2 : 400;
        QVERIFY(testsupport::ResizeAndWait(m_list.get(), QSize(m_list->width(), height)));
        QTRY_COMPARE(bar->isVisible(), scrolled);
        const int least = m_list->minimumSizeHint().width();
        QVERIFY(testsupport::ResizeAndWait(m_list.get(), QSize(least, height)));
        QTRY_COMPARE(bar->isVisible(), scrolled);
        QWidget *viewport = area->viewport();
        const QList<CameraListItem *> rows = m_list->majorItems() + m_list->subItems();
        QCOMPARE(rows.size(), m_ids.size());
        for (CameraListItem *item : rows) {
            auto *box = item->findChild<QCheckBox *>();
            auto *menu = item->findChild<QPushButton *>("menuButton");
            QVERIFY(box && menu);
            // As wide as the row lays it out (a name longer than the row allows is cut by the row).
            QTRY_VERIFY2(box->width() >= qMin(box->sizeHint().width(), box->maximumWidth()), qPrintable(box->text()));
            for (QWidget *part : {static_cast<QWidget *>(box), static_cast<QWidget *>(menu)}) {
                const QRect inView(part->mapTo(viewport, QPoint()), part->size());
                // Sideways only: scrolled, the lower rows lie below the view.
                QVERIFY2(inView.left() >= 0 && inView.right() < viewport->width(),
                         qPrintable(QString("%1 of \"%2\" at %3..%4, the list shows 0..%5").arg(part->objectName(), box->text())
                                        .arg(inView.left()).arg(inView.right()).arg(viewport->width() - 1)));
            }
        }
        QVERIFY(!area->horizontalScrollBar()->isVisible());
    }

    // As a user does it, with clicks on the X server: the row's menu, "高级设置", then in the
    // properties dialog the size list and the rate list, each opened and an entry picked.
    void propertiesDialogTakesClickedChoices()
    {
        const QString id = m_ids[2];
        const auto hide = qScopeGuard([this] { m_list->hide(); });
        QVERIFY(showList());
        testsupport::QueuedSpy opened(cameras(), &CameraManage::cameraOpened);   // emitted on the camera thread
        cameras()->openCamera(id);
        QTRY_VERIFY_WITH_TIMEOUT(opened.count() == 1, 30000);
        obs_source_t *source = cameras()->cameraSource(id);
        QTRY_COMPARE_WITH_TIMEOUT(obs_source_get_width(source), 320u, 30000);
        const QSize size(int(obs_source_get_width(source)), int(obs_source_get_height(source)));
        const long long interval = FrameInterval(source);

        // The menu and the dialog run their own event loops: a timer walks through the steps,
        // each one only once what it needs is on screen.
        QPushButton *menuButton = row(id)->findChild<QPushButton *>("menuButton");
        int step = 0;
        QString sizeSeen, rateSeen;
        QTimer walker;
        const auto comboOf = [](const char *name) -> QComboBox * {
            QWidget *modal = QApplication::activeModalWidget();
            auto *dialog = qobject_cast<TQDialog *>(modal);
            return dialog && dialog->isActiveWindow() ? dialog->findChild<QComboBox *>(name) : nullptr;
        };
        const auto clickEntry = [](QComboBox *combo, const QString &text) {
            QAbstractItemView *list = combo->view();
            const QRect item = list->visualRect(combo->model()->index(combo->findText(text), 0));
            testsupport::ClickOnServer(list->viewport()->mapToGlobal(item.center()));
        };
        connect(&walker, &QTimer::timeout, this, [&] {
            switch (step) {
            case 0:
                testsupport::ClickOnServer(menuButton->mapToGlobal(menuButton->rect().center()));
                ++step;
                break;
            case 1:
                if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                    if (!menu->isVisible() || menu->actions().isEmpty())
                        break;
                    testsupport::ClickOnServer(menu->mapToGlobal(menu->actionGeometry(menu->actions().first()).center()));
                    ++step;
                }
                break;
            case 2:
                if (QComboBox *combo = comboOf("comboBoxResolution")) {
                    testsupport::ClickOnServer(combo->mapToGlobal(combo->rect().center()));
                    ++step;
                }
                break;
            case 3:
                if (QComboBox *combo = comboOf("comboBoxResolution"); combo && combo->view()->isVisible()) {
                    clickEntry(combo, "1280x720 (16 : 9)");
                    ++step;
                }
                break;
            case 4:
                if (QComboBox *combo = comboOf("comboBoxResolution"); combo && !combo->view()->isVisible()) {
                    sizeSeen = combo->currentText();
                    QComboBox *rates = comboOf("comboBoxFPS");
                    testsupport::ClickOnServer(rates->mapToGlobal(rates->rect().center()));
                    ++step;
                }
                break;
            case 5:
                if (QComboBox *combo = comboOf("comboBoxFPS"); combo && combo->view()->isVisible()) {
                    clickEntry(combo, "15");
                    ++step;
                }
                break;
            case 6:
                if (QComboBox *combo = comboOf("comboBoxFPS"); combo && !combo->view()->isVisible()) {
                    rateSeen = combo->currentText();
                    static_cast<TQDialog *>(QApplication::activeModalWidget())->reject();
                    ++step;
                }
                break;
            default:
                break;
            }
        });
        walker.start(50);
        QVERIFY2(QTest::qWaitFor([&step] { return step == 7; }, 60000), qPrintable(QString("stuck at step %1").arg(step)));
        walker.stop();
        QCOMPARE(sizeSeen, QString("1280x720 (16 : 9)"));
        QCOMPARE(rateSeen, QString("15"));
        QTRY_COMPARE_WITH_TIMEOUT(obs_source_get_width(source), 1280u, 30000);
        QCOMPARE(obs_source_get_height(source), 720u);
        QTRY_COMPARE_WITH_TIMEOUT(FrameInterval(source), 666666LL, 30000);

        // The camera's own size and rate again, as the program found them.
        cameras()->setResolution(id, QString("%1x%2").arg(size.width()).arg(size.height()));
        cameras()->setFrameInterval(id, int(interval));
        QTRY_COMPARE_WITH_TIMEOUT(obs_source_get_width(source), uint(size.width()), 30000);
        QCOMPARE(obs_source_get_height(source), uint(size.height()));
        QTRY_COMPARE_WITH_TIMEOUT(FrameInterval(source), interval, 30000);
        cameras()->closeCamera(id);
        QTRY_VERIFY_WITH_TIMEOUT(!cameras()->isOpened(id), 30000);
    }

    // Unplugging the major camera deletes its row; it comes back straight into the major section,
    // being the default camera still.
    void majorCameraUnpluggedAndBack()
    {
        const auto giveBack = qScopeGuard([this] { restoreNoDefaultCamera(); });
        cameras()->setDefaultCamera(m_ids[1]);
        QCOMPARE(Ids(m_list->majorItems()), QStringList{m_ids[1]});
        const QStringList subs = Ids(m_list->subItems());
        QCOMPARE(subs.size(), 2);
        QString name, path;
        QVERIFY(CameraManage::decodeDeviceId(m_ids[1], name, path));
        DirectShow::UnplugTestPattern(path.toStdString());
        QTRY_VERIFY_WITH_TIMEOUT(m_list->majorItems().isEmpty(), 10000);
        QCOMPARE(Ids(m_list->subItems()), subs);

        DirectShow::TestPatternSpec spec;
        spec.name = name.toStdString();
        spec.path = path.toStdString();
        DirectShow::PlugTestPattern(spec);
        QTRY_COMPARE_WITH_TIMEOUT(Ids(m_list->majorItems()), QStringList{m_ids[1]}, 10000);
        QCOMPARE(m_list->subItems().size(), 2);
    }

    void openCameraShowsCheckedInANewList()
    {
        testsupport::QueuedSpy opened(cameras(), &CameraManage::cameraOpened);   // emitted on the camera thread
        cameras()->openCamera(m_ids[0]);
        QTRY_VERIFY_WITH_TIMEOUT(opened.count() == 1, 10000);
        CameraList list(CameraManage::instance());
        QCOMPARE(Ids(list.subItems()), cameras()->cameraIdList());
        for (CameraListItem *item : list.subItems())
            QCOMPARE(item->isChecked(), item->cameraInfo().id == m_ids[0]);
        cameras()->closeCamera(m_ids[0]);
        QTRY_VERIFY(!cameras()->isOpened(m_ids[0]));
    }
};

QTEST_MAIN(TestCameraList)
#include "tst_cameralist.moc"
