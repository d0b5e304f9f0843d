// The scene model with libobs running on a 1280x720 canvas: scenes of source-less items, sources
// bound later, placements, moves between scenes, order, hit tests and the current scene on channel 0.
#include <mediatest.h>

#include <scenes/previewicons.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>

#include <obs-ext/obs-ext.h>

#include <QApplication>
#include <QImage>
#include <QtTest>

// vec2 is a plain C struct of libobs; without this it could not be a column type in the handleHits
// table.
Q_DECLARE_METATYPE(vec2)

namespace {

// libobs fills a vector through a pointer; this returns one by value, so that points can be
// written inline in calls and table rows.
vec2 V2(float x, float y)
{
    vec2 v;
    vec2_set(&v, x, y);
    return v;
}

// Puts an item's box at (x, y)-(x + w, y + h) without a source.
void PlaceBox(SceneItem *item, float x, float y, float w, float h)
{
    // Works on the libobs item directly for alignment and bounds type. Left-top alignment makes
    // the position the upper left corner, and stretched bounds make the box exactly w by h
    // whatever the source, even with none.
    obs_sceneitem_t *raw = item->GetOBSSceneItem();
    obs_sceneitem_set_alignment(raw, OBS_ALIGN_LEFT | OBS_ALIGN_TOP);
    obs_sceneitem_set_bounds_type(raw, OBS_BOUNDS_STRETCH);
    item->SetBounds(V2(w, h));
    item->SetPos(V2(x, y));
}

// Lists the names from the bottom of the scene to the top, so the last one is drawn above the
// others; the expected lists in the tests are written in that order.
QStringList Names(SceneBase *scene)
{
    QStringList names;
    scene->EnumItems(
        [&](SceneBase *, SceneItem *item, void *) {
            names << item->Name();
            // True carries the enumeration on to the next item.
            return true;
        },
        nullptr);
    return names;
}

// Gives the reference back before returning, so callers have nothing to release. They use the
// pointer just to compare it with a scene's source or with null.
obs_source_t *Channel0()
{
    obs_source_t *source = obs_get_output_source(0);   // a new reference
    obs_source_release(source);
    return source;
}

} // namespace

// libobs is started once for the class, while the scenes are thrown away after each test. A test
// therefore starts from an empty manager and builds what it needs, and names may be used again.
class TestSceneModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        // The order counts: modules and source types can be registered only with libobs running,
        // and the colour sources used below come from a loaded module.
        QVERIFY2(mediatest::Start(1280, 720, 30, &error), qPrintable(error));
        mediatest::LoadStagedModules();
        obs_ext_register_types();
    }
    // Qt Test calls this after every test function and data row, also after a failed one, so no
    // scene is carried over to the next.
    void cleanup() { SceneManage::Instance()->Clear(); }
    void cleanupTestCase()
    {
        // The icons hold textures, which have to be released while the graphics of libobs still
        // exist, so this comes before the stop.
        ReleasePreviewIcons();
        mediatest::Stop();
    }

    void managerNamesScenes()
    {
        SceneManage *manager = SceneManage::Instance();
        // An empty name is refused with null and leaves nothing behind in the list of names.
        QVERIFY(!manager->CreateScene("", "empty"));
        QVERIFY(manager->SceneNames().isEmpty());

        SceneBase *first = manager->CreateScene("lesson", "Lesson");
        QCOMPARE(manager->SetCurrentScene("lesson"), first);
        QCOMPARE(Channel0(), obs_scene_get_source(first->GetOBSScene()));
        QCOMPARE(manager->CurrentScene(), first);

        // An unknown name returns null and changes neither the current scene nor the channel, so a
        // failed selection never blanks the output.
        QVERIFY(!manager->SetCurrentScene("nowhere"));
        QCOMPARE(manager->CurrentScene(), first);
        QCOMPARE(Channel0(), obs_scene_get_source(first->GetOBSScene()));

        // A namesake replaces the scene, but only the next selection puts it on channel 0 (libobs
        // itself drops the removed old scene from the channel at its next frame).
        obs_source_t *oldSource = obs_scene_get_source(first->GetOBSScene());
        SceneBase *second = manager->CreateScene("lesson", "Lesson again");
        // The current scene follows the name that was selected: the namesake counts as current at
        // once, though channel 0 has not been touched yet.
        QCOMPARE(manager->CurrentScene(), second);
        QVERIFY(Channel0() == oldSource || Channel0() == nullptr);
        manager->SetCurrentScene(second);
        QCOMPARE(Channel0(), obs_scene_get_source(second->GetOBSScene()));

        manager->Clear();
        QVERIFY(!Channel0());
        QVERIFY(!manager->CurrentScene());
        // Clearing removes the scene but keeps the selected name. That is why the third "lesson"
        // is current as soon as it is created, with no call to SetCurrentScene.
        QCOMPARE(manager->CurrentSceneName(), QString("lesson"));
        SceneBase *third = manager->CreateScene("lesson", "");
        QCOMPARE(manager->CurrentScene(), third);
    }

    // An item can exist, be found and be placed before there is anything to show. Binding fills it
    // and unbinding empties it again, without replacing the item itself.
    void itemsAreSourcelessUntilBound()
    {
        SceneBase *scene = SceneManage::Instance()->CreateScene("binding", "");
        SceneItem *item = scene->AddItem("camera", "Camera");
        QVERIFY(!item->GetSource());
        QVERIFY(!item->HasVideo());
        OBSSource red = mediatest::ColorSource("binding red", 0xffff0000, 100, 50);
        item->BindSource(red);
        QCOMPARE(item->GetSource().Get(), red.Get());
        QVERIFY(item->HasVideo());
        // With a source bound the size comes from that source, here its 100 x 50 pixels.
        const vec2 size = item->GetSize();
        QCOMPARE(size.x, 100.f);
        QCOMPARE(size.y, 50.f);
        item->UnbindSource();
        QVERIFY(!item->GetSource());
        // Without its source the item is still in the scene, and the manager finds it by name
        // without being told which scene to look in.
        QCOMPARE(SceneManage::Instance()->FindItem("camera"), item);
    }

    // Names are unique within a scene: a second "A" takes the place of the first, and since new
    // items go on top the order becomes B, A rather than A, B.
    void addingANameTwiceKeepsTheSecondOnTop()
    {
        SceneBase *scene = SceneManage::Instance()->CreateScene("twice", "");
        SceneItem *first = scene->AddItem("A", "");
        scene->AddItem("B", "");
        SceneItem *again = scene->AddItem("A", "second");
        QVERIFY(again != first || again->DisplayName() == "second");
        QCOMPARE(Names(scene), QStringList({"B", "A"}));
        QCOMPARE(scene->FindItem("A")->DisplayName(), QString("second"));
        QVERIFY(!scene->AddItem("", ""));
        // Counts on the libobs side as well. A result of 3 would mean that the first "A" left the
        // list but is still drawn.
        int libobsItems = 0;
        obs_scene_enum_items(
            scene->GetOBSScene(), [](obs_scene_t *, obs_sceneitem_t *, void *count) {
                ++*static_cast<int *>(count);
                return true;
            },
            &libobsItems);
        QCOMPARE(libobsItems, 2);
    }

    // The numbers are the order commands as these rows use them: 0 one step up, 1 one step down, 2
    // to the top, 3 to the bottom. Up means towards the end of the list, and an item already there
    // stays.
    void reorder_data()
    {
        QTest::addColumn<QString>("moved");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("A to top") << "A" << 2 << QStringList({"B", "C", "A"});
        QTest::newRow("C to bottom") << "C" << 3 << QStringList({"C", "A", "B"});
        QTest::newRow("A up") << "A" << 0 << QStringList({"B", "A", "C"});
        QTest::newRow("C down") << "C" << 1 << QStringList({"A", "C", "B"});
        QTest::newRow("C up stays") << "C" << 0 << QStringList({"A", "B", "C"});
    }
    void reorder()
    {
        QFETCH(QString, moved);
        QFETCH(int, order);
        QFETCH(QStringList, expected);
        SceneBase *scene = SceneManage::Instance()->CreateScene("order", "");
        for (const char *name : {"A", "B", "C"})
            scene->AddItem(name, "");
        scene->FindItem(moved)->SetOrder(order);
        QCOMPARE(Names(scene), expected);
        // libobs's own order (bottom first) follows the list.
        QStringList libobsOrder;
        for (int i = 0; i < scene->ItemCount(); ++i)
            libobsOrder << QString();
        // The callback is a plain C function pointer, so its lambda can capture nothing; the scene
        // and the list to fill travel through the void pointer instead.
        struct Walk {
            SceneBase *scene;
            QStringList names;
        } walk{scene, {}};
        obs_scene_enum_items(
            scene->GetOBSScene(),
            [](obs_scene_t *, obs_sceneitem_t *raw, void *param) {
                auto *w = static_cast<Walk *>(param);
                // Finds the list entry that wraps this libobs item and notes its name. A libobs
                // item with no entry adds nothing, which leaves the result too short for the
                // comparison below.
                for (int i = 0; i < w->scene->ItemCount(); ++i)
                    if (w->scene->ItemAtIndex(i)->GetOBSSceneItem().Get() == raw)
                        w->names << w->scene->ItemAtIndex(i)->Name();
                return true;
            },
            &walk);
        QCOMPARE(walk.names, expected);
    }

    void itemAtPicksTheTopmostVisibleItem()
    {
        SceneBase *scene = SceneManage::Instance()->CreateScene("hits", "");
        SceneItem *lower = scene->AddItem("lower", "");
        SceneItem *upper = scene->AddItem("upper", "");
        // The boxes are (100,100)-(300,300) and (200,200)-(400,400). They share the square from
        // 200 to 300, where the item added later has to win.
        PlaceBox(lower, 100, 100, 200, 200);
        PlaceBox(upper, 200, 200, 200, 200);
        QCOMPARE(scene->ItemAt(V2(250, 250)), upper);
        QCOMPARE(scene->ItemAt(V2(150, 150)), lower);
        QCOMPARE(scene->ItemAt(V2(100, 100)), lower);   // the edge counts as inside
        QCOMPARE(scene->ItemAt(V2(400, 400)), upper);
        QVERIFY(!scene->ItemAt(V2(401, 401)));
        // ItemsAt returns the hits from the top down, the reverse of the list order, so its first
        // entry is the one ItemAt gives.
        QCOMPARE(scene->ItemsAt(V2(250, 250)), QList<SceneItem *>({upper, lower}));
        // Hidden items take no hits, so the point falls through to the item below.
        upper->SetVisible(false);
        QCOMPARE(scene->ItemAt(V2(250, 250)), lower);
        PlaceBox(lower, 100, 100, 0, 0);   // a box of no size contains nothing
        QVERIFY(!scene->ItemAt(V2(100, 100)));
    }

    void selectOnly()
    {
        SceneBase *scene = SceneManage::Instance()->CreateScene("select", "");
        SceneItem *a = scene->AddItem("a", "");
        SceneItem *b = scene->AddItem("b", "");
        a->Select();
        // Null is no request to clear the selection: whatever was selected stays so.
        scene->SelectOnly(nullptr);
        QVERIFY(a->IsSelected());
        scene->SelectOnly(b);
        QVERIFY(b->IsSelected() && !a->IsSelected());
        // The same rule asked for from the item, which deselects its neighbours in the scene it
        // belongs to.
        a->SelectOnlyThis();
        QVERIFY(a->IsSelected() && !b->IsSelected());
    }

    // A move has to hand over the same SceneItem, with its source, placement and flags, since
    // other code may hold the pointer. What changes is the owner and the libobs scene it is in.
    void moveItemToKeepsItsIdentity()
    {
        SceneManage *manager = SceneManage::Instance();
        SceneBase *from = manager->CreateScene("mode one", "");
        SceneBase *to = manager->CreateScene("mode two", "");
        to->AddItem("background", "");
        SceneItem *item = from->AddItem("defaultCamera", "Camera");
        OBSSource blue = mediatest::ColorSource("camera blue", 0xff0000ff, 64, 36);
        item->BindSource(blue);
        item->PlaceAtTopRight();
        item->SetClosable(true);
        item->SetFlag8(true);

        // An unknown item or a missing target is refused before anything is taken out, so the
        // source scene still has its one item.
        QVERIFY(!from->MoveItemTo(to, "missing"));
        QVERIFY(!from->MoveItemTo(nullptr, "defaultCamera"));
        QCOMPARE(from->ItemCount(), 1);

        QVERIFY(from->MoveItemTo(to, "defaultCamera"));
        QCOMPARE(from->ItemCount(), 0);
        // The moved item arrives as the last in the list, above the background that was already
        // there.
        QCOMPARE(to->ItemAtIndex(to->ItemCount() - 1), item);
        QCOMPARE(item->Owner(), to);
        QCOMPARE(item->DisplayName(), QString("Camera"));
        QCOMPARE(obs_sceneitem_get_scene(item->GetOBSSceneItem()), to->GetOBSScene().Get());
        QCOMPARE(item->GetSource().Get(), blue.Get());
        // Stretching was not switched on in this test directly; it comes with PlaceAtTopRight and
        // has to survive the move like the two flags set by hand.
        QVERIFY(item->IsClosable() && item->HasFlag8() && !item->IsLocked() && item->CanStretch());
        // The position is the right edge, 1280, and the width 256; a box starting at x 1024 is the
        // result, unchanged by the new scene.
        QCOMPARE(item->GetPos().x, 1280.f);
        QCOMPARE(item->GetBounds().x, 256.f);
        int leftInSource = 0;
        obs_scene_enum_items(
            from->GetOBSScene(), [](obs_scene_t *, obs_sceneitem_t *, void *count) {
                ++*static_cast<int *>(count);
                return true;
            },
            &leftInSource);
        // Nothing may be left in the old libobs scene, or the camera would be drawn in both.
        QCOMPARE(leftInSource, 0);
    }

    void placements()
    {
        SceneBase *scene = SceneManage::Instance()->CreateScene("placements", "");
        SceneItem *chat = scene->AddItem("tq_ffmpeg_rtmp", "");
        SceneItem *camera = scene->AddItem("camera", "");
        chat->PlaceAtBottomRight();
        vec3 min, max;
        chat->GetBoundingBox(min, max);
        // The box is 320 x 214 in the corner: 1280 - 320 = 960 and 720 - 214 = 506. The item has
        // no source, so the size comes from the placement alone.
        QCOMPARE(min.x, 960.f);
        QCOMPARE(min.y, 506.f);
        QCOMPARE(max.x - min.x, 320.f);
        QCOMPARE(max.y - min.y, 214.f);
        QCOMPARE(Names(scene), QStringList({"tq_ffmpeg_rtmp", "camera"}));   // list not reordered

        camera->PlaceAtTopRight();
        camera->GetBoundingBox(min, max);
        // 256 x 144 is a fifth of the canvas each way and ends at the right edge: 1280 - 256 =
        // 1024.
        QCOMPARE(min.x, 1024.f);
        QCOMPARE(max.x, 1280.f);
        QCOMPARE(min.y, 0.f);
        QCOMPARE(max.y, 144.f);
        QVERIFY(camera->CanStretch());

        SceneItem *board = scene->AddItem("board", "");
        // A 4:3 picture on a 16:9 canvas, to tell box and picture apart: fitted inside, it
        // measures 960 x 720, while the box checked below is the full 1280 x 720.
        board->BindSource(mediatest::ColorSource("board source", 0xffffffff, 640, 480));
        board->FitToCanvas();
        board->GetBoundingBox(min, max);
        QCOMPARE(min.x, 0.f);   // the box is the canvas; the picture is fitted inside it
        QCOMPARE(max.x, 1280.f);
        QCOMPARE(max.y, 720.f);
        QCOMPARE(int(board->GetBoundsType()), int(OBS_BOUNDS_SCALE_INNER));

        SceneItem *loose = scene->AddItem("loose", "");
        PlaceBox(loose, 0, 0, 200, 100);
        loose->CenterInCanvas();
        loose->GetBoundingBox(min, max);
        // Half of the space left over on each axis: (1280 - 200) / 2 = 540 and (720 - 100) / 2 =
        // 310.
        QCOMPARE(min.x, 540.f);
        QCOMPARE(min.y, 310.f);

        loose->ShrinkToZero();
        QCOMPARE(loose->GetBounds().x, 0.f);
        QCOMPARE(int(loose->GetBoundsType()), int(OBS_BOUNDS_STRETCH));
    }

    void isInCanvas_data()
    {
        QTest::addColumn<float>("left");
        QTest::addColumn<bool>("inside");
        // An item counts as inside while at least 25 pixels of it reach into the canvas: 1280 -
        // 1255 = 25 is enough, 1280 - 1256 = 24 is not.
        QTest::newRow("1255 touches the margin") << 1255.f << true;
        QTest::newRow("1256 is beyond it") << 1256.f << false;
    }
    void isInCanvas()
    {
        QFETCH(float, left);
        QFETCH(bool, inside);
        SceneBase *scene = SceneManage::Instance()->CreateScene("canvas", "");
        SceneItem *item = scene->AddItem("box", "");
        // The right edge is at 1500 in both rows, well beyond the canvas, and the height is fully
        // inside, so the left edge alone decides.
        PlaceBox(item, left, 100, 1500 - left, 100);
        QCOMPARE(item->IsInCanvas(), inside);
    }

    // Move shifts a selected item by an offset, but gives the step up if the item could then
    // hardly be grasped again.
    void moveStaysReachable()
    {
        SceneBase *scene = SceneManage::Instance()->CreateScene("moves", "");
        SceneItem *item = scene->AddItem("box", "");
        PlaceBox(item, 100, 100, 200, 200);
        item->Move(V2(50, 0));
        QCOMPARE(item->GetPos().x, 100.f);   // not selected: nothing moves
        item->Select();
        item->Move(V2(50, 20));
        QCOMPARE(item->GetPos().x, 150.f);
        QCOMPARE(item->GetPos().y, 120.f);
        // 150 + 1120 = 1270 leaves less than the margin tested in isInCanvas, so the item goes
        // back to where it was before this call.
        item->Move(V2(1120, 0));   // would leave 10 px inside the canvas: undone whole
        QCOMPARE(item->GetPos().x, 150.f);
        QCOMPARE(item->GetPos().y, 120.f);
    }

    // The expected values add up from sides: 1 left, 2 right, 4 top, 8 bottom. So 5 is the top
    // left corner, 10 the bottom right and 9 the bottom left. Mode 0 takes handles around the box
    // without asking whether it can be stretched; mode 1 knows the bottom left grip of a
    // stretchable item.
    void handleHits_data()
    {
        QTest::addColumn<vec2>("point");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("stretchable");
        QTest::addColumn<int>("expected");
        // Box (100,100)-(300,200) at scale 1.
        QTest::newRow("corner at 17.9") << V2(100 - 17.9f, 100) << 0 << false << 5;
        // The reach of a handle is 18 pixels with the limit itself excluded, hence the pair 17.9
        // and 18.0 on the same line.
        QTest::newRow("corner at 18.0") << V2(100 - 18.0f, 100) << 0 << false << 0;
        QTest::newRow("bottom right") << V2(301, 201) << 0 << false << 10;
        QTest::newRow("right middle") << V2(300, 150) << 0 << false << 2;
        QTest::newRow("grip inside") << V2(105, 195) << 1 << true << 9;
        QTest::newRow("grip edge") << V2(120, 200) << 1 << true << 9;
        // The grip is no circle around the corner (100,200). This point is about 18 pixels away
        // and misses, while the one before it is 20 away along the edge and hits; the sums of both
        // offsets are 25 and 20.
        QTest::newRow("grip outside") << V2(115, 190) << 1 << true << 0;
        QTest::newRow("grip, cannot stretch") << V2(105, 195) << 1 << false << 0;
    }
    void handleHits()
    {
        QFETCH(vec2, point);
        QFETCH(int, mode);
        QFETCH(bool, stretchable);
        QFETCH(int, expected);
        SceneBase *scene = SceneManage::Instance()->CreateScene("handles", "");
        SceneItem *item = scene->AddItem("box", "");
        PlaceBox(item, 100, 100, 200, 100);
        obs_sceneitem_set_can_strech(item->GetOBSSceneItem(), stretchable);
        QCOMPARE(item->HandleHit(point, 1.0f, mode), 0);   // unselected items have no handles
        item->Select();
        QCOMPARE(item->HandleHit(point, 1.0f, mode), expected);
        // The scene's search has to agree with the item's own test, and it names the item only
        // together with a handle; without a hit both are empty.
        const HandleHit hit = scene->StretchHandleAt(point, 1.0f, mode);
        QCOMPARE(hit.handle, expected);
        QCOMPARE(hit.item, expected ? item : nullptr);
    }

    void closeButtonNeedsTheIcon()
    {
        SceneBase *scene = SceneManage::Instance()->CreateScene("close", "");
        SceneItem *tile = scene->AddItem("tile", "");
        tile->PlaceAtTopRight();   // box (1024,0)-(1280,144); the button at its top-left corner
        tile->SetClosable(true);
        // The clickable area takes its size from the registered icon, so a closable item without
        // an icon has no button to hit. This needs the icon to be unregistered when the test
        // starts.
        QVERIFY(!scene->CloseButtonAt(V2(1030, 10)));   // icon not loaded yet

        QImage icon(30, 30, QImage::Format_ARGB32);
        icon.fill(Qt::white);
        RegisterPreviewIcon(ItemButtonIconId, icon);
        QCOMPARE(GetPreviewIcon(ItemButtonIconId).width, 30u);
        QCOMPARE(scene->CloseButtonAt(V2(1030, 10)), tile);
        // With a 30 x 30 icon the button covers (1024,0)-(1054,30). The far corner still counts,
        // and x 1055 is just past it.
        QCOMPARE(scene->CloseButtonAt(V2(1054, 30)), tile);
        QVERIFY(!scene->CloseButtonAt(V2(1055, 10)));
        // The icon is still registered, so this miss comes from the flag alone.
        tile->SetClosable(false);
        QVERIFY(!scene->CloseButtonAt(V2(1030, 10)));
        // An id that was never registered yields an entry without a texture instead of failing.
        QVERIFY(!GetPreviewIcon(7).texture);
    }

    void createUniqueSource()
    {
        const char *id = "color_source_v3";
        const QString display = QString::fromUtf8(obs_source_get_display_name(id));
        // Takes the name with " 1" in advance. The OBSSource variables keep their sources alive,
        // and with them the names stay occupied until the test ends.
        OBSSource onlyOne = mediatest::ColorSource(QString(display + " 1").toUtf8().constData(), 0xff000000, 8, 8);
        OBSSource first = CreateUniqueSource(id);
        // The bare display name is still free and is tried first; a number is added only when it
        // is taken.
        QCOMPARE(QString::fromUtf8(obs_source_get_name(first)), display);
        OBSSource second = CreateUniqueSource(id);
        // The bare name and the one with 1 are both in use by now, so the search goes on to 2.
        QCOMPARE(QString::fromUtf8(obs_source_get_name(second)), display + " 2");
        // An id that no module has registered gives an empty source, not one with a made-up name.
        QVERIFY(!CreateUniqueSource("no_such_source_id"));
    }
};


QTEST_MAIN(TestSceneModel)
#include "tst_scenemodel.moc"
