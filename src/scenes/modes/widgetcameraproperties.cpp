/*
 * Shows the sizes and frame rates a camera offers and passes each choice to the camera manager.
 * RefreshPropertiess takes the source, fills the size list from the device's capabilities, then
 * lets RefreshComboBoxFPS list the rates that fit the source's current size. Each of them blocks
 * the signals of the box it fills, so that filling a list is not mistaken for a choice. Sizes
 * travel as text and rates as frame intervals.
 */
#include "scenes/modes/widgetcameraproperties.h"

#include <engine/camera/cameramanage.h>
#include <obs-ext/obs-ext.h>

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

#include <util/base.h>

namespace {

struct Rate {
    const char *text;
    int interval;   // 100 ns units
};
// A second has 10,000,000 units, so 30 frames give 10000000 / 30 = 333333, rounded down. The list
// box shows the rates in this order, fastest first.
constexpr Rate Rates[] = {{"30", 333333}, {"25", 400000}, {"20", 500000}, {"15", 666666}, {"10", 1000000}, {"5", 2000000}};

QString ReadString(const OBSSource &source, const char *name)
{
    obs_runtime_property_t *property = obs_source_get_property(source, name);
    // The value is copied into the QString before the property it came from is destroyed.
    const QString value = QString::fromStdString(property_str_get(property));
    property_destroy(property);
    return value;
}

long long ReadInt(const OBSSource &source, const char *name)
{
    obs_runtime_property_t *property = obs_source_get_property(source, name);
    const long long value = property_int_get(property);
    property_destroy(property);
    return value;
}

void LogCapability(const DirectShow::VideoInfo &cap, const char *function)
{
    blog(400, "%s(%d)-<%s>: format=%d, granularityCX=%d, granularityCY=%d, minCX=%d, maxCX=%d, minCY=%d, maxCY=%d\n",
         __FILE__, __LINE__, function, cap.format, cap.granularityCX, cap.granularityCY, cap.minCX, cap.maxCX, cap.minCY,
         cap.maxCY);
    // The casts make the intervals match %lld whatever integer type the capability uses.
    blog(400, "%s(%d)-<%s>: minInterval=%lld , maxInterval=%lld", __FILE__, __LINE__, function, (long long)cap.minInterval,
         (long long)cap.maxInterval);
    blog(400, "%s(%d)-<%s>: minInterval=%lld, maxInterval=%lld \n", __FILE__, __LINE__, function,
         (long long)cap.minInterval, (long long)cap.maxInterval);
}

QLabel *FormLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setMinimumSize(0, 30);
    return label;
}

QComboBox *FormCombo(QWidget *parent, const char *name)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setMinimumSize(150, 30);
    return combo;
}

} // namespace

WidgetCameraProperties::WidgetCameraProperties(CameraManage *cameras, const OBSSource &source, QWidget *parent)
    : QWidget(parent), cameras(cameras)
{
    setObjectName(QStringLiteral("WidgetCameraProperties"));
    resize(296, 167);
    setWindowTitle(QStringLiteral("WidgetCameraProperties"));
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    auto *formLayout = new QFormLayout;
    formLayout->setObjectName(QStringLiteral("formLayout"));
    formLayout->setSpacing(6);
    formLayout->setHorizontalSpacing(12);   // a caption's last character does not lean on its box
    verticalLayout->addLayout(formLayout);
    labelCameraDeviceName = FormLabel(this, "labelCameraDeviceName", QStringLiteral("CameraDeviceName"));
    formLayout->addRow(FormLabel(this, "labelCameraDevice", tr("设备名")), labelCameraDeviceName);
    comboBoxResolution = FormCombo(this, "comboBoxResolution");
    formLayout->addRow(FormLabel(this, "labelResolution", tr("分辨率")), comboBoxResolution);
    comboBoxFPS = FormCombo(this, "comboBoxFPS");
    formLayout->addRow(FormLabel(this, "labelFPS", tr("输出帧率")), comboBoxFPS);
    labelVideoFormat = FormLabel(this, "labelVideoFormat", tr("输出格式"));
    comboBoxVideoFormat = FormCombo(this, "comboBoxVideoFormat");
    formLayout->addRow(labelVideoFormat, comboBoxVideoFormat);

    // Runs before the connections below, so opening the panel sends nothing to the camera. With a
    // null source the lists stay empty.
    RefreshPropertiess(source);
    connect(comboBoxResolution, &QComboBox::currentTextChanged, this, &WidgetCameraProperties::OnResolutionCurrentTextChanged);
    connect(comboBoxFPS, &QComboBox::currentTextChanged, this, &WidgetCameraProperties::OnComboBoxFPSChanged);
    labelVideoFormat->hide();
    comboBoxVideoFormat->hide();
}

WidgetCameraProperties::~WidgetCameraProperties() = default;

// A ratio within 0.01 of 16/9 gets the mark: 1366x768 (1.7786 against 1.7778) does, 640x480
// (1.3333) does not. The space after the size is there in both cases, because readers cut the text
// at it and findText compares whole texts. A zero height skips the division.
QString WidgetCameraProperties::ResolutionText(int width, int height)
{
    QString text = QString("%1x%2 ").arg(width).arg(height);
    if (height != 0 && std::fabs(16.0f / 9.0f - float(width) / float(height)) <= 0.01f)
        text += QStringLiteral("(16 : 9)");
    return text;
}

// "1280x720 (16 : 9)" is cut to "1280x720", then split into 1280 and 720. Without an "x" the first
// and last pieces are the same, so both numbers come out equal; an empty text gives 0 and 0.
void WidgetCameraProperties::ReadResolution(const QString &text, int &width, int &height)
{
    const QStringList pieces = text.section(' ', 0, 0).split('x');
    width = pieces.first().toInt();
    height = pieces.last().toInt();
}

// Both ends of the range count. A range of 333333 to 1000000 gives 30, 25, 20, 15 and 10; the
// 2000000 of rate 5 is too long.
QList<QPair<QString, int>> WidgetCameraProperties::RatesWithin(long long minInterval, long long maxInterval)
{
    QList<QPair<QString, int>> rates;
    for (const Rate &rate : Rates)
        if (minInterval <= rate.interval && rate.interval <= maxInterval)
            rates << qMakePair(QString::fromLatin1(rate.text), rate.interval);
    return rates;
}

// A null source changes nothing: the panel keeps the earlier source and its lists.
void WidgetCameraProperties::RefreshPropertiess(OBSSource newSource)
{
    if (!newSource) {
        qWarning("source is null in ReloadProperties !");
        return;
    }
    source = newSource;
    labelCameraDeviceName->setText(QString::fromUtf8(obs_source_get_name(source)));
    {
        // Clearing the box and adding its first entry both change the current text, which would
        // otherwise send a size to the camera during a refresh.
        const QSignalBlocker blocker(comboBoxResolution);
        comboBoxResolution->clear();
        const DirectShow::VideoDevice device = cameras->videoDeviceOfSource(source);
        const QString resolution = ReadString(source, "Resolution");
        for (const DirectShow::VideoInfo &cap : device.caps) {
            comboBoxResolution->addItem(ResolutionText(cap.minCX, cap.minCY));
            LogCapability(cap, "WidgetCameraProperties::RefreshPropertiess");
        }
        // Without a stored size the last capability is shown; with no capabilities the index is
        // -1, so nothing is selected.
        if (resolution.isEmpty()) {
            comboBoxResolution->setCurrentIndex(comboBoxResolution->count() - 1);
        } else {
            int width = 0, height = 0;
            ReadResolution(resolution, width, height);
            // The stored size is rebuilt through ResolutionText, so that "1280x720" finds the
            // entry "1280x720 (16 : 9)". If the device does not offer it, the first entry stays
            // current.
            const int index = comboBoxResolution->findText(ResolutionText(width, height));
            if (index >= 0)
                comboBoxResolution->setCurrentIndex(index);
        }
    }
    // Comes after the member source is set, because the rates are read from it.
    RefreshComboBoxFPS();
}

void WidgetCameraProperties::RefreshComboBoxFPS()
{
    if (!source)
        return;
    const DirectShow::VideoDevice device = cameras->videoDeviceOfSource(source);
    const QString resolution = ReadString(source, "Resolution");
    // -1 means that no capability has the current size; the rate list then stays empty.
    long long minInterval = -1, maxInterval = -1;
    for (const DirectShow::VideoInfo &cap : device.caps) {
        // The stored text is compared with the bare size, without the ratio mark. If several
        // capabilities share a size, the first one decides the range.
        if (ResolutionText(cap.minCX, cap.minCY).section(' ', 0, 0) == resolution) {
            minInterval = cap.minInterval;
            maxInterval = cap.maxInterval;
            break;
        }
    }
    const QSignalBlocker blocker(comboBoxFPS);
    comboBoxFPS->clear();
    const long long current = ReadInt(source, "FrameInterval");
    blog(400, "%s(%d)-<%s>: minInterval=%lld , maxInterval=%lld", __FILE__, __LINE__,
         "WidgetCameraProperties::RefreshComboBoxFPS", minInterval, maxInterval);
    blog(400, "%s(%d)-<%s>: minInterval=%lld, maxInterval=%lld \n", __FILE__, __LINE__,
         "WidgetCameraProperties::RefreshComboBoxFPS", minInterval, maxInterval);
    if (minInterval >= 0)
        for (const auto &rate : RatesWithin(minInterval, maxInterval))
            comboBoxFPS->addItem(rate.first, rate.second);
    // Selects by interval, not by text: a stored 400000 selects "25". An interval outside the list
    // gives -1, which shows no rate instead of a wrong one. The cast to int matches the type
    // stored with the entries.
    comboBoxFPS->setCurrentIndex(comboBoxFPS->findData(QVariant(int(current)), Qt::UserRole, Qt::MatchExactly));
}

void WidgetCameraProperties::OnResolutionCurrentTextChanged(QString text)
{
    int width = 0, height = 0;
    ReadResolution(text, width, height);
    // Stops the empty text that the box reports when it has no current entry, since it reads as 0
    // by 0.
    if (width < 2 || height < 2)
        return;
    cameras->setResolution(cameras->cameraIdOfSource(source), text);
}

// The text is ignored; the interval stored with the entry is what the camera manager gets.
void WidgetCameraProperties::OnComboBoxFPSChanged(QString)
{
    cameras->setFrameInterval(cameras->cameraIdOfSource(source), comboBoxFPS->currentData(Qt::UserRole).toInt());
}

void WidgetCameraProperties::Close()
{
    close();
    // Drops the panel's reference to the source. RefreshComboBoxFPS then does nothing until
    // RefreshPropertiess brings a new source.
    source = nullptr;
}
