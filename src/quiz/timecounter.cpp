/*
 * A repeating timer only prompts Tick; the time shown is the clock's distance from Start, so late
 * ticks never add up to an error.
 */
#include "timecounter.h"

#include <QDateTime>
#include <QTime>
#include <QTimer>

TimeCounter::TimeCounter(QObject *parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(false);
    connect(m_timer, &QTimer::timeout, this, &TimeCounter::Tick);
}

qint64 TimeCounter::now() const { return m_msNow ? m_msNow() : QDateTime::currentMSecsSinceEpoch(); }

void TimeCounter::Start()
{
    m_timer->start(TickMs);
    m_startMs = now();
}

void TimeCounter::Stop() { m_timer->stop(); }

QString TimeCounter::ElapsedText(qint64 elapsedMs)
{
    // 65,000 ms gives 01:05, and 3,661,000 ms gives 01:01.
    return QTime(0, 0).addMSecs(static_cast<int>(elapsedMs)).toString(QStringLiteral("mm:ss"));
}

void TimeCounter::Tick() { emit TimeTagUpdate(ElapsedText(now() - m_startMs)); }
