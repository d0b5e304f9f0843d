/*
 * Lays out a previous button, five numbered buttons and a next button, and turns clicks on them
 * into a new m_currentPage followed by requestandshowdata. Page arithmetic and button numbering
 * are left to PagerButtons; this class keeps the current page and the total and passes them in.
 * The numbered buttons are told apart by their group ids, which the constructor assigns once
 * setupUi has created them. Each handler changes the page first, then the buttons, and emits last.
 */
#include "customportlets.h"

#include <widgets/stylesheet.h>

#include <QButtonGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>

void Ui::CustomPortlets::setupUi(QWidget *pager)
{
    pager->setObjectName(QStringLiteral("CustomPortlets"));
    pager->resize(699, 103);
    horizontalLayout_3 = new QHBoxLayout(pager);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    // The style's left and right margins are kept and only the vertical ones go to 0, so the 30
    // pixel buttons fit a low row.
    const QMargins margins = horizontalLayout_3->contentsMargins();
    horizontalLayout_3->setContentsMargins(margins.left(), 0, margins.right(), 0);
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    // This spacer and its twin after the next button expand equally, which keeps the buttons
    // centred.
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButtonPre = new QPushButton(pager);
    pushButtonPre->setObjectName(QStringLiteral("pushButtonPre"));
    pushButtonPre->setMinimumSize(75, 30);
    horizontalLayout_2->addWidget(pushButtonPre);
    widget = new QWidget(pager);
    widget->setObjectName(QStringLiteral("widget"));
    horizontalLayout_4 = new QHBoxLayout(widget);
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    const QMargins inner = horizontalLayout_4->contentsMargins();
    horizontalLayout_4->setContentsMargins(inner.left(), 0, inner.right(), 0);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    buttonGroupPageChanged = new QButtonGroup(pager);
    buttonGroupPageChanged->setObjectName(QStringLiteral("buttonGroupPageChanged"));
    buttonGroupPageChanged->setExclusive(true);
    // Addresses of the members, so that the loop can fill pushButton_1 to pushButton_5 as well as
    // create the buttons.
    QPushButton **buttons[] = {&pushButton_1, &pushButton_2, &pushButton_3, &pushButton_4, &pushButton_5};
    for (int i = 0; i < 5; ++i) {
        QPushButton *button = new QPushButton(widget);
        button->setObjectName(QStringLiteral("pushButton_%1").arg(i + 1));
        button->setMinimumSize(30, 30);
        button->setMaximumSize(30, 30);
        button->setCheckable(true);
        // Without an id here the group hands out negative ones; the constructor replaces them with
        // 0 to 4.
        buttonGroupPageChanged->addButton(button);
        horizontalLayout->addWidget(button);
        *buttons[i] = button;
    }
    // Matches the initial m_currentPage of 1.
    pushButton_1->setChecked(true);
    horizontalLayout_4->addLayout(horizontalLayout);
    horizontalLayout_2->addWidget(widget);
    pushButtonNext = new QPushButton(pager);
    pushButtonNext->setObjectName(QStringLiteral("pushButtonNext"));
    pushButtonNext->setMinimumSize(75, 30);
    horizontalLayout_2->addWidget(pushButtonNext);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    horizontalLayout_3->addLayout(horizontalLayout_2);
    // Comes last because it writes to buttons that must already exist.
    retranslateUi(pager);
}

void Ui::CustomPortlets::retranslateUi(QWidget *pager)
{
    pager->setWindowTitle(QCoreApplication::translate("CustomPortlets", "Form"));
    // The third argument is a disambiguation, part of the key the translation is looked up by;
    // with no translation the button reads "Pre".
    pushButtonPre->setText(QCoreApplication::translate("CustomPortlets", "Pre", "上一页"));
    pushButtonNext->setText(QCoreApplication::translate("CustomPortlets", "Next", "下一页"));
    QPushButton *buttons[] = {pushButton_1, pushButton_2, pushButton_3, pushButton_4, pushButton_5};
    for (int i = 0; i < 5; ++i)
        buttons[i]->setText(QString::number(i + 1));
}

CustomPortlets::CustomPortlets(QWidget *parent)
    : QWidget(parent), ui(new Ui::CustomPortlets)
{
    ui->setupUi(this);
    // Needs the buttons from setupUi, so it can't move above it.
    m_pager.Attach(ui->pushButtonPre, ui->pushButtonNext, ui->buttonGroupPageChanged);
    LoadStyleSheet(this, QStringLiteral(":/qss/qss/living-course-list/CustomPortlets.qss"));
    QPushButton *buttons[] = {ui->pushButton_1, ui->pushButton_2, ui->pushButton_3, ui->pushButton_4, ui->pushButton_5};
    // The id is the button's position from the left, and it is what EmitPushButtonIndex receives:
    // the third button arrives as 2.
    for (int id = 0; id < 5; ++id)
        ui->buttonGroupPageChanged->setId(buttons[id], id);
    // buttonClicked has several overloads, hence the explicit int. It is not emitted by
    // setChecked, so checking a button from code does not come back here as a page change.
    connect(ui->buttonGroupPageChanged, QOverload<int>::of(&QButtonGroup::buttonClicked), this, &CustomPortlets::EmitPushButtonIndex);
    connect(ui->pushButtonPre, &QPushButton::clicked, this, &CustomPortlets::ClickPushButtonPre);
    connect(ui->pushButtonNext, &QPushButton::clicked, this, &CustomPortlets::ClickPushButtonNext);
}

CustomPortlets::~CustomPortlets()
{
    // Frees just the struct of pointers; the widgets are children of this one and go with it.
    delete ui;
}

void CustomPortlets::NextPage() { m_currentPage = PagerButtons::NextPage(m_currentPage, m_totalPage); }

void CustomPortlets::PrevPage() { m_currentPage = PagerButtons::PrevPage(m_currentPage); }

void CustomPortlets::FreshGroupButton() { m_pager.FreshGroupButton(m_currentPage, m_totalPage); }

void CustomPortlets::EmitPushButtonIndex(int id)
{
    // Works only as a slot of the button group: in a direct call sender() is no group and nothing
    // happens.
    if (!qobject_cast<QButtonGroup *>(sender()))
        return;
    const std::optional<int> page = m_pager.PageOfButton(id);
    // A button that stands for no page leaves the page and the data as they are.
    if (!page)
        return;
    // Set before the two updates, since both read m_currentPage.
    m_currentPage = *page;
    UpdatePreNextButtons();
    FreshGroupButton();
    emit requestandshowdata();
}

void CustomPortlets::ClickPushButtonPre()
{
    // The page moves first because the two calls after it read it. The signal goes out last, so a
    // directly connected owner already finds the new page in GetCurrentPage, and it goes out even
    // if the page stayed the same.
    PrevPage();
    FreshGroupButton();
    CheckCurrentPageButton();
    emit requestandshowdata();
}

void CustomPortlets::ClickPushButtonNext()
{
    NextPage();
    FreshGroupButton();
    CheckCurrentPageButton();
    emit requestandshowdata();
}
