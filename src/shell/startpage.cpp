/*
 * Draws a frameless start window by hand: a timer advances the angle and requests a repaint, and
 * paintEvent lays out the picture, the turned indicator and the text from the current size.
 */
#include "shell/startpage.h"

#include "ui_startpage.h"

#include <widgets/screenfit.h>

#include <QGuiApplication>
#include <QPainter>
#include <QTimer>

namespace TQ {

StartPage::StartPage(QWidget *parent) : QWidget(parent), ui(new Ui::StartPage)
{
    ui->setupUi(this);
    QFont pageFont = font();
    pageFont.setPixelSize(20);
    setFont(pageFont);

    m_background.load(":/lecture/tq_lecture/class/start_page.png");
    m_indicator.load(":/lecture/tq_lecture/class/start_page_waiting.png");
    m_text = QString::fromUtf8("Voren正在努力加载中,请耐心等待...");
    // Measured after setFont, because paintEvent centres the text by this width and draws it with
    // the same font.
    m_textWidth = QFontMetrics(font()).horizontalAdvance(m_text);

    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);

    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &StartPage::Rotate);
    timer->start(RotateIntervalMs);
}

StartPage::~StartPage() { delete ui; }

void StartPage::Rotate()
{
    // Wraps at a full turn: 330 + 30 gives 0, so twelve ticks of 120 ms make one turn in 1.44 s.
    m_angle = double((int(m_angle) + 30) % 360);
    update();
}

void StartPage::on_pushButton_minimize_clicked() { showMinimized(); }

void StartPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), m_background);

    const int top = 360;
    const int iw = m_indicator.width();
    const int ih = m_indicator.height();
    // Centres indicator, 15 pixel gap and text as one block: with width 600, indicator 40 and text
    // 345, left is 100 and the text runs from 155 to 500.
    const int left = (width() - iw - 15 - m_textWidth) / 2;

    painter.save();
    // The origin moves to the indicator's centre so that it turns in place; restore() then gives
    // the text and frame unrotated coordinates.
    painter.translate(left + iw / 2, top + ih / 2);
    painter.rotate(m_angle);
    painter.drawPixmap(QRect(-iw / 2, -ih / 2, iw, ih), m_indicator);
    painter.restore();

    painter.setPen(QColor("#88888888"));
    painter.drawText(QRectF(QPointF(left + iw + 15, top), QPointF(width() - left, top + ih)), m_text, QTextOption());

    painter.setPen(QColor("#44888888"));
    // A one pixel pen draws the right and bottom edges just outside the rectangle, so it is shrunk
    // by one to stay visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void StartPage::ShowCentred()
{
    const QRect area = FreeAreaOf(QGuiApplication::primaryScreen());
    if (!area.isEmpty())
        move(area.center() - rect().center());
    show();
}

} // namespace TQ
