/*
 * Paints the detection pages' widgets by hand and probes the machine's memory, graphics adapter
 * and office suite. The paint events work out the look from stored state and resource pictures.
 * The speed gauge is the most involved: each paint copies its arc picture into a scratch buffer,
 * MaskArc erases the part the value has not reached, and the rest goes over the dial, with the
 * figures last.
 */
#include "detection/detectioncomponent.h"

#include "detection/detectiontools.h"

#include <scenes/documents/officeconverter.h>

#include <QCursor>
#include <QIcon>
#include <QPainter>

#include <obs.h>

#include <GL/gl.h>

#include <sys/sysinfo.h>

#include <cerrno>
#include <cstring>

namespace {
const QString YaHei = QStringLiteral("Microsoft YaHei");
}

// ---- DetectionPushButton ---------------------------------------------------------------------

DetectionPushButton::DetectionPushButton() : QPushButton(nullptr)
{
    setMouseTracking(true);
    setAutoFillBackground(true);
}

QColor DetectionPushButton::FillColour(bool hovered, bool checked)
{
    return QColor((hovered || checked) ? "#e5e7f1" : "#f4f6fb");
}

// Draws without the base class, centring icon and text as one group. At width 129, a 20-pixel icon
// and 60 pixels of text put the icon at 64 - 40 = 24 and the text at 24 + 20 + 2 = 46; the gap of
// 2 is left out of the centring.
void DetectionPushButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QFont font(YaHei);
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(QColor("#666666"));
    const QFontMetrics metrics(font);
    const int tw = metrics.horizontalAdvance(text());
    const int th = metrics.height();
    const QPixmap pixmap = icon().pixmap(20, 20);
    const int pw = pixmap.isNull() ? 0 : pixmap.width();
    const int ph = pixmap.isNull() ? 0 : pixmap.height();
    const int w = width(), h = height();
    const QRect iconRect(w / 2 - (pw + tw) / 2, h / 2 - ph / 2, pw, ph);
    const QRect textRect(iconRect.x() + pw + 2, h / 2 - th / 2, tw, th);
    // Hover is read from the cursor at paint time, so the colour changes only when something
    // triggers a repaint.
    const bool hovered = rect().contains(mapFromGlobal(QCursor::pos()));
    const QColor fill = FillColour(hovered, isChecked());
    painter.setBrush(fill);
    painter.setPen(fill);
    painter.drawRect(rect());
    painter.setPen(QColor("#666666"));
    painter.drawText(textRect, text());
    if (!pixmap.isNull())
        painter.drawPixmap(iconRect, pixmap);
}

// ---- DetectionProgressBar --------------------------------------------------------------------

DetectionProgressBar::DetectionProgressBar(QWidget *parent) : QProgressBar(parent) { setRange(0, 100); }

int DetectionProgressBar::FillWidth(int trackWidth, int value, int minimum, int maximum)
{
    const int range = maximum - minimum;
    // An empty range would divide by zero below.
    if (range <= 0)
        return 0;
    // Multiplying first keeps the precision: 37 of 100 on a 200-pixel track gives 7400 / 100 = 74,
    // and 150 is clamped to the full 200.
    return trackWidth * qBound(0, value, range) / range;
}

void DetectionProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPixmap track(QStringLiteral(":/detection/images/detection/speakprocess1.png"));
    const QRect r(QPoint(0, 0), track.size());
    painter.drawPixmap(r, track);
    const int f = FillWidth(r.width(), value(), minimum(), maximum());
    const QRect fill(0, 0, f, r.height());
    const QPixmap bar(QStringLiteral(":/detection/images/detection/speakprocess.png"));
    if (f > 0)
        painter.drawPixmap(fill, bar, fill);
}

// ---- NetDetection ----------------------------------------------------------------------------

NetDetection::NetDetection(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    // MaskArc and paintEvent rely on four bytes a pixel with zero meaning transparent, whatever
    // format the picture was stored in.
    m_circle = QImage(QStringLiteral(":/detection/images/detection/netcircle.png"))
                   .convertToFormat(QImage::Format_ARGB32);
    m_background = QPixmap(QStringLiteral(":/detection/images/detection/netbackground.png"));
    m_mask.resize(size_t(m_circle.sizeInBytes()));
}

void NetDetection::SetValue(float value)
{
    m_value = value;
    repaint();
}

void NetDetection::SetText(const QString &text)
{
    m_text = text;
    repaint();
}

// Uncovers the arc in four stages: up the left side, along the top to the middle, on to the right,
// then down the right side. Columns are counted in bytes, not pixels. A negative value hides as
// much as 0 does, and one above 1 hides nothing. A buffer smaller than bpl x rows is left
// untouched.
void NetDetection::MaskArc(std::vector<uchar> &bytes, int bpl, int rows, float value)
{
    if (bpl <= 0 || rows <= 0 || bytes.size() < size_t(bpl) * size_t(rows))
        return;
    const int half = bpl / 2;
    auto clear = [&](int row, int from, int to) {   // [from, to) of a row, kept inside it
        from = qBound(0, from, bpl);
        to = qBound(0, to, bpl);
        if (to > from)
            std::memset(bytes.data() + size_t(row) * bpl + from, 0, size_t(to - from));
    };
    // The limits are compared as doubles: 0.3f is slightly above 0.3 and falls into the second
    // stage, while 0.7f is slightly below 0.7 and stays in the third.
    const double v = value;
    if (v <= 0.3) {
        const float t = float(qMax(0.0, v) / 0.3);
        // With 200 rows and value 0.15, t is 0.5 and k is 70, so only the lowest 70 rows of the
        // left half stay.
        const int k = int(float(rows) * t * 7.0f / 10.0f);
        for (int r = 0; r < rows; ++r) {
            clear(r, half, bpl);
            if (r < rows - k)
                clear(r, 0, half);
        }
    } else if (v <= 0.5) {
        const float t = float((v - 0.3) / 0.2);
        // With bpl 800 and value 0.4, c is 100 + 100 = 200: bytes 0 to 199 of each row stay.
        const int c = int(float(bpl / 8) + float(bpl) * t / 4.0f);
        for (int r = 0; r < rows; ++r) {
            clear(r, half, bpl);
            clear(r, c, half);
        }
    } else if (v <= 0.7) {
        const float t = float((v - 0.5) / 0.2);
        // With bpl 800 and value 0.6, e is 400 + 100 = 500, so the left half and 100 bytes beyond
        // it stay.
        const int e = int(float(half) + float(bpl) * t / 4.0f);
        for (int r = 0; r < rows; ++r)
            clear(r, e, bpl);
    } else if (float(v) <= 1.0f) {
        const float t = float((v - 0.7) / 0.3);
        // With 200 rows and value 0.85, m is int(25 + 87.5) = 112, so the right half is hidden
        // from row 112 down; at 1 m reaches 200 and nothing is hidden.
        const int m = int(float(rows / 8) + float(rows) * t * 7.0f / 8.0f);
        for (int r = qMax(0, m); r < rows; ++r)
            clear(r, half, bpl);
    }
}

QStringList NetDetection::ScaleLabels() const
{
    const QString unit = m_unit == 1 ? QStringLiteral("Mb") : QStringLiteral("Kb");
    // A full scale of 5 gives "2.5"; for 2 the 'g' format prints "1", without a trailing zero.
    const float halfScale = RoundToDecimals(float(m_maxValue) / 2.0f, 1);
    return {QString::number(0) + unit, QString::number(double(halfScale), 'g', 6) + unit,
            QString::number(m_maxValue) + unit};
}

void NetDetection::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    const int W = width(), H = height();
    const QRect dial(int(W * 1.1 / 4), H / 6, m_background.width(), m_background.height());
    {
        // The scope ends this painter before the next one opens, as a widget takes only one active
        // painter at a time.
        QPainter painter(this);
        painter.drawPixmap(dial.topLeft(), m_background);
    }
    if (!m_circle.isNull()) {
        const int bpl = int(m_circle.bytesPerLine());
        const int rows = int(m_circle.sizeInBytes() / bpl);
        // MaskArc only erases, so each paint starts from the intact picture; otherwise a rising
        // value could not bring back what a lower one had hidden.
        std::memcpy(m_mask.data(), m_circle.constBits(), m_mask.size());
        MaskArc(m_mask, bpl, rows, m_value);
        // This image wraps m_mask without copying it, so the buffer must not be resized or freed
        // before the arc is drawn.
        const QImage arc(m_mask.data(), bpl / 4, rows, bpl, m_circle.format());
        QPainter painter(this);
        painter.drawImage(QRect(int(W * 1.1 / 4 + 6.0), H / 6 + 6, m_circle.width(), m_circle.height()), arc);
    }
    QPainter painter(this);
    QFont font(YaHei);
    painter.setPen(QColor("#009fe9"));
    const QStringList labels = ScaleLabels();
    font.setPixelSize(12);
    painter.setFont(font);
    painter.drawText(QPoint(dial.x() + 52, dial.y() + dial.height() - 3), labels[0]);
    painter.drawText(QPoint(dial.x() + dial.width() / 2 - 5, dial.y() + 45), labels[1]);
    painter.drawText(QPoint(dial.x() + dial.width() - 90, dial.y() + dial.height() - 3), labels[2]);
    font.setPixelSize(60);
    painter.setFont(font);
    const QPoint p(dial.x() + dial.width() / 3, dial.y() + 2 * (dial.height() / 3));
    painter.drawText(p, m_text);
    // Measured while the font is still at 60 pixels, so that the small unit lands just behind the
    // large figure.
    const int tw = QFontMetrics(font).horizontalAdvance(m_text);
    font.setPixelSize(20);
    painter.setFont(font);
    painter.drawText(QPoint(p.x() + tw + 4, p.y()), m_unit == 1 ? QStringLiteral("Mb") : QStringLiteral("Kb"));
}

// ---- DetectionLabel --------------------------------------------------------------------------

DetectionLabel::DetectionLabel(QWidget *parent, Qt::WindowFlags flags) : QLabel(parent, flags) {}

Detection::Detection(QWidget *parent) : QWidget(parent) {}

void Detection::paintEvent(QPaintEvent *event) { QWidget::paintEvent(event); }

// Mode 2 is an ordinary label, 0 centres the text with the state picture to its left, and 1 puts
// the picture at the left edge. Any other mode, including the initial -1, paints nothing.
void DetectionLabel::paintEvent(QPaintEvent *event)
{
    if (m_mode == 2) {
        QLabel::paintEvent(event);
        return;
    }
    if (m_mode != 0 && m_mode != 1)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QPixmap icon(m_normal ? QStringLiteral(":/detection/images/detection/micAndCameraNormal.png")
                                : QStringLiteral(":/detection/images/detection/uninform.png"));
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    if (m_mode == 0) {
        const int tw = painter.fontMetrics().horizontalAdvance(text());
        painter.drawText(rect(), Qt::AlignCenter, text());
        painter.drawPixmap(width() / 2 - tw / 2 - icon.width() - 3, 3, icon);
    } else {
        painter.drawPixmap(QRect(rect().x(), 2, 15, 15), icon);
        painter.drawText(QRect(icon.width() + 3, 0, width() - icon.width() - 3, height()), text());
    }
}

// ---- probes ----------------------------------------------------------------------------------

float GetPhysMemorySize()
{
    struct sysinfo info = {};
    if (sysinfo(&info) != 0) {
        blog(LOG_WARNING, "%s(%d)-<%s>: GetMemorySize: failed to get MemorySizeerror code: %lu", __FILE__, __LINE__,
             "GetPhysMemorySize", static_cast<unsigned long>(errno));
        return 0.0f;
    }
    // The kernel counts RAM in blocks of mem_unit bytes: 4194304 blocks of 4096 bytes come to
    // 16384 MB. Doubles keep the product from overflowing an integer.
    const double bytes = double(info.totalram) * double(info.mem_unit);
    return float(bytes) / 1048576.0f;
}

QStringList EnumGraphicsAdapters()
{
    QStringList names;
    obs_enter_graphics();
    if (gs_get_context()) {
        // The C callback cannot capture, so the list travels through param; returning true
        // continues the enumeration.
        gs_enum_adapters(
            [](void *param, const char *name, uint32_t) {
                if (name)
                    static_cast<QStringList *>(param)->append(QString::fromUtf8(name));
                return true;
            },
            &names);
        // The OpenGL back-end lists no adapters; its renderer names the one in use.
        if (names.isEmpty()) {
            // Needs the current GL context, so it must run before obs_leave_graphics.
            const auto *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
            if (renderer && *renderer)
                names << QString::fromUtf8(renderer);
        }
    }
    obs_leave_graphics();
    return names;
}

bool IsOfficeInstalled() { return OfficeConverter::Installed(); }
