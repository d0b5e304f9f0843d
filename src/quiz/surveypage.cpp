/*
 * Shows a survey as two stacked views, one to choose it and one to follow its answers, and moves
 * between them as the network object reports. Send asks m_api to post and builds the result rows;
 * surveyPosted starts the countdown, and a click on finish or the countdown's end asks for the
 * take-back. surveyTakenback then moves the page to Finished, where the thumbs-up buttons appear.
 * Figures flow from m_api's signals into the labels and rows, and a row's praise flows back to
 * m_api as an answer index.
 */
#include "surveypage.h"

#include "formbuilding_p.h"
#include "statisticinfowidget.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace Ui {

// The page's form, built by hand with the object names and texts of its design.
struct SurveyPage {
    QStackedWidget *stackedWidget;
    QWidget *page;
    QWidget *page_2;
    QRadioButton *radioButton_1;
    QRadioButton *radioButton_2;
    QRadioButton *radioButton_3;
    QButtonGroup *buttonGroup;
    QPushButton *pushButton_send;
    QLabel *label_online_info;
    QLabel *label_countdown;
    QPushButton *pushButton_finish;
    QPushButton *pushButton_next;
    QLabel *label_answer_info;
    StatisticInfoWidget *widget_statistics;

    void setupUi(QWidget *form);
};

namespace {

// Looks texts up in the "SurveyPage" context, since this plain struct has no tr() of its own.
QString tr(const char *text) { return QCoreApplication::translate("SurveyPage", text); }

using quizform::named;

// Grows sideways only; w is the preferred width, so hSpacer(0) takes no room unless there is some
// to spare.
QSpacerItem *hSpacer(int w = 40) { return new QSpacerItem(w, 20, QSizePolicy::Expanding, QSizePolicy::Minimum); }
QSpacerItem *vSpacer(int h) { return new QSpacerItem(20, h, QSizePolicy::Minimum, QSizePolicy::Expanding); }

} // namespace

// Builds both views at once and leaves the first in front. The object names matter: PageStyle
// selects by them, so renaming a widget drops its styling.
void SurveyPage::setupUi(QWidget *form)
{
    form->setObjectName(QStringLiteral("SurveyPage"));
    form->resize(617, 293);
    form->setMaximumSize(16777215, 16777215);
    auto *verticalLayout_6 = named(new QVBoxLayout(form), QStringLiteral("verticalLayout_6"));
    verticalLayout_6->setContentsMargins(0, 0, 0, 0);
    stackedWidget = named(new QStackedWidget(form), QStringLiteral("stackedWidget"));
    verticalLayout_6->addWidget(stackedWidget);

    page = named(new QWidget, QStringLiteral("page"));
    auto *verticalLayout_4 = named(new QVBoxLayout(page), QStringLiteral("verticalLayout_4"));
    verticalLayout_4->addItem(vSpacer(52));
    auto *horizontalLayout_6 = named(new QHBoxLayout, QStringLiteral("horizontalLayout_6"));
    horizontalLayout_6->addItem(hSpacer());
    auto *verticalLayout_3 = named(new QVBoxLayout, QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(12);
    auto *label_title = named(new QLabel(tr("用于发起简单的课堂统计，帮助老师快速了解学生反馈"), page),
                              QStringLiteral("label_title"));
    label_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    label_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalLayout_3->addWidget(label_title);
    auto *horizontalLayout_5 = named(new QHBoxLayout, QStringLiteral("horizontalLayout_5"));
    auto *verticalLayout_2 = named(new QVBoxLayout, QStringLiteral("verticalLayout_2"));
    buttonGroup = named(new QButtonGroup(form), QStringLiteral("buttonGroup"));
    // Same order as SurveyNetworkAPI::Titles: the radio button at place i stands for survey index
    // i in on_pushButton_send_clicked.
    const char *const options[] = {"需要/不需要", "明白/不明白", "可以/不可以"};
    // Addresses of the members, so that the loop can fill them in: radios[0] sets radioButton_1.
    QRadioButton **radios[] = {&radioButton_1, &radioButton_2, &radioButton_3};
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i + 1);
        auto *row = named(new QHBoxLayout, i == 0 ? QStringLiteral("horizontalLayout")
                                                  : QStringLiteral("horizontalLayout_%1").arg(i + 1));
        row->setSpacing(10);
        auto *number = named(new QLabel(n, page), QStringLiteral("label_no_") + n);
        number->setMinimumSize(25, 25);
        number->setMaximumSize(25, 25);
        number->setAlignment(Qt::AlignCenter);
        row->addWidget(number);
        auto *text = named(new QLabel(tr(options[i]), page), QStringLiteral("label_options_") + n);
        text->setMinimumWidth(100);
        row->addWidget(text);
        *radios[i] = named(new QRadioButton(page), QStringLiteral("radioButton_") + n);
        buttonGroup->addButton(*radios[i]);
        row->addWidget(*radios[i]);
        verticalLayout_2->addLayout(row);
    }
    // A choice exists from the start, so send has a survey to post even if no radio button was
    // clicked.
    radioButton_1->setChecked(true);
    horizontalLayout_5->addLayout(verticalLayout_2);
    horizontalLayout_5->addItem(hSpacer());
    verticalLayout_3->addLayout(horizontalLayout_5);
    auto *horizontalLayout_4 = named(new QHBoxLayout, QStringLiteral("horizontalLayout_4"));
    horizontalLayout_4->addItem(hSpacer());
    pushButton_send = named(new QPushButton(tr("确定"), page), QStringLiteral("pushButton_send"));
    pushButton_send->setMinimumSize(90, 30);
    pushButton_send->setMaximumSize(90, 30);
    horizontalLayout_4->addWidget(pushButton_send);
    verticalLayout_3->addLayout(horizontalLayout_4);
    horizontalLayout_6->addLayout(verticalLayout_3);
    horizontalLayout_6->addItem(hSpacer());
    verticalLayout_4->addLayout(horizontalLayout_6);
    verticalLayout_4->addItem(vSpacer(40));
    verticalLayout_4->addItem(vSpacer(52));
    stackedWidget->addWidget(page);

    page_2 = named(new QWidget, QStringLiteral("page_2"));
    auto *verticalLayout_5 = named(new QVBoxLayout(page_2), QStringLiteral("verticalLayout_5"));
    verticalLayout_5->setContentsMargins(1, 1, 1, 1);
    auto *scrollArea_2 = named(new QScrollArea(page_2), QStringLiteral("scrollArea_2"));
    // Lets the contents follow the size of the viewport; otherwise they would keep their own size
    // and long names would not wrap to the window.
    scrollArea_2->setWidgetResizable(true);
    auto *contents = named(new QWidget, QStringLiteral("scrollAreaWidgetContents_3"));
    contents->setGeometry(0, 0, 615, 291);
    auto *verticalLayout_7 = named(new QVBoxLayout(contents), QStringLiteral("verticalLayout_7"));
    verticalLayout_7->setContentsMargins(1, 1, 1, 1);
    auto *widget_2 = named(new QWidget(contents), QStringLiteral("widget_2"));
    verticalLayout_7->addWidget(widget_2);
    auto *verticalLayout = named(new QVBoxLayout(widget_2), QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(1, 1, 1, 1);
    auto *widget = named(new QWidget(widget_2), QStringLiteral("widget"));
    auto *horizontalLayout_7 = named(new QHBoxLayout(widget), QStringLiteral("horizontalLayout_7"));
    horizontalLayout_7->setSpacing(40);
    label_online_info = named(new QLabel(tr("在线：- 离线：-"), widget), QStringLiteral("label_online_info"));
    horizontalLayout_7->addWidget(label_online_info);
    label_countdown = named(new QLabel(tr("倒计时：- 秒"), widget), QStringLiteral("label_countdown"));
    horizontalLayout_7->addWidget(label_countdown);
    horizontalLayout_7->addItem(hSpacer(0));
    // Shares its place with pushButton_next: ChangeStatus shows one and hides the other.
    pushButton_finish = named(new QPushButton(tr("结束询问"), widget), QStringLiteral("pushButton_finish"));
    pushButton_finish->setFixedSize(90, 30);
    horizontalLayout_7->addWidget(pushButton_finish);
    pushButton_next = named(new QPushButton(tr("继续询问"), widget), QStringLiteral("pushButton_next"));
    pushButton_next->setFixedSize(90, 30);
    horizontalLayout_7->addWidget(pushButton_next);
    verticalLayout->addWidget(widget);
    label_answer_info = named(new QLabel(tr("需要：- 不需要：- 未答：-"), widget_2), QStringLiteral("label_answer_info"));
    label_answer_info->setMinimumHeight(25);
    verticalLayout->addWidget(label_answer_info);
    widget_statistics = named(new StatisticInfoWidget(widget_2), QStringLiteral("widget_statistics"));
    widget_statistics->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    verticalLayout->addWidget(widget_statistics);
    // Comes after the contents have their layout, as QScrollArea requires; the scroll area then
    // owns them.
    scrollArea_2->setWidget(contents);
    verticalLayout_5->addWidget(scrollArea_2);
    stackedWidget->addWidget(page_2);
    stackedWidget->setCurrentWidget(page);
}

} // namespace Ui

namespace {

// Applies to the page and the widgets below it. The id rules outrank the general QWidget rule, and
// between equal ids the later one wins: pushButton_finish first gets #f0bf51 along with
// pushButton_next, then #73b935 from the last rule.
const char *const PageStyle =
    "QWidget { background: #ffffff; border: none; }\n"
    "#SurveyPage, #stackedWidget, #page, #page_2 { background: #ffffff; border: 0px; }\n"
    "#label_title { font: 14px; color: #888888; }\n"
    "#label_no_1, #label_no_2, #label_no_3 { background: #73b935; border-radius: 12px; color: #ffffff; font: 17px; }\n"
    "#label_options_1, #label_options_2, #label_options_3 { font: 14px; color: #444444; }\n"
    "#pushButton_send { background: #73b935; border: none; color: #ffffff; font: 14px; border-radius: 3px; }\n"
    "#label_online_info, #label_countdown { font: 14px; color: #444444; }\n"
    "#label_answer_info { background: #f1f1f1; font: 14px; color: #444444; padding-left: 3px; }\n"
    "#pushButton_finish, #pushButton_next { background: #f0bf51; border: none; color: #ffffff; font: 14px;"
    " border-radius: 3px; }\n"
    "#pushButton_finish { background: #73b935; }";

} // namespace

// m_api is a member, so it gets no QObject parent; a parent would try to delete it a second time.
SurveyPage::SurveyPage(SheetMode *manager, QWidget *parent)
    : TestPage(parent), ui(new Ui::SurveyPage), m_api(manager, nullptr), m_timer(new QTimer(this))
{
    build();
}

SurveyPage::~SurveyPage()
{
    // A page never put into a frame still holds its type button.
    if (m_typeButton && !m_typeButton->parent())
        delete m_typeButton;
}

// The order matters: setupUi creates the widgets that the connections and ChangeStatus use, so it
// runs before them.
void SurveyPage::build()
{
    m_timer->setInterval(1000);
    ui->setupUi(this);
    setStyleSheet(QLatin1String(PageStyle));
    // Has no parent yet: whoever places it through GetTypeButton gives it one, and with it an
    // owner. Until then the destructor has to delete it.
    m_typeButton = new QPushButton(QString::fromUtf8("询问"));
    m_typeButton->setStyleSheet(QStringLiteral("background: transparent; color: #848484; font:14px;"));
    m_typeButton->setIcon(QIcon(QStringLiteral(":/lecture/tq_lecture/class/question.png")));
    m_typeButton->setIconSize(QSize(25, 25));

    connect(ui->pushButton_finish, &QPushButton::clicked, this, &SurveyPage::on_pushButton_finish_clicked);
    connect(ui->pushButton_next, &QPushButton::clicked, this, &SurveyPage::on_pushButton_next_clicked);
    connect(ui->pushButton_send, &QPushButton::clicked, this, &SurveyPage::on_pushButton_send_clicked);
    // Changes of view hang on these two signals, not on the button clicks, so a failed post or
    // take-back leaves the view as it was.
    connect(&m_api, &SurveyNetworkAPI::surveyPosted, this, &SurveyPage::QuestionPosted);
    connect(&m_api, &SurveyNetworkAPI::surveyTakenback, this, &SurveyPage::QuestionTacked);
    connect(&m_api, &SurveyNetworkAPI::updateOnlineInfo, this, &SurveyPage::UpdateOnlineInfo);
    connect(&m_api, &SurveyNetworkAPI::updateStaticsticInfo, this, &SurveyPage::UpdateStaticsticInfo);
    connect(&m_api, &SurveyNetworkAPI::updateAnswerInfo, this, &SurveyPage::UpdateAnswerInfo);
    connect(ui->widget_statistics, &StatisticInfoWidget::ZanButtonClicked, this, &SurveyPage::Zan);
    connect(m_timer, &QTimer::timeout, this, &SurveyPage::Tick);
    ChangeStatus(Choosing);
}

QAbstractButton *SurveyPage::GetTypeButton() { return m_typeButton; }

void SurveyPage::on_pushButton_send_clicked()
{
    if (ui->radioButton_1->isChecked())
        m_api.postSurvey(0);
    else if (ui->radioButton_2->isChecked())
        m_api.postSurvey(1);
    else if (ui->radioButton_3->isChecked())
        m_api.postSurvey(2);
    // Must follow postSurvey, which sets the index that getZanButtonCandidates reads. For index 1
    // the rows are 明白, 不明白 and 未答, the last without praise. The texts have to equal those in
    // SurveyNetworkAPI::Candidates, as updates find their row by text.
    ui->widget_statistics->SetOptions(m_api.getZanButtonCandidates() << QString::fromUtf8("未答"), {true, true, false});
}

// Keeps the view, the timer and the buttons in step with m_status. An unknown status is stored but
// changes nothing else.
void SurveyPage::ChangeStatus(int status)
{
    m_status = status;
    switch (status) {
    case Choosing:
        ui->stackedWidget->setCurrentWidget(ui->page);
        m_timer->stop();
        break;
    case Running:
        ui->stackedWidget->setCurrentWidget(ui->page_2);
        ui->pushButton_finish->show();
        ui->pushButton_next->hide();
        ui->widget_statistics->ShowThumbUp(false);
        m_countdown = CountdownSeconds;
        m_timer->start();
        break;
    case Finished:
        ui->stackedWidget->setCurrentWidget(ui->page_2);
        ui->pushButton_finish->hide();
        ui->pushButton_next->show();
        // Reaches only the rows that SetOptions allowed, so 未答 still shows no button.
        ui->widget_statistics->ShowThumbUp(true);
        m_timer->stop();
        break;
    default:
        break;
    }
}

void SurveyPage::QuestionPosted() { ChangeStatus(Running); }
void SurveyPage::QuestionTacked() { ChangeStatus(Finished); }

void SurveyPage::Tick()
{
    // Counted down before it is shown: from 3 the label would go 2, 1, 0, with the take-back asked
    // for at 0.
    --m_countdown;
    ui->label_countdown->setText(QString::fromUtf8("倒计时：<font color=red>%1</font> 秒").arg(m_countdown));
    if (m_countdown <= 0) {
        // Stopped before the request so that no further ticks come while the reply is awaited; the
        // counter would otherwise go below zero.
        m_timer->stop();
        on_pushButton_finish_clicked();
    }
}

// Only asks; the page changes when QuestionTacked hears of success. A second request before the
// reply is turned away by the busy slot in takeBackSurvey.
void SurveyPage::on_pushButton_finish_clicked() { m_api.takeBackSurvey(); }
// Goes back to the choice without ChangeStatus: the timer is already stopped, and m_status stays
// Finished until the next survey is posted.
void SurveyPage::on_pushButton_next_clicked() { ui->stackedWidget->setCurrentWidget(ui->page); }
void SurveyPage::UpdateOnlineInfo(QString info) { ui->label_online_info->setText(info); }
void SurveyPage::UpdateStaticsticInfo(QString info) { ui->label_answer_info->setText(info); }

void SurveyPage::UpdateAnswerInfo(QString option, QString names, int count)
{
    // The names arrive already escaped from RefreshAnswerInfo. The added spaces keep the text
    // non-empty even with no names, so StatisticNamesLabel uses its own layout rather than
    // QLabel's.
    ui->widget_statistics->UpdateAnswerInfo(option, QStringLiteral("    ") + names, count);
}

// The row's text becomes an answer index: with the first survey chosen, 不需要 gives 1. A text that
// is not among the candidates gives -1, which thumbUp refuses.
void SurveyPage::Zan(QString text) { m_api.thumbUp(m_api.getCandidates().indexOf(text)); }
