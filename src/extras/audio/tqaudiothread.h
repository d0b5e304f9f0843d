#pragma once
// Pulls the audio of one RTMP stream, decodes it with FFmpeg and plays it on the default output
// device; starts itself again after a delay that grows with the errors, up to ten. Constructed and
// driven on a thread with an event loop (the owner's); run() is the worker. Only rtmp and rtmps
// addresses are opened, and the stream key never reaches the log.

#include <QList>
#include <QString>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

class TQQtAudioOutput;

class AudioThread : public QThread {
    Q_OBJECT
public:
    static constexpr int MaxErrors = 10;

    explicit AudioThread(QObject *parent = nullptr);
    ~AudioThread() override;

    void SetRtmpUrl(const QString &url) { rtmpUrl = url; }
    // Asks the run to end and waits for it; no restart follows.
    void Stop();

    int ErrorCount() const { return err_count; }
    qint64 BytesPlayed() const { return m_bytesPlayed; }
    int Underruns() const { return m_underruns; }

    // Seams for tests: the delay unit of restarts (1000 ms), and what was scheduled.
    void SetRestartUnitMs(int ms) { m_restartUnitMs = ms; }
    int RestartsScheduled() const { return m_restartDelaysMs.size(); }
    int LastRestartDelayMs() const { return m_restartDelaysMs.isEmpty() ? -1 : m_restartDelaysMs.last(); }
    QList<int> RestartDelaysMs() const { return m_restartDelaysMs; }
    bool RestartPending() const { return m_restartTimer.isActive(); }

    // The address as it may be logged: the stream key and any query masked.
    static QString LoggableUrl(const QString &url);
    static bool IsAllowedUrl(const QString &url);

public Q_SLOTS:
    void RefreshConnectAudioChat();
    void ReConnect();
    void OnTimerOut() {}

protected:
    void run() override;

private:
    static int InterruptCallback(void *opaque);

    std::unique_ptr<TQQtAudioOutput> audioOutput;
    QString rtmpUrl;
    std::atomic<int> err_count{0};
    std::atomic<bool> stopFlag{false};
    std::atomic<qint64> m_bytesPlayed{0};
    std::atomic<int> m_underruns{0};
    QTimer m_restartTimer;
    int m_restartUnitMs = 1000;
    QList<int> m_restartDelaysMs;
};
