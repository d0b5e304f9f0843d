// The camera mode with libobs under Xvfb and three test-pattern cameras: the scene's items and tile
// places, the default camera swapping places with a tile whose button is pressed, devices that
// leave and return, presses on the background, and a screenshot of the preview.
#include "modestest.h"

#include <mediatest.h>
#include <queuedspy.h>
#include <windowwait.h>

#include <engine/camera/cameramanage.h>
#include <engine/obsbasic.h>
#include <obs-ext/obs-ext.h>
#include <platform/capture/videobackend.h>
#include <scenes/modes/basicpreview.h>
#include <scenes/modes/cameramode.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>
#include <vorenresources.h>

#include <QMap>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QVBoxLayout>

using namespace modestest;

Q_DECLARE_METATYPE(IMode *)

class TestCameraMode : public QObject {
    Q_OBJECT

    QString id(int n) const { return m_ids.at(n); }
    CameraManage *cameras() const { return CameraManage::instance(); }
    bool sameVec(const vec2 &a, const vec2 &b) const { return a.x == b.x && a.y == b.y; }
    // A point of the preview widget over a canvas point.
    QPoint PreviewPoint(float x, float y) const
    {
        return QPoint(int(m_engine.previewLeft + x * m_engine.previewScale), int(m_engine.previewTop + y * m_engine.previewScale));
    }

    // The mode's tile of camera n; the mode makes its scene on first use.
    SceneItem *tile(int n)
    {
        m_mode->GetScene();
        return m_mode->Tile(id(n));
    }
    // The preview shows the camera mode, as the cases that press on it or look at it need.
    bool enterCameraMode()
    {
        m_preview->SelectMode("Camera mode");
        return SceneManage::Instance()->CurrentScene() == m_mode->GetScene();
    }
    // The start-up's state again: the other mode shown, with its scene current.
    void leaveCameraMode()
    {
        m_preview->SelectMode("Other");
        QCOMPARE(SceneManage::Instance()->CurrentScene(), m_other);
    }
    // Every tile but the kept one to the top-right corner, clear of the points the cases probe;
    // the returned guard puts them back where they were.
    auto clearTilesExcept(int kept)
    {
        QMap<QString, vec2> places;
        for (int n = 0; n < m_ids.size(); ++n)
            if (n != kept) {
                places.insert(id(n), tile(n)->GetPos());
                tile(n)->SetPos(V2(1279, 0));
            }
        return qScopeGuard([this, places] {
            for (auto it = places.cbegin(); it != places.cend(); ++it)
                m_mode->Tile(it.key())->SetPos(it.value());
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        InitVorenResources();
        qRegisterMetaType<IMode *>();
        m_preview = modestest::BuildPreviewWindow(m_frame, m_engine);
        QVERIFY(testsupport::WaitForExposed(&m_frame));
        QTRY_COMPARE(m_engine.previewScale.load(), 1.0f);

        DirectShow::EnableTestPatternDevices(3);
        QSignalSpy inited(cameras(), &CameraManage::cameraInited);
        cameras()->Inited();
        QTRY_VERIFY_WITH_TIMEOUT(inited.count() == 1, 10000);
        m_ids = cameras()->cameraIdList();
        QCOMPARE(m_ids.size(), 3);

        // Another mode's scene holds the shared default camera item, bound to the first camera.
        m_other = SceneManage::Instance()->CreateScene("SOther", "other");
        SceneManage::Instance()->SetCurrentScene(m_other);
        SceneItem *shared = m_other->AddItem("defaultCamera", QString::fromUtf8("默认摄像头"));
        shared->PlaceAtTopRight();
        cameras()->setDefaultCamera(id(0));
        testsupport::QueuedSpy opened(cameras(), &CameraManage::cameraOpened);   // emitted on the camera thread
        for (int i = 0; i < 3; ++i)
            cameras()->openCamera(id(i));
        QTRY_VERIFY_WITH_TIMEOUT(opened.count() == 3, 10000);

        m_mode = new CameraMode(SceneManage::Instance(), CameraManage::instance(), this);
        m_preview->AddMode("Camera mode", m_mode);
        m_preview->AddMode("Other", new SceneMode(m_other, this));
        m_preview->SelectMode("Other");
    }

    void cleanupTestCase()
    {
        m_preview->ClearMode();
        cameras()->shutdown();
        SceneManage::Instance()->Clear();
        DirectShow::UnplugAllTestPatterns();
    }

    // Three cameras, the first the default: four items; the default's tile hidden, the background
    // at the bottom and locked, every tile's top-right corner inside 256..1279 x 0..575.
    void sceneAndTiles()
    {
        QCOMPARE(m_mode->GetShortcut(), QKeySequence(Qt::CTRL + Qt::Key_3));
        SceneBase *scene = m_mode->GetScene();
        QVERIFY(scene);
        QCOMPARE(scene->Name(), QString("SCameraScene"));
        QCOMPARE(scene->DisplayName(), QString::fromUtf8("摄像头场景"));
        QCOMPARE(scene->ItemCount(), 4);
        SceneItem *background = m_mode->Background();
        QCOMPARE(background->Name(), QString("defaultCameraId"));
        QCOMPARE(scene->IndexOfItem(background), 0);
        QVERIFY(background->IsLocked());
        QVERIFY(background->IsVisible());
        QCOMPARE(background->GetSource(), cameras()->cameraSource(id(0)));
        QCOMPARE(m_mode->ShownDefaultId(), id(0));
        for (int i = 0; i < 3; ++i) {
            SceneItem *tile = m_mode->Tile(id(i));
            QVERIFY(tile);
            QCOMPARE(tile->Name(), id(i));
            QVERIFY(tile->IsClosable());
            QCOMPARE(tile->IsVisible(), i != 0);
            QCOMPARE(tile->GetBounds().x, 256.0f);
            QCOMPARE(tile->GetBounds().y, 144.0f);
            QVERIFY(tile->GetPos().x >= 256 && tile->GetPos().x <= 1279);
            QVERIFY(tile->GetPos().y >= 0 && tile->GetPos().y <= 575);
        }
        // The place rule at its edges.
        float x = 0, y = 0;
        CameraMode::TilePosition(0, 0, 256, 144, x, y);
        QCOMPARE(x, 256.0f);
        QCOMPARE(y, 0.0f);
        CameraMode::TilePosition(1023, 575, 256, 144, x, y);
        QCOMPARE(x, 1279.0f);
        QCOMPARE(y, 575.0f);
        CameraMode::TilePosition(1024, 576, 256, 144, x, y);
        QCOMPARE(x, 256.0f);
        QCOMPARE(y, 0.0f);

        // A second call adds nothing and connects nothing again.
        QCOMPARE(m_mode->GetScene(), scene);
        QCOMPARE(scene->ItemCount(), 4);
    }

    void activationTakesTheSharedItem()
    {
        m_preview->SelectMode("Camera mode");
        SceneBase *scene = m_mode->GetScene();
        QCOMPARE(SceneManage::Instance()->CurrentScene(), scene);
        SceneItem *shared = scene->FindItem("defaultCamera");
        QVERIFY(shared);
        QVERIFY(!shared->IsVisible());   // the background shows the default camera here
        QCOMPARE(scene->ItemCount(), 5);
        leaveCameraMode();
    }

    // Pressing a tile's button makes its camera the default: the background shows it and the two
    // tiles swap places.
    void tileButtonSwapsWithTheDefault()
    {
        QVERIFY(enterCameraMode());
        QCOMPARE(cameras()->defaultCameraId(), id(0));
        SceneItem *a = tile(0);
        SceneItem *b = tile(1);
        const vec2 bStart = b->GetPos();
        const auto others = clearTilesExcept(1);   // the third tile clear of B's button
        // The first camera the default again, the tiles in their places, the other mode shown.
        const auto giveBack = qScopeGuard([&] {
            cameras()->setDefaultCamera(id(0));
            b->SetPos(bStart);
            leaveCameraMode();
        });
        // Distinct places, so a swap shows.
        b->SetPos(V2(700, 300));
        a->SetPos(V2(1100, 50));
        const vec2 aPos = a->GetPos(), bPos = b->GetPos();
        QSignalSpy changed(cameras(), &CameraManage::defaultCameraChanged);
        // The button box sits at the tile's top-left corner (the tile is top-right aligned).
        const vec2 inButton = V2(bPos.x - b->GetBounds().x + 10, bPos.y + 10);
        // libobs takes the new places on its next video tick.
        QTRY_COMPARE(m_mode->GetScene()->CloseButtonAt(inButton), b);
        const QPoint button = PreviewPoint(inButton.x, inButton.y);
        Press(m_preview, button);
        Release(m_preview, button);
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(cameras()->defaultCameraId(), id(1));
        QCOMPARE(m_mode->ShownDefaultId(), id(1));
        QVERIFY(sameVec(b->GetPos(), aPos));
        QVERIFY(sameVec(a->GetPos(), bPos));
        QVERIFY(!b->IsVisible());
        QVERIFY(a->IsVisible());   // A is open
        QCOMPARE(m_mode->Background()->GetSource(), cameras()->cameraSource(id(1)));
        QVERIFY(m_mode->Background()->IsVisible());
    }

    void pressOnBackgroundIsConsumed()
    {
        QVERIFY(enterCameraMode());
        const auto leave = qScopeGuard([this] { leaveCameraMode(); });
        SceneItem *tile = this->tile(2);
        const vec2 start = tile->GetPos();
        const auto putBack = qScopeGuard([tile, start] { tile->SetPos(start); });
        const auto others = clearTilesExcept(2);
        tile->SetPos(V2(600, 100));   // spans x 344..600, y 100..244
        QTRY_COMPARE(m_mode->GetScene()->ItemAt(V2(500, 200)), tile);
        QMouseEvent onTile(QEvent::MouseButtonPress, PreviewPoint(500, 200), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QVERIFY(!m_mode->mousePressEvent(&onTile));
        QMouseEvent onBackground(QEvent::MouseButtonPress, PreviewPoint(100, 600), Qt::LeftButton, Qt::LeftButton,
                                 Qt::NoModifier);
        QVERIFY(m_mode->mousePressEvent(&onBackground));
    }

    // What the teacher sees: the default camera's bars across the background, and the third
    // camera's tile over it at the place it was given.
    void screenshotOfThePreview()
    {
        QVERIFY(enterCameraMode());
        const auto leave = qScopeGuard([this] { leaveCameraMode(); });
        // The third camera's tile over the middle of the picture, the others clear of the probes.
        const vec2 start = tile(2)->GetPos();
        const auto putBack = qScopeGuard([this, start] { tile(2)->SetPos(start); });
        const auto others = clearTilesExcept(2);
        tile(2)->SetPos(V2(600, 100));
        const OBSSource source = m_mode->Background()->GetSource();
        QTRY_VERIFY_WITH_TIMEOUT(obs_source_get_width(source) > 0 && obs_source_get_height(source) > 0, 10000);
        const float w = float(obs_source_get_width(source)), h = float(obs_source_get_height(source));
        // The background fits the picture inside the 1280 x 720 canvas, centred.
        const float scale = std::min(1280.0f / w, 720.0f / h);
        const float left = (1280.0f - w * scale) / 2, top = (720.0f - h * scale) / 2;
        struct Probe {
            QString what;
            QPoint at;   // on the screen
            QColor want;
        };
        // Each probe is tried on two rows of the picture: the sweeping band covers at most one.
        QList<QList<Probe>> probes;
        for (int bar = 0; bar < 8; ++bar) {
            int r, g, b;
            DirectShow::TestPatternBarColour(int((bar + 0.5f) * w / 8), int(w), r, g, b);
            const float x = left + (bar + 0.5f) * w * scale / 8;
            QList<Probe> rows;
            for (float sourceRow : {0.55f, 0.8f})   // below every tile
                rows << Probe{QString("background bar %1").arg(bar),
                              m_preview->mapToGlobal(PreviewPoint(x, top + sourceRow * h * scale)), QColor(r, g, b)};
            probes << rows;
        }
        SceneItem *tile = this->tile(2);
        QVERIFY(tile->IsVisible());
        const vec2 pos = tile->GetPos(), bounds = tile->GetBounds();   // top-right aligned, stretched
        int shownOver = 0;
        for (int bar = 0; bar < 8; ++bar) {
            const float x = pos.x - bounds.x + (bar + 0.5f) * bounds.x / 8;
            int r, g, b, br, bg, bb;
            DirectShow::TestPatternBarColour(bar, 8, r, g, b);
            DirectShow::TestPatternBarColour(int((x - left) / scale), int(w), br, bg, bb);
            if (std::abs(r - br) + std::abs(g - bg) + std::abs(b - bb) < 255)
                continue;   // the background has about the same colour there
            QList<Probe> rows;
            for (float tileRow : {0.35f, 0.8f})
                rows << Probe{QString("tile bar %1").arg(bar), m_preview->mapToGlobal(PreviewPoint(x, pos.y + tileRow * bounds.y)),
                              QColor(r, g, b)};
            probes << rows;
            ++shownOver;
        }
        QVERIFY(shownOver >= 2);

        const auto near = [](const QColor &seen, const QColor &want) {
            return std::abs(seen.red() - want.red()) <= 60 && std::abs(seen.green() - want.green()) <= 60 &&
                   std::abs(seen.blue() - want.blue()) <= 60;
        };
        const auto shows = [&](const QImage &shot, const QList<Probe> &rows) {
            for (const Probe &probe : rows)
                if (shot.rect().contains(probe.at) && near(shot.pixelColor(probe.at), probe.want))
                    return true;
            return false;
        };
        const QImage shot = testsupport::screenshotWhen("camera-mode-preview", [&](const QImage &image) {
            for (const QList<Probe> &rows : probes)
                if (!shows(image, rows))
                    return false;
            return true;
        }, 20000);
        QVERIFY(!shot.isNull());
        for (const QList<Probe> &rows : probes) {
            const Probe &first = rows.first();
            const QColor seen = shot.rect().contains(first.at) ? shot.pixelColor(first.at) : QColor();
            QVERIFY2(shows(shot, rows), qPrintable(QString("%1 at %2,%3 is %4, not %5")
                                                      .arg(first.what).arg(first.at.x()).arg(first.at.y())
                                                      .arg(seen.name(), first.want.name())));
        }
    }

    // A device that leaves and returns keeps its tile and place; on return the tile is rebound.
    void deviceLeavesAndReturns()
    {
        QVERIFY(enterCameraMode());
        const auto leave = qScopeGuard([this] { leaveCameraMode(); });
        SceneItem *tile = this->tile(2);
        const vec2 pos = tile->GetPos();
        QVERIFY(tile->IsVisible());
        QString name, path;
        QVERIFY(CameraManage::decodeDeviceId(id(2), name, path));
        testsupport::QueuedSpy removed(cameras(), &CameraManage::deviceMoveComplete);   // emitted on the camera thread
        DirectShow::UnplugTestPattern(path.toStdString());
        QTRY_VERIFY_WITH_TIMEOUT(removed.count() == 1, 10000);
        QTRY_VERIFY(!tile->IsVisible());
        QVERIFY(!tile->GetSource());
        QCOMPARE(m_mode->Tile(id(2)), tile);

        testsupport::QueuedSpy opened(cameras(), &CameraManage::cameraOpened);   // emitted on the camera thread
        DirectShow::TestPatternSpec spec;
        spec.name = name.toStdString();
        spec.path = path.toStdString();
        DirectShow::PlugTestPattern(spec);
        QTRY_VERIFY_WITH_TIMEOUT(opened.count() == 1, 10000);   // it was open: reopened
        QTRY_VERIFY(tile->IsVisible());
        QCOMPARE(tile->GetSource(), cameras()->cameraSource(id(2)));
        QCOMPARE(m_mode->Tile(id(2)), tile);
        QVERIFY(sameVec(tile->GetPos(), pos));
        QCOMPARE(m_mode->GetScene()->ItemCount(), 5);
    }

    // A camera other than the default one, whose tile shows.
    void closedCameraHidesItsTile()
    {
        QVERIFY(enterCameraMode());
        const auto leave = qScopeGuard([this] { leaveCameraMode(); });
        QVERIFY(cameras()->defaultCameraId() != id(1));
        SceneItem *tile = this->tile(1);
        QVERIFY(tile->IsVisible());
        testsupport::QueuedSpy closed(cameras(), &CameraManage::cameraClosed);   // emitted on the camera thread
        cameras()->closeCamera(id(1));
        QTRY_VERIFY_WITH_TIMEOUT(closed.count() == 1, 10000);
        QTRY_VERIFY(!tile->IsVisible());
        QVERIFY(!tile->GetSource());
        QTest::ignoreMessage(QtWarningMsg, "Unsolved camera : nobody:here");
        m_mode->cameraClosed("nobody:here");

        // Open again, as the program started.
        testsupport::QueuedSpy opened(cameras(), &CameraManage::cameraOpened);   // emitted on the camera thread
        cameras()->openCamera(id(1));
        QTRY_VERIFY_WITH_TIMEOUT(opened.count() == 1, 10000);
        QTRY_VERIFY(tile->IsVisible());
        QCOMPARE(tile->GetSource(), cameras()->cameraSource(id(1)));
    }

    void deactivationRestoresTheSharedItem()
    {
        QVERIFY(enterCameraMode());
        m_preview->SelectMode("Other");
        SceneItem *shared = SceneManage::Instance()->FindItem("defaultCamera");
        QVERIFY(shared);
        QVERIFY(cameras()->isOpened(cameras()->defaultCameraId()));
        QVERIFY(shared->IsVisible());   // shown again, and still after the move to the next scene
    }

    void emptyDefaultClearsTheBackground()
    {
        m_mode->GetScene();
        SceneItem *background = m_mode->Background();
        QVERIFY(background);
        // The other mode's scene current again: its item names the default camera, which the
        // background takes back.
        const auto giveBack = qScopeGuard([this, background] {
            SceneManage::Instance()->SetCurrentScene(m_other);
            m_mode->defaultCameraChanged();
            QCOMPARE(m_mode->ShownDefaultId(), id(0));
            QCOMPARE(background->GetSource(), cameras()->cameraSource(id(0)));
            QVERIFY(background->IsVisible());
        });
        // Every camera lost: the shared item loses nothing, but a mode asked with no default id
        // clears its background.
        SceneBase *scene = m_mode->GetScene();
        SceneManage::Instance()->SetCurrentScene(scene);   // no "defaultCamera" item here any more
        m_mode->defaultCameraChanged();
        QVERIFY(!background->GetSource());
        QVERIFY(!background->IsVisible());
        QCOMPARE(m_mode->ShownDefaultId(), QString());
    }

private:
    QWidget m_frame;
    BasicPreview *m_preview = nullptr;
    OBSBasic m_engine;
    CameraMode *m_mode = nullptr;
    SceneBase *m_other = nullptr;
    QStringList m_ids;
};

VOREN_ENGINE_TEST_MAIN(TestCameraMode)
#include "tst_cameramode.moc"
