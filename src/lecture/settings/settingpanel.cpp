/*
 * Builds a tab column beside a stack of pages and keeps the checked tab and the shown page in
 * step. AddPage ties a button to its page by storing the page's address on the button. A toggle in
 * the button group reads that address back and switches the stack, and the stack's own change
 * signal then goes out as CurrentPageChanged. The stack therefore decides what is reported, so a
 * switch made on it directly is announced too, but leaves the checked tab as it was.
 */
#include "lecture/settings/settingpanel.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVariant>
#include <QVBoxLayout>

namespace {

// The property selector limits these rules to buttons that carry the TABSTYLE property, which
// AddPage sets.
constexpr const char *TabStyle = "QPushButton[TABSTYLE=\"TABSTYLE\"]{font:75 10pt \"微软雅黑\";background-color:#e0e0e0;border:0px;}"
                                 "QPushButton[TABSTYLE=\"TABSTYLE\"]:checked{background-color:#ffffff;}"
                                 "QPushButton[TABSTYLE=\"TABSTYLE\"]:hover{background-color:#ffffff;}";
constexpr int TabMinimumHeight = 40;

} // namespace

// Holds plain pointers only: the widgets belong to the panel through their Qt parents, so deleting
// this object frees none of them.
class Ui_SettingPanel {
public:
    QHBoxLayout *horizontalLayout;
    QWidget *widget;
    QVBoxLayout *verticalLayout_3;
    QWidget *widget_tab_panel;
    QVBoxLayout *verticalLayout_2;
    QVBoxLayout *tabLayout;
    QStackedWidget *stackedWidget;

    void setupUi(QWidget *panel)
    {
        panel->setObjectName(QStringLiteral("SettingPanel"));
        panel->resize(750, 547);
        panel->setMinimumSize(750, 500);
        panel->setMaximumSize(769, 588);
        // The selectors match object names, so the names given below must stay SettingPanel,
        // widget and stackedWidget or the colours are lost.
        panel->setStyleSheet(QStringLiteral("#SettingPanel{background-color:#ffffff;border:none;}"
                                            "#widget{background-color:#f0f0f0;}"
                                            "#stackedWidget{border:1px solid #ffffff;}"));
        horizontalLayout = new QHBoxLayout(panel);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(0);
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        widget = new QWidget(panel);
        widget->setObjectName(QStringLiteral("widget"));
        widget->setFixedWidth(135);
        verticalLayout_3 = new QVBoxLayout(widget);
        verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
        verticalLayout_3->setSpacing(0);
        verticalLayout_3->setContentsMargins(0, 0, 0, 0);
        widget_tab_panel = new QWidget(widget);
        widget_tab_panel->setObjectName(QStringLiteral("widget_tab_panel"));
        verticalLayout_2 = new QVBoxLayout(widget_tab_panel);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setSpacing(0);
        verticalLayout_2->setContentsMargins(0, 0, 0, 0);
        tabLayout = new QVBoxLayout;
        tabLayout->setObjectName(QStringLiteral("tabLayout"));
        tabLayout->setSpacing(0);
        verticalLayout_2->addLayout(tabLayout);
        verticalLayout_3->addWidget(widget_tab_panel);
        // The expanding spacer takes up the spare height, which keeps the tab buttons packed at
        // the top of the column.
        verticalLayout_3->addItem(new QSpacerItem(20, 536, QSizePolicy::Minimum, QSizePolicy::Expanding));
        horizontalLayout->addWidget(widget);
        stackedWidget = new QStackedWidget(panel);
        stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
        horizontalLayout->addWidget(stackedWidget);
        panel->setWindowTitle(QCoreApplication::translate("SettingPanel", "SettingPanel"));
        QMetaObject::connectSlotsByName(panel);
    }
};

SettingPanel::SettingPanel(QWidget *parent) : QWidget(parent), ui(new Ui_SettingPanel), group(new QButtonGroup(this))
{
    // Must come before the connections, since it creates the stack that the second one uses.
    ui->setupUi(this);
    connect(group, QOverload<QAbstractButton *, bool>::of(&QButtonGroup::buttonToggled), this, &SettingPanel::TabButtonToggled);
    connect(ui->stackedWidget, &QStackedWidget::currentChanged, this, &SettingPanel::CurrentIndexChagned);
}

SettingPanel::~SettingPanel() { delete ui; }

void SettingPanel::AddPage(const QString &title, QWidget *page)
{
    auto *button = new QPushButton(title);
    button->setCheckable(true);
    button->setMinimumHeight(TabMinimumHeight);
    button->setProperty("TABSTYLE", QStringLiteral("TABSTYLE"));
    // The address travels as a 64-bit integer and TabButtonToggled undoes the same casts; the
    // property does not own the page.
    button->setProperty("SETTINGPAGE", qlonglong(reinterpret_cast<quintptr>(page)));
    button->setStyleSheet(QString::fromUtf8(TabStyle));
    ui->tabLayout->addWidget(button);
    // The first page put into the empty stack becomes current at once, so CurrentPageChanged is
    // emitted from inside this call, before the button is checked.
    ui->stackedWidget->addWidget(page);
    group->addButton(button);
    // Checked only after addButton, because the group reports toggles just for buttons it already
    // holds.
    if (group->buttons().size() == 1)
        button->setChecked(true);
}

// Every toggle shows the button's page; in the exclusive group the newly checked tab comes last.
void SettingPanel::TabButtonToggled(QAbstractButton *button, bool)
{
    auto *page = reinterpret_cast<QWidget *>(quintptr(button->property("SETTINGPAGE").toLongLong()));
    // Going from the first tab to the third brings two toggles: unchecking the first selects the
    // page already shown and changes nothing, checking the third switches. An address the stack
    // does not hold gives -1 and is ignored.
    if (page && ui->stackedWidget->indexOf(page) >= 0)
        ui->stackedWidget->setCurrentWidget(page);
}

// Receivers get the page instead of its index, and null once the stack is empty.
void SettingPanel::CurrentIndexChagned() { emit CurrentPageChanged(ui->stackedWidget->currentWidget()); }
