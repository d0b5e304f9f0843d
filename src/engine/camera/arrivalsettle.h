#pragma once
// Device arrivals come in bursts (one device brings several nodes); the scan waits until no arrival
// has come for the settle time, so a burst gives one scan after its last notice. Plain logic on a
// clock the caller reads.

#include <QtGlobal>

class ArrivalSettle {
public:
    explicit ArrivalSettle(int settleMs) : m_settleMs(settleMs) {}
    // An arrival at nowMs; returns how long to wait before asking again.
    int arrival(qint64 nowMs)
    {
        m_dueMs = nowMs + m_settleMs;
        m_pending = true;
        return m_settleMs;
    }
    // The wait ended at nowMs: true when the scan is due (and no longer pending); otherwise waitMs
    // is what is left because a later arrival moved the time.
    bool fire(qint64 nowMs, int &waitMs)
    {
        if (!m_pending) {
            waitMs = -1;
            return false;
        }
        if (nowMs < m_dueMs) {
            waitMs = int(m_dueMs - nowMs);
            return false;
        }
        m_pending = false;
        waitMs = -1;
        return true;
    }
    bool pending() const { return m_pending; }

private:
    int m_settleMs;
    qint64 m_dueMs = 0;
    bool m_pending = false;
};
