/*
 * Draws the course list's decorations by hand, with a style or mode number choosing what each
 * widget paints. The label, search field and combo box let Qt paint first and draw on top, while
 * the container and the button replace the stock look for the styles they know. The setters only
 * store their values and request no repaint, so a change made while the widget is visible shows at
 * its next paint.
 */
#include "livingcoursewidgets.h"

#include <QAbstractButton>
#include <QCursor>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

LabelLivingCourse::LabelLivingCourse(QWidget *parent) : QLabel(parent)
{
    setMinimumSize(100, 0);
}

LabelLivingCourse::Bar LabelLivingCourse::ProgressBar(int labelWidth, float progress)
{
    Bar bar;
    // At width 200 and progress 0.5 the bar is 100 wide with roundness 5. Qt reads relative
    // roundness as a percentage of half the width, so 500 / filled keeps the horizontal radius at
    // about 2.5 pixels for any longer bar; a bar 4 pixels wide would get 125 and is capped at 99.
    // A fraction below one pixel is cut to 0 and draws nothing.
    const double filled = double(labelWidth) * double(progress);
    bar.width = int(filled);
    // The roundness divides by the filled width: only computed when there is something to draw.
    if (bar.width > 0)
        bar.roundness = std::min(99, int(500.0 / filled));
    return bar;
}

void LabelLivingCourse::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    const int w = width();
    const int h = height();
    QPainter painter(this);
    if (m_paintMode == 1) {
        // Live courses carry no tag, so the picture stays as the base class painted it.
        if (m_courseType == 1)
            return;
        QString text;
        if (m_courseType == 2) {
            text = tr("Record", "录播课");
            painter.setPen(QColor("#26ac3d"));
            painter.setBrush(QColor("#26ac3d"));
        } else if (m_courseType == 3) {
            text = tr("Offline", "线下课");
            painter.setPen(QColor("#4c4781"));
            painter.setBrush(QColor("#4c4781"));
        }
        QFont font(QStringLiteral("微软雅黑"));
        font.setPixelSize(14);
        // A quarter of the width and a seventh of the height, but never less than the tag's text
        // (a picture made smaller in a narrow tile).
        const QFontMetrics metrics(font);
        // For a text 42 pixels wide the minimum is 50: a label 240 wide gives a tag of 240 - 180 =
        // 60, while one 160 wide would give 40 and gets 50 instead.
        const int tagWidth = qMax(w - w * 3 / 4, metrics.horizontalAdvance(text) + 8);
        const int tagHeight = qMax(h - h * 6 / 7, metrics.height() + 2);
        const QRect tag(w - tagWidth, 0, tagWidth, tagHeight);
        painter.drawRect(tag);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(tag, Qt::AlignCenter, text);
    } else if (m_paintMode == 2) {
        const Bar bar = ProgressBar(w, m_progress);
        if (bar.width <= 0)
            return;
        painter.save();
        painter.setPen(QColor("#14c33c"));
        painter.setBrush(QColor("#14c33c"));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawRoundedRect(QRect(0, 0, bar.width, h), bar.roundness, 99, Qt::RelativeSize);
        painter.restore();
    }
}

WidgetContainerLivingCourse::WidgetContainerLivingCourse(QWidget *parent) : QWidget(parent) {}

void WidgetContainerLivingCourse::paintEvent(QPaintEvent *event)
{
    const int w = width();
    const int h = height();
    QPainter painter(this);
    switch (m_style) {
    case 0:
        return;
    case 1:
        painter.setPen(QColor("#e3e3e3"));
        // At height 80 this line lies at y = 64 and the three vertical separators run from 14 to
        // 60, ending just above it.
        painter.drawLine(10, h * 3 / 4 + 4, w, h * 3 / 4 + 4);
        for (int x : {130, 255, 375})
            painter.drawLine(x, 14, x, h - 20);
        return;
    case 2:
        painter.setPen(QColor("#999999"));
        painter.drawLine(65, 22, 65, h - 22);
        return;
    case 3:
        painter.setPen(QColor("#dddddd"));
        painter.drawLine(m_lineStart, h - 2, w, h - 2);
        return;
    default:
        // A widget takes only one active painter at a time, so this one ends before the base class
        // handler runs.
        painter.end();
        QWidget::paintEvent(event);
        return;
    }
}

namespace {
const QString MagnifierPath = QStringLiteral(":/living-course-list/images/living-course-list/sort.png");
constexpr int MagnifierGap = 4;
} // namespace

LineEditLivingCourse::LineEditLivingCourse(QWidget *parent) : QLineEdit(parent)
{
    // The text stops before the magnifier (the clear button's room is the line edit's own).
    const QPixmap icon(MagnifierPath);
    // If the picture cannot be loaded the text keeps the full width, matching MagnifierRect, which
    // is then empty, and paintEvent, which then draws no icon.
    if (!icon.isNull())
        setTextMargins(0, 0, icon.width() + 2 * MagnifierGap, 0);
}

QRect LineEditLivingCourse::MagnifierRect() const
{
    const QPixmap icon(MagnifierPath);
    if (icon.isNull())
        return QRect();
    int right = width() - 13;   // where it sat with no clear button
    // Qt's built-in clear button is a direct child button of the line edit, so it is found here by
    // type. With a field 200 wide and an icon 16 wide, the right edge is 187 and the icon starts
    // at 171; a visible clear button at x = 176 moves the edge to 172 and the icon to 156. A
    // hidden button takes no room.
    for (const QAbstractButton *clear : findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly))
        if (clear->isVisibleTo(this))
            right = std::min(right, clear->x() - MagnifierGap);
    return QRect(right - icon.width(), (height() - icon.height()) / 2, icon.width(), icon.height());
}

void LineEditLivingCourse::keyPressEvent(QKeyEvent *event)
{
    // Key_Return is the main key and Key_Enter the one on the keypad. The signal goes out before
    // the line edit handles the key itself.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit key_enter_pressed();
    QLineEdit::keyPressEvent(event);
}

void LineEditLivingCourse::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    const QPixmap icon(MagnifierPath);
    if (icon.isNull())
        return;
    QPainter painter(this);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(MagnifierRect().topLeft(), icon);
    painter.restore();
}

ComboBoxLivingCourse::ComboBoxLivingCourse(QWidget *parent) : QComboBox(parent) {}

void ComboBoxLivingCourse::paintEvent(QPaintEvent *event)
{
    QComboBox::paintEvent(event);
    if (!rect().contains(mapFromGlobal(QCursor::pos())))
        return;
    QPainter painter(this);
    painter.save();
    painter.setPen(QColor("#e3e3e3"));
    // An outline one pixel wide is drawn one pixel beyond the rectangle's right and bottom, so
    // without the -1 those two sides would be cut off.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.restore();
}

PushButtonLivingCourse::PushButtonLivingCourse(QWidget *parent) : QPushButton(parent)
{
    setAutoFillBackground(false);
    setContentsMargins(0, 0, 0, 0);
}

void PushButtonLivingCourse::paintEvent(QPaintEvent *event)
{
    const int w = width();
    const int h = height();
    if (m_style != 0 && m_style != 1 && m_style != 2) {
        QPushButton::paintEvent(event);
        return;
    }
    // Style 0 paints nothing at all, yet the button still takes clicks.
    if (m_style == 0)
        return;
    QPainter painter(this);
    painter.setPen(Qt::white);
    painter.setBrush(Qt::white);
    painter.drawRect(rect());
    if (m_style == 1) {
        painter.setPen(QColor("#FFAA7F"));
        painter.setRenderHint(QPainter::Antialiasing);
        // The two strokes form a left-pointing arrow: at height 30 they run from (10, 8) to (0,
        // 15) and on to (10, 22). The text starts at x = 20 to stay clear of it.
        painter.drawLine(10, 8, 0, h / 2);
        painter.drawLine(0, h / 2, 10, h - 8);
        painter.setFont(font());
        painter.drawText(rect().adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
        return;
    }
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(12);
    painter.setFont(font);
    // Only a checkable button can ever take this branch. The checked tab has no bottom line, so it
    // looks open to what lies below. Its accent line is centred on y = 0, so only about half of
    // the 4 pixels is visible.
    if (isChecked()) {
        painter.fillRect(rect(), QColor("#ffffff"));
        painter.setPen(QColor("#dddddd"));
        painter.drawLine(0, 0, 0, h);
        painter.drawLine(w - 1, 0, w - 1, h);
        painter.setPen(QColor("#fe8135"));
        painter.drawText(rect(), Qt::AlignCenter, text());
        painter.setPen(QPen(QColor("#fe8135"), 4));
        painter.drawLine(0, 0, w, 0);
    } else {
        painter.fillRect(rect(), QColor("#fafafa"));
        painter.setPen(QColor("#dddddd"));
        painter.drawLine(0, 0, w, 0);
        painter.drawLine(w - 1, 0, w - 1, h);
        painter.drawLine(0, h - 1, w, h - 1);
        painter.drawLine(0, 0, 0, h);
        painter.setPen(QColor("#666666"));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
}
