// The level meter: its columns for given levels, the peak-hold line, its colours, and falling
// back to empty when no levels arrive.
#include <widgets/tqvolumemeter_1.h>

#include "widgettest.h"

#include <QTimer>

namespace {

// The default colours, which initialState() compares with the meter's properties and the painting
// tests expect in the image.
const QColor Background(221, 221, 221);
const QColor Magnitude(32, 125, 23);
const QColor Peak(62, 241, 43);
const QColor Hold(0, 0, 0);

// The colour of each column, read along the middle row.
QList<QColor> columns(TQVolumeMeter_1 &meter)
{
    // Draws the meter into an image without showing it, so the tests need no window.
    const QImage image = widgettest::render(&meter);
    QList<QColor> result;
    for (int x = 0; x < image.width(); ++x)
        result << image.pixelColor(x, image.height() / 2);
    return result;
}

} // namespace

class TestTQVolumeMeter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initialState();
    void columnsForLevels();
    void fullScale();
    void resting();
    void holdLineSpansTheHeight();
    void coloursShowAtNextPaint();
    void emptiesWithoutLevels();
};

void TestTQVolumeMeter::initialState()
{
    TQVolumeMeter_1 meter;
    QCOMPARE(meter.minimumSize(), QSize(1, 3));
    QCOMPARE(meter.property("bkColor").value<QColor>(), Background);
    QCOMPARE(meter.property("magColor").value<QColor>(), Magnitude);
    QCOMPARE(meter.property("peakColor").value<QColor>(), Peak);
    QCOMPARE(meter.property("peakHoldColor").value<QColor>(), Hold);
    auto *timer = meter.findChild<QTimer *>();
    QVERIFY(timer);
    QVERIFY(!timer->isActive());   // resting from the start
}

void TestTQVolumeMeter::columnsForLevels()
{
    TQVolumeMeter_1 meter;
    meter.resize(200, 10);
    // Magnitude, peak and hold as fractions of the width. At 200 px, 0.25 fills columns 0 to 49,
    // 0.5 ends the gradient at column 99, and 0.75 puts the hold line at column 150.
    meter.setLevels(0.25f, 0.5f, 0.75f);
    const QList<QColor> c = columns(meter);
    for (int x = 0; x <= 49; ++x)
        QCOMPARE(c[x], Magnitude);
    // The gradient from the magnitude colour toward the peak colour over x 50 to 99.
    QCOMPARE_COLOUR(c[50], Magnitude, 3);
    // The last gradient column stops just short of the full peak colour, hence the wider
    // tolerance.
    QCOMPARE_COLOUR(c[99], Peak, 6);
    for (int x = 51; x <= 99; ++x)
        QVERIFY(c[x].green() >= c[x - 1].green());
    // Green runs from 125 to 241 over 50 columns, about 2.3 a column, so column 75 is near 184,
    // inside the allowed 166 to 200.
    QVERIFY(c[75].green() > Magnitude.green() + 40 && c[75].green() < Peak.green() - 40);
    for (int x = 100; x <= 199; ++x)
        QCOMPARE(c[x], x == 150 ? Hold : Background);
}

void TestTQVolumeMeter::fullScale()
{
    TQVolumeMeter_1 meter;
    meter.resize(200, 10);
    // 1.0 of 200 px is column 200, one past the last, so the hold line has to be drawn at 199.
    // Equal magnitude and peak leave no gradient.
    meter.setLevels(1.0f, 1.0f, 1.0f);
    const QList<QColor> c = columns(meter);
    for (int x = 0; x <= 198; ++x)
        QCOMPARE(c[x], Magnitude);
    QCOMPARE(c[199], Hold);   // kept inside the widget
}

void TestTQVolumeMeter::resting()
{
    TQVolumeMeter_1 meter;
    meter.resize(200, 10);
    // No levels were set, so the hold line rests at column 0 and the remainder is background.
    const QList<QColor> c = columns(meter);
    QCOMPARE(c[0], Hold);
    for (int x = 1; x <= 199; ++x)
        QCOMPARE(c[x], Background);
}

void TestTQVolumeMeter::holdLineSpansTheHeight()
{
    TQVolumeMeter_1 meter;
    meter.resize(120, 8);
    meter.setLevels(0.1f, 0.2f, 0.5f);
    const QImage image = widgettest::render(&meter);
    // 0.5 of 120 px is column 60, checked in each of the eight rows.
    for (int y = 0; y < 8; ++y)
        QCOMPARE(image.pixelColor(60, y), Hold);
}

void TestTQVolumeMeter::coloursShowAtNextPaint()
{
    TQVolumeMeter_1 meter;
    meter.resize(100, 6);
    meter.setLevels(0.5f, 0.5f, 0.9f);
    // Set after the levels, with no new levels following, so the next paint alone must pick the
    // colours up. Column 10 is below the 0.5 level, 70 lies between level and hold, and 90 is the
    // hold line.
    meter.setProperty("bkColor", QColor(Qt::blue));
    meter.setProperty("magColor", QColor(Qt::red));
    meter.setProperty("peakHoldColor", QColor(Qt::white));
    const QList<QColor> c = columns(meter);
    QCOMPARE(c[10], QColor(Qt::red));
    QCOMPARE(c[70], QColor(Qt::blue));
    QCOMPARE(c[90], QColor(Qt::white));
}

void TestTQVolumeMeter::emptiesWithoutLevels()
{
    TQVolumeMeter_1 meter;
    meter.resize(100, 6);
    auto *timer = meter.findChild<QTimer *>();
    meter.setLevels(0.6f, 0.7f, 0.8f);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), TQVolumeMeter_1::ResetIntervalMs);
    QCOMPARE(TQVolumeMeter_1::ResetIntervalMs, 1000);

    // Levels arriving sooner restart the wait and stay shown.
    QTRY_VERIFY(timer->isActive() && timer->remainingTime() < 600);
    // The wait had dropped below 600 ms, so a remaining time above 600 shows that this call
    // restarted it.
    meter.setLevels(0.6f, 0.7f, 0.8f);
    QVERIFY(timer->remainingTime() > 600);
    QCOMPARE(columns(meter)[30], Magnitude);

    // A second without levels: empty, and no timer left running.
    QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), 10000);
    // The same picture as in resting(): column 30, filled while the level was 0.6, is background
    // again.
    const QList<QColor> c = columns(meter);
    QCOMPARE(c[0], Hold);
    QCOMPARE(c[30], Background);
}

VOREN_WIDGET_TEST_MAIN(TestTQVolumeMeter)
#include "tst_tqvolumemeter.moc"
