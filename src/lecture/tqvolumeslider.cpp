/*
 * Shows the live level of an audio source in two painted widgets, an upright slider with a mute
 * button and a small horizontal bar. SetSource starts a feed that reports on the audio thread;
 * PostLevels hands each report to setLevels on the widget's thread, which stores it, asks for a
 * repaint and restarts a timer. If reports stop, the timer runs resetState and the picture
 * empties. The feed holds a bare pointer to its widget, so it must be dropped before the widget
 * goes.
 */
#include "lecture/tqvolumeslider.h"

#include <engine/volumelevels.h>

#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Audio thread: only posts the report to the widget's own thread.
template <typename Widget>
void PostLevels(void *data, const VolumeLevels::Report &report)
{
    const bool muted = report.muted;
    // The slot is looked up by name at run time, so each Widget needs a setLevels slot taking
    // three floats. The report's level lands in npeak and its peak in npeakHold. A muted source
    // still sends zeros, which empties the picture at once instead of after the timeout.
    QMetaObject::invokeMethod(static_cast<Widget *>(data), "setLevels", Qt::AutoConnection,
                              Q_ARG(float, muted ? 0.0f : report.magnitude), Q_ARG(float, muted ? 0.0f : report.level),
                              Q_ARG(float, muted ? 0.0f : report.peak));
}

} // namespace

TQVolumeSlider::TQVolumeSlider(QWidget *parent) : QSlider(Qt::Vertical, parent)
{
    setStyleSheet(QStringLiteral("QSlider::groove{margin-top: 10px;border-top: 5px solid;border-bottom: 40px solid;}"
                                 "QSlider::handle:vertical { \t\t height: 23px;\t\twidth: 23px;}"));
    setRange(0, 100);

    muteButton = new QPushButton;
    muteButton->setCheckable(true);
    muteButton->setStyleSheet(QStringLiteral("background-color: transparent;"));
    QIcon icon;
    icon.addFile(QStringLiteral(":/lecture/tq_lecture/novoice.png"), QSize(), QIcon::Selected, QIcon::On);
    icon.addFile(QStringLiteral(":/lecture/tq_lecture/voice.png"), QSize(), QIcon::Selected, QIcon::Off);
    muteButton->setIcon(icon);
    muteButton->setFixedSize(27, 27);
    muteButton->setIconSize(QSize(27, 27));

    auto *column = new QVBoxLayout(this);
    column->addStretch();
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(muteButton);
    row->addStretch();
    column->addLayout(row);

    connect(muteButton, &QPushButton::toggled, this, &TQVolumeSlider::MuteButtonToggled);
    resetTimer = new QTimer(this);
    connect(resetTimer, &QTimer::timeout, this, &TQVolumeSlider::resetState);
    resetState();
}

TQVolumeSlider::~TQVolumeSlider()
{
    volmeter.reset();   // before anything the feed could touch
}

void TQVolumeSlider::SetSource(OBSSource source_)
{
    // Dropping the old feed first keeps two from running at once, since make_unique builds the new
    // one before the assignment frees the old.
    volmeter.reset();
    source = source_;
    volmeter = std::make_unique<VolumeLevels>(source, PostLevels<TQVolumeSlider>, this);
}

void TQVolumeSlider::SetMuteChecked(bool checked) { muteButton->setChecked(checked); }
bool TQVolumeSlider::MuteChecked() const { return muteButton->isChecked(); }

void TQVolumeSlider::setLevels(float nmag, float npeak, float npeakHold)
{
    mag = nmag;
    peak = npeak;
    peakHold = npeakHold;
    update();
    resetTimer->stop();
    resetTimer->start(ResetIntervalMs);
}

void TQVolumeSlider::resetState()
{
    setLevels(0, 0, 0);
    // setLevels has just restarted the timer; without this stop an idle widget would reset and
    // repaint every second.
    resetTimer->stop();
}

QRect TQVolumeSlider::LevelColumn(const QRect &groove)
{
    QRect column = groove;
    // For a groove of 65 by 220 the side is 27, so the column comes out 65 - 54 = 11 wide and 220
    // - 15 - 43 = 162 high.
    const int side = (groove.width() - 10) / 2;
    column.setLeft(column.left() + side);
    column.setRight(column.right() - side);
    column.setTop(column.top() + 15);
    column.setBottom(column.bottom() - 43);
    return column;
}

QRect TQVolumeSlider::FillRect(const QRect &column, float level)
{
    QRect fill = column;
    // Only the top moves, so the fill grows from the bottom: in a column 162 high a level of 0.25
    // lowers the top by int(121.5) = 121 and leaves 41 rows.
    fill.setTop(column.top() + int(column.height() * (1 - level)));
    return fill;
}

QRect TQVolumeSlider::GrooveRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
}

QRect TQVolumeSlider::HandleRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

void TQVolumeSlider::paintEvent(QPaintEvent *event)
{
    QSlider::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opaque fill hides what QSlider drew, so the column and the handle are painted afresh
    // from here on.
    painter.fillRect(rect(), QColor(QStringLiteral("#ffffff")));
    painter.setPen(QPen(QColor(QStringLiteral("#5680a6")), 5));
    painter.drawRect(rect().adjusted(1, 1, -1, -1));

    const QRect column = LevelColumn(GrooveRect());
    painter.drawPixmap(column, QPixmap(QStringLiteral(":/lecture/tq_lecture/class/volumn_slider_bg.png")));
    const QRect fill = FillRect(column, peak);
    if (fill.height() > 0) {
        const QPixmap foreground(QStringLiteral(":/lecture/tq_lecture/class/volumn_slider_fg.png"));
        painter.drawPixmap(fill, foreground, fill);
    }
    const QPixmap handle(QStringLiteral(":/lecture/tq_lecture/class/volumn_slider_button.png"));
    QRect handleRect(QPoint(), handle.size());
    // Centring on the style's handle rectangle lets the picture follow the slider's value whatever
    // its own size.
    handleRect.moveCenter(HandleRect().center());
    painter.drawPixmap(handleRect, handle);
}

TQVolumeMeter::TQVolumeMeter(QWidget *parent) : QWidget(parent)
{
    setFixedSize(80, 30);
    resetTimer = new QTimer(this);
    connect(resetTimer, &QTimer::timeout, this, &TQVolumeMeter::resetState);
    resetState();
}

TQVolumeMeter::~TQVolumeMeter() { volmeter.reset(); }

void TQVolumeMeter::SetSource(OBSSource source_)
{
    volmeter.reset();
    source = source_;
    volmeter = std::make_unique<VolumeLevels>(source, PostLevels<TQVolumeMeter>, this);
}

void TQVolumeMeter::setLevels(float nmag, float npeak, float npeakHold)
{
    mag = nmag;
    peak = npeak;
    peakHold = npeakHold;
    update();
    resetTimer->stop();
    resetTimer->start(TQVolumeSlider::ResetIntervalMs);
}

void TQVolumeMeter::resetState()
{
    setLevels(0, 0, 0);
    resetTimer->stop();
}

void TQVolumeMeter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPixmap trumpet(QStringLiteral(":/lecture/tq_lecture/meter_trumpet.png"));
    const QPixmap background(QStringLiteral(":/lecture/tq_lecture/meter_background.png"));
    painter.drawPixmap(0, (height() - trumpet.height()) / 2, trumpet);
    const QPoint barAt(trumpet.width() + 2, (height() - background.height()) / 2);
    painter.drawPixmap(barAt, background);
    if (peak > 0) {
        const QPixmap foreground(QStringLiteral(":/lecture/tq_lecture/meter_foreground.png"));
        // The bar's length follows mag, while peak decides whether it is drawn; a picture 40 wide
        // at mag 0.5 shows its left 20 columns, unscaled.
        const int width = int(foreground.width() * mag);
        painter.drawPixmap(barAt, foreground, QRect(0, 0, width, foreground.height()));
    }
}
