/*
 * Measures the line in two phases that follow each other, an upload (phase 0) and a download
 * (phase 1), with one reply at a time. A phase ends when its reply finishes, when the time limit
 * in CalculateSpeed is reached or when the stall timer fires, and all three go through EndPhase.
 * That stores the result, starts the download after the upload, and shows the outcome after the
 * download. ready is false from the start of the upload to the end of the download and keeps a
 * second test from starting in between. Speeds are kept in bytes per second and converted to bits
 * for display.
 */
#include "detection/widgetnetdetection.h"

#include "detection/detectioncomponent.h"
#include "detection/detectionlog.h"
#include "detection/detectiontools.h"

#include <api/tqglobalvalue.h>
#include <widgets/stylesheet.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <obs.h>
#include <util/config-file.h>

#include <chrono>

namespace {

const QString UploadPath = QStringLiteral("/assets/speedtest/speedtest/upload.php");
const QString DownloadPath = QStringLiteral("/assets/speedtest/speedtest/random2000x2000.jpg");

// Two paragraphs with four places each, in the order caption, icon, colour and verdict: %1 to %4
// for the upload, %5 to %8 for the download.
const QString ResultTemplate = QStringLiteral(
    "<div> <body>    <p align = \"left\"><span style = \"font-family : Microsoft YaHei; color:#000000;font-size:14px\">%1</span>"
    "<span></span><img src = %2 /><span style = \"font-family:Microsoft YaHei;%3;font-size:14px\">%4</span></p>    "
    "<p align = \"left\"><span style = \"font-family : Microsoft YaHei; color:#000000;font-size:14px\">%5</span>"
    "<span></span><img src =%6/><span style = \"font-family:Microsoft YaHei;%7;font-size:14px\">%8</span></p> </body></div>");

// Bytes per second to megabits of 1048576 bits: 262144 bytes per second give 2.0, and KbOf gives
// 2048 for the same rate.
double MbOf(double bytesPerSecond) { return bytesPerSecond * 8.0 / 1048576.0; }
double KbOf(double bytesPerSecond) { return bytesPerSecond * 8.0 / 1024.0; }

} // namespace

// Monotonic, so setting the system clock during a test cannot distort a rate. The cast drops
// fractions, which makes every elapsed time taken from it a whole number of seconds.
qint64 SteadySeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

WidgetNetDetection::WidgetNetDetection(QWidget *parent) : PageInterface(parent), m_clock(&SteadySeconds)
{
    setObjectName(QStringLiteral("WidgetNetDetection"));
    manager = new QNetworkAccessManager(this);
    stallTimer = new QTimer(this);
    // Single shot: ConnectReply arms it for each phase, and CalculateSpeed starts it again
    // whenever more bytes have moved.
    stallTimer->setSingleShot(true);
    connect(stallTimer, &QTimer::timeout, this, [this] {
        blog(LOG_WARNING, "%s(%d)-<%s>: file:WidgetNetDetection, no progress for %d ms", __FILE__, __LINE__,
             "WidgetNetDetection::Stall", m_stallLimitMs);
        // Reports also stop while a slow line drains what the socket took in: that phase moved
        // bytes and ends with their rate; one that moved nothing failed.
        if (m_lastBytes <= 0) {
            EndPhase(true, 0.0);
            return;
        }
        // The time spent waiting counts too. 4194304 bytes in 8 seconds, stall included, give
        // 524288 bytes per second, which is 4 Mb.
        const double elapsed = double(CurrentSeconds() - phaseStart);
        EndPhase(false, elapsed > 0 ? double(m_lastBytes) / elapsed : m_lastRate);
    });
    // The speed-test server of global.ini; without one the check fails as a failed transfer.
    if (config_t *config = TQGlobalValue::GetGlobalConfig()) {
        const char *host = config_get_string(config, "SpeedTest", "Host");
        m_host = host ? QString::fromUtf8(host) : QString();
    }

    checkView->setObjectName(QStringLiteral("WidgetNetDetectionForm"));
    auto *layout = new QVBoxLayout(checkView);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    gauge = new NetDetection(checkView);
    gauge->setObjectName(QStringLiteral("widget"));
    gauge->setFixedHeight(260);
    layout->addWidget(gauge);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->setContentsMargins(0, 25, 0, 10);
    row->addStretch();
    labelDetect = new QLabel(tr("NetDetection is processing..."), checkView);
    labelDetect->setObjectName(QStringLiteral("labelDetect"));
    row->addWidget(labelDetect);
    row->addStretch();
    layout->addLayout(row);
    labelDesc = new QLabel(
        tr("                     The net speed is at least 4Mb,by which it can use to support the normal teaching"), checkView);
    labelDesc->setObjectName(QStringLiteral("labelDesc"));
    layout->addWidget(labelDesc);
    layout->addStretch();
    LoadStyleSheet(this, QStringLiteral(":/qss/qss/detection/WidgetNetDetection.qss"));
}

WidgetNetDetection::~WidgetNetDetection()
{
    if (reply) {
        // abort emits finished at once. Unblocked, it would reach Finished in a half-destroyed
        // page, and EndPhase could even start the download.
        reply->blockSignals(true);
        reply->abort();
    }
}

QString WidgetNetDetection::IconPath() { return QStringLiteral(":/detection/images/detection/Net.png"); }
QString WidgetNetDetection::ButtonText() { return tr("NetDetect"); }

void WidgetNetDetection::Start(bool self)
{
    // ShowResult reads this when the test ends, so a Start during a running test does not restart
    // the transfer but does decide how its result is delivered.
    oneKey = self;
    if (self)
        setCurrentIndex(0);
    if (currentIndex() == 0 && ready)
        StartDetection();
}

void WidgetNetDetection::Stop(bool) {}   // a running test goes on while the page is hidden

void WidgetNetDetection::Redetection()
{
    // Leaves the report view first. If a test is still running, StartDetection returns and that
    // test simply goes on in the check view.
    setCurrentIndex(0);
    StartDetection();
}

qint64 WidgetNetDetection::CurrentSeconds() const { return m_clock(); }

void WidgetNetDetection::StartDetection()
{
    if (!ready)
        return;
    phase = 0;
    StartUpload();
}

// Called right after each request is sent, with phase already set, since phase selects the
// progress signal to listen to. The error flag, byte count and rate are reset here so that nothing
// of the upload is carried into the download.
void WidgetNetDetection::ConnectReply()
{
    m_phaseError = false;
    m_lastBytes = 0;
    m_lastRate = 0.0;
    connect(reply, &QNetworkReply::errorOccurred, this, &WidgetNetDetection::Error);
    connect(reply, &QNetworkReply::sslErrors, this, &WidgetNetDetection::SSLError);
    connect(reply, &QNetworkReply::finished, this, &WidgetNetDetection::Finished);
    if (phase == 0) {
        connect(reply, &QNetworkReply::uploadProgress, this, &WidgetNetDetection::CalculateSpeed);
    } else {
        connect(reply, &QNetworkReply::downloadProgress, this, &WidgetNetDetection::CalculateSpeed);
        // Only its arrival is measured: the body is dropped as it comes, never held whole.
        QNetworkReply *download = reply;
        // The lambda holds its own pointer because the member is cleared and reused between
        // phases. Reading stops at 0, when the buffer is empty, or at -1 on an error; more data
        // brings another readyRead.
        connect(reply, &QIODevice::readyRead, this, [download] {
            char scratch[64 * 1024];
            while (download->read(scratch, sizeof(scratch)) > 0) {
            }
        });
    }
    stallTimer->start(m_stallLimitMs);
}

void WidgetNetDetection::StartUpload()
{
    // From here until the download has ended, Start and Redetection cannot begin another test.
    ready = false;
    QNetworkRequest request(QUrl(QStringLiteral("https://") + m_host + UploadPath + QStringLiteral("?x=0.323159208521247"),
                                 QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    // Taken before the request is sent, so name lookup, connection and TLS handshake count as part
    // of the phase.
    phaseStart = CurrentSeconds();
    reply = manager->post(request, QByteArray(int(UploadBytes), '\0'));
    ConnectReply();
}

void WidgetNetDetection::StartDownload()
{
    QNetworkRequest request(QUrl(QStringLiteral("https://") + m_host + DownloadPath + QStringLiteral("?x=1477548592246-1"),
                                 QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    // Named here, so Qt never inflates a compressed body: the bytes on the line are what is
    // measured, and a small compressed body cannot become gigabytes in memory.
    request.setRawHeader("Accept-Encoding", "identity");
    phaseStart = CurrentSeconds();
    reply = manager->get(request);
    ConnectReply();
}

void WidgetNetDetection::CalculateSpeed(qint64 bytes, qint64 total)
{
    // The network layer may close an upload with a report of (0, 0). It measures nothing: taken
    // as the first report past the time limit, it would end the phase at a rate of 0 although the
    // whole body went. Finished measures that phase.
    if (bytes <= 0 && total <= 0)
        return;
    // Compared before m_lastBytes is updated. A report that repeats the old count does not extend
    // the limit, so a transfer that stands still is ended even if reports keep coming.
    if (bytes > m_lastBytes)
        stallTimer->start(m_stallLimitMs);
    m_lastBytes = qMax(m_lastBytes, bytes);
    const double elapsed = double(CurrentSeconds() - phaseStart);
    // Within the first second the elapsed time is 0 and there is no rate to compute yet.
    if (elapsed <= 0)
        return;
    const double rate = double(m_lastBytes) / elapsed;
    m_lastRate = rate;
    ShowRate(rate);
    // Elapsed seconds are whole with SteadySeconds, so a report at 7 lets the phase go on and the
    // first one at 8 or later ends it. Reaching the limit is a normal end, with the rate measured
    // so far.
    if (elapsed >= 7.5) {
        blog(LOG_WARNING, "%s(%d)-<%s>: file:WidgetNetDetection, the timeout is happended ", __FILE__, __LINE__,
             "WidgetNetDetection::CalculateSpeed");
        EndPhase(false, rate);
    }
}

void WidgetNetDetection::Finished()
{
    qCDebug(lcDetection) << "file:WidgetNetDetection :finished";
    if (!reply)
        return;
    // Both are checked, as m_phaseError also remembers errors that were signalled earlier in the
    // phase.
    if (m_phaseError || reply->error() != QNetworkReply::NoError) {
        EndPhase(true, 0.0);
        return;
    }
    // The bytes actually moved: the whole body once an upload finished, the received count else.
    const qint64 bytes = phase == 0 ? UploadBytes : m_lastBytes;
    const double elapsed = double(CurrentSeconds()) - double(phaseStart);
    const double rate = elapsed > 0 ? double(bytes) / elapsed : m_lastRate;
    ShowRate(rate);
    EndPhase(false, rate);
}

void WidgetNetDetection::Error(QNetworkReply::NetworkError err)
{
    blog(LOG_WARNING, "%s(%d)-<%s>: file:WidgetNetDetection, the error is happended %d", __FILE__, __LINE__,
         "WidgetNetDetection::Error", int(err));
    // Marks the phase without ending it. The reply still emits finished after an error, and
    // Finished then calls EndPhase, so the phase ends once.
    m_phaseError = true;
}

void WidgetNetDetection::SSLError(const QList<QSslError> &errors)
{
    for (const QSslError &error : errors)
        blog(LOG_WARNING, "%s(%d)-<%s>: file:WidgetNetDetection, the error is happended %d", __FILE__, __LINE__,
             "WidgetNetDetection::SSLError", int(error.error()));
    m_phaseError = true;   // never ignored: the reply fails and finishes
}

// The one way out of a phase. The timer is stopped first, so it cannot fire into the next phase. A
// failed upload does not end the test: the download runs all the same, and each result carries its
// own failed flag.
void WidgetNetDetection::EndPhase(bool failed, double rate)
{
    stallTimer->stop();
    if (reply) {
        // A late finished or progress report of an ended phase must reach nothing.
        reply->blockSignals(true);
        if (reply->isRunning())
            reply->abort();
        // Deferred, because this method is often called from a slot of the very reply it disposes
        // of, and deleting it there would destroy the sender during its signal.
        reply->deleteLater();
        reply = nullptr;
    }
    const PhaseResult result{failed ? 0.0 : rate, failed};
    if (phase == 0) {
        m_upload = result;
        // Must precede StartDownload, since ConnectReply chooses between upload and download
        // progress by it.
        phase = 1;
        StartDownload();
        return;
    }
    m_download = result;
    // Set before ShowResult, so a new test can be started from a slot that handles next.
    ready = true;
    ShowResult();
}

// Picks the smallest step that holds twice the value, which keeps the needle in the lower half of
// the dial up to 50 Mb: 2.4 doubles to 4.8 and takes scale 5, with the needle at 0.48. At 60 the
// scale is 100 and the needle stands at 0.6.
void WidgetNetDetection::SetGaugeScale(float value)
{
    if (gauge->Unit() == 0)
        return;
    const float x = 2.0f * value;
    int scale = 100;
    if (x <= 1)
        scale = 1;
    else if (x <= 5)
        scale = 5;
    else if (x <= 10)
        scale = 10;
    else if (x <= 20)
        scale = 20;
    else if (x <= 50)
        scale = 50;
    gauge->SetMaxValue(scale);
}

void WidgetNetDetection::ShowRate(double bytesPerSecond)
{
    const float mb = float(MbOf(bytesPerSecond));
    const float kb = float(KbOf(bytesPerSecond));
    if (double(mb) >= 0.1) {
        // The unit comes first here, because SetGaugeScale does nothing while the gauge is in unit
        // 0.
        gauge->SetUnit(1);
        const float v = RoundToDecimals(mb, 1);
        SetGaugeScale(v);
        gauge->SetValue(v / float(gauge->MaxValue()));
        gauge->SetText(QString::number(double(v), 'g', 6));
    } else {
        // The scale comes first here, for the same reason: on a gauge still in unit 1, 250 doubles
        // to 500 and selects 100. That suits this branch, where the rate is below 102.4 kb: 6400
        // bytes per second show as 50, half the dial.
        SetGaugeScale(250);
        gauge->SetUnit(0);
        const float v = RoundToDecimals(kb, 0);
        gauge->SetValue(v / float(gauge->MaxValue()));
        gauge->SetText(QString::number(double(v), 'g', 6));
    }
}

QString WidgetNetDetection::ResultHtml(const PhaseResult &upload, const PhaseResult &download) const
{
    struct Row {
        QString caption, icon, colour, verdict;
    };
    auto row = [](const QString &caption, const PhaseResult &result, double threshold, int kbDecimals,
                      const QString &lowVerdict) {
        const double mb = MbOf(result.bytesPerSecond);
        const bool inMb = mb >= 0.1;
        const float shown = inMb ? RoundToDecimals(float(mb), 1) : RoundToDecimals(float(KbOf(result.bytesPerSecond)), kbDecimals);
        Row r;
        r.caption = caption + QString::number(double(shown), 'g', 6) + (inMb ? tr("MB") : tr("KB"));
        // Judged by the rounded number in the caption, so the text and the verdict cannot
        // contradict each other. A rate shown in KB is below 0.1 Mb and is not normal whatever the
        // threshold; a failed phase has rate 0 and gets the failure text before the others are
        // considered.
        const bool normal = !result.failed && inMb && double(shown) >= threshold;
        r.icon = normal ? QStringLiteral(":/detection/images/detection/normal.png")
                        : QStringLiteral(":/detection/images/detection/uninform.png");
        r.colour = normal ? QStringLiteral("color:#888888") : QStringLiteral("color:#b40d0d");
        r.verdict = result.failed ? tr("the net speed check failed, please check the network")
                                  : normal ? tr("the net speed is normal") : lowVerdict;
        return r;
    };
    const Row up = row(tr("uploadSpeed:"), upload, 2.0, 1, tr("the netspeed is very low,suggesting your net speed beyond 2MB"));
    const Row down =
        row(tr("downloadSpeed:"), download, 1.0, 0, tr("the netspeed is very low,suggesting your net speed beyond 1MB"));
    // One call with all eight values replaces the places in a single pass, so a percent sign in a
    // translated text is not taken for a place.
    return ResultTemplate.arg(up.caption, up.icon, up.colour, up.verdict, down.caption, down.icon, down.colour, down.verdict);
}

// During a repeated test this can pair the new upload with the download of the run before, because
// each result is replaced when its own phase ends.
QString WidgetNetDetection::ReportHtml() { return ResultHtml(m_upload, m_download); }

void WidgetNetDetection::ShowResult()
{
    // The results are already stored at this point, so ReportHtml returns them even when no
    // completion is announced.
    if (ignoreCompletion)
        return;
    // In a one-key run the page shows no report of its own and passes control on; otherwise both
    // rows appear on the page.
    if (oneKey) {
        emit next(Index());
        return;
    }
    ShowReport(0, ResultHtml(m_upload, m_download));
}
