// The style sheet loader and the part of the resource bundle the shared widgets bring: sheets by
// class name, their pictures, the waiting animation.
#include <widgets/stylesheet.h>

#include <widgets/collpasedstackwidget.h>
#include <widgets/tqdialog.h>

#include "widgettest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QMovie>
#include <QRegularExpression>

// Checks LoadStyleSheet against the sheet text read straight from the resources, then checks the
// pictures and the animation in the bundle. Given a path, the loader uses that file; without one
// it looks for a sheet named after the widget's class at the time of the call. NoSheetWidget and
// ProbeDialog exist for that second way: Q_OBJECT gives them class names of their own, for which
// there is no sheet, where without it they would report their base's name. The remaining tests
// open the resources directly and need no widget.
class NoSheetWidget : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// A dialog on the base that brings no sheet of its own.
class ProbeDialog : public TQDialog {
    Q_OBJECT
public:
    using TQDialog::TQDialog;
};

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file, so a caller that
// needs the file to exist has to check for that itself.
QString readResource(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestStyleSheet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sheetNamedAfterClass_data();
    void sheetNamedAfterClass();
    void missingSheetLeavesEmptySheet();
    void secondLoadReplacesFirst();
    void classNameTakenAtCallTime();
    void sheetPicturesExist();
    void picturesHaveTheirSizes_data();
    void picturesHaveTheirSizes();
    void waitingAnimation();
};

void TestStyleSheet::sheetNamedAfterClass_data()
{
    QTest::addColumn<QString>("className");
    QTest::newRow("dialog base") << "TQDialog";
    QTest::newRow("collapsible panel") << "CollpasedStackWidget";
}

void TestStyleSheet::sheetNamedAfterClass()
{
    QFETCH(QString, className);
    const QString expected = readResource(":/qss/qss/" + className + ".qss");
    // Without this check a missing sheet would pass: the loader would leave an empty sheet and the
    // comparison below would find two empty strings equal.
    QVERIFY2(!expected.isEmpty(), "sheet missing from the bundle");

    QWidget widget;
    widget.setObjectName(className);
    // The widget is a plain QWidget, so the sheet can only come from the path given, not from its
    // class name.
    LoadStyleSheet(&widget, ":/qss/qss/" + className + ".qss");
    QCOMPARE(widget.styleSheet(), expected);
    QVERIFY(expected.contains(QString::fromUtf8("微软雅黑")));   // decoded as UTF-8
}

void TestStyleSheet::missingSheetLeavesEmptySheet()
{
    NoSheetWidget widget;
    // A sheet is set before each load so that an empty result proves the old one was cleared, not
    // just that nothing was loaded.
    widget.setStyleSheet("QWidget { color: red; }");
    widgettest::MessageCatcher catcher;
    LoadStyleSheet(&widget);
    QCOMPARE(widget.styleSheet(), QString());
    widget.setStyleSheet("QWidget { color: red; }");
    LoadStyleSheet(&widget, ":/qss/qss/nonexistent/Other.qss");
    QCOMPARE(widget.styleSheet(), QString());
    // A missing sheet is a normal case and must be silent: the catcher stands before both loads,
    // so a warning from either would be counted.
    QCOMPARE(catcher.messages.size(), 0);
}

void TestStyleSheet::secondLoadReplacesFirst()
{
    QWidget widget;
    LoadStyleSheet(&widget, ":/qss/qss/TQDialog.qss");
    LoadStyleSheet(&widget, ":/qss/qss/CollpasedStackWidget.qss");
    // An exact match, so a loader that appended the second sheet to the first would fail.
    QCOMPARE(widget.styleSheet(), readResource(":/qss/qss/CollpasedStackWidget.qss"));
    QVERIFY(!widget.styleSheet().contains("#widget_menu"));
}

void TestStyleSheet::classNameTakenAtCallTime()
{
    // The base constructor loads while the object is still a TQDialog.
    ProbeDialog dialog;
    QCOMPARE(dialog.styleSheet(), readResource(":/qss/qss/TQDialog.qss"));
    // Loaded again by class name, it is now a ProbeDialog, which has no sheet.
    LoadStyleSheet(&dialog);
    QCOMPARE(dialog.styleSheet(), QString());

    CollpasedStackWidget panel;
    // Cleared first, so that the text compared below can only come from the load by class name and
    // not from the constructor.
    panel.setStyleSheet(QString());
    LoadStyleSheet(&panel);
    QCOMPARE(panel.styleSheet(), readResource(":/qss/qss/CollpasedStackWidget.qss"));
}

void TestStyleSheet::sheetPicturesExist()
{
    // Every picture a sheet of ours names is in the bundle: a missing one is a blank button.
    const QRegularExpression url(QStringLiteral("url\\(\\s*'?(:[^')]+)'?\\s*\\)"));
    int checked = 0;
    QDirIterator it(":/qss/qss", QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(".qss"))
            continue;
        // Only resource paths are captured, those beginning with a colon, with or without single
        // quotes: url(':/tq_images/close.png') yields :/tq_images/close.png.
        auto matches = url.globalMatch(readResource(path));
        while (matches.hasNext()) {
            const QString picture = matches.next().captured(1);
            // Loading the picture also catches a file that is present but cannot be decoded.
            QVERIFY2(!QImage(picture).isNull(), qPrintable(path + " names a missing picture " + picture));
            ++checked;
        }
    }
    // Guards against an empty pass: if no sheet were found or the pattern stopped matching, the
    // loops would check nothing and succeed. A picture named twice counts twice.
    QVERIFY(checked >= 12);
}

void TestStyleSheet::picturesHaveTheirSizes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    for (const char *name : {"close", "close_h", "big", "big_h", "maximize", "maximize_h", "small", "small_h"})
        QTest::newRow(name) << QString(":/tq_images/%1.png").arg(name) << QSize(16, 16);
    // The names go into the resource path letter for letter, right_collpase included, so a
    // spelling changed here has to change in the bundle too. Four names in two states give eight
    // rows.
    for (const char *name : {"right_collpase", "left_collapse", "left_expand", "right_expand"})
        for (const char *state : {"normal", "hover"})
            QTest::newRow(qPrintable(QString("%1_%2").arg(name, state)))
                << QString(":/basicframe/images/new_ui/basicframe/%1_%2.png").arg(name, state) << QSize(29, 28);
}

void TestStyleSheet::picturesHaveTheirSizes()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), size);
    // Something is drawn, and not everywhere: a glyph on a transparent ground.
    int opaque = 0;
    // Each pixel with alpha above 128 adds one. A 16 by 16 picture passes with 9 to 255 such
    // pixels, so both a blank and a completely filled one fail.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            opaque += qAlpha(image.pixel(x, y)) > 128;
    QVERIFY2(opaque > 8 && opaque < image.width() * image.height(), qPrintable(QString::number(opaque)));
}

void TestStyleSheet::waitingAnimation()
{
    QImageReader reader(":/images/loading.gif", "GIF");
    QVERIFY(reader.canRead());
    QCOMPARE(reader.size(), QSize(42, 42));
    QCOMPARE(reader.imageCount(), 8);
    // The movie opens the file on its own, so the reader above still stands before the first frame
    // when the loop starts.
    QMovie movie(":/images/loading.gif", "GIF");
    QVERIFY(movie.isValid());
    QCOMPARE(movie.frameCount(), 8);
    // The frames differ (it turns) and each stands 100 ms.
    QList<QImage> frames;
    // Each read moves on to the next frame, and the delay asked for after it belongs to the frame
    // just read.
    for (int i = 0; i < 8; ++i) {
        frames << reader.read();
        QVERIFY2(!frames.last().isNull(), qPrintable(reader.errorString()));
        QCOMPARE(reader.nextImageDelay(), 100);
    }
    QVERIFY(frames[0] != frames[1]);
    // Frame 4 is half of the eight-frame cycle on, so this also rules out an animation that merely
    // repeats after four frames.
    QVERIFY(frames[0] != frames[4]);
}

VOREN_WIDGET_TEST_MAIN(TestStyleSheet)
#include "tst_stylesheet.moc"
