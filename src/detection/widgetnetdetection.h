#pragma once
// The network check: posts 7,864,320 zero bytes to the speed-test server, then downloads its test
// picture, each phase ending when its transfer ends or at the first progress report 8 whole
// seconds in; shows the rate on the gauge and judges upload (2 Mb) and download (1 Mb). Over
// HTTPS; certificate errors are never ignored. GUI thread only.

#include "detection/pageinterface.h"

#include <QList>
#include <QNetworkReply>
#include <QSslError>

#include <functional>

class NetDetection;
class QLabel;
class QNetworkAccessManager;
class QTimer;

class WidgetNetDetection : public PageInterface {
    Q_OBJECT
public:
    explicit WidgetNetDetection(QWidget *parent = nullptr);
    ~WidgetNetDetection() override;

    QString IconPath() override;
    QString ButtonText() override;
    void Start(bool self) override;
    void Stop(bool self) override;
    QString ReportHtml() override;
    void Redetection() override;

    static constexpr qint64 UploadBytes = 7864320;

    // One finished phase: its rate in bytes per second, and whether it failed.
    struct PhaseResult {
        double bytesPerSecond = 0.0;
        bool failed = false;
    };
    // The result fragment of two phases; each row judged and labelled in its own unit.
    QString ResultHtml(const PhaseResult &upload, const PhaseResult &download) const;

    // Seams: whole seconds of a monotonic clock; the speed-test host ("host[:port]"); the time a
    // phase may go without progress.
    void SetClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    void SetHost(const QString &host) { m_host = host; }
    void SetStallLimitMs(int ms) { m_stallLimitMs = ms; }
    QNetworkAccessManager *Manager() const { return manager; }
    bool IsReady() const { return ready; }
    PhaseResult Upload() const { return m_upload; }
    PhaseResult Download() const { return m_download; }
    NetDetection *Gauge() const { return gauge; }

    // Shows a rate (bytes per second) on the gauge.
    void ShowRate(double bytesPerSecond);
    void SetGaugeScale(float value);

public Q_SLOTS:
    void CalculateSpeed(qint64 bytes, qint64 total);
    void Finished();
    void Error(QNetworkReply::NetworkError err);
    void SSLError(const QList<QSslError> &errors);

private:
    void StartDetection();
    void StartUpload();
    void StartDownload();
    qint64 CurrentSeconds() const;
    void EndPhase(bool failed, double rate);
    void ShowResult();
    void ConnectReply();

    NetDetection *gauge;
    QLabel *labelDetect;
    QLabel *labelDesc;
    QNetworkAccessManager *manager;
    QNetworkReply *reply = nullptr;
    QTimer *stallTimer;
    qint64 phaseStart = 0;
    int phase = 0;
    bool ready = true;
    bool oneKey = false;
    bool m_phaseError = false;
    qint64 m_lastBytes = 0;
    double m_lastRate = 0.0;
    PhaseResult m_upload;
    PhaseResult m_download;
    std::function<qint64()> m_clock;
    QString m_host;
    int m_stallLimitMs = 10000;
};

// Whole seconds of the steady clock.
qint64 SteadySeconds();
