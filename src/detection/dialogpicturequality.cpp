/*
 * Edits the contrast, brightness and saturation of a camera source's color filter while the
 * picture is running. The inner dialog finds or creates the filter, loads its values into the
 * sliders and only then connects them, so from there on each slider move is written straight to
 * the filter. The outer frame embeds that dialog and decides how it ends: accepting leaves the
 * filter as it stands, cancelling has the inner dialog write the opening values back. Both ways
 * clear the shared open flag and delete the frame later, from the event loop.
 */
#include "detection/dialogpicturequality.h"

#include <widgets/stylesheet.h>
#include <widgets/tqdialogform.h>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

// Set to 1 by the frame's constructor without being tested there, so keeping to a single dialog is
// up to the code that opens it.
int DialogPictureQualityFromTQDialog::s_isOpen = 0;

namespace {

// These keys serve twice: as names of the filter's properties, which give the slider ranges, and
// as names of its settings, which hold the values.
const char *const Contrast = "contrast";
const char *const Brightness = "brightness";
const char *const Saturation = "saturation";

} // namespace

DialogPictureQuality::DialogPictureQuality(OBSSource cameraSource, QWidget *parent) : QDialog(parent), source(cameraSource)
{
    setObjectName(QStringLiteral("DialogPictureQuality"));
    setWindowTitle(tr("Dialog"));
    resize(613, 365);
    auto *layout = new QVBoxLayout(this);
    auto *backRow = new QHBoxLayout;
    pushButtonBack = new QPushButton(tr("back to home page"), this);
    pushButtonBack->setObjectName(QStringLiteral("pushButtonBack"));
    pushButtonBack->setFlat(true);
    backRow->addWidget(pushButtonBack);
    backRow->addStretch();
    layout->addLayout(backRow);
    auto *supportRow = new QHBoxLayout;
    supportRow->addStretch();
    labelSupport = new QLabel(tr("Adjust the Camera effect"), this);
    labelSupport->setObjectName(QStringLiteral("labelSupport"));
    labelSupport->setMaximumHeight(30);
    supportRow->addWidget(labelSupport);
    supportRow->addStretch();
    layout->addLayout(supportRow);
    auto *containerRow = new QHBoxLayout;
    containerRow->addStretch();
    auto *container = new QWidget(this);
    container->setObjectName(QStringLiteral("widgetContainer_support"));
    container->setMinimumSize(450, 150);
    auto *sliders = new QVBoxLayout(container);
    sliders->setContentsMargins(20, 9, 9, 9);
    auto sliderRow = [container, sliders](const char *labelName, const QString &text, const char *sliderName) {
        auto *row = new QHBoxLayout;
        auto *label = new QLabel(text, container);
        label->setObjectName(QString::fromLatin1(labelName));
        label->setMinimumSize(90, 29);
        row->addWidget(label);
        auto *slider = new QSlider(Qt::Horizontal, container);
        slider->setObjectName(QString::fromLatin1(sliderName));
        // Only a starting range, 0 to 50; LoadFilterValues replaces it with the filter's own when
        // there is a filter with that property.
        slider->setMaximum(50);
        row->addWidget(slider);
        sliders->addLayout(row);
        return slider;
    };
    horizontalSliderBright = sliderRow("labelBright", tr("<html><head/><body><p align=\"right\">Bright </p></body></html>"),
                                       "horizontalSliderBright");
    horizontalSliderContrast =
        sliderRow("labelContrast", tr("<html><head/><body><p align=\"right\"> Contrast   </p></body></html>"),
                  "horizontalSliderContrast");
    horizontalSliderSaturation =
        sliderRow("labelSaturation", tr("<html><head/><body><p align=\"right\">Saturation</p></body></html>"),
                  "horizontalSliderSaturation");
    containerRow->addWidget(container);
    containerRow->addStretch();
    layout->addLayout(containerRow);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    pushButtonOk = new QPushButton(tr("Ok"), this);
    pushButtonOk->setObjectName(QStringLiteral("pushButtonOk"));
    pushButtonOk->setMinimumSize(85, 35);
    buttons->addWidget(pushButtonOk);
    pushButtonCancel = new QPushButton(tr("Cancel"), this);
    pushButtonCancel->setObjectName(QStringLiteral("pushButtonCancel"));
    pushButtonCancel->setMinimumSize(85, 35);
    buttons->addWidget(pushButtonCancel);
    buttons->addStretch();
    layout->addLayout(buttons);

    LoadStyleSheet(this, QStringLiteral(":/qss/qss/detection/DialogPictureQuality.qss"));

    filter = OBSSource(obs_source_get_filter_by_name(source, "color_filter"));
    obs_source_release(filter);   // the handle above holds its own reference
    // Logged before the creation below, so it tells whether the source already had the filter.
    blog(LOG_INFO, filter ? "color_filter exit" : "color_filter is not exit");
    if (!filter && source) {
        // With no settings passed, the new filter starts from its defaults, and those become the
        // opening values. Cancel restores values only, so the filter itself stays on the source.
        filter = OBSSource(obs_source_create("color_filter", "color_filter", nullptr, nullptr));
        obs_source_release(filter);
        if (filter)
            obs_source_filter_add(source, filter);
    }
    // Must come before the connections: setValue emits valueChanged, and ChangedSpliter writes all
    // three sliders, so loading the first would overwrite the two settings not yet read.
    LoadFilterValues();
    connect(horizontalSliderBright, &QSlider::valueChanged, this, &DialogPictureQuality::ChangedSpliter);
    connect(horizontalSliderContrast, &QSlider::valueChanged, this, &DialogPictureQuality::ChangedSpliter);
    connect(horizontalSliderSaturation, &QSlider::valueChanged, this, &DialogPictureQuality::ChangedSpliter);
    pushButtonBack->hide();
}

DialogPictureQuality::~DialogPictureQuality() = default;

// Sliders hold whole numbers, so settings are shown in hundredths: 0.25 becomes position 25, and a
// minimum of -1.0 becomes -100. Without a filter the sliders keep their starting range and the
// opening values stay 0.
void DialogPictureQuality::LoadFilterValues()
{
    if (!filter)
        return;
    // obs_source_get_settings returns a counted reference and OBSData adds its own, so the first
    // is released at once.
    OBSData settings(obs_source_get_settings(filter));
    obs_data_release(settings);
    obs_properties_t *properties = obs_source_properties(filter);
    auto load = [&](const char *name, QSlider *slider, double &atOpening) {
        obs_property_t *property = obs_properties_get(properties, name);
        if (property) {
            // The range goes in before the value, since QSlider clamps setValue to the range it
            // has at that moment.
            slider->setMinimum(int(obs_property_float_min(property) * 100));
            slider->setMaximum(int(obs_property_float_max(property) * 100));
            slider->setSingleStep(int(obs_property_float_step(property) * 100));
        }
        atOpening = obs_data_get_double(settings, name);
        slider->setValue(int(atOpening * 100));
    };
    load(Contrast, horizontalSliderContrast, contrastAtOpening);
    load(Brightness, horizontalSliderBright, brightnessAtOpening);
    load(Saturation, horizontalSliderSaturation, saturationAtOpening);
    // The property list belongs to the caller, and the properties looked up in it die with it, so
    // it goes after the last load.
    obs_properties_destroy(properties);
}

// Ignores which slider moved and writes all three back as value / 100, so position 25 gives 0.25.
void DialogPictureQuality::ChangedSpliter(int)
{
    if (!filter)
        return;
    OBSData settings(obs_source_get_settings(filter));
    obs_data_release(settings);
    obs_data_set_double(settings, Contrast, double(float(horizontalSliderContrast->value()) / 100.0f));
    obs_data_set_double(settings, Brightness, double(float(horizontalSliderBright->value()) / 100.0f));
    obs_data_set_double(settings, Saturation, double(float(horizontalSliderSaturation->value()) / 100.0f));
    obs_source_update(filter, settings);
}

// Writes the stored doubles instead of going through the sliders, which keep only hundredths: an
// opening 1.256 sits at 125 and would come back as 1.25. The sliders themselves don't move.
void DialogPictureQuality::RestoreOpeningValues()
{
    if (!filter)
        return;
    OBSData settings(obs_source_get_settings(filter));
    obs_data_release(settings);
    obs_data_set_double(settings, Contrast, contrastAtOpening);
    obs_data_set_double(settings, Brightness, brightnessAtOpening);
    obs_data_set_double(settings, Saturation, saturationAtOpening);
    obs_source_update(filter, settings);
}

DialogPictureQualityFromTQDialog::DialogPictureQualityFromTQDialog(OBSSource source, QWidget *parent) : TQDialog(parent)
{
    s_isOpen = 1;
    dialog = new DialogPictureQuality(source, nullptr);
    auto *layout = new QVBoxLayout(ui->widget_Container);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding it to the layout reparents the dialog to the container, which then owns it and shows
    // it embedded instead of as a window.
    layout->addWidget(dialog);
    ui->label_Title->setText(tr("DeviceDetection"));
    ui->label_Title->setStyleSheet(QStringLiteral("font: 15px \"微软雅黑\";background-color: #4c4c4c; color: #ffffff;"));
    ui->widget_menu->setStyleSheet(QStringLiteral("QWidget{background-color: #4c4c4c; border-bottom: 1px solid #4c4c4c;}"));
    ui->btnMenu_Close->setStyleSheet(QStringLiteral(
        "#btnMenu_Close{background-image: url(:/lecture/tq_lecture/class/setting_close.png);background-repeat: "
        "no-repeat;background-position: center;}#btnMenu_Close:hover{background-image: "
        "url(:/tq_images/close_h.png);background-color: #3995de;}"));
    connect(dialog->pushButtonCancel, &QPushButton::clicked, this, &DialogPictureQualityFromTQDialog::Cancel);
    connect(dialog->pushButtonOk, &QPushButton::clicked, this, &DialogPictureQualityFromTQDialog::Ok);
    // Closing from the title bar counts as OK: the changed values stay.
    connect(ui->btnMenu_Close, &QPushButton::clicked, this, &DialogPictureQualityFromTQDialog::Ok);
    // Esc inside reaches the inner dialog, which would only hide itself: it is Cancel.
    connect(dialog, &QDialog::rejected, this, &DialogPictureQualityFromTQDialog::Cancel);
}

// Esc on the frame hides it without OK or Cancel, which would leave s_isOpen set: it is Cancel.
void DialogPictureQualityFromTQDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        Cancel();
        return;
    }
    TQDialog::keyPressEvent(event);
}

DialogPictureQualityFromTQDialog::~DialogPictureQualityFromTQDialog()
{
    // Covers a frame destroyed without Ok or Cancel, for instance by its parent.
    s_isOpen = 0;
    emit deleteDialog();
}

void DialogPictureQualityFromTQDialog::Ok()
{
    // Deferred because this slot runs inside the clicked signal of a button the frame contains;
    // deleting at once would destroy the sender in mid-signal.
    deleteLater();
    s_isOpen = 0;
}

void DialogPictureQualityFromTQDialog::Cancel()
{
    // The values go back while the inner dialog, which holds them and the filter, still exists.
    if (dialog)
        dialog->RestoreOpeningValues();
    deleteLater();
    s_isOpen = 0;
}
