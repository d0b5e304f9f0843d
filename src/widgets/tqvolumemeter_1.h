#pragma once
// A horizontal audio level bar: the magnitude as a solid bar from the left, a gradient up to the
// peak, background beyond, and a one-pixel peak-hold line. Levels are fractions of the width,
// used as given. Without new levels for ResetIntervalMs it falls back to empty. GUI thread only.

#include <QColor>
#include <QWidget>

class QTimer;

class TQVolumeMeter_1 : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor bkColor READ bkColor WRITE setBkColor)
    Q_PROPERTY(QColor magColor READ magColor WRITE setMagColor)
    Q_PROPERTY(QColor peakColor READ peakColor WRITE setPeakColor)
    Q_PROPERTY(QColor peakHoldColor READ peakHoldColor WRITE setPeakHoldColor)
public:
    explicit TQVolumeMeter_1(QWidget *parent = nullptr);

    static constexpr int ResetIntervalMs = 1000;

    // Colours show at the next repaint.
    QColor bkColor() const { return m_bkColor; }
    void setBkColor(const QColor &color) { m_bkColor = color; }
    QColor magColor() const { return m_magColor; }
    void setMagColor(const QColor &color) { m_magColor = color; }
    QColor peakColor() const { return m_peakColor; }
    void setPeakColor(const QColor &color) { m_peakColor = color; }
    QColor peakHoldColor() const { return m_peakHoldColor; }
    void setPeakHoldColor(const QColor &color) { m_peakHoldColor = color; }

    void setLevels(float mag, float peak, float peakHold);

public Q_SLOTS:
    void resetState();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    float m_mag = 0;
    float m_peak = 0;
    float m_peakHold = 0;
    QColor m_bkColor;
    QColor m_magColor;
    QColor m_peakColor;
    QColor m_peakHoldColor;
    QTimer *m_resetTimer;
};
