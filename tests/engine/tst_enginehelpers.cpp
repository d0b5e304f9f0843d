// The engine's small helpers: the preview fit, keyboard modifiers, the error box, list rows that
// carry widgets, and the data-stream form of scene references (with libobs running).
#include <mediatest.h>

#include <engine/previewlayout.h>
#include <engine/qthelpers.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>

#include <obs-ext/obs-ext.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <obs-interaction.h>

// Checks small helpers against fixed expectations, mostly without libobs. The preview fit runs
// once for each data row, and the list case follows label lifetimes through QPointer, which turns
// null when its widget is destroyed. Only the last case starts libobs: it writes scene references
// into a byte array, reads them back and compares the pointers, so what it creates must stay alive
// until the reading is done.
class TestEngineHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fitBaseIntoWindow_data()
    {
        QTest::addColumn<int>("windowCX");
        QTest::addColumn<int>("windowCY");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<float>("scale");
        // The preview keeps a one-pixel margin: an 802x452 preview fits into 800x450.
        QTest::newRow("802x452 preview") << 800 << 450 << 0 << 0 << 0.625f;
        // The height limits here: 450 / 720 = 0.625 makes the picture 800 wide, and the 200
        // columns left over are split into 100 on each side.
        QTest::newRow("1002x452 preview") << 1000 << 450 << 100 << 0 << 0.625f;
        QTest::newRow("642x482 preview") << 640 << 480 << 0 << 60 << 0.5f;
        // 641 / 1280 = 0.50078125 gives a height of 360.56. With whole numbers, 481 / 2 = 240 less
        // 360 / 2 = 180 puts y at 60.
        QTest::newRow("odd halves truncate separately") << 641 << 481 << 0 << 60 << 0.50078125f;
        QTest::newRow("empty window") << 0 << 0 << 0 << 0 << 0.0f;
    }
    void fitBaseIntoWindow()
    {
        QFETCH(int, windowCX);
        QFETCH(int, windowCY);
        const PreviewFit fit = FitBaseIntoWindow(1280, 720, windowCX, windowCY);
        QTEST(fit.x, "x");
        QTEST(fit.y, "y");
        QTEST(fit.scale, "scale");
    }

    void keyModifiers()
    {
        QCOMPARE(TranslateKeyModifiers(Qt::ShiftModifier), 0x02u);
        QCOMPARE(TranslateKeyModifiers(Qt::ControlModifier), 0x04u);
        QCOMPARE(TranslateKeyModifiers(Qt::AltModifier), 0x08u);
        QCOMPARE(TranslateKeyModifiers(Qt::MetaModifier), 0x80u);
        // The keypad flag adds no bit of its own: 0x02 | 0x80 = 0x82.
        QCOMPARE(TranslateKeyModifiers(Qt::ShiftModifier | Qt::MetaModifier | Qt::KeypadModifier), 0x82u);
        QCOMPARE(uint32_t(INTERACT_COMMAND_KEY), 0x80u);
    }

    void listRowsDeleteTheirWidgets()
    {
        QListWidget list;
        QList<QPointer<QLabel>> labels;
        for (int i = 0; i < 3; ++i) {
            auto *item = new QListWidgetItem(&list);
            auto *label = new QLabel(QString::number(i));
            list.setItemWidget(item, label);
            labels << label;
        }
        new QListWidgetItem("plain", &list);

        QVERIFY(!TakeRowItem(&list, 9));
        QListWidgetItem *taken = TakeRowItem(&list, 1);
        QVERIFY(taken);
        QCOMPARE(list.count(), 3);
        // No event loop has run since the call, so the label must be destroyed inside TakeRowItem.
        // The item itself passes to the caller, who deletes it below.
        QVERIFY(!labels.at(1));
        QVERIFY(labels.at(0) && labels.at(2));
        delete taken;

        DisposeRowItem(&list, nullptr);
        QCOMPARE(list.count(), 3);
        DisposeRowItem(&list, list.item(0));
        QCOMPARE(list.count(), 2);
        QVERIFY(!labels.at(0));

        DisposeAllRows(&list);
        QCOMPARE(list.count(), 0);
        QVERIFY(!labels.at(2));
        DisposeAllRows(&list);   // an empty list only clears
    }

    void sceneReferencesThroughADataStream()
    {
        QString error;
        QVERIFY2(mediatest::Start(1280, 720, 30, &error), qPrintable(error));
        mediatest::LoadStagedModules();
        obs_ext_register_types();
        {
            obs_scene_t *created = obs_scene_create("streamed scene");
            // obs_scene_create hands over one reference and OBSScene adds its own. Releasing the
            // first leaves the wrapper as the holder.
            OBSScene scene = created;
            obs_scene_release(created);
            OBSSource source = mediatest::ColorSource("streamed source", 0xff000000, 8, 8);
            OBSSceneItem item = obs_scene_add(scene, source);

            QByteArray bytes;
            {
                QDataStream out(&bytes, QIODevice::WriteOnly);
                out << scene << item;
            }
            OBSScene readScene;
            OBSSceneItem readItem;
            QDataStream in(bytes);
            in >> readScene >> readItem;
            QCOMPARE(readScene.Get(), scene.Get());
            QCOMPARE(readItem.Get(), item.Get());

            QByteArray unknown;
            {
                QDataStream out(&unknown, QIODevice::WriteOnly);
                // Three strings take the place of one scene and one item. Both targets still hold
                // the objects read above, so the null checks also show that a failed lookup clears
                // an old reference.
                out << QString("no such scene") << QString("no such scene") << QString("x");
            }
            QDataStream unknownIn(unknown);
            unknownIn >> readScene >> readItem;
            QVERIFY(!readScene);
            QVERIFY(!readItem);
        }
        // The inner block has ended by now, so its scene, item and source references are gone
        // before libobs stops.
        mediatest::Stop();
    }
};

QTEST_MAIN(TestEngineHelpers)
#include "tst_enginehelpers.moc"
