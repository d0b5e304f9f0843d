/*
 * Counts a number of seconds down to zero in a small window shaped like its background picture. A
 * repeating timer, started by the constructor, drives changeTime, which lowers the single counter
 * and asks for a repaint. Painting and the text form both split that same counter into minutes and
 * seconds, so they agree.
 */
#include "lecture/widgetrecesstime.h"

#include <QBitmap>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

namespace {

int tickMs = WidgetRecessTime::DefaultTickMs;
const QString Background = QStringLiteral(":/recess/images/recess/time.png");

// Pads with zeros to two places, so 7 gives "07"; a longer number is not cut, so 100 stays "100".
QString TwoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

} // namespace

void WidgetRecessTime::SetTickIntervalForTesting(int ms) { tickMs = ms; }

WidgetRecessTime::WidgetRecessTime(int seconds, QWidget *parent) : QWidget(parent), seconds(seconds)
{
    setObjectName(QStringLiteral("WidgetRecessTime"));
    resize(333, 108);
    //: Window title of a running class break's countdown
    setWindowTitle(tr("Class break countdown"));
    setAttribute(Qt::WA_DeleteOnClose);
    const QPixmap shape(Background);
    if (!shape.isNull()) {
        resize(shape.size());
        setMask(shape.mask());
    }
    timer = new QTimer(this);
    timer->setInterval(tickMs);
    connect(timer, &QTimer::timeout, this, &WidgetRecessTime::changeTime);
    timer->start();
    setAttribute(Qt::WA_TranslucentBackground);
}

WidgetRecessTime::~WidgetRecessTime() { timer->stop(); }

QString WidgetRecessTime::Shown() const { return TwoDigits(seconds / 60) + QLatin1Char(':') + TwoDigits(seconds % 60); }

void WidgetRecessTime::changeTime()
{
    // Starting from 2, two ticks show 1 and 0 and the third finishes; a start of 0 finishes on the
    // first.
    if (seconds != 0) {
        --seconds;
        update();
        return;
    }
    timer->stop();
    // A slot run by finished() may delete this window; the guard then turns null and close() is
    // skipped.
    const QPointer<WidgetRecessTime> self(this);
    emit finished();
    if (self)
        close();
}

void WidgetRecessTime::changeLocation(QPoint point) { setGeometry(point.x() - 50, point.y() + 150, 200, 150); }

void WidgetRecessTime::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(0, 0, QPixmap(Background));
    painter.setPen(QColor(QStringLiteral("#ac0000")));
    QFont font(QStringLiteral("Micorsoft YaHei"));
    font.setPixelSize(30);
    font.setWeight(63);
    painter.setFont(font);
    painter.drawText(37, 69, TwoDigits(seconds / 60));
    painter.drawText(86, 69, TwoDigits(seconds % 60));
}
