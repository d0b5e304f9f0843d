// The interactive preview with libobs running and drawing into it under Xvfb: mode registration
// and switching with the shared items, input routing (whiteboard, mode, own editing), item editing
// driven by mouse events and read back from libobs's transforms, and the overlays on screenshots.
#include "modestest.h"

#include <mediatest.h>
#include <windowwait.h>

#include <engine/obsbasic.h>
#include <obs-ext/obs-ext.h>
#include <scenes/modes/basicpreview.h>
#include <scenes/modes/imode.h>
#include <scenes/modes/previewinput.h>
#include <scenes/previewicons.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>
#include <vorenresources.h>

#include <QImage>
#include <QKeyEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QVBoxLayout>

using namespace modestest;

// Drives one preview window, shared by all the test functions, with synthetic mouse and key
// events, and checks the outcome through item getters, signal spies, captured log lines and a
// screenshot. initTestCase builds the window and waits until canvas and widget map 1:1 with a one
// pixel offset, because the literal coordinates in the tests depend on that. init and cleanup then
// give each run a fresh scene named "editing", which the item tests fill through AddBox and
// AddTile. The mode tests register FakeMode objects instead, each with a scene of its own, and
// FakeBoard stands in for the whiteboard. The metatype declarations let the spies hand back the
// pointers that the preview's signals carry.
Q_DECLARE_METATYPE(const SceneItem *)
Q_DECLARE_METATYPE(IMode *)

namespace {

// A mode of the test: its own scene, counters of its switch calls and hooks, and hooks that consume
// when told to.
class FakeMode : public IMode {
public:
    // Stores the scene name alone; the scene itself appears on the first GetScene call.
    FakeMode(const QString &sceneName, QObject *parent = nullptr)
        : IMode(SceneManage::Instance(), parent), m_sceneName(sceneName)
    {
    }
    // Removes the scene by name, so two live modes must not share one. A replaced mode is deleted
    // later, not at once: had its successor the same scene name, this destructor would take the
    // successor's scene away.
    ~FakeMode() override { SceneManage::Instance()->RemoveScene(m_sceneName); }
    SceneBase *GetScene() override
    {
        // Looks the scene up before creating it, so repeated calls give the same scene and a test
        // can fill it before the mode is ever selected.
        SceneBase *scene = SceneManage::Instance()->GetScene(m_sceneName);
        return scene ? scene : SceneManage::Instance()->CreateScene(m_sceneName, m_sceneName);
    }
    void Activate(IMode *previous) override
    {
        // Records the call and then forwards it, so that counting does not replace the base
        // class's own handling. previous is null when no mode was current.
        ++activations;
        lastPrevious = previous;
        IMode::Activate(previous);
    }
    int Deactivate() override
    {
        ++deactivations;
        return IMode::Deactivate();
    }
    // Counts the press whether or not it is consumed, so a test can tell "the hook ran" (presses)
    // from "the hook stopped the event" (the returned flag).
    bool mousePressEvent(QMouseEvent *) override
    {
        ++presses;
        return consume;
    }
    bool keyPressEvent(QKeyEvent *) override
    {
        ++keys;
        return consume;
    }
    // Consumes mouse presses alone and leaves the counters untouched: a press stopped here shows
    // up as an unchanged presses count.
    bool PreviewEvent(QEvent *event) override { return consumeAll && event->type() == QEvent::MouseButtonPress; }

    // Counted from construction and not reset, so the expected values in a test are totals over
    // the life of its mode.
    int activations = 0, deactivations = 0, presses = 0, keys = 0;
    // For comparison only: it can point to a mode that has since been deleted, so it must not be
    // dereferenced.
    IMode *lastPrevious = nullptr;
    // Answer of the press and key hooks; consumeAll is the separate switch for PreviewEvent.
    bool consume = false;
    bool consumeAll = false;

private:
    QString m_sceneName;
};

// An input target that claims mouse, wheel, focus and key events, but not enter and leave,
// whatever `open` says. Asking IsOpen first is left to the preview, so a press counted while the
// board is closed would mean that the preview did not ask.
class FakeBoard : public PreviewInputTarget {
public:
    bool IsOpen() const override { return open; }
    // The comma expression counts the press and then yields true, which marks the event as
    // consumed.
    bool mousePressEvent(QMouseEvent *) override { return ++presses, true; }
    bool mouseReleaseEvent(QMouseEvent *) override { return true; }
    bool mouseDoubleClickEvent(QMouseEvent *) override { return true; }
    bool mouseMoveEvent(QMouseEvent *) override { return true; }
    bool wheelEvent(QWheelEvent *) override { return true; }
    bool focusInEvent(QFocusEvent *) override { return true; }
    bool focusOutEvent(QFocusEvent *) override { return true; }
    bool keyPressEvent(QKeyEvent *) override { return ++keys, true; }
    bool keyReleaseEvent(QKeyEvent *) override { return true; }
    bool enterEvent(QEvent *) override { return false; }
    bool leaveEvent(QEvent *) override { return false; }
    bool open = false;
    int presses = 0, keys = 0;
};

// Counts the key presses that come back up to the frame (those the preview's widget ignored).
class KeyWatcher : public QObject {
public:
    // Runs on over the whole test program, so tests compare it with a value taken beforehand.
    int keys = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++keys;
        // Lets the event go on to the frame; the filter observes and does not block.
        return false;
    }
};

// The names of the scene's items in enumeration order, which lets one comparison check both which
// items are present and how they are ordered.
QStringList Names(SceneBase *scene)
{
    QStringList names;
    scene->EnumItems(
        [&](SceneBase *, SceneItem *item, void *) {
            names << item->Name();
            // True keeps the enumeration going; false would end it after the first item.
            return true;
        },
        nullptr);
    return names;
}

// The source on output channel 0, for comparing addresses. obs_get_output_source adds a reference,
// which is given back at once, so the caller owns nothing and must neither release the result nor
// keep it.
obs_source_t *Channel0()
{
    obs_source_t *source = obs_get_output_source(0);
    obs_source_release(source);
    return source;
}

// The preview is 1282 x 722 with a 1280 x 720 canvas: scale 1, canvas origin at widget (1, 1).
QPoint At(float x, float y) { return QPoint(int(x) + 1, int(y) + 1); }

using testsupport::Near;
constexpr int Tolerance = 40;   // per colour channel

// Whether any pixel within one pixel of p has the colour.
bool NearAround(const QImage &shot, QPoint p, int r, int g, int b)
{
    // Looks at the nine pixels round p, since a thin outline may land a pixel to either side of
    // the edge it follows. Used with a negation it is the stricter check: none of the nine may
    // match.
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (Near(shot.pixelColor(p + QPoint(dx, dy)), r, g, b, Tolerance))
                return true;
    return false;
}

} // namespace

class TestBasicPreview : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        InitVorenResources();
        // QSignalSpy stores signal arguments by metatype, so both pointer types are registered
        // before any spy is made.
        qRegisterMetaType<const SceneItem *>();
        qRegisterMetaType<IMode *>();
        m_preview = modestest::BuildPreviewWindow(m_frame, m_engine);
        QVERIFY(testsupport::WaitForExposed(&m_frame));
        QTRY_VERIFY(m_preview->GetDisplay());
        // Polled, as the display and the scale need not be ready the moment the frame is exposed.
        // The 1282 x 722 frame leaves two spare pixels in each direction round the 1280 x 720
        // canvas, one per side, which gives the offsets of 1 checked next.
        QTRY_COMPARE(m_engine.previewScale.load(), 1.0f);
        QCOMPARE(m_engine.previewLeft.load(), 1);
        QCOMPARE(m_engine.previewTop.load(), 1);
        // Installed on the frame, not on the preview: a key press gets here only after the preview
        // has ignored it and Qt has passed it on to the parent.
        m_frame.installEventFilter(&m_keys);
    }

    void cleanupTestCase()
    {
        // Leaves the mode first, so that none is current when the scenes are cleared.
        m_preview->ClearMode();
        SceneManage::Instance()->Clear();
    }

    // Qt Test runs this before each test function and before each data row, so a row never sees
    // items left by the one before.
    void init()
    {
        // The whiteboard test registers a board that lives on its stack. A failed check returns
        // from that test early and skips its own reset, so the pointer is dropped here as well.
        m_preview->SetDoodleBoard(nullptr);
        m_scene = SceneManage::Instance()->CreateScene("editing", "");
        SceneManage::Instance()->SetCurrentScene(m_scene);
    }
    // Takes the scene's items with it; m_scene and item pointers kept from a test are stale until
    // the next init.
    void cleanup() { SceneManage::Instance()->RemoveScene("editing"); }

    // ---- modes -----------------------------------------------------------------------------

    void registryKeepsModesByName()
    {
        // Created before the first AddMode call so that it also catches the warnings of the steps
        // below.
        LogCatcher log;
        auto *b = new FakeMode("Sb", this);
        auto *a = new FakeMode("Sa", this);
        // A null mode is refused, and its name stays unregistered.
        m_preview->AddMode("b", nullptr);
        QVERIFY(!m_preview->HasMode("b"));
        m_preview->AddMode("b", b);
        m_preview->AddMode("a", a);
        // "b" was added first, yet the names come back sorted.
        QCOMPARE(m_preview->ModeNames(), QStringList({"a", "b"}));
        QCOMPARE(m_preview->GetMode("a"), a);
        // The mode was built without this name; registering it under "a" is what sets it.
        QCOMPARE(a->Name(), QString("a"));
        QVERIFY(!m_preview->GetMode("c"));

        m_preview->SelectMode("a");
        QCOMPARE(m_preview->CurrentMode(), a);
        QCOMPARE(a->activations, 1);
        QVERIFY(!a->lastPrevious);
        QCOMPARE(SceneManage::Instance()->CurrentSceneName(), QString("Sa"));

        m_preview->SelectMode("a");   // already current: no switch at all
        QCOMPARE(a->activations, 1);
        QCOMPARE(a->deactivations, 0);

        // An unknown name leaves the current mode in place and logs exactly one warning.
        m_preview->SelectMode("nowhere");
        QCOMPARE(m_preview->CurrentMode(), a);
        const QStringList warnings = log.lines(LOG_WARNING);
        QVERIFY2(warnings.filter("-<BasicPreview::SelectMode>: Not Have this mode = nowhere\n").size() == 1,
                 qPrintable(warnings.join('|')));

        m_preview->SelectMode("b");
        QCOMPARE(a->deactivations, 1);
        QCOMPARE(b->activations, 1);
        QCOMPARE(b->lastPrevious, a);
        // Selecting the mode also puts its scene on output channel 0; the same source object is
        // expected, not an equal one.
        QCOMPARE(Channel0(), obs_scene_get_source(b->GetScene()->GetOBSScene()));

        // Replacing a registered mode schedules the old one for deletion.
        QPointer<FakeMode> oldA = a;
        // "a" is not current at this point, so replacing it leaves the current mode b alone. The
        // new mode uses the scene name "Sa2" because the old one removes "Sa" when it dies.
        auto *a2 = new FakeMode("Sa2", this);
        m_preview->AddMode("a", a2);
        QCOMPARE(m_preview->GetMode("a"), a2);
        QVERIFY(log.lines(LOG_WARNING).filter("-<BasicPreview::AddMode>: this Mode a is ready existed!").size() == 1);
        // Deferred deletion needs the event loop, which QTRY_VERIFY runs while it waits; a plain
        // QVERIFY would find the old mode still alive.
        QTRY_VERIFY(oldA.isNull());

        // Replacing the current mode clears it first: the preview never keeps a deleted mode.
        QPointer<FakeMode> oldB = b;
        m_preview->AddMode("b", new FakeMode("Sb2", this));
        QVERIFY(!m_preview->CurrentMode());
        // Reading through b is still valid here because its deletion is only scheduled. This check
        // has to stay ahead of the next QTRY_VERIFY, which runs the event loop and lets the object
        // go.
        QCOMPARE(b->deactivations, 1);
        QTRY_VERIFY(oldB.isNull());
        m_preview->SelectMode("b");
        QCOMPARE(m_preview->CurrentMode(), m_preview->GetMode("b"));
        m_preview->ClearMode();
        QVERIFY(!m_preview->CurrentMode());
    }

    void sharedItemsFollowTheMode()
    {
        auto *first = new FakeMode("S1", this), *second = new FakeMode("S2", this), *third = new FakeMode("S3", this);
        m_preview->AddMode("first", first);
        m_preview->AddMode("second", second);
        m_preview->AddMode("third", third);
        SceneBase *one = first->GetScene();
        // Not a shared item: it has to stay behind in the old scene when the mode changes.
        one->AddItem("background", "");
        // Not in the carrying order, so the order on arrival is the mode's, not the old scene's.
        for (const char *name : {"doodleBoard", "defaultCamera", "tq_ffmpeg_rtmp"}) {
            SceneItem *item = one->AddItem(name, "");
            item->BindSource(mediatest::ColorSource(name, 0xff808080, 64, 36));
        }
        SceneItem *camera = one->FindItem("defaultCamera");
        camera->PlaceAtTopRight();
        camera->SetClosable(true);
        // Holds its own reference, so the source stays alive for the comparison below whatever
        // becomes of the item it came from.
        OBSSource cameraSource = camera->GetSource();

        m_preview->SelectMode("first");   // first activation: nothing moves
        // Differs from the order of the AddItem calls: defaultCamera was added before
        // tq_ffmpeg_rtmp and is listed after it here.
        QCOMPARE(Names(one), QStringList({"background", "doodleBoard", "tq_ffmpeg_rtmp", "defaultCamera"}));
        m_preview->SelectMode("second");
        SceneBase *two = second->GetScene();
        QCOMPARE(Names(one), QStringList({"background"}));
        QCOMPARE(Names(two), QStringList({"tq_ffmpeg_rtmp", "defaultCamera", "doodleBoard"}));
        // Looked up afresh in the new scene, since the item has left the old one and the earlier
        // camera pointer may no longer be valid.
        SceneItem *moved = two->FindItem("defaultCamera");
        QCOMPARE(moved->GetSource().Get(), cameraSource.Get());
        QVERIFY(moved->IsClosable());
        // The position is that of the alignment corner. The camera is aligned top-right, so x is
        // the canvas's right edge, 1280, and not 1280 less its width.
        QCOMPARE(moved->GetPos().x, 1280.f);
        QCOMPARE(Channel0(), obs_scene_get_source(two->GetOBSScene()));

        two->RemoveItem("doodleBoard");   // a missing shared item is skipped
        m_preview->SelectMode("third");
        QCOMPARE(Names(third->GetScene()), QStringList({"tq_ffmpeg_rtmp", "defaultCamera"}));
        m_preview->ClearMode();
    }

    void shortcutsAskForTheMode()
    {
        auto *mode = new FakeMode("Sshort", this);
        QVERIFY(!mode->CreateShortcut(m_preview));   // no key sequence: nothing
        m_preview->AddMode("shortcut", mode);
        QSignalSpy requests(m_preview, &BasicPreview::modeSelectRequest);
        // Emitted by hand, as no shortcut exists that could fire it. The preview is expected to
        // turn it into one request carrying the mode.
        emit mode->modeTriggered();
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.at(0).at(0).value<IMode *>(), static_cast<IMode *>(mode));
    }

    void whiteboardTakesAllInputWhileOpen()
    {
        FakeBoard board;
        // Heap-allocated with the test object as parent; the reference only shortens the code
        // below.
        auto &mode = *new FakeMode("Sboard", this);
        m_preview->AddMode("board", &mode);
        m_preview->SelectMode("board");
        SceneItem *item = mode.GetScene()->AddItem("box", "");
        item->BindSource(mediatest::ColorSource("board box", 0xff0000ff, 100, 100));
        PlaceBox(item, 100, 100, 200, 200);
        m_preview->SetDoodleBoard(&board);

        board.open = true;
        Press(m_preview, At(150, 150));
        // A press is always followed by its release in these steps, so no half-finished drag
        // reaches the next one.
        Release(m_preview, At(150, 150));
        QCOMPARE(board.presses, 1);
        QCOMPARE(mode.presses, 0);
        QVERIFY(!item->IsSelected());

        board.open = false;
        Press(m_preview, At(150, 150));
        Release(m_preview, At(150, 150));
        QCOMPARE(board.presses, 1);
        QCOMPARE(mode.presses, 1);
        QVERIFY(item->IsSelected());   // nothing consumed it: the preview selected the item

        // The previous click selected the item; without this the check after the consumed press
        // could not pass.
        item->Deselect();
        mode.consume = true;
        Press(m_preview, At(150, 150));
        Release(m_preview, At(150, 150));
        QVERIFY(!item->IsSelected());
        mode.consume = false;
        mode.consumeAll = true;   // consumed in the generic handler: no hook runs at all
        Press(m_preview, At(150, 150));
        // Still two: one press with the board closed and one with consume set. The press just sent
        // was stopped in PreviewEvent and did not reach the counting hook.
        QCOMPARE(mode.presses, 2);
        mode.consumeAll = false;

        m_preview->ClearMode();
        // board is a local, so the preview must let go of it before the function returns.
        m_preview->SetDoodleBoard(nullptr);
    }

    void keysConsumedByTheModeStayThere()
    {
        auto &mode = *new FakeMode("Skeys", this);
        m_preview->AddMode("keys", &mode);
        m_preview->SelectMode("keys");
        // The watcher's count includes keys from earlier tests, hence the comparison with before +
        // 1.
        const int before = m_keys.keys;
        QTest::keyClick(m_preview, Qt::Key_A);   // the widget ignores it: it reaches the frame
        QCOMPARE(mode.keys, 1);
        QCOMPARE(m_keys.keys, before + 1);
        mode.consume = true;
        QTest::keyClick(m_preview, Qt::Key_A);
        QCOMPARE(mode.keys, 2);
        QCOMPARE(m_keys.keys, before + 1);
        m_preview->ClearMode();
    }

    void canvasPointOfAMouseEvent_data()
    {
        QTest::addColumn<QPoint>("widget");
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("y");
        QTest::newRow("origin") << QPoint(1, 1) << 0.f << 0.f;
        // Points outside the canvas are not clamped: widget x 0 less the offset 1 gives -1, and y
        // 11 gives 10.
        QTest::newRow("left of the canvas") << QPoint(0, 11) << -1.f << 10.f;
        // 1281 - 1 = 1280, the far edge itself, one past the last canvas pixel 1279.
        QTest::newRow("far corner") << QPoint(1281, 721) << 1280.f << 720.f;
    }
    void canvasPointOfAMouseEvent()
    {
        QFETCH(QPoint, widget);
        QFETCH(float, x);
        QFETCH(float, y);
        // Built but not sent: the conversion takes nothing but the event, so no item or mode is
        // involved.
        QMouseEvent event(QEvent::MouseMove, widget, m_preview->mapToGlobal(widget), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        const vec2 point = MouseEventCanvasPoint(&event);
        QCOMPARE(point.x, x);
        QCOMPARE(point.y, y);
    }

    // ---- item editing ----------------------------------------------------------------------

    void clickSelects()
    {
        SceneItem *left = AddBox("left", 100, 100, 200, 200);
        SceneItem *right = AddBox("right", 500, 100, 200, 200);
        QSignalSpy context(m_preview, &QWidget::customContextMenuRequested);

        Press(m_preview, At(150, 150));
        Release(m_preview, At(150, 150));
        QVERIFY(left->IsSelected());
        QCOMPARE(context.count(), 1);
        // The press was at widget (151, 151); the reported point is the canvas one, with the
        // offset of 1 taken off.
        QCOMPARE(context.at(0).at(0).toPoint(), QPoint(150, 150));

        Press(m_preview, At(550, 150));   // selects the other one alone
        Release(m_preview, At(550, 150));
        QVERIFY(right->IsSelected());
        QVERIFY(!left->IsSelected());

        Press(m_preview, At(150, 150), Qt::ControlModifier);   // Ctrl: no selection change
        Release(m_preview, At(150, 150), Qt::ControlModifier);
        QVERIFY(right->IsSelected());
        QVERIFY(!left->IsSelected());

        Press(m_preview, At(900, 600));   // empty canvas keeps the selection
        Release(m_preview, At(900, 600));
        QVERIFY(right->IsSelected());

        Press(m_preview, At(150, 150), Qt::NoModifier, Qt::MiddleButton);   // only left and right
        Release(m_preview, At(150, 150), Qt::NoModifier, Qt::MiddleButton);
        QVERIFY(!left->IsSelected());
    }

    void dragMovesThePressedItem()
    {
        SceneItem *item = AddBox("box", 200, 100, 400, 200);
        // The item is not selected beforehand; the press does that. The drag covers 100 x 50 in
        // four moves, so the corner goes from (200, 100) to (300, 150).
        Drag(m_preview, At(300, 200), At(400, 250));
        QCOMPARE(item->GetPos().x, 300.f);
        QCOMPARE(item->GetPos().y, 150.f);

        // The item is still selected and the press at (400, 250) lies inside it, so the lock alone
        // keeps it in place.
        item->SetLocked(true);
        Drag(m_preview, At(400, 250), At(500, 300));
        QCOMPARE(item->GetPos().x, 300.f);
        item->SetLocked(false);

        item->Deselect();   // a Ctrl press does not select, so nothing moves
        Drag(m_preview, At(400, 250), At(500, 300), Qt::ControlModifier);
        QCOMPARE(item->GetPos().x, 300.f);
    }

    void dragSnapsToTheCanvasEdges_data()
    {
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        QTest::addColumn<bool>("control");
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("y");
        // 200 - 191 = 9, closer than 10 px to the edge, so x becomes 0. In the next row 200 - 190
        // = 10, which is no longer close enough, and the item stays at 10.
        QTest::newRow("left edge within 10 px") << -191 << 0 << false << 0.f << 100.f;
        QTest::newRow("left edge at 10 px") << -190 << 0 << false << 10.f << 100.f;
        QTest::newRow("Ctrl: no snap") << -191 << 0 << true << 9.f << 100.f;
        // 200 + 675 = 875 puts the right edge at 875 + 400 = 1275, 5 px short of the canvas; the
        // snap adds those 5, giving 880.
        QTest::newRow("right edge") << 675 << 0 << false << 880.f << 100.f;
        // 100 - 95 = 5, within reach of the top edge, so y becomes 0.
        QTest::newRow("top edge") << 0 << -95 << false << 200.f << 0.f;
    }
    void dragSnapsToTheCanvasEdges()
    {
        QFETCH(int, dx);
        QFETCH(int, dy);
        QFETCH(bool, control);
        QFETCH(float, x);
        QFETCH(float, y);
        SceneItem *item = AddBox("box", 200, 100, 400, 200);
        // Needed for the Ctrl row: a Ctrl press does not select, and an unselected item would not
        // move at all.
        item->Select();
        // A single step, so the whole offset arrives in one move and the snap is judged once, at
        // the distance the row gives.
        Drag(m_preview, At(300, 200), At(300 + dx, 200 + dy), control ? Qt::ControlModifier : Qt::NoModifier, 1);
        QCOMPARE(item->GetPos().x, x);
        QCOMPARE(item->GetPos().y, y);
    }

    void dragStopsAtTheReachableMargin()
    {
        SceneItem *item = AddBox("box", 200, 100, 400, 200);
        // Leaving less than 25 px inside is refused; the item waits and then follows again.
        Press(m_preview, At(300, 200));
        // The box's right edge would go from 600 to 600 - 590 = 10, leaving 10 px inside, so the
        // step is refused. Ctrl is held during the moves alone: the plain press has to select the
        // item, while the moves must not snap.
        Move(m_preview, At(300 - 590, 200), Qt::ControlModifier);
        QCOMPARE(item->GetPos().x, 200.f);
        // The refused step counts as applied: the item follows again by relative amounts.
        Move(m_preview, At(300 - 580, 200), Qt::ControlModifier);
        // The pointer came back by 10, so 200 + 10 = 210. Counted from the press, the offset would
        // be -580 and leave only 20 px inside, which is also too little.
        QCOMPARE(item->GetPos().x, 210.f);
        Release(m_preview, At(300 - 580, 200));
    }

    void stretchFromTheGrip_data()
    {
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<float>("width");
        QTest::addColumn<float>("height");
        // The tile spans x 1024..1280, y 0..144, with its top-right corner fixed.
        QTest::newRow("free") << QPoint(924, 150) << false << 356.f << 150.f;
        // The width is 1280 - 924 = 356; the height follows it as 356 x 144 / 256 = 200.25 and
        // comes out as the whole number 200, whatever the pointer's y of 150.
        QTest::newRow("Shift keeps the aspect") << QPoint(924, 150) << true << 356.f << 200.f;
        // 1280 - 1151 = 129 wide and 73 high: one pixel above the refused 128 and 72 in both
        // directions.
        QTest::newRow("129 x 73 accepted") << QPoint(1151, 73) << false << 129.f << 73.f;
        QTest::newRow("128 wide refused") << QPoint(1152, 100) << false << 256.f << 144.f;
        // The width, 1280 - 1000 = 280, would do, but one bad side refuses the whole step, so the
        // width stays at 256 too.
        QTest::newRow("72 high refused") << QPoint(1000, 72) << false << 256.f << 144.f;
    }
    void stretchFromTheGrip()
    {
        QFETCH(QPoint, to);
        QFETCH(bool, shift);
        QFETCH(float, width);
        QFETCH(float, height);
        SceneItem *tile = AddTile("tile");
        QSignalSpy stretched(m_preview, &BasicPreview::stretchItemEvent);
        const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
        // Two pixels in from the corner (1024, 144). The new size follows the pointer's place and
        // not its travel: moving from 1026 to 924 is 102 px, which would make 358, while the rows
        // expect 356.
        Press(m_preview, At(1026, 142), modifiers);   // inside the grip at the bottom-left corner
        Move(m_preview, At(to.x(), to.y()), modifiers);
        Release(m_preview, At(to.x(), to.y()), modifiers);
        QCOMPARE(tile->GetBounds().x, width);
        QCOMPARE(tile->GetBounds().y, height);
        QCOMPARE(tile->GetPos().x, 1280.f);   // anchored at its alignment corner
        QCOMPARE(tile->GetPos().y, 0.f);
        // One report per release, expected in the refused rows as well.
        QCOMPARE(stretched.count(), 1);
        QCOMPARE(stretched.at(0).at(0).value<const SceneItem *>(), tile);
    }

    void everyGripReleaseReportsTheStretch()
    {
        SceneItem *tile = AddTile("tile");
        QSignalSpy stretched(m_preview, &BasicPreview::stretchItemEvent);
        Press(m_preview, At(1026, 142));
        // No move in between: the release is reported although the size does not change.
        Release(m_preview, At(1026, 142));
        QCOMPARE(stretched.count(), 1);
        QCOMPARE(tile->GetBounds().x, 256.f);
        Press(m_preview, At(1100, 50));   // on the tile, not the grip: a drag, no stretch
        Release(m_preview, At(1100, 50));
        QCOMPARE(stretched.count(), 1);
    }

    void stretchOfAnUnboundedItemScales()
    {
        SceneItem *item = m_scene->AddItem("free", "");
        item->BindSource(mediatest::ColorSource("free", 0xff00ff00, 320, 180));
        obs_sceneitem_set_alignment(item->GetOBSSceneItem(), OBS_ALIGN_LEFT | OBS_ALIGN_TOP);
        item->SetPos(V2(400, 200));
        // Turns on stretching, which gives the item its grip; this item is set up by hand, without
        // the bounds that PlaceBox sets.
        obs_sceneitem_set_can_strech(item->GetOBSSceneItem(), true);
        item->Select();
        // Bottom-left grip: the left edge moves 160 to the left, the aspect is kept (no Shift).
        Press(m_preview, At(402, 378));
        // The right edge stays at 400 + 320 = 720, so the width becomes 720 - 240 = 480 and the
        // scale 480 / 320 = 1.5. The height follows to 270 although the pointer's y does not
        // change.
        Move(m_preview, At(240, 378));
        Release(m_preview, At(240, 378));
        QCOMPARE(item->GetScale().x, 1.5f);
        QCOMPARE(item->GetScale().y, 1.5f);
        // Aligned top-left, the item has to move with its left edge; the top stays at 200.
        QCOMPARE(item->GetPos().x, 240.f);
        QCOMPARE(item->GetPos().y, 200.f);
    }

    void buttonPressOnlyReportsTheItem()
    {
        SceneItem *tile = AddTile("tile");
        tile->SetClosable(true);
        // AddTile selects the tile; it is deselected so that a selection made by the button press
        // would show.
        tile->Deselect();
        QTRY_VERIFY(GetPreviewIcon(ItemButtonIconId).texture);   // loaded by the first frame drawn
        QCOMPARE(GetPreviewIcon(ItemButtonIconId).width, 30u);
        QSignalSpy closed(m_preview, &BasicPreview::itemClosePressed);
        // (1035, 15) is 11 px right of and 15 px below the tile's top-left corner, on the 30 px
        // wide button. A full drag is sent, so the checks also cover the moves that follow the
        // press: they must not carry the tile along.
        Drag(m_preview, At(1035, 15), At(900, 200));
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.at(0).at(0).value<const SceneItem *>(), tile);
        QVERIFY(!tile->IsSelected());
        QCOMPARE(tile->GetPos().x, 1280.f);
    }

    // ---- overlays --------------------------------------------------------------------------

    void overlaysOnTheRenderedPreview()
    {
        SceneItem *background = m_scene->AddItem("background", "");
        background->BindSource(mediatest::ColorSource("overlay bg", 0xff000080, 640, 360));
        // Fills the canvas behind the other items, so that the pixel checks meet a known plain
        // colour outside them.
        background->FitToCanvas();
        background->SetLocked(true);
        SceneItem *plain = AddBox("plain", 100, 100, 400, 300);     // selected, cannot stretch
        SceneItem *framed = AddBox("framed", 600, 400, 300, 200);   // framed, not selected
        item_set_window_flag(framed->GetOBSSceneItem(), ItemFlagFramed);
        SceneItem *tile = AddTile("tile");                           // selected, stretchable
        SceneItem *hidden = AddBox("hidden", 600, 100, 200, 200);   // selected but hidden
        hidden->SetVisible(false);
        plain->Select();
        tile->Select();
        hidden->Select();
        framed->Deselect();
        background->Deselect();

        const QPoint origin = m_preview->mapToGlobal(At(0, 0));
        // Canvas point to screen pixel. At scale 1 adding the origin is enough, and it indexes the
        // screenshot directly.
        auto screen = [&](float x, float y) { return origin + QPoint(int(x), int(y)); };
        const int orange[] = {255, 129, 53};
        QImage shot;
        // Takes a new screenshot on every try, since frames are drawn independently of the test,
        // until the top edge of "plain" shows orange. The null check comes before any pixel is
        // read. All later checks use this one image.
        QTRY_VERIFY_WITH_TIMEOUT((shot = QImage(testsupport::takeScreenshot("preview-overlays")),
                                  !shot.isNull() && NearAround(shot, screen(300, 100), orange[0], orange[1], orange[2])),
                                 10000);
        // Orange box round the selected items.
        QVERIFY(NearAround(shot, screen(100, 250), orange[0], orange[1], orange[2]));
        // Halfway down the tile's left edge, clear of the grip at the corner.
        QVERIFY(NearAround(shot, screen(1024, 72), orange[0], orange[1], orange[2]));
        // The grip: a filled triangle at the tile's bottom-left corner, 12 px legs.
        QVERIFY(Near(shot.pixelColor(screen(1027, 140)), orange[0], orange[1], orange[2], Tolerance));
        // 16 px right of and 14 px above the corner (1024, 144), so beyond the grip's 12 px legs;
        // this bounds its size, as the point before proves its presence.
        QVERIFY(!Near(shot.pixelColor(screen(1040, 130)), orange[0], orange[1], orange[2], Tolerance));
        // No grip on the item that cannot stretch, no box on the hidden one.
        QVERIFY(!Near(shot.pixelColor(screen(103, 397)), orange[0], orange[1], orange[2], Tolerance));
        // The middle of the top edge the hidden item's box would have: x 600 to 800, y 100.
        QVERIFY(!NearAround(shot, screen(700, 100), orange[0], orange[1], orange[2]));
        // Grey frame round the framed item.
        QVERIFY(NearAround(shot, screen(750, 400), 153, 153, 153));
        // Halfway down the left edge; with the point on the top edge before it, this checks one
        // horizontal and one vertical side.
        QVERIFY(NearAround(shot, screen(600, 500), 153, 153, 153));
    }

private:
    SceneItem *AddBox(const char *name, float x, float y, float w, float h)
    {
        SceneItem *item = m_scene->AddItem(name, "");
        // The 160 x 90 source size does not matter to the tests: PlaceBox stretches it to w x h,
        // so the item covers exactly the rectangle passed in.
        item->BindSource(mediatest::ColorSource(name, 0xff20a020, 160, 90));
        PlaceBox(item, x, y, w, h);
        return item;
    }
    // A camera tile: top-right, 256 x 144, stretchable, selected.
    SceneItem *AddTile(const char *name)
    {
        SceneItem *item = m_scene->AddItem(name, "");
        item->BindSource(mediatest::ColorSource(name, 0xffe0e020, 320, 180));
        // Size, alignment and stretching are not set in this helper; the tests' figures for the
        // tile (x 1024 to 1280, y 0 to 144) depend on what this call leaves behind.
        item->PlaceAtTopRight();
        item->Select();
        return item;
    }

    QWidget m_frame;
    // A child of m_frame, which deletes it; not to be deleted here.
    BasicPreview *m_preview = nullptr;
    OBSBasic m_engine;
    // Set by init for each run and valid until cleanup.
    SceneBase *m_scene = nullptr;
    KeyWatcher m_keys;
};

// The moc include after this is required because the Q_OBJECT class is defined in a .cpp and not
// in a header.
VOREN_ENGINE_TEST_MAIN(TestBasicPreview)
#include "tst_basicpreview.moc"
