/*
 * Shows the suppression filter's level and switch and writes the user's changes back. The slider
 * is the single path for the level: dragging, restoring the default and Update all move it, and
 * its slot sets the number beside it and the filter. The constructor builds the form, looks up the
 * filter, then lets Update load the filter's state. Without a filter the slider still changes its
 * number, but nothing is written.
 */
#include "lecture/settings/noisesuppresssettingpage.h"

#include "lecture/settings/suppressfilterlookup_p.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>

namespace {

constexpr const char *ButtonFont = "font:75 10pt \"微软雅黑\";border:none;";
constexpr const char *CheckBoxStyle =
    "QCheckBox{font:75 10pt \"微软雅黑\";border:none;spacing:5px;}"
    "QCheckBox::indicator{width:13px;height:13px;}"
    "QCheckBox::indicator:unchecked{image:url(:/course_list/images/course_list/unchecked.png);}"
    "QCheckBox::indicator:checked{image:url(:/course_list/images/course_list/checked.png);}";

} // namespace

// The page's widgets, built by hand and owned by their Qt parents. The object names must match the
// on_... slots of the page.
class Ui_NoiseSuppressSettingPage {
public:
    QWidget *layoutWidget;
    QHBoxLayout *horizontalLayout;
    QLabel *label;
    QSlider *horizontalSlider;
    QLabel *label_value;
    QWidget *horizontalLayoutWidget;
    QHBoxLayout *horizontalLayout_2;
    QPushButton *pushButton_revert;
    QCheckBox *checkBox_opend;

    void setupUi(QWidget *page)
    {
        page->setObjectName(QStringLiteral("NoiseSuppressSettingPage"));
        page->resize(551, 391);
        page->setStyleSheet(QStringLiteral("#NoiseSuppressSettingPage{background-color:#ffffff;}"));
        layoutWidget = new QWidget(page);
        layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
        layoutWidget->setGeometry(50, 70, 411, 21);
        horizontalLayout = new QHBoxLayout(layoutWidget);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        label = new QLabel(layoutWidget);
        label->setObjectName(QStringLiteral("label"));
        horizontalLayout->addWidget(label);
        horizontalSlider = new QSlider(layoutWidget);
        horizontalSlider->setObjectName(QStringLiteral("horizontalSlider"));
        horizontalSlider->setOrientation(Qt::Horizontal);
        horizontalSlider->setRange(-60, 0);
        // This start value and the text "-20" set below must agree: the slots are not connected
        // yet, and if the filter's level is also -20, Update moves nothing and the text stays as
        // set here.
        horizontalSlider->setValue(-20);
        horizontalLayout->addWidget(horizontalSlider);
        label_value = new QLabel(layoutWidget);
        label_value->setObjectName(QStringLiteral("label_value"));
        label_value->setMinimumWidth(22);
        horizontalLayout->addWidget(label_value);

        horizontalLayoutWidget = new QWidget(page);
        horizontalLayoutWidget->setObjectName(QStringLiteral("horizontalLayoutWidget"));
        horizontalLayoutWidget->setGeometry(249, 150, 221, 31);
        horizontalLayout_2 = new QHBoxLayout(horizontalLayoutWidget);
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
        pushButton_revert = new QPushButton(horizontalLayoutWidget);
        pushButton_revert->setObjectName(QStringLiteral("pushButton_revert"));
        pushButton_revert->setStyleSheet(QString::fromUtf8(ButtonFont));
        horizontalLayout_2->addWidget(pushButton_revert);
        horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        checkBox_opend = new QCheckBox(horizontalLayoutWidget);
        checkBox_opend->setObjectName(QStringLiteral("checkBox_opend"));
        checkBox_opend->setStyleSheet(QString::fromUtf8(CheckBoxStyle));
        horizontalLayout_2->addWidget(checkBox_opend);

        auto tr = [](const char *text) { return QCoreApplication::translate("NoiseSuppressSettingPage", text); };
        page->setWindowTitle(tr("Form"));
        label->setText(tr("抑制值"));
        label_value->setText(QStringLiteral("-20"));
        pushButton_revert->setText(tr("还原默认"));
        checkBox_opend->setText(tr("开启/关闭"));
        // Comes after the names, range and start value, so that building the form calls no slot.
        QMetaObject::connectSlotsByName(page);
    }
};

NoiseSuppressSettingPage::NoiseSuppressSettingPage(OBSSource &source, QWidget *parent)
    : QWidget(parent), ui(new Ui_NoiseSuppressSettingPage), noiseSuppress(nullptr)
{
    ui->setupUi(this);
    InitAudioItem(source);
    Update();
}

NoiseSuppressSettingPage::~NoiseSuppressSettingPage() { delete ui; }

void NoiseSuppressSettingPage::InitAudioItem(OBSSource &source)
{
    // Only binds; the controls keep their old state until Update is called, as the constructor
    // does next. The page is passed as the parent, and the place arguments identify this call.
    noiseSuppress = FindSuppressFilter(source, this, __FILE__, __LINE__, "NoiseSuppressSettingPage::InitAudioItem");
}

void NoiseSuppressSettingPage::on_horizontalSlider_valueChanged(int value)
{
    ui->label_value->setText(QString::number(value));
    if (noiseSuppress)
        noiseSuppress->SetLevel(value);
}

void NoiseSuppressSettingPage::on_pushButton_revert_clicked()
{
    // Goes through the slider, whose slot updates the number and the filter together. A slider
    // already at the default emits nothing, and the switch is left alone.
    if (noiseSuppress)
        ui->horizontalSlider->setValue(noiseSuppress->GetDefaultLevel());
}

void NoiseSuppressSettingPage::on_checkBox_opend_clicked(bool checked)
{
    if (noiseSuppress)
        noiseSuppress->SetActive(checked);
}

void NoiseSuppressSettingPage::Update()
{
    if (!noiseSuppress)
        return;
    // A slider that moves writes its value back through its slot. The range applies here: a level
    // of -70 becomes -60 on the page and in the filter.
    ui->horizontalSlider->setValue(noiseSuppress->GetLevel());
    // setChecked emits no clicked, so loading the switch does not write it back.
    ui->checkBox_opend->setChecked(noiseSuppress->IsActive());
}
