// The whiteboard with libobs under Xvfb: the "drawing_tool" source's keys as the wrapper writes
// them, the point mapping, the modifier bits, the tool bar and its pop-ups (answered by timers), and
// drawing for real: mouse drags on the preview in the document mode show up in the program output,
// undo / redo / "Delete All" act on them, typed text appears, a document's pages become the
// background, and the lecture window's board draws over another scene.
#include "modestest.h"
#include "pdffixtures.h"

#include <guiwork.h>
#include <mediatest.h>
#include <presentationfile.h>

#include <engine/basicoutputhandler.h>
#include <engine/obsbasic.h>
#include <obs-ext/drawingtool.h>
#include <obs-ext/obs-ext.h>
#include <scenes/documents/docpagenavigation.h>
#include <scenes/documents/imagefiles.h>
#include <scenes/documents/officeconverter.h>
#include <scenes/modes/basicpreview.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <scenes/scenemanage.h>
#include <scenes/whiteboard/doodleboard.h>
#include <scenes/whiteboard/documentmode.h>
#include <scenes/whiteboard/svgicontable.h>
#include <scenes/whiteboard/tqselectors.h>
#include <widgets/tqwaitingmask.h>
#include <vorenresources.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>

#include <xinput.h>   // after Qt: Xlib defines names Qt uses
#include <windowwait.h>
#undef KeyPress       // Qt's event types of the same names are used below
#undef KeyRelease

using namespace modestest;
using namespace drawingtool;

namespace {

OBSDataAutoRelease Settings(obs_source_t *source) { return obs_source_get_settings(source); }

bool IsPen(const QColor &c) { return c.red() > 170 && c.green() < 90 && c.blue() < 90; }

// Pen-coloured pixels of the program output within the rectangle.
int PenPixels(const QRect &area, QImage *frame = nullptr)
{
    QImage image;
    if (!mediatest::OutputFrame(image))
        return -1;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += IsPen(image.pixelColor(x, y));
    if (frame)
        *frame = image;
    return count;
}

// Runs fn on the first pop-up menu that opens.
void AnswerPopup(std::function<void(QMenu *)> fn)
{
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, fn] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            timer->stop();
            timer->deleteLater();
            fn(menu);
        }
    });
    timer->start();
}

void TriggerAction(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text) {
            action->trigger();
            menu->close();
            return;
        }
    }
    menu->close();
}

void WritePdf(const QString &path, const QList<QColor> &pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QSizeF(1280, 720), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0)
            writer.newPage();
        painter.fillRect(QRect(0, 0, 1280, 720), pages.at(i));
    }
}

// Answers the next open-file dialog with path.
void ChooseFile(const QString &path)
{
    QTimer::singleShot(0, [path] {
        QTRY_VERIFY(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()));
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

// The page folders this process made in the temporary folder (other programs make theirs meanwhile).
QStringList PageFolders()
{
    QStringList folders;
    const QDir temp = QDir::temp();
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid()) + ' ';
    for (const QString &name : temp.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile marker(temp.filePath(name + "/" + PageFolderMarker));
        if (marker.open(QIODevice::ReadOnly) && marker.readAll().startsWith(self))
            folders << temp.absoluteFilePath(name);
    }
    return folders;
}

// This process's page folders that are none of these. Folders an earlier case let go are emptied
// on a thread of their own and may still be there when a case looks first, or gone a moment later:
// a case holds to no folder being left beyond the ones it knew of and those it expects.
QStringList PageFoldersBeyond(const QStringList &known)
{
    QStringList beyond;
    for (const QString &folder : PageFolders())
        if (!known.contains(folder))
            beyond << folder;
    return beyond;
}

// One picture of the size filled with each colour, saved under the matching path.
bool SaveFilledPictures(const QStringList &paths, const QList<QColor> &colours, const QSize &size)
{
    for (int i = 0; i < paths.size(); ++i) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(colours.at(i));
        if (!picture.save(paths.at(i)))
            return false;
    }
    return true;
}

} // namespace

// A presentation of one blank slide, in the flat form of the office's files.
const QByteArray BlankSlide =
    presentationfile::flat(QStringLiteral("<draw:page draw:name=\"p1\" draw:master-page-name=\"Default\"/>"), QString());

class TestWhiteboard : public QObject {
    Q_OBJECT

    // The pencil in the red of the pen probes, 5 px wide.
    void usePen()
    {
        m_board->ChangePencilMode();
        m_board->SourceWrap()->changePenColor(QColor(255, 0, 0));
        m_board->SourceWrap()->changePenWidth(5);
    }
    // A document opened through the tool bar's button, as a teacher does. Waits for the opening's
    // own end: its pages the board's and the list's (empty returned), or the board's failure box,
    // whose text is returned. The converter's own time limit ends every conversion, so the wait's
    // bound lies beyond it and is met only when the board never reports at all.
    QString openDocument(const QString &document, int pages)
    {
        const QString before = m_board->PageFiles().Directory().absolutePath();
        QString failure;
        QObject boxWatch;   // the watch ends with this call, so it never closes a later case's box
        testsupport::WhenModalShows(&boxWatch, [&failure](QWidget *box) {
            for (const QLabel *label : box->findChildren<QLabel *>())
                failure += label->text() + ' ';
            failure = "the board reported: " + failure.trimmed();
            box->close();
        });
        ChooseFile(document);
        QElapsedTimer took;
        took.start();
        m_board->Button("docBtn")->click();
        const bool ended = QTest::qWaitFor([&] {
            return !failure.isEmpty() ||
                   (m_board->PageFiles().Directory().absolutePath() != before &&
                    m_board->PageFiles().Count() == pages && m_pageList->model() &&
                    m_pageList->model()->rowCount() == pages);
        }, OfficeConverter::TimeLimitMs() + 60000);
        qInfo("opening %s took %lld ms", qPrintable(QFileInfo(document).fileName()), took.elapsed());
        if (!failure.isEmpty())
            return failure;
        return ended ? QString() : QStringLiteral("the board reported neither pages nor a failure");
    }

    // The board's background as it is now, put back by the returned guard once the board has
    // taken a document's pages: the other cases draw on the board's own picture.
    auto keepBackground()
    {
        obs_source_t *source = m_board->SourceWrap()->Source();
        const QString before = QString::fromUtf8(obs_data_get_string(Settings(source), P_FILE));
        const uint32_t width = obs_source_get_width(source), height = obs_source_get_height(source);
        return qScopeGuard([this, source, before, width, height] {
            m_board->SetBackgroundImage(before);
            QTRY_VERIFY(QString::fromUtf8(obs_data_get_string(Settings(source), P_FILE)) == before &&
                        obs_source_get_width(source) == width && obs_source_get_height(source) == height);
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        InitVorenResources();
        m_preview = modestest::BuildPreviewWindow(m_frame, m_engine);
        QVERIFY(testsupport::WaitForExposed(&m_frame));
        QVERIFY(obs_source_type_exists(SourceId));

        m_pageList = new QListView;
        m_pageList->setItemDelegate(new DocPageNavigationDelegate(m_pageList));
        m_mode = new DocumentMode(SceneManage::Instance(), m_pageList, this);
        m_preview->AddMode("Share document", m_mode);
        m_preview->SelectMode("Share document");
        m_board = m_mode->GetDoodleBoard();
        QVERIFY(m_board && m_board->SourceWrap());
    }

    void cleanupTestCase()
    {
        QDir(m_board->PageFiles().Directory()).removeRecursively();
        m_preview->SetDoodleBoard(nullptr);
        m_preview->ClearMode();
        delete m_sub;
        SceneManage::Instance()->Clear();
        delete m_pageList;
    }

    void documentSceneHoldsTheBoardAtTheBottom()
    {
        SceneBase *scene = SceneManage::Instance()->GetScene("SDocument");
        QVERIFY(scene);
        QCOMPARE(scene->DisplayName(), QString::fromUtf8("文档模式场景"));
        SceneItem *item = scene->FindItem("IDocument");
        QVERIFY(item);
        QCOMPARE(scene->IndexOfItem(item), 0);
        QVERIFY(item->IsLocked());
        QCOMPARE(item->GetSource().Get(), m_board->SourceWrap()->Source());
        QCOMPARE(QString::fromUtf8(obs_data_get_string(Settings(m_board->SourceWrap()->Source()), P_FILE)),
                 QString(":/lecture/tq_lecture/class/document.jpg"));
        QCOMPARE(m_mode->GetShortcut(), QKeySequence(Qt::CTRL + Qt::Key_4));
        // The document picture reaches the output.
        mediatest::Rgb rgb;
        const auto paper = [](const mediatest::Rgb &seen) { return mediatest::Near(seen, 244, 244, 240, 30); };
        QVERIFY2(mediatest::WaitForOutputPixelMatching(20, 20, paper, rgb), qPrintable(QString("%1,%2,%3").arg(rgb.r).arg(rgb.g).arg(rgb.b)));
    }

    void wrapperWritesKeys_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<long long>("value");
        QTest::newRow("red") << QColor(255, 0, 0) << 255LL;
        QTest::newRow("blue") << QColor(0, 0, 255) << 16711680LL;
        QTest::newRow("green with alpha") << QColor(0, 255, 0, 40) << 65280LL;
        QTest::newRow("orange") << QColor("#ff6600") << 0x0066ffLL;
    }
    void wrapperWritesKeys()
    {
        QFETCH(QColor, color);
        QFETCH(long long, value);
        OBSSourceAutoRelease source = obs_source_create(SourceId, "keys", nullptr, nullptr);
        DrawingToolSourceWrap wrap(source);
        wrap.changePenColor(color);
        QCOMPARE(obs_data_get_int(Settings(source), P_PEN_COLOR), value);
        wrap.changePenColor(QColor());   // invalid: nothing written
        QCOMPARE(obs_data_get_int(Settings(source), P_PEN_COLOR), value);
    }

    void wrapperKeepsTextsIntact()
    {
        OBSSourceAutoRelease source = obs_source_create(SourceId, "texts", nullptr, nullptr);
        DrawingToolSourceWrap wrap(source);
        const QString path = QString::fromUtf8("/tmp/讲义 é/第1页.png");
        wrap.changeImagePath(path);
        wrap.changeSymbolPath(path);
        QCOMPARE(QByteArray(obs_data_get_string(Settings(source), P_FILE)), path.toLocal8Bit());
        QCOMPARE(QByteArray(obs_data_get_string(Settings(source), P_PEN_SYMBOL)), path.toUtf8());
        wrap.changePenMode(MODE_SHAPE);
        wrap.changeShape(IsoscelesTriangle);
        wrap.changeFontSize(45);
        wrap.changePenWidth(5);
        wrap.changeOperation(OPERATION_CLEAN);
        QCOMPARE(QByteArray(obs_data_get_string(Settings(source), P_PEN_MODE)), QByteArray(MODE_SHAPE));
        QCOMPARE(obs_data_get_int(Settings(source), P_PEN_SHAPE), 3LL);
        QCOMPARE(obs_data_get_int(Settings(source), P_TEXT_FONT), 45LL);
        QCOMPARE(obs_data_get_int(Settings(source), P_PEN_WIDTH), 5LL);
        // An operation is written, done by the source at once and the key left at none.
        QVERIFY(obs_data_has_user_value(Settings(source), P_OPERATION));
        QCOMPARE(obs_data_get_int(Settings(source), P_OPERATION), (long long)OPERATION_NONE);
    }

    void mapToSource_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("cx");
        QTest::addColumn<int>("cy");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QPoint>("expected");
        QTest::addColumn<bool>("on");
        QTest::newRow("top edge") << QSize(1000, 1000) << 1280 << 720 << QPoint(500, 219) << QPoint(640, 0) << true;
        QTest::newRow("letterbox") << QSize(1000, 1000) << 1280 << 720 << QPoint(500, 218) << QPoint(640, -1) << false;
        QTest::newRow("bottom edge") << QSize(1000, 1000) << 1280 << 720 << QPoint(1000, 781) << QPoint(1280, 719) << true;
        QTest::newRow("width 0 is 1") << QSize(100, 100) << 0 << 1 << QPoint(50, 50) << QPoint(0, 0) << true;
    }
    void mapToSource()
    {
        QFETCH(QSize, window);
        QFETCH(int, cx);
        QFETCH(int, cy);
        QFETCH(QPoint, point);
        QFETCH(QPoint, expected);
        QFETCH(bool, on);
        int x = 0;
        int y = 0;
        QCOMPARE(DrawingToolSourceWrap::MapPoint(window, uint32_t(cx), uint32_t(cy), point.x(), point.y(), x, y), on);
        QCOMPARE(QPoint(x, y), expected);
    }

    void modifierBits_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<uint>("mouse");
        QTest::addColumn<uint>("key");
        QTest::newRow("left held") << 0 << int(Qt::LeftButton) << 0x10u << 0u;
        QTest::newRow("shift click") << int(Qt::ShiftModifier) << int(Qt::LeftButton) << 0x12u << 2u;
        QTest::newRow("ctrl alt right") << int(Qt::ControlModifier | Qt::AltModifier) << int(Qt::RightButton) << 0x4cu << 0xcu;
        QTest::newRow("middle") << 0 << int(Qt::MiddleButton) << 0x20u << 0u;
        QTest::newRow("keypad") << int(Qt::KeypadModifier) << 0 << 0u << 0x200u;
    }
    void modifierBits()
    {
        QFETCH(int, modifiers);
        QFETCH(int, buttons);
        QFETCH(uint, mouse);
        QFETCH(uint, key);
        QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), Qt::NoButton, Qt::MouseButtons(buttons),
                         Qt::KeyboardModifiers(modifiers));
        QCOMPARE(TranslateMouseModifiers(&move), mouse);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_5, Qt::KeyboardModifiers(modifiers), "5");
        QCOMPARE(TranslateModifiers(&press, false), key);
    }

    void pressOnAnotherItemIsNotTheBoards()
    {
        SceneBase *scene = SceneManage::Instance()->CurrentScene();
        SceneItem *cover = scene->AddItem("cover", "cover");
        cover->BindSource(mediatest::ColorSource("cover", 0xff00ff00, 200, 200));
        PlaceBox(cover, 0, 0, 200, 200);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 50), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(50, 50), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QVERIFY(!m_board->mousePressEvent(&press));
        QVERIFY(!m_board->mouseReleaseEvent(&release));
        QMouseEvent moved(QEvent::MouseMove, QPointF(50, 50), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QVERIFY(!m_mode->mouseMoveEvent(&moved));   // never consumed by the mode
        QVERIFY(m_board->mouseMoveEvent(&moved));
        scene->RemoveItem("cover");

        LogCatcher log;
        QMouseEvent back(QEvent::MouseButtonPress, QPointF(600, 400), Qt::BackButton, Qt::BackButton, Qt::NoModifier);
        QVERIFY(!m_board->mousePressEvent(&back));
        QCOMPARE(log.matching("unknown button type 8").size(), 1);
        QCOMPARE(log.lines(LOG_WARNING).filter("unknown button type").size(), 1);
        QMouseEvent backUp(QEvent::MouseButtonRelease, QPointF(600, 400), Qt::BackButton, Qt::NoButton, Qt::NoModifier);
        m_board->mouseReleaseEvent(&backUp);
    }

    void toolBarOrderAndCursors()
    {
        QStringList names;
        for (QWidget *widget : m_board->ToolButtons())
            names << (widget ? widget->objectName() : "null");
        QCOMPARE(names, QStringList({"prevBtn", "nextBtn", "", "colorBtn", "eraserBtn", "penBtn", "shapeBtn",
                                     "symbolBtn", "fontBtn", "undoBtn", "redoBtn", "docBtn", ""}));
        QCOMPARE(m_board->ToolButtons().at(2)->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(m_board->Button("shapeBtn")->property(SLECTED_SHAPE).toString(), QString("Roundness"));
        QCOMPARE(m_board->Button("prevBtn")->shortcut(), QKeySequence(Qt::Key_PageUp));

        QSignalSpy cursors(m_board, &DoodleBoard::ChangeCursorShape);
        m_board->ChangeShapeMode();
        QVERIFY(!cursors.last().at(0).value<QPixmap>().isNull());
        QVERIFY(m_board->Button("shapeBtn")->isChecked());
        m_board->ChangeTextMode();   // text: the arrow
        QVERIFY(m_board->Button("shapeBtn")->isChecked());
        m_board->Button("fontBtn")->setChecked(true);
        m_board->UpdateCursor(false);
        QVERIFY(cursors.last().at(0).value<QPixmap>().isNull());
        m_board->ChangePencilMode();
        QCOMPARE(cursors.last().at(0).value<QPixmap>().toImage(),
                 QPixmap(":/lecture/tq_lecture/class/cursor_pen.png").toImage());
        // Leaving the mode gives the arrow back; coming back gives the pen again.
        SceneBase *plainScene = SceneManage::Instance()->CreateScene("SPlain", "plain");
        m_preview->AddMode("Plain", new SceneMode(plainScene, this));
        const int before = cursors.count();
        m_preview->SelectMode("Plain");
        QCOMPARE(cursors.count(), before + 1);
        QVERIFY(cursors.last().at(0).value<QPixmap>().isNull());
        m_preview->SelectMode("Share document");
        QCOMPARE(cursors.count(), before + 2);
        QCOMPARE(cursors.last().at(0).value<QPixmap>().toImage(),
                 QPixmap(":/lecture/tq_lecture/class/cursor_pen.png").toImage());
        QCOMPARE(SceneManage::Instance()->CurrentScene(), SceneManage::Instance()->GetScene("SDocument"));

        // The symbol tool sends the default symbol, an installed one.
        QVERIFY(m_board->DefaultSymbol().startsWith(QCoreApplication::applicationDirPath()));
        m_board->ChangeSymbolMode();
        QCOMPARE(QString::fromUtf8(obs_data_get_string(Settings(m_board->SourceWrap()->Source()), P_PEN_SYMBOL)),
                 m_board->DefaultSymbol());
    }

    void chineseToolTips()
    {
        QTranslator translator;
        QVERIFY(translator.load(":/translate/translate/TQTranslate_zh_CN.qm"));
        QCoreApplication::installTranslator(&translator);
        DoodleBoard board(nullptr, nullptr);
        TQPenWidthSelectorItem item(3, nullptr);
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(board.Button("eraserBtn")->toolTip(), QString::fromUtf8("橡皮擦"));
        QCOMPARE(board.Button("redoBtn")->toolTip(), QString::fromUtf8("恢复上一笔"));
        QCOMPARE(board.Button("prevBtn")->text(), QString::fromUtf8("上一页"));
        QCOMPARE(item.toolTip(), QString::fromUtf8("3像素"));
    }

    void colourChosenBeforeBindingIsDropped()
    {
        DoodleBoard unbound(nullptr, nullptr);
        unbound.ChangePenColor(QColor("#3333cc"));
        QVERIFY(!unbound.Button("colorBtn")->property(COLOR).isValid());
        QVERIFY(!unbound.SourceWrap());

        DoodleBoardSub sub(nullptr);
        for (const char *hidden : {"docBtn", "prevBtn", "nextBtn"})
            QVERIFY(sub.Button(hidden)->isHidden());
        QVERIFY(!sub.IsOpen());
    }

    void popupsStoreAndSendTheChoice()
    {
        obs_source_t *source = m_board->SourceWrap()->Source();
        QPushButton *pen = m_board->Button("penBtn");
        AnswerPopup([](QMenu *menu) {
            for (auto *item : menu->findChildren<TQPenWidthSelectorItem *>())
                if (item->Width() == 3)
                    item->click();
        });
        pen->click();   // pencil, then the width pop-up
        QCOMPARE(pen->property(PEN_WIDTH).toInt(), 3);
        QCOMPARE(obs_data_get_int(Settings(source), P_PEN_WIDTH), 3LL);
        QVERIFY(pen->isChecked());

        QPushButton *color = m_board->Button("colorBtn");
        AnswerPopup([](QMenu *menu) {
            const auto items = menu->findChildren<TQColorSelectorItem *>();
            QCOMPARE(items.size(), 8);
            for (auto *item : items)
                if (item->Color() == QColor("#cc0000"))
                    item->click();
        });
        color->click();
        QCOMPARE(color->property(COLOR).toString(), QString("#cc0000"));
        QCOMPARE(obs_data_get_int(Settings(source), P_PEN_COLOR), 0xccLL);

        AnswerPopup([](QMenu *menu) { menu->close(); });   // dismissed: nothing changes
        color->click();
        QCOMPARE(color->property(COLOR).toString(), QString("#cc0000"));

        QPushButton *shape = m_board->Button("shapeBtn");
        AnswerPopup([](QMenu *menu) {
            for (auto *item : menu->findChildren<TQShapeSelectorItem *>())
                if (item->Shape() == Line)
                    item->click();
        });
        shape->click();
        QCOMPARE(shape->property(SLECTED_SHAPE).toString(), QString("Line"));
        QCOMPARE(obs_data_get_int(Settings(source), P_PEN_SHAPE), 4LL);

        AnswerPopup([](QMenu *menu) { TriggerAction(menu, "L"); });
        m_board->Button("fontBtn")->click();
        QCOMPARE(obs_data_get_int(Settings(source), P_TEXT_FONT), 60LL);

        // The eraser menu dismissed: the previous tool stays.
        AnswerPopup([](QMenu *menu) { menu->close(); });
        m_board->Button("eraserBtn")->click();
        QVERIFY(shape->isChecked());
        QCOMPARE(QByteArray(obs_data_get_string(Settings(source), P_PEN_MODE)), QByteArray(MODE_TEXT));

        AnswerPopup([](QMenu *menu) {
            auto *table = menu->findChild<SVGIconTable *>();
            QVERIFY(table);
            const QModelIndex cell = table->model()->index(0, 0);
            table->itemClicked(cell);
        });
        m_board->Button("symbolBtn")->click();
        const QString symbol = QString::fromUtf8(obs_data_get_string(Settings(source), P_PEN_SYMBOL));
        QVERIFY2(symbol.endsWith(".svg") && QFileInfo::exists(symbol), qPrintable(symbol));

        // The board's first shape again, and the pen.
        AnswerPopup([](QMenu *menu) {
            for (auto *item : menu->findChildren<TQShapeSelectorItem *>())
                if (item->Shape() == Roundness)
                    item->click();
        });
        shape->click();
        QCOMPARE(shape->property(SLECTED_SHAPE).toString(), QString("Roundness"));
        usePen();
    }

    void selectorsAndSymbolTable_data()
    {
        QTest::addColumn<QList<int>>("perFolder");
        QTest::addColumn<QSize>("size");
        QTest::newRow("3+4") << QList<int>{3, 4} << QSize(177, 72);
        QTest::newRow("11") << QList<int>{11} << QSize(177, 107);
        QTest::newRow("16") << QList<int>{10, 6} << QSize(197, 107);
    }
    void selectorsAndSymbolTable()
    {
        QFETCH(QList<int>, perFolder);
        QFETCH(QSize, size);
        QTemporaryDir dir;
        for (int f = 0; f < perFolder.size(); ++f) {
            QDir(dir.path()).mkpath(QString("pngs%1").arg(f));
            for (int i = 0; i < perFolder.at(f); ++i) {
                QImage thumb(30, 30, QImage::Format_ARGB32);
                thumb.fill(Qt::red);
                thumb.save(dir.filePath(QString("pngs%1/Alpha%2.PNG").arg(f).arg(i)), "PNG");
            }
        }
        QImage loose(10, 10, QImage::Format_ARGB32);
        loose.save(dir.filePath("loose.png"));   // not in a sub-folder: not taken
        QMenu menu;
        SVGIconTable table(dir.path(), &menu);
        QCOMPARE(table.size(), size);
        QSignalSpy picked(&table, &SVGIconTable::iconSelected);
        table.itemClicked(table.model()->index(0, 0));
        const QString path = picked.last().at(0).toString();
        QVERIFY2(path.contains("/pngs") && path.endsWith(".svg") && !path.contains("svgs"), qPrintable(path));
        if (table.model()->rowCount() == 2) {
            table.itemClicked(table.model()->index(1, 4));   // the empty last cell
            QCOMPARE(picked.last().at(0).toString(), QString());
            QVERIFY(menu.isHidden());
        }

        TQPenWidthSelector widths(0, {1, 3, 5});
        QCOMPARE(widths.CurrentWidth(), 0);
        TQPenWidthSelectorItem item(5, nullptr);
        QCOMPARE(item.toolTip(), QString("5px"));
        QImage painted(22, 22, QImage::Format_ARGB32);
        painted.fill(Qt::transparent);
        item.render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);
        // Diameter 10, centred: rows 6 to 16.
        QVERIFY(painted.pixelColor(11, 11).alpha() > 0);
        QVERIFY(painted.pixelColor(11, 7).alpha() > 0);
        QCOMPARE(painted.pixelColor(11, 4).alpha(), 0);
        QCOMPARE(painted.pixelColor(11, 18).alpha(), 0);
        TQShapeSelector shapes({Roundness, Line});
        QCOMPARE(int(shapes.CurrentShape()) < 0, true);
        TQColorSelector colors(QColor(), {QColor("#ff6600")});
        QVERIFY(!colors.SelectedColor().isValid());
    }

    void dragDrawsUndoRedoAndDeleteAll()
    {
        usePen();
        m_preview->setFocus();
        int sx = 0, sy = 0;
        const QPoint from(300, 400), to(700, 400);
        QVERIFY(m_board->SourceWrap()->MapToSource(500, 400, sx, sy));
        const QRect probe(sx - 30, sy - 6, 60, 12);
        QCOMPARE(PenPixels(probe), 0);

        Drag(m_preview, from, to, Qt::NoModifier, 8);
        QTRY_VERIFY(PenPixels(probe) > 100);

        QImage frame;
        PenPixels(probe, &frame);
        frame.save(testsupport::artifactsDir() + "/whiteboard_stroke.png");

        m_board->Undo();
        QTRY_COMPARE(PenPixels(probe), 0);
        m_board->Redo();
        QTRY_VERIFY(PenPixels(probe) > 100);

        AnswerPopup([](QMenu *menu) { TriggerAction(menu, "Delete All"); });
        m_board->Button("eraserBtn")->click();
        QTRY_COMPARE(PenPixels(probe), 0);
        QVERIFY(m_board->Button("penBtn")->isChecked());   // the tool stays
    }

    // "Delete All" and undo are done once: what comes after them (a tool or its colour picked, the
    // source's properties built by any reader of them, which runs every key's callback with the
    // stored settings) neither clears nor undoes again. A stroke drawn after each such step shows
    // that the board has drawn since.
    void operationIsDoneOnce()
    {
        usePen();
        m_preview->setFocus();
        int sx = 0, sy = 0;
        QVERIFY(m_board->SourceWrap()->MapToSource(500, 250, sx, sy));
        const QRect upper(sx - 30, sy - 6, 60, 12);
        QVERIFY(m_board->SourceWrap()->MapToSource(500, 320, sx, sy));
        const QRect lower(sx - 30, sy - 6, 60, 12);
        QVERIFY(m_board->SourceWrap()->MapToSource(500, 390, sx, sy));
        const QRect marker(sx - 30, sy - 6, 60, 12);
        QCOMPARE(PenPixels(upper), 0);
        QCOMPARE(PenPixels(lower), 0);
        QCOMPARE(PenPixels(marker), 0);
        obs_source_t *source = m_board->SourceWrap()->Source();
        // As a properties view or any other reader of the source's properties does.
        const auto buildProperties = [source] { obs_properties_destroy(obs_source_properties(source)); };

        Drag(m_preview, QPoint(300, 250), QPoint(700, 250), Qt::NoModifier, 8);
        QTRY_VERIFY(PenPixels(upper) > 100);
        m_board->Clear();
        QTRY_COMPARE(PenPixels(upper), 0);
        Drag(m_preview, QPoint(300, 320), QPoint(700, 320), Qt::NoModifier, 8);
        Drag(m_preview, QPoint(300, 250), QPoint(700, 250), Qt::NoModifier, 8);
        QTRY_VERIFY(PenPixels(upper) > 100 && PenPixels(lower) > 100);
        buildProperties();
        Drag(m_preview, QPoint(300, 390), QPoint(700, 390), Qt::NoModifier, 8);
        QTRY_VERIFY(PenPixels(marker) > 100);
        QVERIFY(PenPixels(upper) > 100 && PenPixels(lower) > 100);

        m_board->Undo();   // the marker, the latest stroke
        QTRY_COMPARE(PenPixels(marker), 0);
        buildProperties();
        usePen();
        m_board->Redo();   // the marker again, had nothing else been undone
        QTRY_VERIFY(PenPixels(marker) > 100);
        QVERIFY(PenPixels(upper) > 100 && PenPixels(lower) > 100);

        m_board->Clear();
        QTRY_VERIFY(PenPixels(upper) == 0 && PenPixels(lower) == 0 && PenPixels(marker) == 0);
    }

    // As a teacher draws: the pen picked on the tool bar (its width pop-up opens) and a stroke
    // started on the board at once, all with the X server's own pointer. The press that closes the
    // pop-up is the stroke's start.
    void strokeRightAfterPickingThePen()
    {
        // The lecture window holds the tool bar under the picture; here a bar of its own stands there.
        QWidget bar;
        auto *row = new QHBoxLayout(&bar);
        const QList<QWidget *> tools = m_board->ToolButtons();
        for (QWidget *tool : tools)
            if (tool)
                row->addWidget(tool);
        // Given back however the case ends: the bar would otherwise take them along.
        const auto giveBack = qScopeGuard([&] {
            for (QWidget *tool : tools)
                if (tool)
                    tool->setParent(nullptr);
        });
        bar.move(20, 770);
        bar.show();
        QVERIFY(testsupport::WaitForExposed(&bar));
        m_board->ChangeEraserMode();
        QPushButton *pen = m_board->Button("penBtn");
        QVERIFY(pen->isVisible());
        int sx = 0, sy = 0;
        const QPoint from(300, 500), to(700, 500);
        QVERIFY(m_board->SourceWrap()->MapToSource(500, 500, sx, sy));
        const QRect probe(sx - 30, sy - 6, 60, 12);
        QCOMPARE(PenPixels(probe), 0);

        // The pop-up runs its own event loop: the press on the board comes from inside it.
        bool pressed = false;
        AnswerPopup([&](QMenu *) {
            testsupport::MovePointerOnServer(m_preview->mapToGlobal(from));
            testsupport::LeftButtonOnServer(true);
            pressed = true;
        });
        // a pop-up left open would hold the test in its loop: closed after a while, the check fails
        QTimer::singleShot(30000, &bar, [] {
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
        });
        testsupport::ClickOnServer(pen->mapToGlobal(pen->rect().center()));
        QTRY_VERIFY(pressed);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(pen->isChecked());
        for (int i = 1; i <= 8; ++i) {
            testsupport::MovePointerOnServer(m_preview->mapToGlobal(from + (to - from) * i / 8));
            QCoreApplication::processEvents();
        }
        testsupport::LeftButtonOnServer(false);
        QTRY_VERIFY_WITH_TIMEOUT(PenPixels(probe) > 100, 10000);
        m_board->Clear();
        QTRY_COMPARE(PenPixels(probe), 0);
    }

    // Typed text appears where clicked; a colour picked while typing colours what follows, and the
    // text goes on where it was.
    void typedTextAppears()
    {
        m_board->ChangeTextMode();
        m_board->ChangeFontToMedium();
        int sx = 0, sy = 0;
        QVERIFY(m_board->SourceWrap()->MapToSource(300, 200, sx, sy));
        const QRect area(sx, sy, 400, 50);
        QCOMPARE(PenPixels(area), 0);
        Press(m_preview, QPoint(300, 200));
        Release(m_preview, QPoint(300, 200));
        QTest::keyClicks(m_preview, "HE");
        QTRY_VERIFY(PenPixels(area) > 20);
        const int first = PenPixels(area);
        m_board->ChangePenColor(QColor(255, 0, 0));
        QTest::keyClicks(m_preview, "LLO");
        QTRY_VERIFY2(PenPixels(area) > 50 && PenPixels(area) > first * 3 / 2, qPrintable(QString::number(PenPixels(area))));
        m_board->Clear();
        QTRY_COMPARE(PenPixels(area), 0);
        m_board->ChangePencilMode();
    }

    // Letters keep the picked size on the canvas the students see, whatever the page's own size and
    // resolution (a slide-sized page, a tiny one and a huge one) and however small the preview is:
    // the height of a typed "H" in the program output against the font's own at the picked size.
    void typedTextKeepsThePickedSize_data()
    {
        QTest::addColumn<QSize>("page");       // in points; empty: a presentation the office converts
        QTest::addColumn<QSize>("preview");
        for (const QSize &preview : {QSize(1282, 722), QSize(482, 272)}) {
            const QByteArray at = QByteArray::number(preview.width()) + "x" + QByteArray::number(preview.height());
            if (testsupport::officeRowHere(false)) {
                QTest::newRow(("slide page, preview " + at).constData()) << QSize(1280, 720) << preview;
                QTest::newRow(("small page, preview " + at).constData()) << QSize(240, 180) << preview;
                QTest::newRow(("huge page, preview " + at).constData()) << QSize(9000, 6000) << preview;
            }
            if (testsupport::officeRowHere(true))
                QTest::newRow(("presentation, preview " + at).constData()) << QSize() << preview;
        }
    }
    void typedTextKeepsThePickedSize()
    {
        QFETCH(QSize, page);
        QFETCH(QSize, preview);
        const auto ownBackground = keepBackground();
        QTemporaryDir dir;
        if (page.isEmpty()) {
            if (QStandardPaths::findExecutable("soffice").isEmpty())
                QFAIL("soffice is not installed (scripts/setup.sh installs it)");
            // One blank 28 x 15.75 cm slide in the flat form, which the office knows by its content.
            const QString deck = dir.filePath("slide.odp");
            QFile file(deck);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(BlankSlide) > 0);
            file.close();
            QCOMPARE(openDocument(deck, 1), QString());
        } else {
            const QString pdf = dir.filePath("page.pdf");
            WriteHugePagePdf(pdf, page.width(), page.height());   // magenta: never taken for the pen
            QCOMPARE(openDocument(pdf, 1), QString());
        }
        const QRect before = m_frame.geometry();
        const auto restoreFrame = qScopeGuard([&] { m_frame.setGeometry(before); });
        m_frame.resize(preview);
        QTRY_COMPARE(m_preview->size(), preview);

        m_board->ChangeTextMode();
        m_board->ChangePenColor(QColor(255, 0, 0));
        m_board->ChagneFontToLarge();
        const QPoint click(preview.width() / 5, preview.height() / 4);
        int sx = 0, sy = 0;
        QVERIFY(m_board->SourceWrap()->MapToSource(click.x(), click.y(), sx, sy));
        obs_video_info ovi = {};
        QVERIFY(obs_get_video_info(&ovi));
        QFont font;
        font.setPixelSize(60);
        const int expected = QFontMetrics(font).tightBoundingRect("H").height();
        QImage frame;
        QVERIFY(mediatest::OutputFrame(frame));
        const qreal scale = qreal(frame.height()) / ovi.base_height;   // canvas to the output
        const QRect area = QRectF(sx * scale, sy * scale, 300 * scale, 3 * expected * scale).toAlignedRect();
        QCOMPARE(PenPixels(area), 0);
        Press(m_preview, click);
        Release(m_preview, click);
        QTest::keyClicks(m_preview, "HH");
        // The letters' rows in the output, once both are drawn.
        const auto height = [&] {
            if (PenPixels(area, &frame) <= 0)
                return -1;
            int top = -1, bottom = -1;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    if (frame.pixelColor(x, y).blue() < 170) {   // a third or more of the pixel is ink
                        top = top < 0 ? y : top;
                        bottom = y;
                        break;
                    }
            return top < 0 ? -1 : bottom - top + 1;
        };
        const int want = qRound(expected * scale);
        const auto cleanUp = qScopeGuard([&] {
            if (QTest::currentTestFailed())
                frame.save(testsupport::artifactsDir() + "/whiteboard_text_size.png");
            m_board->Clear();
            m_board->ChangePencilMode();
            QTRY_COMPARE(PenPixels(area), 0);
        });
        QTRY_VERIFY2(qAbs(height() - want) <= 2,
                     qPrintable(QString("letters %1 px high, %2 px picked").arg(height()).arg(want)));
    }

    void symbolIsStampedWhereClicked_data()
    {
        QTest::addColumn<int>("thenChange");
        QTest::newRow("picked") << 0;
        QTest::newRow("then the colour") << 1;
        QTest::newRow("then the width") << 2;
    }
    void symbolIsStampedWhereClicked()
    {
        QFETCH(int, thenChange);
        m_board->ChangePencilMode();
        m_board->ChangeSymbolMode();   // the default symbol, an installed SVG
        if (thenChange == 1)
            m_board->ChangePenColor(QColor(255, 0, 0));
        else if (thenChange == 2)
            m_board->SourceWrap()->changePenWidth(3);
        int sx = 0, sy = 0;
        QVERIFY(m_board->SourceWrap()->MapToSource(800, 300, sx, sy));
        const QRect area(sx - 40, sy - 40, 80, 80);
        QCOMPARE(PenPixels(area), 0);
        Press(m_preview, QPoint(800, 300));
        Release(m_preview, QPoint(800, 300));
        QTRY_VERIFY(PenPixels(area) > 50);   // a pencil's dot has a few
        m_board->Undo();
        QTRY_COMPARE(PenPixels(area), 0);
        m_board->ChangePencilMode();
    }

    // libobs runs a whiteboard update on the graphics thread; the pointer draws on the GUI thread
    // at the same time. Both work on one drawing state, which must survive it (the sanitizer build
    // reports any overlap) and end up showing the last picture with every stroke kept.
    void backgroundChangesWhileDrawing()
    {
        QTemporaryDir dir;
        const QStringList pictures{dir.filePath("red.png"), dir.filePath("cyan.png")};
        const QList<QColor> colours{QColor(200, 0, 200), QColor(0, 200, 200)};
        QVERIFY(SaveFilledPictures(pictures, colours, QSize(640, 360)));
        obs_source_t *source = m_board->SourceWrap()->Source();
        const QByteArray before = obs_data_get_string(Settings(source), P_FILE);
        m_board->ChangePencilMode();

        constexpr int Rounds = 24;
        obs_mouse_event event = {};
        for (int i = 0; i < Rounds; ++i) {
            OBSDataAutoRelease update = obs_data_create();
            obs_data_set_string(update, P_FILE, pictures.at(i % 2).toLocal8Bit().constData());
            obs_source_update(source, update);
            event.x = 40 + (i % 40) * 10;
            event.y = 60 + (i / 40) * 20;
            obs_source_send_mouse_click(source, &event, MOUSE_LEFT, false, 1);
            for (int step = 0; step < 4; ++step) {
                event.x += 2;
                obs_source_send_mouse_move(source, &event, false);
            }
            obs_source_send_mouse_click(source, &event, MOUSE_LEFT, true, 1);
            QCoreApplication::processEvents();   // the client's watchdog hears the GUI thread
        }
        mediatest::Rgb seen;
        const QColor last = colours.at((Rounds - 1) % 2);
        QVERIFY(mediatest::WaitForOutputPixelMatching(640, 600, [&](const mediatest::Rgb &rgb) {
            return mediatest::Near(rgb, last.red(), last.green(), last.blue(), 40);
        }, seen));
        QImage frame;
        QVERIFY(mediatest::OutputFrame(frame));
        const QRect whole = frame.rect();
        QTRY_VERIFY(PenPixels(whole) > Rounds * 4);

        m_board->Clear();
        OBSDataAutoRelease restore = obs_data_create();
        obs_data_set_string(restore, P_FILE, before.constData());
        obs_source_update(source, restore);
        QTRY_COMPARE(PenPixels(whole), 0);
    }

    // The background key handed over through the wrapper changes the board on the GUI thread, and
    // the update libobs defers runs on the graphics thread: changes kept up over many frames meet it
    // at every point of a frame (without the source's lock the update reads a path the GUI thread is
    // replacing), and the last one asked is the one shown.
    void backgroundKeyMeetsTheDeferredUpdate()
    {
        QTemporaryDir dir;
        const QStringList pictures{dir.filePath("yellow.png"), dir.filePath("blue.png")};
        const QList<QColor> colours{QColor(200, 200, 0), QColor(0, 0, 200)};
        QVERIFY(SaveFilledPictures(pictures, colours, QSize(64, 36)));
        DrawingToolSourceWrap *wrap = m_board->SourceWrap();
        const QByteArray before = obs_data_get_string(Settings(wrap->Source()), P_FILE);
        std::atomic<int> updates{0};
        const auto counted = [](void *data, calldata_t *) { ++*static_cast<std::atomic<int> *>(data); };
        signal_handler_t *handler = obs_source_get_signal_handler(wrap->Source());
        signal_handler_connect(handler, "update", counted, &updates);
        const auto disconnect = qScopeGuard([&] { signal_handler_disconnect(handler, "update", counted, &updates); });

        constexpr int Frames = 20;
        int changes = 0;
        QElapsedTimer clock;
        clock.start();
        while (updates < Frames && clock.elapsed() < 60000) {
            wrap->changeImagePath(pictures.at(changes++ % 2));
            QCoreApplication::processEvents();   // the client's watchdog hears the GUI thread
        }
        QVERIFY2(updates >= Frames, qPrintable(QString::number(updates)));
        const QColor last = colours.at((changes - 1) % 2);
        mediatest::Rgb seen;
        QVERIFY2(mediatest::WaitForOutputPixelMatching(640, 600, [&](const mediatest::Rgb &rgb) {
            return mediatest::Near(rgb, last.red(), last.green(), last.blue(), 40);
        }, seen), qPrintable(QString("%1,%2,%3 after %4 changes").arg(seen.r).arg(seen.g).arg(seen.b).arg(changes)));
        wrap->changeImagePath(QString::fromLocal8Bit(before));
        QVERIFY(mediatest::WaitForOutputPixelMatching(640, 600, [&](const mediatest::Rgb &rgb) {
            return !mediatest::Near(rgb, last.red(), last.green(), last.blue(), 40);
        }, seen));
    }

    void documentPagesBecomeTheBackground()
    {
        const auto ownBackground = keepBackground();
        QTemporaryDir dir;
        const QString pdf = dir.filePath("lesson.pdf");
        WritePdf(pdf, {QColor(0, 0, 255), QColor(0, 200, 0), QColor(255, 255, 0)});
        QTimer::singleShot(0, [pdf] {
            QTRY_VERIFY(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()));
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QCOMPARE(dialog->windowTitle(), QString::fromUtf8("选择演示文档"));
            QCOMPARE(dialog->nameFilters().size(), 2);
            dialog->selectFile(pdf);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        m_board->Button("fontBtn")->setChecked(true);
        m_board->ChangeTextMode();
        m_board->Button("docBtn")->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_pageList->model() ? m_pageList->model()->rowCount() : 0, 3, 60000);
        QVERIFY(m_board->Button("penBtn")->isChecked());   // text became the pencil
        QVERIFY(m_board->Button("docBtn")->isEnabled());
        QCOMPARE(m_pageList->currentIndex().row(), 0);
        QCOMPARE(m_board->PageFiles().CurrentIndex(), 1);

        mediatest::Rgb pagePixel;
        const auto blue = [](const mediatest::Rgb &seen) { return mediatest::Near(seen, 0, 0, 255, 40); };
        QVERIFY(mediatest::WaitForOutputPixelMatching(640, 600, blue, pagePixel));
        m_pageList->resize(220, 700);
        m_pageList->show();
        QVERIFY(testsupport::WaitForExposed(m_pageList));
        m_pageList->grab().save(testsupport::artifactsDir() + "/whiteboard_pagelist.png");

        m_board->PageDown();
        QTRY_COMPARE(m_board->PageFiles().CurrentIndex(), 2);
        const auto green = [](const mediatest::Rgb &seen) { return mediatest::Near(seen, 0, 200, 0, 40); };
        QVERIFY(mediatest::WaitForOutputPixelMatching(640, 600, green, pagePixel));
        m_board->PageDown();
        m_board->PageDown();   // the last row: nothing more
        QCOMPARE(m_board->PageFiles().CurrentIndex(), 3);
        const auto yellow = [](const mediatest::Rgb &seen) { return mediatest::Near(seen, 255, 255, 0, 40); };
        QVERIFY(mediatest::WaitForOutputPixelMatching(640, 600, yellow, pagePixel));

        // Strokes over the page, kept as a picture of the result.
        Drag(m_preview, QPoint(200, 300), QPoint(900, 300), Qt::NoModifier, 8);
        QImage frame;
        QTRY_VERIFY(PenPixels(QRect(300, 280, 500, 40), &frame) > 100);
        frame.save(testsupport::artifactsDir() + "/whiteboard_document_strokes.png");

        // A recording shows the page with the stroke on it.
        QTemporaryDir folder;
        config_set_string(m_engine.Config(), "SimpleOutput", "FilePath", folder.path().toUtf8().constData());
        QSignalSpy started(&m_engine, &OBSBasic::RecordingStarted);
        QSignalSpy stopped(&m_engine, &OBSBasic::RecordingStoped);
        m_engine.StartRecording();
        QTRY_VERIFY_WITH_TIMEOUT(started.count() == 1, 10000);
        // Two seconds of pictures, however long a loaded machine takes to encode them.
        QTRY_VERIFY_WITH_TIMEOUT(obs_output_get_total_frames(m_engine.Outputs()->RecordOutput()) >= 50, 60000);
        m_engine.StopRecording();
        QTRY_VERIFY_WITH_TIMEOUT(stopped.count() == 1, 10000);
        QTRY_COMPARE(m_engine.Outputs()->ActiveCount(), 0);
        config_remove_value(m_engine.Config(), "SimpleOutput", "FilePath");
        const QStringList files = QDir(folder.path()).entryList({"*.mp4"}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QString reason;
        const QImage recorded = mediatest::LastPicture(folder.filePath(files.first()), &reason);
        QVERIFY2(!recorded.isNull(), qPrintable(reason));
        QCOMPARE(recorded.size(), QSize(1280, 720));
        const QColor page = recorded.pixelColor(640, 600);
        QVERIFY2(page.red() > 200 && page.green() > 200 && page.blue() < 80, qPrintable(page.name()));
        int stroke = 0;
        for (int x = 300; x < 800; ++x)
            for (int y = 280; y < 320; ++y)
                stroke += IsPen(recorded.pixelColor(x, y));
        QVERIFY2(stroke > 100, qPrintable(QString::number(stroke)));
        m_board->PageUp();
        QTRY_COMPARE(m_board->PageFiles().CurrentIndex(), 2);
        m_pageList->hide();
        m_board->Clear();
    }

    // A document with one 20,000 pt page: it is rendered no larger than the board shows it, away
    // from the GUI thread, which never stays away from its events for long meanwhile. The pages of
    // the document it replaces are removed.
    void hugePageKeepsTheGuiThreadFree()
    {
        const auto ownBackground = keepBackground();
        QTemporaryDir dir;
        const QString lesson = dir.filePath("lesson.pdf");
        WritePdf(lesson, {QColor(0, 0, 255), QColor(0, 200, 0)});
        QCOMPARE(openDocument(lesson, 2), QString());   // the document the poster replaces
        const QString replaced = m_board->PageFiles().Directory().absolutePath();
        QVERIFY(QFileInfo(replaced).isDir());
        const QString pdf = dir.filePath("poster.pdf");
        WriteHugePagePdf(pdf, 20000, 20000);
        m_pageList->resize(220, 700);
        m_pageList->show();
        QVERIFY(testsupport::WaitForExposed(m_pageList));
        ChooseFile(pdf);
        m_board->Button("docBtn")->click();   // returns once the file is chosen and the conversion runs
        testsupport::GuiWorkMeter gaps;
        gaps.start();
        QTRY_COMPARE_WITH_TIMEOUT(m_pageList->model()->rowCount(), 1, 120000);
        mediatest::Rgb pagePixel;
        const auto magenta = [](const mediatest::Rgb &seen) { return mediatest::Near(seen, 255, 0, 255, 40); };
        QVERIFY2(mediatest::WaitForOutputPixelMatching(640, 600, magenta, pagePixel, 60000),
                 qPrintable(QString("%1 %2 %3").arg(pagePixel.r).arg(pagePixel.g).arg(pagePixel.b)));
        QTRY_VERIFY(m_pageList->model()->index(0, 0).data(Qt::DecorationRole).value<QPixmap>().size() == QSize(200, 112));
        m_pageList->hide();
        gaps.stop();
        qInfo("longest stay away from the event loop: %lld ms (%lld ms of the GUI thread's CPU time)",
              gaps.longestWallMs(), gaps.longestMs());
        QVERIFY2(gaps.longestMs() < 100, qPrintable(QString::number(gaps.longestMs())));
        QVERIFY2(gaps.longestWallMs() < 2000, qPrintable(QString::number(gaps.longestWallMs())));

        // The board shows a 1280 x 720 canvas: the page is no larger than the 720 x 720 it fills.
        QCOMPARE(QImageReader(m_board->PageFiles().Page(1)).size(), QSize(720, 720));
        QVERIFY(!QFileInfo::exists(replaced));
        QVERIFY(QFileInfo(m_board->PageFiles().Directory().absolutePath()).isDir());
    }

    // A board that goes takes its pages with it; a failed document leaves no folder.
    void boardTakesItsPagesWithIt()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath("lesson.pdf");
        WritePdf(pdf, {QColor(0, 0, 255), QColor(0, 200, 0)});
        const QStringList before = PageFolders();
        auto *board = new DoodleBoard(nullptr, nullptr);
        ChooseFile(pdf);
        board->Button("docBtn")->click();
        QTRY_COMPARE_WITH_TIMEOUT(board->PageFiles().Count(), 2, 60000);
        const QString folder = board->PageFiles().Directory().absolutePath();
        QVERIFY(PageFolders().contains(folder));
        delete board;
        QVERIFY(!QFileInfo::exists(folder));
        QTRY_COMPARE(PageFoldersBeyond(before), QStringList());   // its files go on a thread of their own
    }

    // A page folder goes without the GUI thread waiting for its files, whether the board goes or a
    // new document replaces its pages: it is moved aside at once and emptied away from the GUI.
    // A folder of many files shows what removing them in place would cost that thread.
    void pageFoldersGoWithoutHoldingTheGuiThread_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("the board goes") << false;
        QTest::newRow("a new document replaces the pages") << true;
    }
    void pageFoldersGoWithoutHoldingTheGuiThread()
    {
        QFETCH(bool, replaced);
        constexpr int Files = 20000;
        QTemporaryDir dir;
        const QString first = dir.filePath("first.pdf");
        const QString second = dir.filePath("second.pdf");
        WritePdf(first, {QColor(0, 0, 255), QColor(0, 200, 0)});
        WritePdf(second, {QColor(255, 255, 0)});
        const QStringList before = PageFolders();
        auto *board = new DoodleBoard(nullptr, nullptr);
        const auto gone = qScopeGuard([&board] { delete board; });
        ChooseFile(first);
        board->Button("docBtn")->click();
        QTRY_COMPARE_WITH_TIMEOUT(board->PageFiles().Count(), 2, 60000);
        const QString folder = board->PageFiles().Directory().absolutePath();
        for (int i = 0; i < Files; ++i) {   // hidden: not pages of the document
            QFile file(QDir(folder).filePath(QString(".%1").arg(i)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        qint64 heldMs = 0;
        if (replaced) {
            testsupport::GuiWorkMeter gaps;
            ChooseFile(second);
            board->Button("docBtn")->click();   // returns once the file is chosen and the conversion runs
            gaps.start();
            QTRY_VERIFY_WITH_TIMEOUT(board->PageFiles().Directory().absolutePath() != folder, 60000);
            gaps.stop();
            QCOMPARE(board->PageFiles().Count(), 1);
            heldMs = gaps.longestMs();
        } else {
            const double cpu = testsupport::threadCpuMs();
            delete board;
            board = nullptr;
            heldMs = qint64(testsupport::threadCpuMs() - cpu);
        }
        qInfo("the GUI thread's longest turn while the folder went: %lld ms of its CPU time", heldMs);
        QVERIFY(!QFileInfo::exists(folder));   // gone from its place at once
        QVERIFY2(heldMs < 50, qPrintable(QString::number(heldMs)));
        QStringList kept = before;
        if (board) {
            kept << board->PageFiles().Directory().absolutePath();
            QVERIFY(QFileInfo(kept.last()).isDir());
        }
        QTRY_COMPARE_WITH_TIMEOUT(PageFoldersBeyond(kept), QStringList(), 60000);
    }

    // A document past the page bound is refused with a box that says so in the teacher's language;
    // the board's pages stay and the refused document leaves no folder.
    void documentPastThePageBoundIsRefused()
    {
        const auto ownBackground = keepBackground();
        QTemporaryDir dir;
        const QString lesson = dir.filePath("lesson.pdf");
        WritePdf(lesson, {QColor(0, 0, 255), QColor(0, 200, 0)});
        QCOMPARE(openDocument(lesson, 2), QString());   // the pages that stay
        const QString pages = m_board->PageFiles().Directory().absolutePath();
        const QStringList before = PageFolders();
        const QString book = dir.filePath("book.pdf");
        QVERIFY(WriteSharedPagesPdf(book, MaxDocumentPages + 1, 72, 72));
        QTranslator chinese;
        QVERIFY(chinese.load(":/translate/translate/TQTranslate_zh_CN.qm"));
        QCoreApplication::installTranslator(&chinese);
        const auto english = qScopeGuard([&chinese] { QCoreApplication::removeTranslator(&chinese); });
        const QString failure = openDocument(book, MaxDocumentPages + 1);
        const QString told = QString::fromUtf8("文档解析失败。文档共有%1页，最多只能打开%2页以内的文档。"
                                               "请把本节课要用的页面另存为一个文档后再打开。")
                                 .arg(MaxDocumentPages + 1)
                                 .arg(MaxDocumentPages);
        QVERIFY2(failure.contains(QString::fromUtf8("错误")) && failure.contains(told), qPrintable(failure));
        QCOMPARE(m_board->PageFiles().Directory().absolutePath(), pages);
        QVERIFY(QFileInfo(pages).isDir());
        QCOMPARE(m_pageList->model()->rowCount(), 2);
        QTRY_COMPARE(PageFoldersBeyond(before), QStringList());
    }

    // The window that placed the tool bar may go before the board: the board then works on
    // without its buttons.
    void boardOutlivesItsToolBar()
    {
        DoodleBoard board(nullptr, nullptr);
        QSignalSpy cursors(&board, &DoodleBoard::ChangeCursorShape);
        {
            QWidget bar;
            auto *row = new QHBoxLayout(&bar);
            for (QWidget *tool : board.ToolButtons())
                row->addWidget(tool);
        }
        for (QWidget *tool : board.ToolButtons())
            QVERIFY(!tool);
        board.ChangeTextMode();
        board.ChangePencilMode();
        board.EnablePageButton(false);
        board.EnablePageButton(true);
        board.ChangePenColor(Qt::red);
        board.EraserSelect();
        board.UpdateCursor(false);
        QVERIFY(!cursors.isEmpty());
        QVERIFY(cursors.last().at(0).value<QPixmap>().isNull());   // no tool shows as picked
    }

    void cancelledOrFailedDocumentsChangeNoPages()
    {
        const auto ownBackground = keepBackground();
        QTemporaryDir dir;
        const QString lesson = dir.filePath("lesson.pdf");
        WritePdf(lesson, {QColor(0, 0, 255), QColor(0, 200, 0)});
        QCOMPARE(openDocument(lesson, 2), QString());   // the pages that stay
        obs_source_t *source = m_board->SourceWrap()->Source();
        const QByteArray background = obs_data_get_string(Settings(source), P_FILE);
        QTimer::singleShot(0, [] {
            QTRY_VERIFY(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()));
            QMetaObject::invokeMethod(QApplication::activeModalWidget(), "reject");
        });
        m_board->Button("docBtn")->click();
        QVERIFY(m_board->Button("docBtn")->isEnabled());
        QCOMPARE(QByteArray(obs_data_get_string(Settings(source), P_FILE)), background);

        const QString broken = dir.filePath("broken.pdf");
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a pdf at all");
        file.close();
        QStringList texts;
        QTimer::singleShot(0, [broken] {
            QTRY_VERIFY(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()));
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            dialog->selectFile(broken);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        auto *watch = new QTimer(this);
        connect(watch, &QTimer::timeout, this, [&texts, watch] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || qobject_cast<QFileDialog *>(modal) || !modal->isVisible())
                return;
            watch->stop();
            texts << modal->windowTitle();
            for (QLabel *label : modal->findChildren<QLabel *>())
                texts << label->text();
            modal->close();
        });
        watch->start(20);
        const int rows = m_pageList->model()->rowCount();
        const QStringList foldersBefore = PageFolders();
        m_board->Button("docBtn")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!texts.isEmpty(), 30000);
        delete watch;
        QVERIFY2(texts.contains(QString::fromUtf8("错误")), qPrintable(texts.join('|')));
        QVERIFY2(texts.contains(QString::fromUtf8("文档解析失败。PDF文档打开失败！")), qPrintable(texts.join('|')));
        QCOMPARE(m_pageList->model()->rowCount(), rows);   // the previous pages stay
        QVERIFY(m_board->PageFiles().Directory().exists());
        QTRY_COMPARE(PageFoldersBeyond(foldersBefore), QStringList());   // and the failed one's folder is gone
        QVERIFY(m_board->Button("docBtn")->isEnabled());
    }

    // From the moment a document is chosen until its pages come or its conversion fails, the page
    // list shows that the document is being prepared; the failure's box stands alone.
    void documentPreparationIsShown_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("pages");   // 0: the document fails
        if (testsupport::officeRowHere(false)) {
            QTest::newRow("pdf") << "lesson.pdf" << 2;
            QTest::newRow("broken pdf") << "broken.pdf" << 0;
        }
        if (testsupport::officeRowHere(true))
            QTest::newRow("presentation") << "slide.odp" << 1;
    }
    void documentPreparationIsShown()
    {
        QFETCH(QString, file);
        QFETCH(int, pages);
        const auto ownBackground = keepBackground();
        QTemporaryDir dir;
        const QString document = dir.filePath(file);
        if (file == QLatin1String("lesson.pdf")) {
            WritePdf(document, {QColor(0, 0, 255), QColor(0, 200, 0)});
        } else {
            QFile out(document);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(file == QLatin1String("slide.odp") ? BlankSlide : QByteArray("not a pdf at all"));
        }
        m_pageList->resize(220, 700);
        m_pageList->show();
        QVERIFY(testsupport::WaitForExposed(m_pageList));
        const auto hideList = qScopeGuard([this] { m_pageList->hide(); });
        const QString before = m_board->PageFiles().Directory().absolutePath();

        const auto shown = [this] {
            auto *mask = m_pageList->findChild<TQWaitingMask *>();
            return mask && mask->isVisible();
        };
        bool boxOverTheSign = false;
        QString failure;
        const auto ended = [&] {
            return !failure.isEmpty()
                   || (m_board->PageFiles().Directory().absolutePath() != before && m_pageList->model()
                       && m_pageList->model()->rowCount() == pages);
        };
        // Watched while the conversion runs, which ends when the board takes documents again.
        bool gap = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] { gap = gap || (!m_board->Button("docBtn")->isEnabled() && !shown()); });
        ChooseFile(document);
        m_board->Button("docBtn")->click();   // returns once the file is chosen and the conversion runs
        QVERIFY2(shown(), "no sign of the preparation once the document is chosen");
        m_pageList->grab().save(testsupport::artifactsDir() + "/whiteboard_preparing_" + file + ".png");
        // The failure's box comes only after the conversion, from the event loop.
        QObject boxWatch;
        testsupport::WhenModalShows(&boxWatch, [&](QWidget *box) {
            boxOverTheSign = shown();
            failure = box->windowTitle();
            box->close();
        });
        watch.start(5);
        QVERIFY(QTest::qWaitFor(ended, OfficeConverter::TimeLimitMs() + 60000));
        watch.stop();
        QVERIFY(!gap);
        QTRY_VERIFY(!shown());
        QVERIFY(!boxOverTheSign);
        QCOMPARE(!failure.isEmpty(), pages == 0);
        QVERIFY(m_board->Button("docBtn")->isEnabled());
    }

    // The document dialog opens in the documents folder, then where the teacher last opened one;
    // when that folder has gone, in the documents folder again. Never in the working folder.
    void documentDialogOpensWhereTheTeacherWas()
    {
        QTemporaryDir home, elsewhere;
        const QString documents = home.filePath("Documents");
        QVERIFY(QDir().mkpath(documents));
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        const auto homeBack = qScopeGuard([oldHome] { qputenv("HOME", oldHome); });
        const QString lesson = elsewhere.path() + "/lessons/lesson.pdf";
        QVERIFY(QDir().mkpath(QFileInfo(lesson).path()));
        WritePdf(lesson, {QColor(0, 0, 255)});

        DoodleBoard board(nullptr, nullptr);
        // Opens the board's document dialog and answers it with the file (empty: cancelled); the
        // folder it opened in.
        const auto open = [&board](const QString &file) {
            QString opened;
            QTimer::singleShot(0, [&opened, file] {
                QTRY_VERIFY(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()));
                auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                opened = dialog->directory().absolutePath();
                if (file.isEmpty()) {
                    QMetaObject::invokeMethod(dialog, "reject");
                    return;
                }
                dialog->selectFile(file);
                QMetaObject::invokeMethod(dialog, "accept");
            });
            board.Button("docBtn")->click();
            if (!QTest::qWaitFor([&board] { return board.Button("docBtn")->isEnabled(); }, 60000))
                return QStringLiteral("the document did not end");
            return opened;
        };
        QCOMPARE(open(QString()), documents);
        QCOMPARE(open(lesson), documents);
        QCOMPARE(open(QString()), QFileInfo(lesson).absolutePath());
        QCOMPARE(open(QString()), QFileInfo(lesson).absolutePath());   // a cancel changes nothing
        QVERIFY(QDir(QFileInfo(lesson).path()).removeRecursively());
        QCOMPARE(open(QString()), documents);
        QDir(board.PageFiles().Directory()).removeRecursively();
    }

    void lectureBoardDrawsOverAnotherScene()
    {
        // The document mode's scene is current again afterwards, as the other cases draw on it.
        SceneBase *shown = SceneManage::Instance()->CurrentScene();
        const auto giveBack = qScopeGuard([shown] { SceneManage::Instance()->SetCurrentScene(shown); });
        SceneBase *other = SceneManage::Instance()->CreateScene("SOther", "other");
        SceneItem *picture = other->AddItem("picture", "picture");
        picture->BindSource(mediatest::ColorSource("green", 0xff00c000, 1280, 720));
        picture->FitToCanvas();
        SceneManage::Instance()->SetCurrentScene(other);
        m_sub = new DoodleBoardSub(nullptr);
        m_sub->AttachToCurrentScene();
        m_preview->SetDoodleBoard(m_sub);
        QSignalSpy cursors(m_sub, &DoodleBoard::ChangeCursorShape);
        m_sub->SourceWrap()->changePenWidth(5);
        m_sub->ChangePencilMode();
        m_sub->Open();
        QVERIFY(m_sub->IsOpen());
        QVERIFY(other->FindItem("doodleBoard")->IsVisible());
        QCOMPARE(other->IndexOfItem(other->FindItem("doodleBoard")), other->ItemCount() - 1);

        int sx = 0, sy = 0;
        QVERIFY(m_sub->SourceWrap()->MapToSource(500, 500, sx, sy));
        const QRect probe(sx - 30, sy - 6, 60, 12);
        Drag(m_preview, QPoint(300, 500), QPoint(700, 500), Qt::NoModifier, 8);
        QTRY_VERIFY(PenPixels(probe) > 100);
        mediatest::Rgb rgb;
        const auto green = [](const mediatest::Rgb &seen) { return mediatest::Near(seen, 0, 192, 0, 40); };
        QVERIFY(mediatest::WaitForOutputPixelMatching(sx, sy - 100, green, rgb));   // the scene's picture shows through the board

        m_sub->Close();
        QVERIFY(cursors.last().at(0).value<QPixmap>().isNull());
        QTRY_COMPARE(PenPixels(probe), 0);
        m_preview->SetDoodleBoard(nullptr);
    }

    // A stroke costs the board what it touches, not the canvas: on the largest canvas the client
    // accepts, a new board with a stroke, its undo and redo takes the GUI thread about the time it
    // takes on a 1280 x 720 one.
    void strokeCostDoesNotGrowWithTheCanvas()
    {
        obs_video_info saved = {};
        QVERIFY(obs_get_video_info(&saved));
        saved.graphics_module = "libobs-opengl";
        struct Restore {
            obs_video_info ovi;
            ~Restore() { obs_reset_video(&ovi); }
        } restore{saved};
        const auto strokeCost = [&](uint32_t cx, uint32_t cy) {
            obs_video_info ovi = saved;
            ovi.base_width = cx;
            ovi.base_height = cy;
            // The huge canvas is drawn rarely and small while the board is measured.
            ovi.output_width = 320;
            ovi.output_height = 180;
            ovi.fps_num = 1;
            ovi.fps_den = 1;
            if (obs_reset_video(&ovi) != OBS_VIDEO_SUCCESS)
                return -1.0;
            QCoreApplication::processEvents();   // the client's watchdog hears the GUI thread
            double best = 1e9;
            for (int round = 0; round < 2; ++round) {
                QCoreApplication::processEvents();
                const double start = testsupport::threadCpuMs();
                {
                    OBSSourceAutoRelease board = obs_source_create_private(SourceId, "cost", nullptr);
                    DrawingToolSourceWrap wrap(board);
                    wrap.changePenWidth(5);
                    obs_mouse_event event = {};
                    event.x = 100;
                    event.y = 100;
                    obs_source_send_mouse_click(board, &event, MOUSE_LEFT, false, 1);
                    for (int i = 0; i < 30; ++i) {
                        event.x += 20;
                        event.y += 6;
                        obs_source_send_mouse_move(board, &event, false);
                    }
                    obs_source_send_mouse_click(board, &event, MOUSE_LEFT, true, 1);
                    wrap.changeOperation(OPERATION_UNDO);
                    wrap.changeOperation(OPERATION_REDO);
                    if (obs_source_get_width(board) != cx || obs_source_get_height(board) != cy)
                        return -2.0;
                }
                best = std::min(best, testsupport::threadCpuMs() - start);
            }
            return best;
        };
        const double small = strokeCost(1280, 720);
        // 70 times the pixels: a board that touched the whole canvas per stroke would show it. Larger
        // canvases make the video reset itself (textures allocated on the GUI thread) outlast the
        // client's watchdog on a loaded machine.
        const double huge = strokeCost(8192, 8192);
        qInfo("a board with a stroke: %.1f ms at 1280 x 720, %.1f ms at 8192 x 8192", small, huge);
        QVERIFY(small >= 0);
        QVERIFY(huge >= 0);
        QVERIFY2(huge < 3 * small + 100, qPrintable(QString("%1 %2").arg(small).arg(huge)));
    }

private:
    QWidget m_frame;
    BasicPreview *m_preview = nullptr;
    OBSBasic m_engine;
    QListView *m_pageList = nullptr;
    DocumentMode *m_mode = nullptr;
    DoodleBoard *m_board = nullptr;
    DoodleBoardSub *m_sub = nullptr;
};

VOREN_ENGINE_TEST_MAIN(TestWhiteboard)
#include "tst_whiteboard.moc"
