// The source properties dialog under Xvfb with the engine running, on stock sources in a scene:
// the fitted live preview, edits reaching the source, OK, Cancel and the save-or-discard question,
// a deferring source committed once, rename and removal of the source, the kept window size.
#include <mediatest.h>
#include <windowwait.h>

#include <engine/obsbasic.h>
#include <engine/properties/obspropertiesview.h>
#include <engine/properties/tqbasicproperties.h>
#include <engine/qtdisplay.h>
#include <engine/tqcustompropertydlg.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Counts the deferring source's update callbacks. The test sets it to zero just before it builds
// its dialog, so that calls made earlier do not count.
int g_deferredUpdates = 0;
// Whether the watched dialog was on screen at the latest update; each update overwrites it, so it
// speaks for one call only while the counter stands at 1.
bool g_dialogVisibleAtUpdate = false;
// A QPointer turns null when its widget is destroyed, so an update arriving after the dialog has
// gone reads "not visible" and not a dangling pointer.
QPointer<QWidget> g_watched;

// The defer flag makes the properties view hold edits back until they are committed. The single
// integer gives the test one spin box to find, and its range of 0 to 100 has to admit the 42 typed
// there.
obs_properties_t *DeferredProperties(void *)
{
    obs_properties_t *props = obs_properties_create();
    obs_properties_add_int(props, "count", "Count", 0, 100, 1);
    obs_properties_set_flags(props, OBS_PROPERTIES_DEFER_UPDATE);
    return props;
}

// Registers an input source whose only effect is to record its updates. The lambdas capture
// nothing, since libobs takes plain C function pointers; what they record therefore goes through
// the globals above. No output flags are set: libobs puts off updates of video sources to its
// video tick, while this one's update runs inside the obs_source_update() call, so the test can
// check the count without waiting.
void RegisterDeferredSource()
{
    obs_source_info info = {};
    info.id = "voren_deferred_test";
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.get_name = [](void *) { return "Deferred test"; };
    // The int carries no state. It gives libobs a non-null data pointer, without which it would
    // not call update, and destroy frees it.
    info.create = [](obs_data_t *, obs_source_t *) -> void * { return new int(0); };
    info.destroy = [](void *data) { delete static_cast<int *>(data); };
    info.update = [](void *, obs_data_t *) {
        ++g_deferredUpdates;
        g_dialogVisibleAtUpdate = g_watched && g_watched->isVisible();
    };
    info.get_properties = DeferredProperties;
    obs_register_source(&info);
}

// obs_source_get_settings() adds a reference, which the auto-release wrapper drops on return. The
// text is copied into the QString before that, so the result does not depend on the settings
// living on.
QString SourceText(obs_source_t *source, const char *key)
{
    OBSDataAutoRelease settings = obs_source_get_settings(source);
    return QString::fromUtf8(obs_data_get_string(settings, key));
}

QString LocaleQ(const char *key) { return QString::fromUtf8(LocaleText(key)); }

// Catches question boxes while it lives: counts them, keeps the last one's texts and answers it.
struct QuestionCatcher {
    int asked = 0;
    QString title, text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    QTimer timer;
    // Must be called before the action that may open a box: a modal box runs its own event loop
    // inside that action, and only a timer ticking in that loop can answer it. Calling it again
    // changes the answer but keeps the count in asked.
    void arm(QMessageBox::StandardButton button)
    {
        answer = button;
        timer.setInterval(20);
        // Without this a second arm() would leave two handlers on the timer, both running at every
        // tick.
        QObject::disconnect(&timer, nullptr, nullptr, nullptr);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // The cast gives null when no modal widget is up or when it is not a message box. A
            // box not yet exposed is left for a later tick, and one already answered is skipped,
            // so a box that outlives its click by some ticks still counts once.
            if (!box || box->property("caught").toBool() || !box->windowHandle() || !box->windowHandle()->isExposed())
                return;
            box->setProperty("caught", true);
            ++asked;
            // The texts and buttons are copied before the click, because the click ends the box
            // and its owner may destroy it.
            title = box->windowTitle();
            text = box->text();
            buttons = box->standardButtons();
            // The answer has to be one of the box's own standard buttons, as button() returns null
            // for others.
            box->button(answer)->click();
        });
        timer.start();
    }
};

} // namespace

// The tests share one engine and one scene. Each test adds an item under its own name, opens a
// dialog on it and removes the item at the end, so that the next test starts without it.
class TestBasicProperties : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        RegisterDeferredSource();
        QVERIFY(m_images.isValid());
        // Both pictures start at 320x240. The size matters more than the colour: the edit test
        // later rewrites yellow.png at 640x480 and recognises the newly loaded file by its width.
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(QColor(0, 0, 255));
        QVERIFY(picture.save(m_images.path() + "/blue.png"));
        picture.fill(QColor(255, 255, 0));
        QVERIFY(picture.save(m_images.path() + "/yellow.png"));

        m_frame.resize(200, 100);
        m_engine.SetMainWidget(&m_frame);
        m_engine.Init();
        m_scene = SceneManage::Instance()->CurrentScene();
    }
    void cleanupTestCase() { SceneManage::Instance()->Clear(); }

    // Qt Test runs this before every test function and every data row. A closing dialog stores its
    // size in these keys, so without the reset one test's window size would carry over into the
    // next.
    void init()
    {
        config_t *global = GetApp()->GetGlobalConfig();
        config_set_int(global, "PropertiesWindow", "cx", 700);
        config_set_int(global, "PropertiesWindow", "cy", 600);
    }

    void fitOfThePreview()
    {
        int x, y, cx, cy;
        // The width is the limit: 400 / 1920 scales the height to 1080 * 400 / 1920 = 225. The 175
        // rows left over are split above and below, 87.5 each, and the top is expected at 88.
        GetFittedViewport(1920, 1080, 400, 400, x, y, cx, cy);
        QCOMPARE(QRect(x, y, cx, cy), QRect(0, 88, 400, 225));

        // The same fit on screen: a red 1920x1080 source in a 400x400 preview on green.
        SceneItem *item = AddItem("fit", mediatest::ColorSource("fit red", 0xffff0000, 1920, 1080));
        TQBasicProperties dialog(&m_engine, item->GetOBSSceneItem());
        dialog.Init();
        auto *preview = dialog.findChild<OBSQTDisplay *>("preview");
        preview->setFixedSize(400, 400);
        dialog.move(100, 50);
        dialog.show();
        QVERIFY(testsupport::WaitForExposed(&dialog));
        // The display may come into being only after the window is exposed, and the next line
        // needs it.
        QTRY_VERIFY(preview->GetDisplay());
        // Pure green occupies the middle byte, so the value means the same whether the colour is
        // read as RGB or BGR.
        obs_display_set_background_color(preview->GetDisplay(), 0x00ff00);
        // Screen coordinates, because the pixels are looked up in a screenshot and not in the
        // widget.
        const QRect area(preview->mapToGlobal(QPoint(0, 0)), QSize(400, 400));
        // Walks down the middle column of the preview and keeps the first and last red row,
        // relative to the preview's top. Both stay -1 when no red is found; gaps in between would
        // go unnoticed.
        const auto redRows = [area](const QImage &shot, int &first, int &last) {
            first = last = -1;
            for (int row = 0; row < area.height(); ++row) {
                const QColor c = shot.pixelColor(area.left() + 200, area.top() + row);
                if (c.red() > 200 && c.green() < 60) {
                    if (first < 0)
                        first = row;
                    last = row;
                }
            }
        };
        int first = -1, last = -1;
        const QImage shot = testsupport::screenshotWhen("basic-properties-fit", [&](const QImage &image) {
            redRows(image, first, last);
            // Row 40 lies in the band above the picture, which covers rows 0 to 87. Asking for
            // green there as well as red somewhere skips shots taken before both the background
            // and the source were drawn.
            return first >= 0 && image.pixelColor(area.left() + 200, area.top() + 40).green() > 200;
        });
        QVERIFY(!shot.isNull());
        QCOMPARE(first, 88);
        // The last row is inclusive: 88 + 225 - 1 = 312.
        QCOMPARE(last, 88 + 225 - 1);
        QVERIFY(shot.pixelColor(area.left() + 1, area.top() + 200).red() > 200);     // full width
        QVERIFY(shot.pixelColor(area.left() + 398, area.top() + 200).red() > 200);
        dialog.close();
        RemoveItem(item);
    }

    void layoutTitleAndScreenshot()
    {
        SceneItem *item = AddTextItem("Caption", "Welcome");
        TQBasicProperties dialog(&m_engine, item->GetOBSSceneItem());
        dialog.Init();
        QCOMPARE(dialog.objectName(), QString("OBSBasicProperties"));
        QCOMPARE(dialog.parentWidget(), &m_frame);
        QVERIFY(dialog.isSizeGripEnabled());
        QCOMPARE(dialog.windowTitle(), LocaleQ("Basic.PropertiesWindow").arg("Caption"));
        // The comparison above would also hold if the lookup merely gave back the key, since both
        // sides would then be that same string. This rules that case out.
        QVERIFY(dialog.windowTitle() != "Basic.PropertiesWindow");
        auto *layout = qobject_cast<QVBoxLayout *>(dialog.layout());
        QCOMPARE(layout->count(), 4);
        QCOMPARE(layout->itemAt(0)->widget()->objectName(), QString("preview"));
        QCOMPARE(layout->itemAt(1)->widget()->objectName(), QString("customWidget"));
        QCOMPARE(layout->itemAt(2)->widget(), static_cast<QWidget *>(dialog.View()));
        QCOMPARE(layout->itemAt(3)->widget()->objectName(), QString("buttonBox"));
        QCOMPARE(dialog.View()->maximumHeight(), 250);
        QCOMPARE(dialog.View()->minimumHeight(), 150);

        dialog.move(200, 100);
        dialog.show();
        QVERIFY(testsupport::WaitForExposed(&dialog));
        auto *preview = dialog.findChild<OBSQTDisplay *>("preview");
        QTRY_VERIFY(preview->GetDisplay());
        const QRect area(preview->mapToGlobal(QPoint(0, 0)), preview->size());
        // The caption's white glyphs show in the preview.
        const QImage shot = testsupport::screenshotWhen("basic-properties-text", [area](const QImage &image) {
            // Every second pixel in both directions is enough to hit strokes of 48-point glyphs,
            // and one bright pixel settles it.
            for (int y = area.top(); y < area.bottom(); y += 2)
                for (int x = area.left(); x < area.right(); x += 2)
                    if (image.pixelColor(x, y).lightness() > 200)
                        return true;
            return false;
        });
        QVERIFY(!shot.isNull());
        dialog.close();
        RemoveItem(item);
    }

    void editsReachTheSource()
    {
        SceneItem *item = AddImageItem("Picture", "blue.png");
        OBSSource source = item->GetSource();
        // Waits until the first picture is loaded, so that the later change to 640 can only come
        // from the picked file.
        QTRY_COMPARE(obs_source_get_width(source), 320u);
        TQBasicProperties dialog(&m_engine, item->GetOBSSceneItem());
        dialog.Init();
        dialog.show();
        QVERIFY(testsupport::WaitForExposed(&dialog));

        // A picked file goes to the source at once.
        const QString yellow = m_images.path() + "/yellow.png";
        QImage big(640, 480, QImage::Format_RGB32);
        big.fill(Qt::yellow);
        QVERIFY(big.save(yellow));
        // Set up before the click on the browse button, because that click does not return until
        // the file dialog is closed.
        mediatest::AnswerNextModal<QFileDialog>([yellow](QFileDialog *files) {
            // selectFile() leaves a focused name field alone: type the name as a user would.
            files->findChild<QLineEdit *>("fileNameEdit")->setText(yellow);
            // accept() is protected in QFileDialog but public in QDialog, hence the cast; the
            // virtual call still reaches the file dialog's own version.
            static_cast<QDialog *>(files)->accept();
        });
        QPushButton *browse = nullptr;
        for (QPushButton *button : dialog.View()->findChildren<QPushButton *>())
            if (button->text() == LocaleQ("Browse"))
                browse = button;
        QVERIFY(browse);
        browse->click();
        // The setting is expected as soon as the click returns, whereas the picture's size may
        // follow later and is waited for.
        QCOMPARE(SourceText(source, "file"), yellow);
        QTRY_COMPARE(obs_source_get_width(source), 640u);

        QuestionCatcher question;
        // No question is expected. Should one come, it is answered, so the test fails on the count
        // and does not hang in a modal box.
        question.arm(QMessageBox::Save);
        QTest::mouseClick(dialog.findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QVERIFY(dialog.IsAccepted());
        QCOMPARE(question.asked, 0);
        QCOMPARE(SourceText(source, "file"), yellow);
        RemoveItem(item);
    }

    void okOnADeferringSourceCommitsOnce()
    {
        OBSSourceAutoRelease created = obs_source_create("voren_deferred_test", "deferred", nullptr, nullptr);
        // The OBSSource takes a reference of its own, independent of the one that created releases
        // at the end of the test.
        SceneItem *item = AddItem("deferred", OBSSource(created.Get()));
        g_deferredUpdates = 0;
        TQBasicProperties dialog(&m_engine, item->GetOBSSceneItem());
        g_watched = &dialog;
        dialog.Init();
        dialog.show();
        QVERIFY(testsupport::WaitForExposed(&dialog));
        QVERIFY(dialog.View()->DefersUpdate());
        dialog.View()->findChild<QSpinBox *>()->setValue(42);
        // The edit sits in the view only; OK has to deliver it.
        QCOMPARE(g_deferredUpdates, 0);
        QTest::mouseClick(dialog.findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
        QCOMPARE(g_deferredUpdates, 1);
        // The commit has to come after the dialog is hidden, which the update callback noted at
        // the moment it ran.
        QVERIFY(!g_dialogVisibleAtUpdate);
        OBSDataAutoRelease settings = obs_source_get_settings(created);
        QCOMPARE(obs_data_get_int(settings, "count"), 42ll);
        g_watched = nullptr;
        RemoveItem(item);
    }

    void cancelRestoresWithoutAsking()
    {
        SceneItem *item = AddTextItem("Cancelled", "Before");
        OBSSource source = item->GetSource();
        TQBasicProperties dialog(&m_engine, item->GetOBSSceneItem());
        dialog.Init();
        dialog.show();
        QVERIFY(testsupport::WaitForExposed(&dialog));
        TypeText(dialog, "After");
        ClickCheckBox(dialog, true);   // a key the old settings do not hold
        QCOMPARE(SourceText(source, "text"), QString("After"));

        QuestionCatcher question;
        question.arm(QMessageBox::Cancel);
        QTest::mouseClick(dialog.findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Cancel),
                          Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(question.asked, 0);
        QVERIFY(!dialog.IsAccepted());
        QCOMPARE(SourceText(source, "text"), QString("Before"));
        OBSDataAutoRelease settings = obs_source_get_settings(source);
        // Putting the old text back is not enough: the key added by the edit has to disappear too,
        // which merging the old settings over the new ones would not achieve.
        QVERIFY(!obs_data_has_user_value(settings, "outline"));
        // Lets events queued by the close run, then checks again that no late question came out of
        // them.
        QCoreApplication::processEvents();
        QCOMPARE(question.asked, 0);
        RemoveItem(item);
    }

    // Save keeps the edit and accepts, Discard restores the old text, and Cancel leaves both the
    // dialog and the edit in place. The Escape rows take the same answers through the key press
    // instead of close().
    void closingAfterAnEditAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("text");
        QTest::newRow("save") << int(QMessageBox::Save) << "close" << true << true << "After";
        QTest::newRow("discard") << int(QMessageBox::Discard) << "close" << true << false << "Before";
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << "close" << false << false << "After";
        QTest::newRow("save, Escape") << int(QMessageBox::Save) << "escape" << true << true << "After";
        QTest::newRow("discard, Escape") << int(QMessageBox::Discard) << "escape" << true << false << "Before";
    }
    void closingAfterAnEditAsks()
    {
        QFETCH(int, answer);
        QFETCH(QString, way);
        QFETCH(bool, closed);
        QFETCH(bool, accepted);
        QFETCH(QString, text);
        SceneItem *item = AddTextItem("Asked", "Before");
        OBSSource source = item->GetSource();
        {
            // The inner scope destroys the dialog before its item is removed from the scene.
            TQBasicProperties dialog(&m_engine, item->GetOBSSceneItem());
            dialog.Init();
            dialog.show();
            QVERIFY(testsupport::WaitForExposed(&dialog));
            TypeText(dialog, "After");
            ClickCheckBox(dialog, true);

            QuestionCatcher question;
            question.arm(QMessageBox::StandardButton(answer));
            if (way == "escape")
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                dialog.close();
            QTRY_COMPARE(question.asked, 1);
            QCOMPARE(question.title, LocaleQ("Basic.PropertiesWindow.ConfirmTitle"));
            QCOMPARE(question.text, LocaleQ("Basic.PropertiesWindow.Confirm"));
            QCOMPARE(question.buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
            QCOMPARE(!dialog.isVisible(), closed);
            QCOMPARE(dialog.IsAccepted(), accepted);
            QCOMPARE(SourceText(source, "text"), text);
            OBSDataAutoRelease settings = obs_source_get_settings(source);
            // The added key shares the text's fate: present after Save and Cancel, gone after
            // Discard.
            QCOMPARE(obs_data_has_user_value(settings, "outline"), text == "After");
            QCoreApplication::processEvents();
            QCOMPARE(question.asked, 1);   // asked once, also when the close went through reject()
            // Only the Cancel row gets here with an open dialog. It is closed with Discard, which
            // raises the count to 2, but the count is not checked again.
            if (!closed) {
                question.arm(QMessageBox::Discard);
                dialog.close();
                QTRY_VERIFY(!dialog.isVisible());
            }
        }
        RemoveItem(item);
    }

    // Two edits that end at the starting text must not raise the question, so what counts is the
    // difference from the old settings and not the fact that something was typed.
    void changedBackIsNoEdit()
    {
        SceneItem *item = AddTextItem("Back", "Same");
        TQBasicProperties dialog(&m_engine, item->GetOBSSceneItem());
        dialog.Init();
        dialog.show();
        QVERIFY(testsupport::WaitForExposed(&dialog));
        TypeText(dialog, "Other");
        TypeText(dialog, "Same");
        QuestionCatcher question;
        question.arm(QMessageBox::Cancel);
        dialog.close();
        QVERIFY(!dialog.isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(question.asked, 0);
        QVERIFY(!dialog.IsAccepted());
        RemoveItem(item);
    }

    void followsTheSource()
    {
        SceneItem *item = AddImageItem("Followed", "blue.png");
        OBSSource source = item->GetSource();
        // On the heap, so that the test itself picks the moment of deletion, right after the
        // source's removal has hidden the dialog.
        auto *dialog = new TQBasicProperties(&m_engine, item->GetOBSSceneItem());
        dialog->Init();
        dialog->show();
        QVERIFY(testsupport::WaitForExposed(dialog));

        obs_source_set_name(source, "Renamed");
        QTRY_COMPARE(dialog->windowTitle(), LocaleQ("Basic.PropertiesWindow").arg("Renamed"));

        // Kept only to compare addresses. The view may free the old properties when it reloads, so
        // this pointer must not be dereferenced afterwards.
        obs_properties_t *before = dialog->View()->Properties();
        obs_source_update_properties(source);
        QTRY_VERIFY(dialog->View()->Properties() != before);

        // The local OBSSource still holds a reference, so the source object outlives its removal.
        obs_source_remove(source);
        QTRY_VERIFY(!dialog->isVisible());
        // Deleting the dialog while its display may still draw: the callback goes first.
        delete dialog;
        RemoveItem(item);
    }

    // A stored size is taken whole or not at all: 800 x 400 does not keep its width of 800 but
    // falls back to 664 x 562, as does a missing size, written here as 0 x 0.
    void keptSize_data()
    {
        QTest::addColumn<int>("cx");
        QTest::addColumn<int>("cy");
        QTest::addColumn<QSize>("size");
        QTest::newRow("800 x 600 kept") << 800 << 600 << QSize(800, 600);
        QTest::newRow("800 x 400 replaced") << 800 << 400 << QSize(664, 562);
        QTest::newRow("none stored") << 0 << 0 << QSize(664, 562);
    }
    void keptSize()
    {
        QFETCH(int, cx);
        QFETCH(int, cy);
        QFETCH(QSize, size);
        config_t *global = GetApp()->GetGlobalConfig();
        config_set_int(global, "PropertiesWindow", "cx", cx);
        config_set_int(global, "PropertiesWindow", "cy", cy);
        SceneItem *item = AddImageItem("Sized", "blue.png");
        TQBasicProperties dialog(&m_engine, item->GetOBSSceneItem());
        // Checked before show(): the constructor alone has to apply the stored size.
        QCOMPARE(dialog.size(), size);
        dialog.show();
        QVERIFY(testsupport::WaitForExposed(&dialog));
        dialog.resize(720, 640);
        // A resize of a visible window passes through the window system, so the new size is
        // awaited before closing stores it.
        QTRY_COMPARE(dialog.size(), QSize(720, 640));
        dialog.close();
        QCOMPARE(config_get_int(global, "PropertiesWindow", "cx"), 720ll);
        QCOMPARE(config_get_int(global, "PropertiesWindow", "cy"), 640ll);
        RemoveItem(item);
    }

private:
    SceneItem *AddItem(const QString &name, OBSSource source)
    {
        SceneItem *item = m_scene->AddItem(name, "");
        item->BindSource(source);
        return item;
    }

    // The nested font object is reference-counted: the settings hold their own reference, so the
    // local one can be released on return. The same goes for the source, which the returned item's
    // binding has to keep alive.
    SceneItem *AddTextItem(const char *name, const char *text)
    {
        OBSDataAutoRelease settings = obs_data_create();
        obs_data_set_string(settings, "text", text);
        OBSDataAutoRelease font = obs_data_create();
        obs_data_set_string(font, "face", "DejaVu Sans");
        obs_data_set_string(font, "style", "Book");
        obs_data_set_int(font, "size", 48);
        obs_data_set_obj(settings, "font", font);
        OBSSourceAutoRelease source = obs_source_create("text_ft2_source_v2", name, settings, nullptr);
        return AddItem(name, OBSSource(source.Get()));
    }

    SceneItem *AddImageItem(const char *name, const char *file)
    {
        OBSDataAutoRelease settings = obs_data_create();
        obs_data_set_string(settings, "file", (m_images.path() + "/" + file).toUtf8().constData());
        OBSSourceAutoRelease source = obs_source_create("image_source", name, settings, nullptr);
        return AddItem(name, OBSSource(source.Get()));
    }

    // Removal goes by name, so names must not be shared by items present in the scene at the same
    // time.
    void RemoveItem(SceneItem *item) { m_scene->RemoveItem(item->Name()); }

    // Replaces the whole text in one step, which the view sees as an edit. A failing QVERIFY
    // returns from this helper only; the calling test carries on.
    static void TypeText(TQBasicProperties &dialog, const QString &text)
    {
        auto *edit = dialog.View()->findChild<QPlainTextEdit *>();
        QVERIFY(edit);
        edit->setPlainText(text);
    }

    // Sets the text source's outline, a key its settings do not hold yet.
    static void ClickCheckBox(TQBasicProperties &dialog, bool)
    {
        QCheckBox *outline = nullptr;
        // The box is found by its English label, so the search depends on the text the source
        // plugin shows. The click toggles it: a second call would switch the outline off again.
        for (QCheckBox *box : dialog.View()->findChildren<QCheckBox *>())
            if (box->text() == "Outline")
                outline = box;
        QVERIFY(outline);
        outline->click();
    }

    // Holds the test pictures and deletes its folder when the test object is destroyed.
    QTemporaryDir m_images;
    QWidget m_frame;
    // Declared after the frame it is given as main widget. Members are destroyed in reverse order,
    // so the engine goes while the frame still exists.
    OBSBasic m_engine;
    SceneBase *m_scene = nullptr;
};

VOREN_ENGINE_TEST_MAIN(TestBasicProperties)
#include "tst_basicproperties.moc"
