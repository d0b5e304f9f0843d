// The assistant's painted widgets and the system and network pages: the gauge's mask and scale,
// the button and bar colours, the microphone picture thresholds, the system rows from injected
// probe values (probed off the GUI thread), the speed figures with an injected clock, and real
// speed tests over HTTPS against the stand-in's speed-test server.
#include <detection/detectioncomponent.h>
#include <detection/detectionreport.h>
#include <detection/widgetmicdetection.h>
#include <detection/widgetnetdetection.h>
#include <detection/widgetsystemdetection.h>

#include <compressedbodies.h>
#include <hostilereplies.h>
#include <speedtestserver.h>
#include <testsupport.h>
#include <vorenresources.h>

#include <QFile>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QThread>
#include <QTranslator>
#include <QtTest>

#include <atomic>

namespace {

const QString Normal = QStringLiteral(":/detection/images/detection/normal.png");
const QString Uninform = QStringLiteral(":/detection/images/detection/uninform.png");

// Bytes per second for a figure in Mb (1 Mb = 1048576 bits).
double Mbps(double mb) { return mb * 1048576.0 / 8.0; }

void TrustSpeedTestCertificate()
{
    QFile file(standin::SpeedTestServer::defaultCertificateFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(QSslCertificate::fromData(file.readAll(), QSsl::Pem));
    QSslConfiguration::setDefaultConfiguration(configuration);
}

} // namespace

Q_DECLARE_METATYPE(WidgetNetDetection::PhaseResult)

class TestDetectionPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { InitVorenResources(); }

    void gaugeMask_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("keptPerRow");   // bytes kept from the left of a row in the middle
        QTest::addColumn<bool>("rightHalfKept");
        const int bpl = 64;
        QTest::newRow("zero shows the dial only") << 0.0f << 0 << false;
        QTest::newRow("half keeps the left up to bpl/8+bpl/4") << 0.5f << (bpl / 8 + bpl / 4) << false;
        QTest::newRow("nearest float to 0.3 is in the second band") << 0.3f << bpl / 8 << false;
        QTest::newRow("above one shows the whole arc") << 1.5f << bpl << true;
    }
    void gaugeMask()
    {
        QFETCH(float, value);
        QFETCH(int, keptPerRow);
        QFETCH(bool, rightHalfKept);
        const int bpl = 64, rows = 10;
        std::vector<uchar> bytes(size_t(bpl) * rows, 0xFF);
        NetDetection::MaskArc(bytes, bpl, rows, value);
        const uchar *row = bytes.data() + 5 * bpl;
        int kept = 0;
        while (kept < bpl / 2 && row[kept] == 0xFF)
            ++kept;
        if (rightHalfKept)
            QCOMPARE(int(std::count(row, row + bpl, uchar(0xFF))), bpl);
        else
            QCOMPARE(kept, keptPerRow);
        QCOMPARE(row[bpl - 1] == 0xFF, rightHalfKept);
    }

    void gaugeScaleLabels_data()
    {
        QTest::addColumn<int>("maxValue");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("at start") << 2 << 1 << QStringList{"0Mb", "1Mb", "2Mb"};
        QTest::newRow("five") << 5 << 1 << QStringList{"0Mb", "2.5Mb", "5Mb"};
        QTest::newRow("one") << 1 << 1 << QStringList{"0Mb", "0.5Mb", "1Mb"};
        QTest::newRow("kilobits") << 100 << 2 << QStringList{"0Kb", "50Kb", "100Kb"};
    }
    void gaugeScaleLabels()
    {
        QFETCH(int, maxValue);
        QFETCH(int, unit);
        QFETCH(QStringList, labels);
        NetDetection gauge;
        gauge.SetMaxValue(maxValue);
        gauge.SetUnit(unit);
        QCOMPARE(gauge.ScaleLabels(), labels);
    }

    void buttonAndBar()
    {
        QCOMPARE(DetectionPushButton::FillColour(true, true), QColor("#e5e7f1"));
        QCOMPARE(DetectionPushButton::FillColour(false, true), QColor("#e5e7f1"));
        QCOMPARE(DetectionPushButton::FillColour(true, false), QColor("#e5e7f1"));
        QCOMPARE(DetectionPushButton::FillColour(false, false), QColor("#f4f6fb"));
        QCOMPARE(DetectionProgressBar::FillWidth(194, 0, 0, 100), 0);
        QCOMPARE(DetectionProgressBar::FillWidth(194, 50, 0, 100), 97);
        QCOMPARE(DetectionProgressBar::FillWidth(194, 100, 0, 100), 194);
        QCOMPARE(DetectionProgressBar::FillWidth(194, 150, 0, 100), 194);
    }

    // The plain panel draws nothing of its own: its parent shows through.
    void plainPanel()
    {
        QWidget parent;
        parent.setAutoFillBackground(true);
        QPalette palette = parent.palette();
        palette.setColor(QPalette::Window, QColor("#3366cc"));
        parent.setPalette(palette);
        parent.resize(120, 80);
        auto *panel = new Detection(&parent);
        QCOMPARE(panel->metaObject()->className(), "Detection");
        panel->setGeometry(10, 10, 60, 40);
        const auto colours = [](const QImage &image) {
            QSet<QRgb> found;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    found.insert(image.pixel(x, y) | 0xff000000u);
            return found;
        };
        const QImage through = parent.grab(panel->geometry()).toImage();
        QCOMPARE(colours(through), QSet<QRgb>{QColor("#3366cc").rgb()});

        // Its own background only where QWidget fills one.
        QPalette own = panel->palette();
        own.setColor(QPalette::Window, QColor("#e9e9e9"));
        panel->setPalette(own);
        panel->setAutoFillBackground(true);
        const QImage filled = parent.grab(panel->geometry()).toImage();
        QCOMPARE(colours(filled), QSet<QRgb>{QColor("#e9e9e9").rgb()});
    }

    void micPicture_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("style");
        const QString base = QStringLiteral("image:url(:/detection/images/detection/mic_animation%1.png)");
        QTest::newRow("0") << 0 << base.arg(0) + ";";
        QTest::newRow("1") << 1 << base.arg(1) + ";";
        QTest::newRow("33") << 33 << base.arg(1) + ";";
        QTest::newRow("34") << 34 << base.arg(2) + ";";
        QTest::newRow("66") << 66 << base.arg(2) + ";";
        QTest::newRow("67") << 67 << base.arg(3);
        QTest::newRow("over full scale") << 140 << base.arg(3);
    }
    void micPicture()
    {
        QFETCH(int, level);
        QFETCH(QString, style);
        QCOMPARE(WidgetMicDetection::PictureStyle(level), style);
    }

    void reportTitles()
    {
        DetectionReport report;
        report.SetReport(7, "first");
        QCOMPARE(report.labelCompleteDesc->text(), QString());
        QCOMPARE(report.textBrowserDetectionInfo->text(), QString("first"));
        report.SetReport(0, "net");
        QCOMPARE(report.labelCompleteDesc->text(), QString("net detection complete"));
        QCOMPARE(report.labelComplete->styleSheet(), QString("image: url(:/detection/images/detection/detectionfinished.png)"));
        report.SetReport(1, "<b>sys</b>");
        QCOMPARE(report.labelCompleteDesc->text(), QString("system detection complete"));
    }

    void systemRows_data()
    {
        QTest::addColumn<float>("memoryMb");
        QTest::addColumn<QStringList>("adapters");
        QTest::addColumn<bool>("office");
        QTest::addColumn<QString>("memoryText");
        QTest::addColumn<QString>("memoryIcon");
        QTest::newRow("2.0 GB is not enough") << 2048.0f << QStringList{"GPU"} << true << "2G" << Uninform;
        QTest::newRow("2.05 GB reads 2.1G") << 2099.2f << QStringList{"GPU"} << true << "2.1G" << Normal;
        QTest::newRow("8 GiB") << 8192.0f << QStringList{"GPU"} << true << "8G" << Normal;
        QTest::newRow("failed query") << 0.0f << QStringList{} << false << "0G" << Uninform;
    }
    void systemRows()
    {
        QFETCH(float, memoryMb);
        QFETCH(QStringList, adapters);
        QFETCH(bool, office);
        QFETCH(QString, memoryText);
        QFETCH(QString, memoryIcon);
        std::atomic<bool> onGuiThread{false};
        QThread *const gui = QThread::currentThread();
        SystemProbes probes{[&] {
                                onGuiThread = onGuiThread || QThread::currentThread() == gui;
                                return memoryMb;
                            },
                            [&] { return office; }, [&] { return adapters; }};
        WidgetSystemDetection page(nullptr, probes);
        QSignalSpy next(&page, &PageInterface::next);
        page.Start(false);
        QTRY_COMPARE(page.currentIndex(), 1);
        QVERIFY(!onGuiThread);
        QCOMPARE(next.count(), 0);
        const QString shown = page.report->textBrowserDetectionInfo->text();
        const QString report = page.ReportHtml();
        // Memory row: icon, always grey, the rounded figure.
        QVERIFY2(shown.contains(QStringLiteral("<img src = %1 /><span style = \"font-family:Microsoft YaHei;color:#888888;"
                                               "font-size:14px\">&nbsp;&nbsp;&nbsp;%2</span>").arg(memoryIcon, memoryText)),
                 qPrintable(shown));
        QVERIFY(report.contains(QStringLiteral("<img src = %1 /><span style = \"font-family:Microsoft YaHei;color:#888888;"
                                               "font-size:14px\"> %2</span>").arg(memoryIcon, memoryText)));
        const QString adapterColour = adapters.isEmpty() ? "color:#b40d0d" : "color:#888888";
        QVERIFY(report.contains(QStringLiteral("<img src =%1/><span style = \"font-family:Microsoft YaHei;%2;font-size:14px\"> %3<")
                                    .arg(adapters.isEmpty() ? Uninform : Normal, adapterColour, adapters.join('\n'))));
        QVERIFY(report.contains(office ? "color:#888888;font-size:14px\"> installed<" : "color:#b40d0d;font-size:14px\"> no installed<"));
        QVERIFY(report.endsWith("</p>\t </body></div>"));
    }

    void systemFragmentJoinsAdaptersWhole()
    {
        WidgetSystemDetection page(nullptr, {[] { return 4096.0f; }, [] { return true; }, [] { return QStringList(); }});
        const QString longName = QString(300, QLatin1Char('x'));
        const QString html = page.ReportFragment(4.0f, {longName, "second"}, true);
        QVERIFY(html.contains(" " + longName + "\nsecond</span>"));
        QVERIFY(page.OnPageFragment(4.0f, {longName, "second"}, true).contains("&nbsp;&nbsp;&nbsp;" + longName + "\nsecond"));
    }

    void systemOneKeyAndIgnored()
    {
        WidgetSystemDetection page(nullptr, {[] { return 4096.0f; }, [] { return true; }, [] { return QStringList{"A"}; }});
        page.SetIndex(1);
        QSignalSpy next(&page, &PageInterface::next);
        page.Start(true);
        QVERIFY(next.wait(10000));
        QCOMPARE(next.at(0).at(0).toInt(), 1);
        QCOMPARE(page.currentIndex(), 0);
        // A check that ends after the wizard went back to its start page is dropped.
        page.ignoreCompletion = true;
        QSignalSpy finished(page.Task(), &QThread::finished);
        page.Start(true);
        QVERIFY(finished.wait(10000));
        QCoreApplication::processEvents();
        QCOMPARE(next.count(), 1);
        QCOMPARE(page.currentIndex(), 0);
    }

    void chineseTexts()
    {
        QTranslator translator;
        QVERIFY(translator.load(":/translate/translate/TQTranslate_zh_CN.qm"));
        qApp->installTranslator(&translator);
        WidgetSystemDetection system(nullptr, {[] { return 4096.0f; }, [] { return true; }, [] { return QStringList{"A"}; }});
        WidgetNetDetection net;
        const QString report = system.ReportFragment(4.0f, {"A"}, false);
        const QString systemButton = system.ButtonText();
        const QString netButton = net.ButtonText();
        qApp->removeTranslator(&translator);
        QCOMPARE(systemButton, QString("系统检测"));
        QCOMPARE(netButton, QString("网络检测"));
        QVERIFY(report.contains("内存：&nbsp;&nbsp;</span>"));
        QVERIFY(report.contains("> 没有安装<"));
    }

    void gaugeFigures_data()
    {
        QTest::addColumn<double>("bytesPerSecond");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("maxValue");
        QTest::addColumn<float>("needle");
        QTest::newRow("7864320 B in 2 s") << 3932160.0 << "30" << 1 << 100 << 0.3f;
        QTest::newRow("500000 B in 1 s") << 500000.0 << "3.8" << 1 << 10 << 0.38f;
        QTest::newRow("10000 B in 1 s from Mb") << 10000.0 << "78" << 0 << 100 << 0.78f;
        QTest::newRow("0.4 Mb") << Mbps(0.4) << "0.4" << 1 << 1 << 0.4f;
    }
    void gaugeFigures()
    {
        QFETCH(double, bytesPerSecond);
        QFETCH(QString, text);
        QFETCH(int, unit);
        QFETCH(int, maxValue);
        QFETCH(float, needle);
        WidgetNetDetection page;
        page.ShowRate(bytesPerSecond);
        QCOMPARE(page.Gauge()->Text(), text);
        QCOMPARE(page.Gauge()->Unit(), unit);
        QCOMPARE(page.Gauge()->MaxValue(), maxValue);
        QVERIFY(qAbs(page.Gauge()->Value() - needle) < 1e-4f);
    }

    void speedRows_data()
    {
        using R = WidgetNetDetection::PhaseResult;
        QTest::addColumn<R>("upload");
        QTest::addColumn<R>("download");
        QTest::addColumn<QStringList>("expected");   // per row: caption text, colour, verdict key
        QTest::newRow("thresholds inclusive") << R{Mbps(2.0), false} << R{Mbps(1.0), false}
                                              << QStringList{"uploadSpeed:2MB", "color:#888888", "the net speed is normal",
                                                             "downloadSpeed:1MB", "color:#888888", "the net speed is normal"};
        QTest::newRow("slow upload") << R{Mbps(1.9), false} << R{Mbps(5), false}
                                     << QStringList{"uploadSpeed:1.9MB", "color:#b40d0d", "beyond 2MB",
                                                    "downloadSpeed:5MB", "color:#888888", "the net speed is normal"};
        QTest::newRow("each row in its own unit") << R{Mbps(30), false} << R{10000.0, false}
                                                  << QStringList{"uploadSpeed:30MB", "color:#888888", "the net speed is normal",
                                                                 "downloadSpeed:78KB", "color:#b40d0d", "beyond 1MB"};
        QTest::newRow("kilobit upload keeps a decimal") << R{6000.0, false} << R{Mbps(3), false}
                                                        << QStringList{"uploadSpeed:46.9KB", "color:#b40d0d", "beyond 2MB",
                                                                       "downloadSpeed:3MB", "color:#888888", "the net speed is normal"};
        QTest::newRow("failed phase") << R{0.0, true} << R{Mbps(3), false}
                                      << QStringList{"uploadSpeed:0KB", "color:#b40d0d", "the net speed check failed",
                                                     "downloadSpeed:3MB", "color:#888888", "the net speed is normal"};
    }
    void speedRows()
    {
        using R = WidgetNetDetection::PhaseResult;
        QFETCH(R, upload);
        QFETCH(R, download);
        QFETCH(QStringList, expected);
        WidgetNetDetection page;
        const QString html = page.ResultHtml(upload, download);
        const int split = html.indexOf("downloadSpeed:");
        QVERIFY(split > 0);
        const QStringList rows{html.left(split), html.mid(split)};
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 3; ++k)
                QVERIFY2(rows[r].contains(expected[3 * r + k]), qPrintable(rows[r] + " lacks " + expected[3 * r + k]));
    }

    // Order matters: the untrusted run goes before the test certificate is trusted.
    void untrustedServerFails()
    {
        standin::SpeedTestServer server;
        QString error;
        QVERIFY2(server.start(standin::SpeedTestServer::defaultCertificateFile(), standin::SpeedTestServer::defaultKeyFile(), 0,
                              &error),
                 qPrintable(error));
        WidgetNetDetection page;
        page.SetHost(server.host());
        page.Start(false);
        QTRY_VERIFY_WITH_TIMEOUT(page.IsReady(), 20000);
        QVERIFY(page.Upload().failed);
        QVERIFY(page.Download().failed);
        QCOMPARE(server.uploadsReceived(), 0);
        QCOMPARE(page.currentIndex(), 1);
        QVERIFY(page.report->textBrowserDetectionInfo->text().contains("the net speed check failed"));
    }

    void silentServerTimesOut()
    {
        QTcpServer silent;   // accepts and never answers, not even the handshake
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        WidgetNetDetection page;
        page.SetHost(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
        page.SetStallLimitMs(300);
        page.Start(false);
        QTRY_VERIFY_WITH_TIMEOUT(page.IsReady(), 20000);
        QVERIFY(page.Upload().failed);
        QVERIFY(page.Download().failed);
    }

    // The stand-in holds each way to a rate far inside one verdict's band (normal from 2 Mb up and
    // 1 Mb down), so each line's verdict is known whatever the machine does: 16 Mb is a few
    // megabytes a second, which a loaded machine moves many times over; a slow phase runs to the
    // 8 s limit, and a busier machine only makes it longer. The client counts an upload's bytes as
    // sent once its socket buffers hold them, some hundreds of kilobytes, which adds under 1 Mb to
    // 0.25 Mb over those 8 s.
    void realRunAgainstTheStandin_data()
    {
        QTest::addColumn<double>("uploadRate");
        QTest::addColumn<double>("downloadRate");
        QTest::addColumn<QString>("uploadVerdict");
        QTest::addColumn<QString>("downloadVerdict");
        const QString normal = QStringLiteral("the net speed is normal");
        const QString slowUp = QStringLiteral("the netspeed is very low,suggesting your net speed beyond 2MB");
        const QString slowDown = QStringLiteral("the netspeed is very low,suggesting your net speed beyond 1MB");
        QTest::newRow("fast both ways") << Mbps(16) << Mbps(16) << normal << normal;
        QTest::newRow("slow upload") << Mbps(0.25) << Mbps(16) << slowUp << normal;
        QTest::newRow("slow download") << Mbps(16) << Mbps(0.25) << normal << slowDown;
    }
    void realRunAgainstTheStandin()
    {
        QFETCH(double, uploadRate);
        QFETCH(double, downloadRate);
        QFETCH(QString, uploadVerdict);
        QFETCH(QString, downloadVerdict);
        TrustSpeedTestCertificate();
        standin::SpeedTestServer server;
        QString error;
        QVERIFY2(server.start(standin::SpeedTestServer::defaultCertificateFile(), standin::SpeedTestServer::defaultKeyFile(), 0,
                              &error),
                 qPrintable(error));
        server.setUploadRate(qint64(uploadRate));
        server.setDownloadRate(qint64(downloadRate));
        WidgetNetDetection page;
        page.SetHost(server.host());
        page.SetIndex(2);
        // The stall is another case's: a machine busy enough can hold this line's reports back longer
        // than a teacher's line would, and the phase would end before the server had the whole upload.
        page.SetStallLimitMs(60000);
        QSignalSpy next(&page, &PageInterface::next);
        QElapsedTimer run;
        run.start();
        page.Start(true);
        QVERIFY(next.wait(60000));
        const double runSeconds = run.elapsed() / 1000.0;
        QCOMPARE(next.at(0).at(0).toInt(), 2);
        QVERIFY(!page.Upload().failed);
        QVERIFY(!page.Download().failed);
        const QString figures = QStringLiteral("upload %1 Mb/s, download %2 Mb/s")
                                    .arg(page.Upload().bytesPerSecond * 8 / 1048576)
                                    .arg(page.Download().bytesPerSecond * 8 / 1048576);
        const QString html = page.ReportHtml();
        const int split = html.indexOf("downloadSpeed:");
        QVERIFY(split > 0);
        QVERIFY2(html.left(split).contains(uploadVerdict), qPrintable(figures + ": " + html.left(split)));
        QVERIFY2(html.mid(split).contains(downloadVerdict), qPrintable(figures + ": " + html.mid(split)));
        // A slow line ends its phase at the time limit, before the server had or gave the whole
        // body (a fast one may too on a machine busy enough, at a rate still far above the band).
        if (uploadRate < Mbps(2))
            QCOMPARE(server.uploadsReceived(), 0);
        if (downloadRate < Mbps(1))
            QCOMPARE(server.downloadsSent(), 0);
        // A phase's rate is its bytes over the whole seconds it took, which differ from its true
        // length by under a second. That length lies between the time the server spent on the body
        // and the time of the whole run, so the rate of a phase that went whole does too, widened
        // by that second.
        const auto within = [runSeconds](double rate, qint64 bytes, qint64 serverMs) {
            const double fastest = serverMs > 1000 ? bytes / (serverMs / 1000.0 - 1.0) : Mbps(32);
            const double slowest = bytes / (runSeconds + 1.0);
            return rate >= slowest && rate <= fastest;
        };
        if (server.uploadsReceived() == 1) {
            QCOMPARE(server.lastUploadBytes(), WidgetNetDetection::UploadBytes);
            QVERIFY2(within(page.Upload().bytesPerSecond, WidgetNetDetection::UploadBytes, server.lastUploadMs()),
                     qPrintable(figures));
        }
        if (server.downloadsSent() == 1)
            QVERIFY2(within(page.Download().bytesPerSecond, server.lastDownloadBytes(), server.lastDownloadMs()),
                     qPrintable(figures));
    }

    // The download phase measures the bytes as they come over the line and drops them as they
    // come: a compressed body is never inflated (a few hundred KB counted as 256 MiB, and as fast
    // as they inflate), and a body that does not end is not held whole until the phase's time limit.
    void downloadIsMeasuredNotHeld_data()
    {
        QTest::addColumn<bool>("bomb");
        QTest::newRow("gzip bomb") << true;
        QTest::newRow("endless plain body") << false;
    }
    void downloadIsMeasuredNotHeld()
    {
        QFETCH(bool, bomb);
        TrustSpeedTestCertificate();
        QFile certificate(standin::SpeedTestServer::defaultCertificateFile());
        QFile key(standin::SpeedTestServer::defaultKeyFile());
        QVERIFY(certificate.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
        testsupport::BodyServer server;
        server.setTls(QSslCertificate(certificate.readAll()), QSslKey(key.readAll(), QSsl::Rsa));
        testsupport::BodyServer::Body body;
        if (bomb) {
            body.data = standin::compressedBomb(qint64(256) * 1024 * 1024, standin::Packing::Gzip);
            body.headers = standin::encodingHeader(standin::Packing::Gzip);
        } else {
            body.data = QByteArray(32 * 1024, 'j');   // at most 32 MB/s: some 200 MB in the phase
            body.chunkBytes = 32 * 1024;
            body.endless = true;
            body.announced = -1;
        }
        server.serve("/assets/speedtest/speedtest/random2000x2000.jpg", body);
        WidgetNetDetection page;
        page.SetHost(server.host());
        page.SetIndex(2);
        // For the bomb, a clock a second later at every look: a rate is at most the bytes that
        // arrived, and so no more than the server sent.
        qint64 seconds = 0;
        if (bomb)
            page.SetClock([&seconds] { return ++seconds; });
        QSignalSpy next(&page, &PageInterface::next);
        QVERIFY(testsupport::resetPeakResident());
        const double before = testsupport::residentMib();
        page.Start(true);
        QVERIFY(next.wait(60000));
        const double grownMib = testsupport::peakResidentMib() - before;
        qInfo("sent %lld bytes, measured %.0f B/s; peak resident memory grew by %.1f MiB", server.sentBytes,
              page.Download().bytesPerSecond, grownMib);
        QVERIFY(server.requested.contains("/assets/speedtest/speedtest/random2000x2000.jpg"));
        QVERIFY(!page.Download().failed);
        if (bomb)
            QVERIFY(page.Download().bytesPerSecond <= double(server.sentBytes));
        // The upload's 7.5 MB body, the download's pieces and the sanitizer's quarantine of 32 MB.
        QVERIFY2(grownMib < 96, qPrintable(QString("peak resident memory grew by %1 MiB").arg(grownMib)));
    }

    // Past the time limit, the phase ends at the first report with the bytes moved so far; the
    // network layer's closing (0, 0) of an upload is no such report, and a report never takes back
    // bytes already moved.
    void reportsPastTheTimeLimit()
    {
        QTcpServer silent;   // the phases' replies stay open while the test reports for them
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        qint64 now = 1000;
        WidgetNetDetection page;
        page.SetClock([&now] { return now; });
        page.SetHost(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
        page.Start(false);
        QVERIFY(!page.IsReady());
        now += 3;
        page.CalculateSpeed(3000000, WidgetNetDetection::UploadBytes);
        now += 6;
        page.CalculateSpeed(0, 0);
        QVERIFY(!page.IsReady());
        QCOMPARE(page.Upload().bytesPerSecond, 0.0);   // still the upload phase
        page.CalculateSpeed(2000000, WidgetNetDetection::UploadBytes);
        QCOMPARE(page.Upload().bytesPerSecond, 3000000 / 9.0);
        QVERIFY(!page.Upload().failed);
        now += 9;   // the download phase started at the previous reading
        page.CalculateSpeed(4500000, 0);   // a download of unknown length
        QVERIFY(page.IsReady());
        QCOMPARE(page.Download().bytesPerSecond, 4500000 / 9.0);
    }

    void clockZeroUsesTheLastProgressRate()
    {
        TrustSpeedTestCertificate();
        standin::SpeedTestServer server;
        QString error;
        QVERIFY(server.start(standin::SpeedTestServer::defaultCertificateFile(), standin::SpeedTestServer::defaultKeyFile(), 0,
                             &error));
        // A clock that never moves: no rate can be computed, and the test still ends.
        WidgetNetDetection page;
        page.SetClock([] { return qint64(1000); });
        page.SetHost(server.host());
        page.Start(false);
        QTRY_VERIFY_WITH_TIMEOUT(page.IsReady(), 30000);
        QVERIFY(!page.Upload().failed);
        QVERIFY(!page.Download().failed);
        QCOMPARE(page.Upload().bytesPerSecond, 0.0);
        QCOMPARE(page.Download().bytesPerSecond, 0.0);
        QCOMPARE(page.currentIndex(), 1);
    }
};

QTEST_MAIN(TestDetectionPages)
#include "tst_detectionpages.moc"
