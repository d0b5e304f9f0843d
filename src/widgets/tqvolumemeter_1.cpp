/*
 * Keeps the last three levels and repaints from them. Each setLevels() call restarts the timer,
 * whose timeout runs resetState(); that goes through setLevels() again and then stops the timer.
 */
#include "widgets/tqvolumemeter_1.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTimer>

TQVolumeMeter_1::TQVolumeMeter_1(QWidget *parent)
    : QWidget(parent), m_bkColor(221, 221, 221), m_magColor(32, 125, 23), m_peakColor(62, 241, 43),
      m_peakHoldColor(0, 0, 0)
{
    setMinimumSize(1, 3);
    m_resetTimer = new QTimer(this);
    connect(m_resetTimer, &QTimer::timeout, this, &TQVolumeMeter_1::resetState);
    resetState();
}

void TQVolumeMeter_1::setLevels(float mag, float peak, float peakHold)
{
    m_mag = mag;
    m_peak = peak;
    m_peakHold = peakHold;
    update();
    m_resetTimer->start(ResetIntervalMs);
}

void TQVolumeMeter_1::resetState()
{
    setLevels(0.0f, 0.0f, 0.0f);
    // Must come after setLevels(), which has just started the timer; otherwise the empty bar would
    // be reset again each second.
    m_resetTimer->stop();
}

void TQVolumeMeter_1::paintEvent(QPaintEvent *)
{
    const int w = width();
    const int h = height();
    const int m = int(float(w) * m_mag);
    const int p = int(float(w) * m_peak);
    int k = int(float(w) * m_peakHold);

    QLinearGradient gradient(m, 0, p, 0);
    gradient.setColorAt(0, m_magColor);
    gradient.setColorAt(1, m_peakColor);

    QPainter painter(this);
    painter.fillRect(0, 0, m, h, m_magColor);
    // At width 200, levels 0.5 and 0.75 give m = 100 and p = 150: the gradient covers 100 to 150,
    // and the background then repaints from 150.
    painter.fillRect(m, 0, p - m + 1, h, gradient);
    painter.fillRect(p, 0, w - p, h, m_bkColor);
    if (m_peakHold == 1.0f)
        k -= 1;   // keep a full-scale hold line inside the widget
    painter.setPen(m_peakHoldColor);
    painter.drawLine(k, 0, k, h);
}
