#pragma once
// How long a quick test has been running: once a second the elapsed time as "mm:ss" (hours are
// not shown). Lives on its owner's thread, the GUI thread.

#include <QObject>

#include <functional>

class QTimer;

class TimeCounter : public QObject {
    Q_OBJECT
public:
    static constexpr int TickMs = 1000;

    explicit TimeCounter(QObject *parent = nullptr);

    void Start();   // measures from now; emits nothing yet
    void Stop();    // emits nothing; the last text stays with its reader
    static QString ElapsedText(qint64 elapsedMs);

    // Seam for tests: milliseconds since the epoch.
    void SetClockForTesting(std::function<qint64()> msNow) { m_msNow = std::move(msNow); }

Q_SIGNALS:
    void TimeTagUpdate(QString str);

public Q_SLOTS:
    void Tick();

private:
    qint64 now() const;

    QTimer *m_timer;
    qint64 m_startMs = 0;
    std::function<qint64()> m_msNow;
};
