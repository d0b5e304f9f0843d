/*
 * Runs a survey round over two stacked pages, one to pick a template and one to watch the tally.
 * Posting and taking back finish in callbacks, and the page, the buttons and m_running change only
 * once these report success. A successful post starts the countdown, which ends in the same slot
 * as the Finish button. Each refresh reads the answers anew from SheetMode into m_answers, which
 * the take-back then passes on. The checked radio button is asked again at each step, so it stands
 * for the template during the whole round.
 */
#include "interactivesurvey.h"

#include "answerstatistics.h"
#include "../widgets/collapsewrap.h"

#include <api/tqhttpfnc.h>
#include <classroom/sqltreemodel.h>
#include <classroom/sqlutil.h>
#include <quiz/sheetmode.h>
#include <widgets/placefollower.h>
#include <widgets/windowplace.h>
#include <widgets/stylesheet.h>

#include <QButtonGroup>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
const char *const PostTag = "PostSurveyRequest";
// Passed to BeginRequest and EndRequest alike, so that the request opened is the one released.
const char *const TakebackTag = "TakebackSurveyRequest";
// Dynamic property of label_timer that holds the seconds left; the label's text is markup around
// the number and is never read back.
const char *const TimeCount = "timecount";

QLabel *Label(const char *name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}
QPushButton *PlainButton(const char *name, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}
} // namespace

// The first two titles stand in the order of AnswerWords and the third takes everyone else. The
// second argument of tr tells equal source texts apart, so "Yes" can be translated differently for
// templates 1 and 2. Titles within one template must stay distinct once translated, because
// SetAnswerDetail finds its row by title.
QStringList InteractiveSurvey::OptionTitles(int templateIndex)
{
    switch (templateIndex) {
    case 0: return {tr("True", "1"), tr("False", "2"), tr("Unanswered")};
    case 1: return {tr("Yes", "Once Again"), tr("No", "Once Again"), tr("Unanswered")};
    case 2: return {tr("Yes", "Understand"), tr("No", "Understand"), tr("Unanswered")};
    default: return {};
    }
}

// These are compared with the received answers as they are, so they are not passed through tr. An
// unknown template gives an empty list, which RefreshAnswerInfo has to expect.
QStringList InteractiveSurvey::AnswerWords(int templateIndex)
{
    switch (templateIndex) {
    case 0: return {QString::fromUtf8("可以"), QString::fromUtf8("不可以")};
    case 1: return {QString::fromUtf8("需要"), QString::fromUtf8("不需要")};
    case 2: return {QString::fromUtf8("明白"), QString::fromUtf8("不明白")};
    default: return {};
    }
}

InteractiveSurvey::InteractiveSurvey(QWidget *parent) : QWidget(parent)
{
    // Has to come first: the geometry needs the size hint of the finished form, and the
    // connections below need treeWidget.
    BuildForm();
    LoadStyleSheet(this, QStringLiteral(":/qss/qss/answer-sheet/InteractiveSurvey.qss"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Qt::Tool makes the panel a window of its own even with a parent, so it does not move along
    // with the host; PlaceChanged therefore leads to AdjustGeometry.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool);
    if (parent)
        connect(new PlaceFollower(parent, this), &PlaceFollower::PlaceChanged, this, &InteractiveSurvey::AdjustGeometry);
    AdjustGeometry();
    connect(treeWidget->GetItemDelegate(), &AnswerItemDelegate::ZanButtonClicked, this, &InteractiveSurvey::ZanButtonClicked);
    connect(&m_timer, &QTimer::timeout, this, &InteractiveSurvey::RefreshTime);
}

InteractiveSurvey::~InteractiveSurvey() = default;

// Creates the widgets, both pages and the button connections. The object names are what a style
// sheet can select by, so renaming one can lose its styling.
void InteractiveSurvey::BuildForm()
{
    setObjectName("InteractiveSurvey");
    setWindowTitle(tr("InteractiveSurvey"));
    resize(670, 401);
    auto *root = new QVBoxLayout(this);
    root->setSpacing(0);
    root->setContentsMargins(11, 11, 11, 11);

    auto *widget_title = new QWidget(this);
    widget_title->setObjectName("widget_title");
    widget_title->setMinimumHeight(35);
    auto *titleRow = new QHBoxLayout(widget_title);
    auto *icon = Label("label", QString(), widget_title);
    icon->setFixedSize(26, 26);
    icon->setScaledContents(true);
    icon->setPixmap(QPixmap(":/lecture/tq_lecture/class/question.png"));
    titleRow->addWidget(icon);
    titleRow->addWidget(Label("label_title", tr("Quick ask"), widget_title));
    titleRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButton_collapse = PlainButton("pushButton_collapse", QString(), widget_title);
    pushButton_collapse->setIcon(QIcon(":/lecture/tq_lecture/class/answersheet_expand.png"));
    titleRow->addWidget(pushButton_collapse);
    root->addWidget(widget_title);

    auto *scrollArea = new QScrollArea(this);
    scrollArea->setObjectName("scrollArea");
    scrollArea->setWidgetResizable(true);
    auto *contents = new QWidget;
    auto *contentsLayout = new QVBoxLayout(contents);
    contentsLayout->setContentsMargins(0, 0, 0, 0);
    stackedWidget = new QStackedWidget(contents);
    stackedWidget->setObjectName("stackedWidget");
    contentsLayout->addWidget(stackedWidget);
    scrollArea->setWidget(contents);
    root->addWidget(scrollArea);

    // Created without a parent; stackedWidget takes ownership when the page is added below.
    page = new QWidget;
    page->setObjectName("page");
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Fixed));
    pageLayout->addWidget(Label("labelDescription",
                                tr("            For some simple statistics,it will help teacher know the students' response： "),
                                page));
    pageLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Fixed));
    auto *widget_2 = new QWidget(page);
    widget_2->setObjectName("widget_2");
    auto *templatesRow = new QHBoxLayout(widget_2);
    templatesRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    auto *column = new QVBoxLayout;
    column->setSpacing(12);
    buttonGroup = new QButtonGroup(this);
    buttonGroup->setObjectName("buttonGroup");
    buttonGroup->setExclusive(true);
    const QString labels[3] = {tr("Yes,I can/No,I can't", "\"keyibukeyi\""), tr("Yes,I need/No,needn't", "xuyao buxuyao"),
                               tr("Yes,Got it/Not getting it", "mingbai bumingbai ")};
    // Addresses of the members, so that the loop can fill them. Position i is also the template
    // number that CheckedTemplate returns.
    QRadioButton **radios[3] = {&radioButton_s1, &radioButton_s2, &radioButton_s3};
    for (int i = 0; i < 3; ++i) {
        auto *row = new QHBoxLayout;
        // The temporary byte array lives until the end of this statement, and Label has stored the
        // name by then.
        auto *badge = Label(QString("label_t%1").arg(i + 1).toLatin1().constData(),
                            QString("<p align=\"center\"><span style=\" font-size:12pt;\">%1</span></p>").arg(i + 1),
                            widget_2);
        badge->setFixedSize(22, 22);
        badge->setAlignment(Qt::AlignCenter);
        row->addWidget(badge);
        row->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        auto *label = Label(QString("label_cd%1").arg(i + 1).toLatin1().constData(), labels[i], widget_2);
        if (i == 0)
            label->setMaximumWidth(184);
        row->addWidget(label);
        row->addItem(new QSpacerItem(35, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        *radios[i] = new QRadioButton(widget_2);
        (*radios[i])->setObjectName(QString("radioButton_s%1").arg(i + 1));
        buttonGroup->addButton(*radios[i]);
        row->addWidget(*radios[i]);
        column->addLayout(row);
    }
    // One button is checked from the start, and an exclusive group does not let the user clear it,
    // so a template is always chosen.
    radioButton_s1->setChecked(true);
    templatesRow->addLayout(column);
    templatesRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pageLayout->addWidget(widget_2);
    pageLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto *sendRow = new QHBoxLayout;
    sendRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButton_send = PlainButton("pushButton_send", tr("OK"), page);
    pushButton_send->setMinimumSize(108, 34);
    sendRow->addWidget(pushButton_send);
    pageLayout->addLayout(sendRow);
    stackedWidget->addWidget(page);

    page_statistics = new QWidget;
    page_statistics->setObjectName("page_statistics");
    auto *statsLayout = new QVBoxLayout(page_statistics);
    statsLayout->setContentsMargins(40, 9, 9, 9);
    statsLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed));
    auto *statusRow = new QHBoxLayout;
    label_online = Label("label_online", tr("Online: *  Offline: *"), page_statistics);
    label_timer = Label("label_timer", tr("Timer: S"), page_statistics);
    statusRow->addWidget(label_online);
    statusRow->addWidget(label_timer);
    statusRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButton_next_survey = PlainButton("pushButton_next_survey", tr("Continue"), page_statistics);
    statusRow->addWidget(pushButton_next_survey);
    statsLayout->addLayout(statusRow);
    auto *widget_container = new QWidget(page_statistics);
    widget_container->setObjectName("widget_container");
    widget_container->setFixedHeight(32);
    auto *containerRow = new QHBoxLayout(widget_container);
    label_statistic = Label("label_statistic", tr("True:100     False:60     Noanswer:100"), widget_container);
    containerRow->addWidget(label_statistic);
    statsLayout->addWidget(widget_container);
    statsLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed));
    treeWidget = new AnswerStatistics(page_statistics);
    treeWidget->setObjectName("treeWidget");
    treeWidget->setHeaderLabel("1");
    treeWidget->setHeaderHidden(true);
    statsLayout->addWidget(treeWidget);
    auto *finishRow = new QHBoxLayout;
    finishRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButton_finish = PlainButton("pushButton_finish", tr("Finish"), page_statistics);
    pushButton_finish->setMinimumSize(108, 34);
    finishRow->addWidget(pushButton_finish);
    statsLayout->addLayout(finishRow);
    stackedWidget->addWidget(page_statistics);
    stackedWidget->setCurrentWidget(page);

    // Connected by hand. The slot names also fit Qt's automatic on_object_signal pattern, so
    // calling connectSlotsByName as well would run each of them twice per click.
    connect(pushButton_send, &QPushButton::clicked, this, &InteractiveSurvey::on_pushButton_send_clicked);
    connect(pushButton_finish, &QPushButton::clicked, this, &InteractiveSurvey::on_pushButton_finish_clicked);
    connect(pushButton_next_survey, &QPushButton::clicked, this, &InteractiveSurvey::on_pushButton_next_survey_clicked);
    connect(pushButton_collapse, &QPushButton::clicked, this, &InteractiveSurvey::on_pushButton_collapse_clicked);
}

// The manager is held by a QPointer, which turns null when it is destroyed; sending, refreshing
// and finishing then return without doing anything.
void InteractiveSurvey::SetSheetMode(SheetMode *sheetMode)
{
    m_sheetMode = sheetMode;
    if (sheetMode)
        connect(sheetMode, &SheetMode::UpdateSurveryInfo, this, &InteractiveSurvey::RefreshAnswerInfo);
}

// The number serves as index for OptionTitles, AnswerWords and PostSurvey alike; -1 means no
// choice, and sending stops on it.
int InteractiveSurvey::CheckedTemplate() const
{
    if (radioButton_s1->isChecked())
        return 0;
    if (radioButton_s2->isChecked())
        return 1;
    if (radioButton_s3->isChecked())
        return 2;
    return -1;
}

// Lays the panel along the host's bottom edge at full width and half its height, but no lower than
// the size hint. With a host of 1200 by 600 and a hint of 400, the height is max(300, 400) = 400
// and the top lies 200 below the host's top.
void InteractiveSurvey::AdjustGeometry()
{
    QWidget *host = parentWidget();
    if (!host)
        return;
    QWidget *moved = this;
    // Inside a CollapseWrap the wrap is what gets moved, and the wrap's own parent is the host to
    // measure.
    if (auto *wrap = qobject_cast<CollapseWrap *>(host)) {
        moved = wrap;
        host = wrap->parentWidget();
        if (!host)
            return;
    }
    const int height = qMax(int(host->height() * 0.5), sizeHint().height());
    QRect rect(0, 0, host->width(), height);
    // The target is a window, so the host's corner is converted to screen coordinates first.
    rect.moveBottomLeft(host->mapToGlobal(host->rect().bottomLeft()));
    PlaceWindow(moved, rect);
}

void InteractiveSurvey::Expand()
{
    AdjustGeometry();
    show();
}

// Only hides the panel; the countdown and a running survey go on, so the take-back can still
// happen while it is out of sight.
void InteractiveSurvey::Collapse()
{
    AdjustGeometry();
    hide();
}

void InteractiveSurvey::on_pushButton_collapse_clicked() { emit CollapseSurvey(); }

void InteractiveSurvey::on_pushButton_send_clicked()
{
    const int index = CheckedTemplate();
    if (index < 0 || !m_sheetMode)
        return;
    // The callback may come after the panel is gone, so it captures a QPointer and not this. The
    // tag is released on either path, else it would stay taken.
    QPointer<InteractiveSurvey> self(this);
    m_sheetMode->PostSurvey(index, [self](bool ok) {
        if (self)
            self->OnPosted(ok);
        else
            TQHttpFnc::Instance()->EndRequest(PostTag);
    });
}

void InteractiveSurvey::OnPosted(bool ok)
{
    // Released before the result is looked at, so a failed post frees the tag too; the template
    // page then simply stays open.
    TQHttpFnc::Instance()->EndRequest(PostTag);
    if (!ok)
        return;
    label_timer->setProperty(TimeCount, CountdownSeconds);
    m_timer.setSingleShot(false);
    m_timer.start(m_tickMs);
    // The titles must be in the tree before RefreshAnswerInfo runs, which reads them back to
    // address the rows.
    treeWidget->SetOptions(OptionTitles(CheckedTemplate()));
    // Must be the same translated text as the third option title, because paint looks the title up
    // by exact match.
    treeWidget->GetItemDelegate()->SetPraisedOptions({tr("Unanswered")});
    pushButton_finish->show();
    pushButton_next_survey->hide();
    m_running = true;
    // No thumb-up while answers are still coming in; OnTakenBack turns the icons on.
    treeWidget->GetItemDelegate()->SetThumbUpVisible(false);
    stackedWidget->setCurrentWidget(page_statistics);
    RefreshAnswerInfo();
}

// Sorts the answers into the two words and leaves the remaining students as unanswered. With 30
// students, 12 different ones giving the first word and 8 others the second, the rest is 10.
void InteractiveSurvey::RefreshAnswerInfo()
{
    if (!m_sheetMode)
        return;
    m_answers = m_sheetMode->GetStudentAnswers();
    const int pupils = m_sheetMode->GetStudentCount();
    for (const StudentAnswerInfo &answer : m_answers)
        qDebug() << "survey answer" << answer.GetAnswer();

    // Not answered, by uid: two pupils of the same name are two pupils.
    QMap<int, QString> unanswered = m_sheetMode->GetStudentsByName();
    QStringList first, second;
    const QStringList words = AnswerWords(CheckedTemplate());
    for (const StudentAnswerInfo &answer : m_answers) {
        // An unknown template has no words, and at() must not be called on an empty list.
        if (words.size() < 2)
            break;
        if (answer.GetAnswer() == words.at(0))
            first << answer.GetName();
        else if (answer.GetAnswer() == words.at(1))
            second << answer.GetName();
        else
            continue;
        // Reached only for a recognised word; a student whose answer is some other text stays
        // among the unanswered.
        unanswered.remove(answer.GetUid().toInt());
    }
    const QStringList rest = unanswered.values();
    const QStringList titles = treeWidget->GetOptions();
    if (titles.size() >= 3) {
        treeWidget->SetAnswerDetail(titles.at(0), first);
        treeWidget->SetAnswerDetail(titles.at(1), second);
        treeWidget->SetAnswerDetail(titles.at(2), rest);
    }
    const int offline = SqlUtil::Instance()->GetOfflineCount();
    // With 30 students and 4 offline this shows 26 online.
    label_online->setText(tr("Online: %1  Offline: %2   ").arg(pupils - offline).arg(offline));
    // Each arg fills the lowest marker still left, so the calls must keep the order of the
    // numbers. value() gives an empty string for a missing title, so no size check is needed here.
    label_statistic->setText(tr("  %1: %2      %3: %4    %5: %6")
                                 .arg(titles.value(0))
                                 .arg(first.size())
                                 .arg(titles.value(1))
                                 .arg(second.size())
                                 .arg(titles.value(2))
                                 .arg(rest.size()));
}

// One tick of the countdown. From 60 the first tick shows 59 and the sixtieth reaches 0, which
// takes the survey back.
void InteractiveSurvey::RefreshTime()
{
    const int n = label_timer->property(TimeCount).toInt() - 1;
    label_timer->setProperty(TimeCount, n);
    label_timer->setText(tr("  Time-consuming:   %1 s").arg(QString("<font color=red>%1</font>").arg(n)));
    if (n <= 0) {
        // Stopped before the take-back, or further ticks would ask again while the request is
        // under way. If it fails, the Finish button is still there to try again.
        m_timer.stop();
        on_pushButton_finish_clicked();
    }
}

void InteractiveSurvey::on_pushButton_finish_clicked()
{
    // The manager is checked first, so no tag is taken when there is nobody to answer and release
    // it.
    if (!m_sheetMode || !TQHttpFnc::Instance()->BeginRequest(TakebackTag))
        return;
    QPointer<InteractiveSurvey> self(this);
    // The manager answers every take-back, also one that sent nothing, so the tag is always released.
    m_sheetMode->TakebackSurveySheet(m_answers, QString(), [self](bool ok) {
        if (self)
            self->OnTakenBack(ok);
        else
            TQHttpFnc::Instance()->EndRequest(TakebackTag);
    });
}

void InteractiveSurvey::OnTakenBack(bool ok)
{
    TQHttpFnc::Instance()->EndRequest(TakebackTag);
    // After a failure the survey still counts as running. When Finish was pressed early, the timer
    // also goes on and tries again at zero.
    if (!ok)
        return;
    m_timer.stop();
    pushButton_next_survey->show();
    m_running = false;
    pushButton_finish->hide();
    treeWidget->GetItemDelegate()->SetThumbUpVisible(true);
    // SetThumbUpVisible only stores the flag, so the icons need this repaint to appear.
    treeWidget->viewport()->update();
}

// Returns to the template page without clearing the tree; the next successful post replaces its
// rows.
void InteractiveSurvey::on_pushButton_next_survey_clicked()
{
    m_running = false;
    stackedWidget->setCurrentWidget(page);
}

void InteractiveSurvey::ZanButtonClicked(int index, QString)
{
    static const QString Letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    if (index < 0 || index >= Letters.size())
        return;
    const QString letter = Letters.mid(index, 1);
    for (const StudentAnswerInfo &answer : m_answers)
        if (answer.GetAnswer().toUpper() == letter)
            SqlTreeModel::Instance()->ThumbUp(answer.GetUid().toInt(), true);
}
