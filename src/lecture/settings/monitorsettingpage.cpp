/*
 * Shows live figures about the stream and the engine as text labels. UpdateStatus drives the three
 * stream figures, each of which takes its own fresh reading through ReadCounters, while the real
 * render rate comes from the page's timer and the CPU usage is passed in. The target rate is read
 * once at construction and afterwards changes only through OnRenderRateChanged. The upload rate
 * alone needs state between calls: a baseline that lasts as long as the stream does.
 */
#include "lecture/settings/monitorsettingpage.h"

#include "lecture/settings/settingform_p.h"
#include "lecture/settings/settingpagestyle_p.h"

#include <lecture/lecturestream.h>

#include <engine/obsbasic.h>
#include <shell/obsapp.h>

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

#include <util/platform.h>

using settingform::Placed;

// Plain pointers to the labels; the texts set here are what shows until the first update.
class Ui_MonitorSettingPage {
public:
    QLabel *label_7;
    QLabel *label_kbps;
    QLabel *label_8;
    QLabel *label_drop_frames;
    QLabel *label_9;
    QLabel *label_defer;
    QLabel *render;
    QLabel *label_real_render_rate;
    QLabel *render_2;
    QLabel *label_target_render_rate;
    QLabel *label_10;
    QLabel *label_cpu_usage;

    void setupUi(QWidget *page)
    {
        page->setObjectName(QStringLiteral("MonitorSettingPage"));
        page->resize(647, 427);
        page->setStyleSheet(SettingPageStyle());
        label_7 = Placed<QLabel>(page, "label_7", QRect(40, 20, 61, 20));
        label_kbps = Placed<QLabel>(page, "label_kbps", QRect(110, 20, 141, 20));
        label_8 = Placed<QLabel>(page, "label_8", QRect(40, 60, 41, 20));
        label_drop_frames = Placed<QLabel>(page, "label_drop_frames", QRect(110, 60, 361, 20));
        label_9 = Placed<QLabel>(page, "label_9", QRect(40, 100, 61, 20));
        label_defer = Placed<QLabel>(page, "label_defer", QRect(110, 100, 161, 20));
        render = Placed<QLabel>(page, "render", QRect(40, 140, 81, 20));
        label_real_render_rate = Placed<QLabel>(page, "label_real_render_rate", QRect(130, 140, 81, 20));
        render_2 = Placed<QLabel>(page, "render_2", QRect(230, 140, 81, 20));
        label_target_render_rate = Placed<QLabel>(page, "label_target_render_rate", QRect(320, 140, 101, 20));
        label_10 = Placed<QLabel>(page, "label_10", QRect(40, 180, 61, 20));
        label_cpu_usage = Placed<QLabel>(page, "label_cpu_usage", QRect(100, 180, 151, 20));

        auto tr = [](const char *text) { return QCoreApplication::translate("MonitorSettingPage", text); };
        page->setWindowTitle(tr("Form"));
        label_7->setText(tr("上传速率："));
        label_kbps->setText(tr("0KB/s"));
        label_8->setText(tr("丢帧："));
        label_drop_frames->setText(tr("0（0%）"));
        label_9->setText(tr("输出延迟："));
        label_defer->setText(tr("0s"));
        render->setText(tr("实际渲染帧率："));
        label_real_render_rate->setText(tr("0/s"));
        render_2->setText(tr("目标渲染帧率："));
        label_target_render_rate->setText(tr("0/s"));
        label_10->setText(tr("CPU："));
        label_cpu_usage->setText(tr("0%"));
        QMetaObject::connectSlotsByName(page);
    }
};

// The engine member is declared before the stream, so it is already set when CreateEngineStream
// receives it. Without an engine or configuration, num stays 0 and the target reads "0/s".
MonitorSettingPage::MonitorSettingPage(QWidget *parent)
    : QWidget(parent), ui(new Ui_MonitorSettingPage), renderRateTimer(new QTimer(this)),
      engine(GetApp() ? GetApp()->GetBasic() : nullptr), stream(CreateEngineStream(engine))
{
    ui->setupUi(this);
    connect(renderRateTimer, &QTimer::timeout, this, &MonitorSettingPage::UpdateRealRenderRate);
    uint32_t num = 0, den = 1;
    if (engine && engine->Config())
        engine->GetFPSInteger(num, den);
    ui->label_target_render_rate->setText(QStringLiteral("%1/s").arg(num));
}

MonitorSettingPage::~MonitorSettingPage() { delete ui; }

bool MonitorSettingPage::IsRenderRateTimerActive() const { return renderRateTimer->isActive(); }

// False means either no active stream or no readable counters; the callers treat both as no
// stream.
bool MonitorSettingPage::ReadCounters(StreamCounters &counters) const
{
    return stream->StreamingActive() && stream->ReadCounters(counters);
}

void MonitorSettingPage::UpdateStatus()
{
    UpdateBandwidth();
    UpdateDroppedFrames();
    UpdateDeferTime();
}

void MonitorSettingPage::UpdateCPUUsage(double d)
{
    ui->label_cpu_usage->setText(QString::number(d, 'f', 1) + QStringLiteral("% "));
}

void MonitorSettingPage::UpdateRealRenderRate()
{
    // The engine is held by plain pointer, so it must outlive the timer's ticks.
    const int rate = engine ? engine->GetRealRenderRate() : 0;
    ui->label_real_render_rate->setText(QStringLiteral("%1/s").arg(rate));
}

// The counters before the page opened are not this page's: its first tick only takes a baseline.
void MonitorSettingPage::UpdateBandwidth()
{
    StreamCounters counters;
    const bool streaming = ReadCounters(counters);
    const uint64_t now = os_gettime_ns();
    // A rate needs two readings, so the first one is only stored and the label keeps its text.
    if (streaming && !hasBaseline) {
        bandwidth.ResetBandwidth(now, counters.totalBytes);
        hasBaseline = true;
        return;
    }
    // Cleared when the stream stops, so that the next stream takes a baseline of its own instead
    // of being measured against the old one's byte count.
    hasBaseline = streaming;
    // No value means there is no new figure yet, and the label keeps the last one.
    if (const std::optional<double> rate = bandwidth.SampleBandwidth(streaming, counters.totalBytes, now))
        ui->label_kbps->setText(StreamStatistics::BandwidthText(*rate));
}

void MonitorSettingPage::UpdateDroppedFrames()
{
    StreamCounters counters;
    double percent = 0.0;
    if (ReadCounters(counters)) {
        // Before the first frame there is nothing to divide by, so the label stays as it is.
        // Later, 5 dropped of 200 frames give 2.5; without a stream both figures go back to zero.
        if (counters.totalFrames == 0)
            return;
        percent = double(counters.framesDropped) / double(counters.totalFrames) * 100.0;
    } else {
        counters.framesDropped = 0;
    }
    ui->label_drop_frames->setText(
        QString::fromUtf8("(总丢帧：%1)(百分比:%2%) ").arg(counters.framesDropped).arg(percent, 0, 'f', 1));
}

void MonitorSettingPage::UpdateDeferTime()
{
    StreamCounters counters;
    // The counter is in microseconds: 1500000 shows as "1.50".
    const double seconds = ReadCounters(counters) ? double(counters.deferTimeUs) / 1000000.0 : 0.0;
    ui->label_defer->setText(QString::number(seconds, 'f', 2) + QLatin1Char(' '));
}

// The first tick comes a full interval after the start, so until then the label shows its previous
// figure.
void MonitorSettingPage::StartTimer(bool start)
{
    if (start)
        renderRateTimer->start(RenderRateIntervalMs);
    else
        renderRateTimer->stop();
}

// The value arrives ready to show, unit included, as in "25/s".
void MonitorSettingPage::OnRenderRateChanged(QString value) { ui->label_target_render_rate->setText(value); }
