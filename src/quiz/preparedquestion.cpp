/*
 * Builds the two-page widget by hand and drives it with one status number. ChangeStatus is the
 * single place that picks the visible page and panels, and runs the timer. A click on a numbered
 * button or a row leads to ShowQuestionDetail, which stores the current index that a later send
 * uses. Sending, publishing and taking back go to m_support, and its signals come back as
 * QuestionPosted, QuestionPublished and QuestionTackenbacked, which move the status on. The list
 * index ties a question to its button and its row, so the three are rebuilt together.
 */
#include "preparedquestion.h"

#include <platform/imagecache/networklabel.h>
#include "questionhtml.h"
#include "sheetmode.h"
#include "formbuilding_p.h"
#include "statisticinfowidget.h"

#include <api/tqglobalvalue.h>
#include <widgets/flowlayout.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace Ui {

// The page's form, built by hand with the object names and texts of its design.
struct PreparedQuestion {
    QStackedWidget *stackedWidget;
    QWidget *page;
    QWidget *widget_index;
    QWidget *widget_list;
    QWidget *page_2;
    QLabel *label_question_text;
    NetworkLabel *label_question_pic;
    QLabel *label_question_option;
    QWidget *widget_send_panel;
    QPushButton *pushButton_back;
    QPushButton *pushButton_send;
    QWidget *widget_publish_panel;
    QPushButton *pushButton_publish;
    QLabel *label_time;
    QPushButton *pushButton_tackback;
    QPushButton *pushButton_back_2;
    QWidget *widget_spacer;
    StatisticInfoWidget *widget_statistic;

    void setupUi(QWidget *form);
};

namespace {

// Ui::PreparedQuestion is no QObject and has no tr() of its own. The context string is the key for
// looking up translations; with another one the source texts would show untranslated.
QString tr(const char *text) { return QCoreApplication::translate("PreparedQuestion", text); }

using quizform::named;

// Gives the form's buttons a common height of 30 and a fixed width, so the spacers in the panels
// take up the spare room instead of the buttons.
QPushButton *button(QWidget *parent, const char *name, const char *text, int width)
{
    auto *b = named(new QPushButton(tr(text), parent), name);
    b->setFixedSize(width, 30);
    return b;
}

} // namespace

// Creates the widgets from the outside in and fills the struct's pointers; nothing is connected
// here. Parents and layouts own the widgets, so the struct itself deletes nothing.
void PreparedQuestion::setupUi(QWidget *form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("PreparedQuestion"));
    form->resize(599, 296);
    form->setMinimumSize(0, 0);
    form->setWindowTitle(tr("Form"));
    auto *verticalLayout = named(new QVBoxLayout(form), "verticalLayout");
    verticalLayout->setContentsMargins(1, 1, 1, 1);
    stackedWidget = named(new QStackedWidget(form), "stackedWidget");
    verticalLayout->addWidget(stackedWidget);

    // index 0: the list
    page = named(new QWidget, "page");
    auto *verticalLayout_3 = named(new QVBoxLayout(page), "verticalLayout_3");
    verticalLayout_3->setContentsMargins(1, 1, 1, 1);
    auto *scrollArea = named(new QScrollArea(page), "scrollArea");
    // The contents follow the width of the viewport, which is what lets the word-wrapped rows
    // break instead of running out to the side.
    scrollArea->setWidgetResizable(true);
    auto *contents = named(new QWidget, "scrollAreaWidgetContents");
    contents->setGeometry(0, 0, 81, 36);
    auto *verticalLayout_6 = named(new QVBoxLayout(contents), "verticalLayout_6");
    verticalLayout_6->setContentsMargins(1, 1, 1, 1);
    auto *widget = named(new QWidget(contents), "widget");
    verticalLayout_6->addWidget(widget);
    auto *verticalLayout_2 = named(new QVBoxLayout(widget), "verticalLayout_2");
    verticalLayout_2->setContentsMargins(1, 1, 1, 1);
    widget_index = named(new QWidget(widget), "widget_index");
    verticalLayout_2->addWidget(widget_index);
    widget_list = named(new QWidget(widget), "widget_list");
    widget_list->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    verticalLayout_2->addWidget(widget_list);
    verticalLayout_2->addItem(new QSpacerItem(20, 2, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // The scroll area takes ownership of contents. It is handed over after its layout is set, as
    // QScrollArea requires for the contents to be sized and shown.
    scrollArea->setWidget(contents);
    verticalLayout_3->addWidget(scrollArea);
    stackedWidget->addWidget(page);

    // index 1: the detail
    page_2 = named(new QWidget, "page_2");
    auto *verticalLayout_5 = named(new QVBoxLayout(page_2), "verticalLayout_5");
    const QMargins margins = verticalLayout_5->contentsMargins();
    // Only the right margin is fixed, at 9; the other three keep the values the style gave.
    verticalLayout_5->setContentsMargins(margins.left(), margins.top(), 9, margins.bottom());
    auto *scrollArea_2 = named(new QScrollArea(page_2), "scrollArea_2");
    scrollArea_2->setWidgetResizable(true);
    auto *contents_5 = named(new QWidget, "scrollAreaWidgetContents_5");
    contents_5->setGeometry(0, 0, 579, 276);
    auto *verticalLayout_7 = named(new QVBoxLayout(contents_5), "verticalLayout_7");
    auto *widget_4 = named(new QWidget(contents_5), "widget_4");
    verticalLayout_7->addWidget(widget_4);
    auto *verticalLayout_4 = named(new QVBoxLayout(widget_4), "verticalLayout_4");
    label_question_text = named(new QLabel(tr("文字题目"), widget_4), "label_question_text");
    label_question_text->setWordWrap(true);
    // The question's text comes from the server: shown as it stands, never as markup.
    label_question_text->setTextFormat(Qt::PlainText);
    verticalLayout_4->addWidget(label_question_text);
    label_question_pic = named(new NetworkLabel(widget_4), "label_question_pic");
    // The picture is fitted into the label: give it room before it arrives.
    label_question_pic->setMinimumHeight(160);
    verticalLayout_4->addWidget(label_question_pic);
    label_question_option = named(new QLabel(tr("选项"), widget_4), "label_question_option");
    label_question_option->setWordWrap(true);
    verticalLayout_4->addWidget(label_question_option);

    // This panel and widget_publish_panel follow each other in the same column. ChangeStatus shows
    // one of them at a time: this one before the sheet is sent, the other afterwards.
    widget_send_panel = named(new QWidget(widget_4), "widget_send_panel");
    widget_send_panel->setMinimumSize(0, 0);
    auto *horizontalLayout = named(new QHBoxLayout(widget_send_panel), "horizontalLayout");
    horizontalLayout->addItem(new QSpacerItem(310, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButton_back = button(widget_send_panel, "pushButton_back", "返回题目列表", 100);
    horizontalLayout->addWidget(pushButton_back);
    pushButton_send = button(widget_send_panel, "pushButton_send", "发送答题卡", 90);
    horizontalLayout->addWidget(pushButton_send);
    verticalLayout_4->addWidget(widget_send_panel);

    widget_publish_panel = named(new QWidget(widget_4), "widget_publish_panel");
    widget_publish_panel->setMinimumSize(0, 0);
    auto *horizontalLayout_2 = named(new QHBoxLayout(widget_publish_panel), "horizontalLayout_2");
    pushButton_publish = button(widget_publish_panel, "pushButton_publish", "公布答案", 90);
    horizontalLayout_2->addWidget(pushButton_publish);
    horizontalLayout_2->addItem(new QSpacerItem(57, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // The dashes are a placeholder; entering Collecting calls Tick, which replaces them with a
    // real time.
    label_time = named(new QLabel(tr("已答题：-分-秒"), widget_publish_panel), "label_time");
    horizontalLayout_2->addWidget(label_time);
    horizontalLayout_2->addItem(new QSpacerItem(56, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButton_tackback = button(widget_publish_panel, "pushButton_tackback", "直接收回答题卡", 120);
    horizontalLayout_2->addWidget(pushButton_tackback);
    pushButton_back_2 = button(widget_publish_panel, "pushButton_back_2", "返回题目列表", 100);
    horizontalLayout_2->addWidget(pushButton_back_2);
    verticalLayout_4->addWidget(widget_publish_panel);

    widget_spacer = named(new QWidget(widget_4), "widget_spacer");
    widget_spacer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    verticalLayout_4->addWidget(widget_spacer);
    widget_statistic = named(new StatisticInfoWidget(widget_4), "widget_statistic");
    widget_statistic->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    verticalLayout_4->addWidget(widget_statistic);
    scrollArea_2->setWidget(contents_5);
    verticalLayout_5->addWidget(scrollArea_2);
    stackedWidget->addWidget(page_2);
    // The form starts on the detail page, but build() ends with ChangeStatus(List), so a
    // constructed page opens on the list.
    stackedWidget->setCurrentIndex(1);
}

} // namespace Ui

namespace {

// The ID selectors match the object names given in setupUi. Renaming one of those buttons there
// without changing it here drops its colours.
const char *const PageStyle =
    "QWidget { background: white; border: 0px; color: #444444; font: 14px; }\n"
    "#pushButton_send, #pushButton_back, #pushButton_back_2, #pushButton_publish { background: #73b935; border: none;"
    " color: #ffffff; font: 14px; border-radius: 3px; }\n"
    "#pushButton_tackback { background: #e5e5e5; border: none; color: #ffffff; font: 14px; border-radius: 3px; }";

// The row styles sit on the labels themselves and so win over the page's general QWidget rule. The
// :disabled part greys the text of a used question.
const char *const EvenRowStyle = "QLabel{background: #f0f0f0; border:none;text-align:left;color: #444444; padding: 4px;}"
                                 " QLabel:disabled{color: #888888;}";
const char *const OddRowStyle = "QLabel{background: transparent; border:none;text-align:left;color: #444444; padding: 4px;}"
                                " QLabel:disabled{color: #888888;}";

} // namespace

// m_support is built in the initialiser list, so it exists by the time build() connects its
// signals.
PreparedQuestion::PreparedQuestion(SheetMode *manager, QWidget *parent)
    : TestPage(parent), ui(new Ui::PreparedQuestion), m_support(manager, nullptr)
{
    build(manager);
}

// Defined here because the unique_ptr needs the full Ui::PreparedQuestion to delete it.
// m_typeButton is a QPointer, so it reads null if its owner has already deleted the button, and
// nothing is deleted twice.
PreparedQuestion::~PreparedQuestion()
{
    // A page never put into a frame still holds its type button.
    if (m_typeButton && !m_typeButton->parent())
        delete m_typeButton;
}

// The order matters: the widgets must exist before the connects, and the two layouts must be set
// before SetQuestions, which adds to them through layout().
void PreparedQuestion::build(SheetMode *manager)
{
    m_timer = new QTimer(this);
    ui->setupUi(this);
    setStyleSheet(QLatin1String(PageStyle));
    ui->widget_index->setLayout(new FlowLayout(-1, -1, -1));
    ui->widget_list->setLayout(new QVBoxLayout);
    m_timer->setSingleShot(false);
    // Created without a parent, since a frame is to take it through GetTypeButton. Until then the
    // destructor is responsible for it.
    m_typeButton = new QPushButton(QString::fromUtf8("备课题目"));
    m_typeButton->setStyleSheet(QStringLiteral(
        "QPushButton{background: transparent; border: none; color:#848484; font:14px;} QPushButton:checked{color:#ffffff}"));

    // These explicit connects are the only ones. The slots also have the on_name_signal form, so
    // adding a connectSlotsByName call would run each button slot twice per click.
    connect(ui->pushButton_back, &QPushButton::clicked, this, &PreparedQuestion::on_pushButton_back_clicked);
    connect(ui->pushButton_back_2, &QPushButton::clicked, this, &PreparedQuestion::on_pushButton_back_2_clicked);
    connect(ui->pushButton_send, &QPushButton::clicked, this, &PreparedQuestion::on_pushButton_send_clicked);
    connect(ui->pushButton_publish, &QPushButton::clicked, this, &PreparedQuestion::on_pushButton_publish_clicked);
    connect(ui->pushButton_tackback, &QPushButton::clicked, this, &PreparedQuestion::on_pushButton_tackback_clicked);
    connect(m_timer, &QTimer::timeout, this, &PreparedQuestion::Tick);
    connect(ui->widget_statistic, &StatisticInfoWidget::ZanButtonClicked, &m_support,
            &QuickTestSupport::zanToQuetionRight);
    connect(&m_support, &QuickTestSupport::questionPosted, this, &PreparedQuestion::QuestionPosted);
    connect(&m_support, &QuickTestSupport::answerSheetTakened, this, &PreparedQuestion::QuestionTackenbacked);
    connect(&m_support, &QuickTestSupport::answerPublished, this, &PreparedQuestion::QuestionPublished);
    connect(&m_support, &QuickTestSupport::updateQuestionAnswerInfo, ui->widget_statistic,
            &StatisticInfoWidget::UpdateAnswerInfo);
    // With no manager the page keeps an empty list. Otherwise it follows later changes and also
    // fetches the present list, since the signal tells nothing about questions delivered earlier.
    if (manager) {
        connect(manager, &SheetMode::preparedQuestionChanged, this, &PreparedQuestion::SetQuestions);
        SetQuestions(manager->GetPreparedQuestions());
    }
    ChangeStatus(List);
}

QAbstractButton *PreparedQuestion::GetTypeButton() { return m_typeButton; }

qint64 PreparedQuestion::now() const { return m_msNow ? m_msNow() : QDateTime::currentMSecsSinceEpoch(); }

// Formats through QTime. The remainder by one day, 86400000 ms, keeps the value inside int and
// inside one QTime day. 125000 ms gives "2分5秒", and so does 3725000 ms, as its full hour is left
// out.
QString PreparedQuestion::ElapsedText(qint64 elapsedMs)
{
    return QTime(0, 0).addMSecs(int(elapsedMs % (24 * 3600 * 1000))).toString(QString::fromUtf8("m分s秒"));
}

// Rebuilds the buttons and rows from scratch. Position i in the list becomes the key in both maps,
// the number on the button and the INDEX property of the row.
void PreparedQuestion::SetQuestions(QList<Question> questions)
{
    // A new delivery replaces the rows of an earlier one instead of adding below them.
    for (QPushButton *b : qAsConst(m_indexButtons))
        delete b;
    for (QLabel *row : qAsConst(m_questionRows))
        delete row;
    // The maps still hold the deleted pointers here. Clearing them makes a lookup such as the one
    // in QuestionPublished give null or a new widget, not a dead one.
    m_indexButtons.clear();
    m_questionRows.clear();
    m_questions = questions;
    for (int i = 0; i < m_questions.size(); ++i) {
        const Question &question = m_questions.at(i);
        QPushButton *indexButton = MakeIndexButton(i);
        ui->widget_index->layout()->addWidget(indexButton);
        // A question that is only a picture has no text for its row, so a fixed label stands in
        // for it.
        const QString text = question.GetDesc().isEmpty() ? QString::fromUtf8("[图片题]") : question.GetDesc();
        QLabel *row = MakeQuestionRow(text, i);
        ui->widget_list->layout()->addWidget(row);
        // A used question gets both ways into it closed: the button takes no clicks, and
        // eventFilter skips a disabled row.
        if (question.IsUsed()) {
            indexButton->setEnabled(false);
            row->setEnabled(false);
        }
    }
}

QPushButton *PreparedQuestion::MakeIndexButton(int index)
{
    // The caption counts from 1 and is also the data: IndexButtonClicked reads the index back from
    // it. A caption in any other form would break the click.
    auto *b = new QPushButton(QString::number(index + 1));
    b->setObjectName(QStringLiteral("pushButton_index_%1").arg(index));
    connect(b, &QPushButton::clicked, this, &PreparedQuestion::IndexButtonClicked);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(55, 25);
    b->setStyleSheet(QStringLiteral("QPushButton{background:#e5e5e5; border:none; font: 14px; border-radius: 3px; "
                                    "color: #222222;} QPushButton:disabled{background:#cccccc; border:none;}"));
    m_indexButtons.insert(index, b);
    return b;
}

QLabel *PreparedQuestion::MakeQuestionRow(QString text, int index)
{
    // The number goes in first and the text last, so a question that itself contains "%1" is not
    // taken for a place marker. Index 0 with the text "3+4" gives "1: 3+4".
    auto *row = new QLabel(QStringLiteral("%1: %2").arg(index + 1).arg(text));
    row->setObjectName(QStringLiteral("label_row_%1").arg(index));
    // The question's text comes from the server: shown as it stands, never as markup.
    row->setTextFormat(Qt::PlainText);
    row->setCursor(Qt::PointingHandCursor);
    row->setProperty("INDEX", index);
    // QLabel has no clicked signal, so the page watches the row's mouse presses in eventFilter,
    // which finds the question by the INDEX property set above.
    row->installEventFilter(this);
    row->setWordWrap(true);
    // The stripes go by index: rows 0, 2, 4 are grey, rows 1, 3, 5 transparent.
    row->setStyleSheet(QLatin1String(index % 2 == 0 ? EvenRowStyle : OddRowStyle));
    m_questionRows.insert(index, row);
    return row;
}

// Opens the question on a mouse press, whichever button is used. The event is passed on to the
// base class and not swallowed, so the label still handles it itself. The isEnabled test is needed
// because a filter sees events before the disabled label gets to refuse them.
bool PreparedQuestion::eventFilter(QObject *watched, QEvent *event)
{
    auto *row = qobject_cast<QLabel *>(watched);
    if (row && event->type() == QEvent::MouseButtonPress && row->isEnabled())
        ShowQuestionDetail(row->property("INDEX").toInt());
    return QObject::eventFilter(watched, event);
}

void PreparedQuestion::IndexButtonClicked()
{
    // sender() is null when the slot is called directly and not by a signal; then nothing happens.
    // A button captioned "3" opens index 2.
    if (auto *b = qobject_cast<QPushButton *>(sender()))
        ShowQuestionDetail(b->text().toInt() - 1);
}

void PreparedQuestion::ShowQuestionDetail(int idx)
{
    // An index outside the list leaves the page, the current index and the status as they were.
    if (idx < 0 || idx >= m_questions.size())
        return;
    // Remembered for on_pushButton_send_clicked, which posts whatever question was opened last.
    m_currentIndex = idx;
    const Question &question = m_questions.at(idx);
    ui->label_question_text->setText(question.GetDesc());
    // A question without a picture asks the server for none (the folder's address alone is no picture).
    ui->label_question_pic->SetUrl(question.GetDescImage().isEmpty()
                                       ? QUrl()
                                       : QUrl(QStringLiteral("%1/%2").arg(TQGlobalValue::GetImageUrl(), question.GetDescImage()),
                                              QUrl::TolerantMode));
    // An empty text or a missing picture hides its label, so the detail column has no blank gap.
    // Both are set on every call, because the labels are reused from one question to the next.
    ui->label_question_text->setVisible(!question.GetDesc().isEmpty());
    ui->label_question_pic->setVisible(!question.GetDescImage().isEmpty());
    // A label's rich text finds resource pictures by ":/" paths only; a "qrc:" address shows broken.
    ui->label_question_option->setText(
        QuestionOptionsHtml(question).replace(QLatin1String("src='qrc:/"), QLatin1String("src=':/")));
    ChangeStatus(Detail);
}

void PreparedQuestion::ShowQuestionList() { ChangeStatus(List); }
void PreparedQuestion::on_pushButton_back_clicked() { ShowQuestionList(); }
void PreparedQuestion::on_pushButton_back_2_clicked() { ShowQuestionList(); }
// The switch to Collecting hangs on the support object's signal and not on the click, so a send
// that is never confirmed leaves the detail view up.
void PreparedQuestion::QuestionPosted() { ChangeStatus(Collecting); }

void PreparedQuestion::QuestionPublished()
{
    // The question sent, whichever one the detail view shows now.
    if (QPushButton *b = m_indexButtons.value(m_postedIndex))
        b->setEnabled(false);
    if (QLabel *row = m_questionRows.value(m_postedIndex))
        row->setEnabled(false);
    ChangeStatus(Published);
}

// Unlike publishing, taking the sheet back disables nothing, so the question can be opened and
// sent again.
void PreparedQuestion::QuestionTackenbacked() { ChangeStatus(List); }
void PreparedQuestion::on_pushButton_send_clicked()
{
    // Recorded only when postQuestion reports success. A refused send keeps the earlier index, so
    // a later publish does not close a question that was never sent.
    if (m_support.postQuestion(m_currentIndex))
        m_postedIndex = m_currentIndex;
}
// Only asks for the publication; the status changes in QuestionPublished once m_support reports
// it.
void PreparedQuestion::on_pushButton_publish_clicked() { m_support.publishAnswer(); }
void PreparedQuestion::on_pushButton_tackback_clicked() { m_support.takebackAnswerSheet(); }

// Applies a status to the page. List only swaps the page and leaves the detail widgets alone. The
// three others show the detail page: Detail with back and send, Collecting with publish, take back
// and statistics, Published with the second back button and statistics.
void PreparedQuestion::ChangeStatus(int status)
{
    // Set before anything else, since IsBusy and GetStatus read it; the page counts as busy only
    // while it is Collecting.
    m_status = status;
    if (status == List) {
        ui->stackedWidget->setCurrentWidget(ui->page);
        return;
    }
    if (status < Detail || status > Published)
        return;
    ui->stackedWidget->setCurrentWidget(ui->page_2);
    // The panels and their buttons are switched together. The conditions cover each status in
    // full, so the result does not depend on the status before.
    const auto applyTable = [this, status] {
        ui->widget_send_panel->setVisible(status == Detail);
        ui->pushButton_back->setVisible(status == Detail);
        ui->pushButton_send->setVisible(status == Detail);
        ui->widget_publish_panel->setVisible(status != Detail);
        ui->pushButton_publish->setVisible(status == Collecting);
        ui->pushButton_tackback->setVisible(status == Collecting);
        ui->pushButton_back_2->setVisible(status == Published);
        ui->widget_statistic->setVisible(status != Detail);
    };
    if (status == Detail) {
        applyTable();
    } else if (status == Collecting) {
        // The options are loaded before the widget is made visible, so it does not first appear
        // with those of an earlier question. Published does not load them again and keeps what was
        // collected.
        ui->widget_statistic->SetOptions(m_support.getCandidates(), m_support.getZanVisibilityList());
        applyTable();
        ui->widget_statistic->ShowThumbUp(false);
        ui->widget_statistic->show();
        // start() on a running timer restarts it. The first timeout can come only after control
        // returns to the event loop, when m_startTime is already set.
        m_timer->start(1000);
        m_startTime = now();
        // Called at once so that the label shows "0分0秒" straight away and not the time of the
        // previous question for a second.
        Tick();
    } else {
        // Stopping the timer freezes label_time at its last text, which stays in view because the
        // publish panel remains visible in Published.
        m_timer->stop();
        applyTable();
        ui->widget_statistic->ShowThumbUp(true);
        ui->widget_statistic->show();
    }
}

// The time is worked out from the start each time and not counted up, so late or skipped timeouts
// do not add up to an error.
void PreparedQuestion::Tick() { ui->label_time->setText(ElapsedText(now() - m_startTime)); }
