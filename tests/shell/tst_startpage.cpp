/*
 * Builds a fresh TQ::StartPage in each case and checks it from three sides: its window properties,
 * the angle it reports and the pixels it paints. The pixel cases render into an image in memory,
 * apart from the last, which shows the page and compares a screenshot with the page's own grab.
 * Resources and font substitutions are set up once beforehand, since the expected positions are
 * worked out from the width of the text.
 */
#include <shell/startpage.h>

#include <platform/fonts.h>
#include <testsupport.h>
#include <windowwait.h>
#include <vorenresources.h>

#include <QPainter>
#include <QPushButton>
#include <QtTest>

class TestStartPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        InitVorenResources();
        InstallFontSubstitutions();
    }

    void fixedFramelessWindow()
    {
        TQ::StartPage page;
        QCOMPARE(page.size(), QSize(600, 418));
        // Equal minimum and maximum sizes are what keep the window from being resized.
        QCOMPARE(page.minimumSize(), QSize(600, 418));
        QCOMPARE(page.maximumSize(), QSize(600, 418));
        QVERIFY(page.windowFlags() & Qt::FramelessWindowHint);
        auto *minimize = page.findChild<QPushButton *>("pushButton_minimize");
        QVERIFY(minimize);
        QCOMPARE(minimize->geometry(), QRect(570, 0, 31, 31));
        QVERIFY(!minimize->icon().isNull());
    }

    void rotatesThirtyDegreesPerTick()
    {
        TQ::StartPage page;
        QList<double> angles;
        // Twelve steps of 30 degrees make one full turn: 30, 60 and so on to 330 at index 10, then
        // 0 and not 360. The loop never enters the event loop, so a Qt timer cannot slip in a step
        // of its own.
        for (int i = 0; i < 12; ++i) {
            page.Rotate();
            angles << page.Angle();
        }
        QCOMPARE(angles.first(), 30.0);
        QCOMPARE(angles.at(10), 330.0);
        QCOMPARE(angles.last(), 0.0);
        QVERIFY(*std::max_element(angles.begin(), angles.end()) <= 330.0);
    }

    void timerDrivesTheIndicator()
    {
        TQ::StartPage page;
        // Nothing calls Rotate() here, so only the page itself can bring the angle to 60, and it
        // must do so without being shown. The macro runs the event loop between its looks.
        QTRY_COMPARE_WITH_TIMEOUT(page.Angle(), 60.0, 1000);
    }

    void paintsBackgroundBorderIndicatorAndText()
    {
        TQ::StartPage page;
        QImage image(page.size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        page.render(&image);

        // the translucent border (#44888888 over the background) differs from the pixel inside it
        QVERIFY(image.pixel(300, 417) != image.pixel(300, 410));
        // the background reaches the corners (the page is fully painted)
        QVERIFY(qAlpha(image.pixel(1, 1)) == 255 && image.pixel(1, 1) != qRgb(0, 0, 0));

        // indicator, 15 px gap and text are centred on one line starting at y 360
        QFont pageFont = page.font();
        const int textWidth = QFontMetrics(pageFont).horizontalAdvance(QString::fromUtf8("Voren正在努力加载中,请耐心等待..."));
        // The three parts are centred as one block. With a text 253 px wide, (600 - 32 - 15 - 253)
        // / 2 puts the indicator at x 150 and the text at 150 + 47 = 197.
        const int left = (600 - 32 - 15 - textWidth) / 2;
        bool blueInIndicator = false;
        for (int y = 360; y < 392 && !blueInIndicator; ++y)
            for (int x = left; x < left + 32; ++x) {
                // One clearly blue pixel is enough, so the check does not depend on the
                // indicator's angle.
                const QColor c = image.pixelColor(x, y);
                if (c.blue() > 180 && c.red() < 120)
                    blueInIndicator = true;
            }
        QVERIFY2(blueInIndicator, "the indicator is not where the layout puts it");
        bool greyText = false;
        for (int y = 360; y < 392 && !greyText; ++y)
            for (int x = left + 47; x < left + 47 + textWidth; ++x) {
                // Grey means that red and blue nearly agree; the limit of 215 keeps lighter pixels
                // from counting as text.
                const QColor c = image.pixelColor(x, y);
                if (c.red() < 215 && qAbs(c.red() - c.blue()) < 12)
                    greyText = true;
            }
        QVERIFY2(greyText, "the loading text is not drawn beside the indicator");
        image.save(testsupport::artifactsDir() + "/start_page_render.png");
    }

    void textWidthIsMeasuredOnce()
    {
        TQ::StartPage page;
        const int textWidth = QFontMetrics(page.font()).horizontalAdvance(QString::fromUtf8("Voren正在努力加载中,请耐心等待..."));
        const QRect indicator((600 - 32 - 15 - textWidth) / 2, 360, 32, 32);
        QImage before(page.size(), QImage::Format_ARGB32);
        page.render(&before);
        QFont big = page.font();
        big.setPixelSize(40);
        // Set after the first render. A page that measured its text at each paint would now move
        // the indicator to the left.
        page.setFont(big);
        QImage after(page.size(), QImage::Format_ARGB32);
        page.render(&after);
        // the indicator keeps its place although the text got wider
        QCOMPARE(after.copy(indicator), before.copy(indicator));
    }

    void onScreen()
    {
        TQ::StartPage page;
        page.move(100, 100);
        page.show();
        QVERIFY(testsupport::WaitForExposed(&page));
        const QColor drawn = QImage(page.grab().toImage()).pixelColor(300, 20);
        // Page point (300, 20) is screen point (400, 120), because a frameless window has no title
        // bar to shift its content. The expected colour comes from the page itself, so no colour
        // is fixed here.
        const QImage screen = testsupport::screenshotWhen(
            "start_page", [&](const QImage &shot) { return shot.pixelColor(100 + 300, 100 + 20) == drawn; });
        QVERIFY(!screen.isNull());
        QCOMPARE(screen.pixelColor(100 + 300, 100 + 20), drawn);
    }
};

QTEST_MAIN(TestStartPage)
#include "tst_startpage.moc"
