// The status bar's figures: the upload rate sampled every second tick (and its baseline at each
// stream start), class time, dropped frames, CPU, defer time and the network icon's five-change
// ring.
#include <lecture/streamstatistics.h>

#include <QtTest>

#include <vector>

namespace {

// Nanoseconds in a second, the unit of every time handed to the sampler; the tests pass the clock
// in, so no row waits for real time.
constexpr uint64_t Second = 1000000000ull;

using Icon = StreamStatistics::NetworkIcon;

// One call of the sampler. The byte count is the output's running total, not the bytes since the
// previous tick.
struct Tick {
    bool streaming;
    uint64_t totalBytes;
    uint64_t nowNs;
};

} // namespace

// QFETCH and addColumn need these types known to the meta-type system; the macro has to stand
// outside the namespace.
Q_DECLARE_METATYPE(std::vector<Tick>)
Q_DECLARE_METATYPE(Icon)

class TestStreamStatistics : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bandwidth_data()
    {
        QTest::addColumn<std::vector<Tick>>("ticks");
        QTest::addColumn<QStringList>("labels");   // "-" where the label keeps its text
        QTest::newRow("not streaming") << std::vector<Tick>{{false, 0, 1 * Second}, {false, 0, 2 * Second}}
                                       << QStringList{"0KB/s", "0KB/s"};
        // Each reading spans two ticks: 250000 bytes from 10 s to 12 s give 125KB/s, then 450000 -
        // 250000 = 200000 bytes to 14 s give 100KB/s.
        QTest::newRow("changes on every second tick")
            << std::vector<Tick>{{true, 100000, 11 * Second},
                                 {true, 250000, 12 * Second},
                                 {true, 350000, 13 * Second},
                                 {true, 450000, 14 * Second}}
            << QStringList{"-", "125KB/s", "-", "100KB/s"};
        // 2999 bytes over 2 s are 1.4995 units, shown as 1.
        QTest::newRow("rounded to whole units of 1000 bytes")
            << std::vector<Tick>{{true, 1, 11 * Second}, {true, 2999, 12 * Second}} << QStringList{"-", "1KB/s"};
        // The lost tick shows zero but neither moves the baseline nor counts as a tick: the one at
        // 13 s is the second streaming tick, and 300000 bytes over the 3 s since the start give
        // 100KB/s.
        QTest::newRow("stream lost between ticks")
            << std::vector<Tick>{{true, 100000, 11 * Second}, {false, 0, 12 * Second}, {true, 300000, 13 * Second},
                                 {true, 400000, 14 * Second}}
            << QStringList{"-", "0KB/s", "100KB/s", "-"};
    }
    void bandwidth()
    {
        QFETCH(std::vector<Tick>, ticks);
        QFETCH(QStringList, labels);
        StreamStatistics statistics;
        statistics.ResetBandwidth(10 * Second);   // the stream started at 10 s
        QStringList shown;
        for (const Tick &tick : ticks) {
            // An empty result means the label is left alone, which differs from a rate of zero.
            const std::optional<double> rate = statistics.SampleBandwidth(tick.streaming, tick.totalBytes, tick.nowNs);
            shown << (rate ? StreamStatistics::BandwidthText(*rate) : QString("-"));
        }
        QCOMPARE(shown, labels);
    }

    // A second class in one run starts a new output whose byte count begins at zero again.
    void secondClassMeasuresFromItsOwnStart()
    {
        StreamStatistics statistics;
        statistics.ResetBandwidth(0);
        statistics.SampleBandwidth(true, 4000000, 1 * Second);
        // The rate is in units of 1000 bytes per second: 8000000 bytes over 2 s.
        QCOMPARE(*statistics.SampleBandwidth(true, 8000000, 2 * Second), 4000.0);
        statistics.SampleBandwidth(false, 0, 3 * Second);

        // Without this the baseline would still be 8000000 bytes, above the new output's whole
        // count; from zero at 100 s, 200000 bytes over 2 s give 100KB/s.
        statistics.ResetBandwidth(100 * Second);
        QVERIFY(!statistics.SampleBandwidth(true, 100000, 101 * Second));
        const std::optional<double> rate = statistics.SampleBandwidth(true, 200000, 102 * Second);
        QVERIFY(rate);
        QCOMPARE(StreamStatistics::BandwidthText(*rate), QString("100KB/s"));
    }

    void texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("time zero") << StreamStatistics::SessionTimeText(0) << "00 : 00 : 00";
        QTest::newRow("1 h 2 min 3 s") << StreamStatistics::SessionTimeText(3723) << "01 : 02 : 03";
        QTest::newRow("last second of a day") << StreamStatistics::SessionTimeText(86399) << "23 : 59 : 59";
        // 86405 - 86400 leaves 5 s; the hours never reach 24.
        QTest::newRow("past 24 hours wraps") << StreamStatistics::SessionTimeText(86405) << "00 : 00 : 05";
        QTest::newRow("12 of 2400 dropped") << StreamStatistics::DroppedFramesText(12, 2400) << QString::fromUtf8("丢帧：12(0.5) ");
        // A total of zero frames must not be divided by.
        QTest::newRow("none dropped") << StreamStatistics::DroppedFramesText(0, 0) << QString::fromUtf8("丢帧：0(0.0) ");
        QTest::newRow("a third dropped") << StreamStatistics::DroppedFramesText(1, 3) << QString::fromUtf8("丢帧：1(33.3) ");
        QTest::newRow("cpu one decimal") << StreamStatistics::CpuText(12.46) << QString::fromUtf8("CPU：12.5% ");
        QTest::newRow("cpu idle") << StreamStatistics::CpuText(0) << QString::fromUtf8("CPU：0.0% ");
        // The double nearest 0.345 lies just below it, so two decimals give 0.34, not 0.35.
        QTest::newRow("defer two decimals") << StreamStatistics::DeferText(0.345) << QString::fromUtf8("延迟：0.34 ");
        QTest::newRow("defer zero") << StreamStatistics::DeferText(0) << QString::fromUtf8("延迟：0.00 ");
    }
    void texts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    void networkIcon_data()
    {
        QTest::addColumn<bool>("streaming");
        QTest::addColumn<QList<double>>("defers");   // seconds, one per tick
        QTest::addColumn<Icon>("icon");              // after the last tick
        // The delay climbs on each tick, yet without a stream the icon stays online.
        QTest::newRow("not streaming") << false << QList<double>{4, 5, 6} << Icon::Online;
        // The first value is compared with the initial zero, so three values make three rises;
        // these outweigh the low delay.
        QTest::newRow("three rises, small delay") << true << QList<double>{0.2, 0.4, 0.6} << Icon::Congestion;
        // The first value counts as a rise, but the three falls after it decide, although 5.4 is
        // still high.
        QTest::newRow("three falls from high") << true << QList<double>{6.0, 5.8, 5.6, 5.4} << Icon::Online;
        QTest::newRow("low and steady") << true << QList<double>{1.0, 1.0, 1.0} << Icon::Online;
        QTest::newRow("steady at 5.0 keeps the icon") << true << QList<double>{5, 5, 5, 5, 5, 5} << Icon::Unchanged;
        // The jump from 0 to 4 is the seventh change back and has left the ring; only two rises
        // remain among the last five.
        QTest::newRow("two rises when high") << true << QList<double>{4, 4, 4, 4, 4, 4.2, 4.4} << Icon::Unchanged;
        // Steps of 0.05 are too small to be rises, while 0.2 in the rows above is enough.
        QTest::newRow("small changes do not count") << true << QList<double>{3.0, 3.05, 3.1, 3.15, 3.2, 3.25}
                                                    << Icon::Unchanged;
        // Four rises, then five steady ticks that push out all of them; a steady 4 is too high to
        // count as online by itself.
        QTest::newRow("old rises leave the ring") << true << QList<double>{0.2, 0.4, 0.6, 4, 4, 4, 4, 4, 4}
                                                  << Icon::Unchanged;
    }
    void networkIcon()
    {
        QFETCH(bool, streaming);
        QFETCH(QList<double>, defers);
        QFETCH(Icon, icon);
        // A fresh object for each row, since the ring and the last delay carry over between
        // samples.
        StreamStatistics statistics;
        Icon last = Icon::Unchanged;
        for (double defer : defers)
            last = statistics.SampleDefer(streaming, defer);
        QCOMPARE(last, icon);
        // Without a stream the delay given is dropped and zero is kept.
        QCOMPARE(statistics.LastDefer(), streaming ? defers.last() : 0.0);
    }

    void iconPaths()
    {
        QCOMPARE(QString(StreamStatistics::NetworkIconPath(Icon::Online)), QString(":/lecture/tq_lecture/class/network_online.png"));
        QCOMPARE(QString(StreamStatistics::NetworkIconPath(Icon::Congestion)),
                 QString(":/lecture/tq_lecture/class/network_congestion.png"));
        // There is no picture for this value: the path is null, so a caller must check it before
        // use.
        QVERIFY(!StreamStatistics::NetworkIconPath(Icon::Unchanged));
    }
};

QTEST_GUILESS_MAIN(TestStreamStatistics)
#include "tst_streamstatistics.moc"
