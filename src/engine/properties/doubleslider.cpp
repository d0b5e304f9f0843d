/*
 * Maps whole slider positions to doubles and back; each position change is re-emitted as
 * doubleValChanged.
 */
#include "engine/properties/doubleslider.h"

#include <algorithm>
#include <climits>
#include <cmath>

DoubleSlider::DoubleSlider(QWidget *parent) : QSlider(parent)
{
    connect(this, &QSlider::valueChanged, this, &DoubleSlider::intValChanged);
}

void DoubleSlider::setDoubleRange(double minValue, double maxValue, double step, double val)
{
    // Stored before setRange, which may clamp the position and so run intValChanged on these
    // fields.
    minVal = minValue;
    maxVal = maxValue;
    minStep = step;
    // A property with a zero step has one position only; dividing by it would not.
    const double steps = step > 0.0 ? (maxVal - minVal) / minStep : 0.0;
    setRange(0, int(std::min(steps, double(INT_MAX))));
    setSingleStep(1);
    setDoubleVal(val);
}

void DoubleSlider::intValChanged(int val)
{
    emit doubleValChanged(minStep > 0.0 ? (minVal / minStep + val) * minStep : minVal);
}

void DoubleSlider::setDoubleVal(double val)
{
    if (minStep <= 0.0)
        return;
    // Rounds because 0.3 / 0.1 falls just below 3 and truncation would give 2; setValue clamps to
    // the range.
    setValue(int(std::lround((val - minVal) / minStep)));
}
