/*
 * Shows two level sliders and a switch for a source's suppression filter and writes the user's
 * changes back to it. The constructor builds the form, looks up the filter and then loads its
 * values into the controls, in that order. Slider changes from the user, from the revert button
 * and from Update all run through the same two valueChanged slots, which refresh the number and
 * pass the level on. Without a filter the controls still move, but nothing is stored.
 */
#include "lecture/settings/speakersuppresspage.h"

#include "lecture/settings/settingform_p.h"
#include "lecture/settings/suppressfilterlookup_p.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

using settingform::Placed;

class Ui_SpeakerSuppressPage {
public:
    QSlider *horizontalSlider_left;
    QSlider *horizontalSlider_right;
    QLabel *label;
    QLabel *label_2;
    QCheckBox *checkBox;
    QPushButton *pushButton_revert;
    QLabel *label_value_left;
    QLabel *label_value_right;

    // Both sliders share the range -60 to 0 and start at -20; they differ only in name and
    // vertical position.
    static QSlider *LevelSlider(QWidget *parent, const char *name, int y)
    {
        QSlider *slider = Placed<QSlider>(parent, name, QRect(70, y, 301, 19));
        slider->setOrientation(Qt::Horizontal);
        slider->setRange(-60, 0);
        slider->setValue(-20);
        return slider;
    }

    void setupUi(QWidget *page)
    {
        page->setObjectName(QStringLiteral("SpeakerSuppressPage"));
        page->resize(415, 318);
        horizontalSlider_left = LevelSlider(page, "horizontalSlider_left", 80);
        horizontalSlider_right = LevelSlider(page, "horizontalSlider_right", 140);
        label = Placed<QLabel>(page, "label", QRect(20, 80, 54, 16));
        label_2 = Placed<QLabel>(page, "label_2", QRect(20, 140, 54, 16));
        checkBox = Placed<QCheckBox>(page, "checkBox", QRect(20, 190, 81, 16));
        pushButton_revert = Placed<QPushButton>(page, "pushButton_revert", QRect(120, 190, 52, 19));
        pushButton_revert->setStyleSheet(QString::fromUtf8("font:75 10pt \"微软雅黑\";border:none;"));
        label_value_left = Placed<QLabel>(page, "label_value_left", QRect(380, 80, 22, 19));
        label_value_left->setMinimumWidth(22);
        label_value_right = Placed<QLabel>(page, "label_value_right", QRect(380, 140, 22, 19));
        label_value_right->setMinimumWidth(22);

        // This struct is not a QObject and has no tr of its own, so the lambda supplies the page's
        // translation context.
        auto tr = [](const char *text) { return QCoreApplication::translate("SpeakerSuppressPage", text); };
        page->setWindowTitle(tr("SpeakerSuppressPage"));
        label->setText(tr("左声道"));
        label_2->setText(tr("右声道"));
        checkBox->setText(tr("打开/关闭"));
        pushButton_revert->setText(tr("还原默认"));
        // Written by hand because the sliders got their -20 before any slot was connected; keep
        // these texts equal to the start value in LevelSlider.
        label_value_left->setText(QStringLiteral("-20"));
        label_value_right->setText(QStringLiteral("-20"));
        // Connects the on_<object>_<signal> slots by object name, so it must follow the creation
        // of the controls. Renaming a control or a slot breaks the link without a compile error.
        QMetaObject::connectSlotsByName(page);
    }
};

SpeakerSuppressPage::SpeakerSuppressPage(OBSSource &source, QWidget *parent)
    : QWidget(parent), ui(new Ui_SpeakerSuppressPage), noiseSuppress(nullptr)
{
    ui->setupUi(this);
    InitAudioItem(source);
    Update();
}

SpeakerSuppressPage::~SpeakerSuppressPage() { delete ui; }

void SpeakerSuppressPage::InitAudioItem(OBSSource &source)
{
    // Null when the source is empty or has no such filter; only the second case logs a warning,
    // with the position given here. The controls are not refreshed, so a later call needs Update
    // after it.
    noiseSuppress = FindSuppressFilter(source, this, __FILE__, __LINE__, "SpeakerSuppressPage::InitAudioItem");
}

void SpeakerSuppressPage::on_horizontalSlider_left_valueChanged(int value)
{
    // Set before the filter test, so the number follows the slider even with no filter.
    ui->label_value_left->setText(QString::number(value));
    if (noiseSuppress)
        noiseSuppress->SetLeftLevel(value);
}

void SpeakerSuppressPage::on_horizontalSlider_right_valueChanged(int value)
{
    ui->label_value_right->setText(QString::number(value));
    if (noiseSuppress)
        noiseSuppress->SetRightLevel(value);
}

// The filter has one default level, for either channel.
void SpeakerSuppressPage::on_pushButton_revert_clicked()
{
    if (!noiseSuppress)
        return;
    // Moving the slider is enough: its valueChanged slot updates the label and the filter. A
    // slider already at the default emits nothing.
    ui->horizontalSlider_left->setValue(noiseSuppress->GetDefaultLevel());
    ui->horizontalSlider_right->setValue(noiseSuppress->GetDefaultLevel());
}

// The clicked signal comes from a click and not from setChecked, so Update can set the box without
// writing the state back to the filter.
void SpeakerSuppressPage::on_checkBox_clicked(bool checked)
{
    if (noiseSuppress)
        noiseSuppress->SetActive(checked);
}

void SpeakerSuppressPage::Update()
{
    if (!noiseSuppress)
        return;
    // A stored level of -35 moves the slider from -20, which sets the label to -35 and sends -35
    // back to the filter. A level of -20 emits nothing on a fresh page, where the label already
    // fits.
    ui->horizontalSlider_left->setValue(noiseSuppress->GetLeftLevel());
    ui->horizontalSlider_right->setValue(noiseSuppress->GetRightLevel());
    ui->checkBox->setChecked(noiseSuppress->IsActive());
}
