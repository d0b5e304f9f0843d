#pragma once
// An integer slider standing for a floating range: position i means minimum + i * step. GUI thread.

#include <QSlider>

class DoubleSlider : public QSlider {
    Q_OBJECT
public:
    explicit DoubleSlider(QWidget *parent = nullptr);

    // The integer range becomes 0 .. (maxVal - minVal) / step, truncated.
    void setDoubleRange(double minVal, double maxVal, double step, double val);

Q_SIGNALS:
    void doubleValChanged(double val);

public Q_SLOTS:
    void intValChanged(int val);
    void setDoubleVal(double val);

private:
    double minVal = 0.0;
    double maxVal = 0.0;
    double minStep = 1.0;
};
