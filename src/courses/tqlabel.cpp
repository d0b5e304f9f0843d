#include "tqlabel.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int PixelSize = 16;
constexpr int OneLinePixelSize = 13;
constexpr int SmallestPixelSize = 10;
constexpr int Inset = 3;   // keeps the text off the picture's edges
} // namespace

TQLabel::TQLabel(QWidget *parent) : QLabel(parent) {}

QFont TQLabel::FitFont(const QString &text, const QSize &area, int *flags)
{
    QFont font(QStringLiteral("微软雅黑"));
    const QRect room(QPoint(0, 0), area);
    // One line in a slightly smaller font reads better than a name broken over two lines.
    for (int wrap : {0, int(Qt::TextWordWrap)}) {
        for (int size = PixelSize; size >= (wrap ? SmallestPixelSize : OneLinePixelSize); --size) {
            font.setPixelSize(size);
            const QRect needed = QFontMetrics(font).boundingRect(room, Qt::AlignCenter | wrap, text);
            if (needed.width() <= area.width() && needed.height() <= area.height()) {
                *flags = Qt::AlignCenter | wrap;
                return font;
            }
        }
    }
    *flags = -1;   // nothing fits: the caller elides
    return font;
}

void TQLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (paintType != 1 && paintType != 2)
        return;
    QPainter painter(this);
    if (paintType == 1) {
        painter.fillRect(rect(), QColor(0, 0, 0, 0x7f));
        painter.setPen(QColor("#ffffff"));
        // A 132 px picture holds "Current: " and a short name in the 16 px font: a longer name takes
        // two lines or a smaller font rather than running past both edges.
        const QString text = tr("Current: %1").arg(currentText);
        const QRect area = rect().translated(1, 1).adjusted(Inset, Inset, -Inset, -Inset);
        int flags = 0;
        const QFont font = FitFont(text, area.size(), &flags);
        painter.setFont(font);
        if (flags >= 0)
            painter.drawText(area, flags, text);
        else
            painter.drawText(area, Qt::AlignCenter, painter.fontMetrics().elidedText(text, Qt::ElideRight, area.width()));
    } else {
        QFont font(QStringLiteral("微软雅黑"));
        font.setPixelSize(PixelSize);
        painter.setFont(font);
        painter.setPen(QColor("#999999"));
        painter.drawText(rect(), Qt::AlignCenter, tr("No Course is available~"));
    }
}
