// bench-speedtest [rates in Mb/s, default 1 4 16]: the network check's upload and download figures
// against curl's for the same transfers from the stand-in server program held to each rate. Both
// stop a transfer after 8 seconds, as the check does. Prints the figures in Mb/s (1 Mb = 1048576
// bits) and the check's deviation from curl (target: within 10 %).
#include <detection/widgetnetdetection.h>

#include <speedtestserver.h>
#include <vorenresources.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

// Bytes times 8 give bits, divided by 2^20: 131072 bytes per second come out as 1 Mb/s.
double ToMb(double bytesPerSecond) { return bytesPerSecond * 8.0 / 1048576.0; }

// curl's average rate of one transfer, in bytes per second; -1 when curl did not run.
double CurlRate(const QStringList &args)
{
    QProcess curl;
    curl.start("curl", args);
    // False both when curl could not be started and when it still runs after 60 s; the 8 s cap in
    // the callers' arguments keeps a normal run far below that.
    if (!curl.waitForFinished(60000))
        return -1;
    bool ok = false;
    // The exit code is not looked at, because curl reports a transfer cut off by --max-time as an
    // error and still prints its average. Empty or non-numeric output fails the conversion and
    // gives -1.
    const double rate = QString::fromUtf8(curl.readAllStandardOutput()).trimmed().toDouble(&ok);
    return ok ? rate : -1;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before the QApplication is constructed, which is when Qt picks its platform
    // plugin; no display is needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitVorenResources();
    QList<double> rates;
    for (int i = 1; i < argc; ++i)
        rates << QString(argv[i]).toDouble();
    if (rates.isEmpty())
        rates = {1, 4, 16};

    const QString cert = standin::SpeedTestServer::defaultCertificateFile();
    QFile certFile(cert);
    if (!certFile.open(QIODevice::ReadOnly)) {
        fprintf(stderr, "no test certificate at %s\n", qPrintable(cert));
        return 1;
    }
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(QSslCertificate::fromData(certFile.readAll(), QSsl::Pem));
    QSslConfiguration::setDefaultConfiguration(ssl);
    QTemporaryDir scratch;
    const QString body = scratch.filePath("upload.bin");
    QFile bodyFile(body);
    if (!bodyFile.open(QIODevice::WriteOnly) || bodyFile.write(QByteArray(int(WidgetNetDetection::UploadBytes), '\0')) < 0)
        return 1;
    // Closing writes out what is still buffered; curl opens the file by its path and must find all
    // of it.
    bodyFile.close();

    QTextStream out(stdout);
    out << "rate Mb/s | check up | curl up | dev | check down | curl down | dev\n";
    for (double rate : rates) {
        // The rate is a start argument of the server, so each rate gets a process of its own.
        QProcess server;
        server.start(QCoreApplication::applicationDirPath() + "/standin-server",
                     {"--port", "0", "--ws-port", "0", "--speedtest-mbps", QString::number(rate)});
        QString port;
        QByteArray said;
        // The output is gathered over the rounds because the port line may come after other
        // output. A silent server is given up after 200 waits of 100 ms, about 20 s.
        for (int i = 0; i < 200 && port.isEmpty(); ++i) {
            server.waitForReadyRead(100);
            said += server.readAllStandardOutput();
            const auto match = QRegularExpression("speedtest-port=(\\d+)").match(QString::fromUtf8(said));
            if (match.hasMatch())
                port = match.captured(1);
        }
        if (port.isEmpty()) {
            fprintf(stderr, "standin-server did not start\n");
            return 1;
        }
        const QString host = "127.0.0.1:" + port;

        WidgetNetDetection page;
        page.SetHost(host);
        page.Start(false);
        QElapsedTimer waited;
        waited.start();
        // The page works from this thread's event loop, so events are processed here until it is
        // ready, for at most 120 s.
        while (!page.IsReady() && waited.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

        const QString base = "https://" + host + "/assets/speedtest/speedtest/";
        // curl runs after the check has finished, one transfer at a time, so the transfers do not
        // share the limited rate.
        const double curlUp = CurlRate({"-s", "-o", "/dev/null", "--cacert", cert, "--max-time", "8", "-w", "%{speed_upload}",
                                        "-H", "Content-Type: application/x-www-form-urlencoded", "--data-binary", "@" + body,
                                        base + "upload.php?x=0.323159208521247"});
        const double curlDown = CurlRate({"-s", "-o", "/dev/null", "--cacert", cert, "--max-time", "8", "-w",
                                          "%{speed_download}", base + "random2000x2000.jpg?x=1477548592246-1"});
        server.terminate();
        // Waiting for the end lets the server's last output be collected below.
        server.waitForFinished(5000);
        said += server.readAllStandardOutput();
        fprintf(stderr, "%s", said.constData());

        const double up = page.Upload().bytesPerSecond, down = page.Download().bytesPerSecond;
        // Signed percentage of curl's figure: 0.9 against 1.0 gives -10. A curl figure of zero or
        // -1 gives 0 instead of a division.
        auto deviation = [](double check, double curl) { return curl > 0 ? (check - curl) / curl * 100.0 : 0.0; };
        out << QString("%1 | %2 | %3 | %4% | %5 | %6 | %7%\n")
                   .arg(rate)
                   .arg(page.Upload().failed ? QString("failed") : QString::number(ToMb(up), 'f', 2))
                   .arg(ToMb(curlUp), 0, 'f', 2)
                   .arg(deviation(up, curlUp), 0, 'f', 1)
                   .arg(page.Download().failed ? QString("failed") : QString::number(ToMb(down), 'f', 2))
                   .arg(ToMb(curlDown), 0, 'f', 2)
                   .arg(deviation(down, curlDown), 0, 'f', 1);
        out.flush();
    }
    return 0;
}
