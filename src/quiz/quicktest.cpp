/*
 * Builds the answer-sheet page by hand and runs it as a machine of three states: composing,
 * collecting and published. Clicks on send, publish and force-end only pass a request to the
 * support object, and its signals then move the page on through ChangeStatus; going on to the next
 * test is the exception and returns to composing directly. While composing, the enabled state of
 * the send button is the check that an answer exists, so the send slot does not test for one
 * again. The form has to be set up before build creates the option boxes and connects the signals.
 */
#include "quicktest.h"

#include "formbuilding_p.h"
#include "progressline.h"
#include "removeablecheckbox.h"
#include "statisticinfowidget.h"
#include "timecounter.h"

#include <widgets/flowlayout.h>

#include <QButtonGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Ui {

// The page's form, built by hand with the object names and texts of its design.
struct QuickTest {
    // Plain pointers, unset until setupUi has run. The widgets belong to the page through Qt
    // parenting, so freeing this struct does not delete them. This outer stack switches between
    // composing and the statistic page.
    QStackedWidget *stackedWidget;
    QWidget *page_select;
    ProgressLine *widget;
    QRadioButton *radioButton_select;
    QRadioButton *radioButton_tof;
    QRadioButton *radioButton_blank;
    QButtonGroup *buttonGroup;
    QPushButton *pushButton_send;
    // Lies inside the composing page and swaps only the answer part to match the chosen question
    // type.
    QStackedWidget *stackedWidget_2;
    QWidget *page_select_option;
    QWidget *widget_select_otpion_panel;
    QWidget *page_tof_option;
    QRadioButton *radioButton;
    QRadioButton *radioButton_2;
    QWidget *page_blank;
    QLineEdit *lineEdit_blank;
    QWidget *page_statistic;
    ProgressLine *widget_4;
    QWidget *widget_publishPanel;
    QLabel *label_time_counter;
    QPushButton *pushButton_force_completed;
    QPushButton *pushButton_publish;
    QWidget *widget_next_panel;
    QLabel *label_time_counter_2;
    QPushButton *pushButton_next;
    StatisticInfoWidget *widget_statistic;

    void setupUi(QWidget *form);
};

namespace {

// This struct is no QObject and has no tr of its own, so the texts are looked up under the context
// "QuickTest" by hand. A change of that name would lose their translations.
QString tr(const char *text) { return QCoreApplication::translate("QuickTest", text); }

using quizform::named;

QLabel *label(QWidget *parent, const char *name, const char *text)
{
    return named(new QLabel(tr(text), parent), name);
}

// Returns the area for the caller's layout and hands the inner widget back through contents, where
// the caller puts its own layout. The area owns the inner widget once setWidget has run.
QScrollArea *scrollArea(QWidget *parent, const char *name, const char *contentsName, const QRect &geometry,
                        QWidget **contents)
{
    auto *area = named(new QScrollArea(parent), name);
    // With this on, the area resizes the inner widget to its viewport, so the given geometry is
    // only a starting size.
    area->setWidgetResizable(true);
    *contents = named(new QWidget, contentsName);
    (*contents)->setGeometry(geometry);
    area->setWidget(*contents);
    return area;
}

} // namespace

void QuickTest::setupUi(QWidget *form)
{
    form->setObjectName(QStringLiteral("QuickTest"));
    form->resize(509, 259);
    form->setWindowTitle(tr("Form"));
    auto *horizontalLayout_2 = named(new QHBoxLayout(form), "horizontalLayout_2");
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    stackedWidget = named(new QStackedWidget(form), "stackedWidget");
    horizontalLayout_2->addWidget(stackedWidget);

    // index 0: composing
    page_select = named(new QWidget, "page_select");
    auto *verticalLayout_select = named(new QVBoxLayout(page_select), "verticalLayout_select");
    verticalLayout_select->setContentsMargins(0, 0, 0, 0);
    verticalLayout_select->setSpacing(0);
    QWidget *contents = nullptr;
    verticalLayout_select->addWidget(
        scrollArea(page_select, "scrollArea_select", "scrollAreaWidgetContents", QRect(0, 0, 509, 259), &contents));
    auto *verticalLayout_4 = named(new QVBoxLayout(contents), "verticalLayout_4");
    verticalLayout_4->setContentsMargins(0, 0, 0, 5);
    auto *widget_2 = named(new QWidget(contents), "widget_2");
    // No least width of its own: the type row wraps instead, so the page fits the narrow preview
    // that every open side panel leaves without a sideways scroll bar.
    widget_2->setMinimumHeight(250);
    verticalLayout_4->addWidget(widget_2);
    auto *verticalLayout_2 = named(new QVBoxLayout(widget_2), "verticalLayout_2");
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(2, 2, 2, 2);
    widget = named(new ProgressLine(widget_2), "widget");
    widget->setFixedHeight(70);
    verticalLayout_2->addWidget(widget);
    auto *horizontalLayout = named(new QHBoxLayout, "horizontalLayout");
    horizontalLayout->setSpacing(15);
    horizontalLayout->setContentsMargins(8, 0, 8, 0);
    // The label and the types wrap onto a second line where the row is narrow; the send button
    // keeps its place at the right.
    auto *types = new FlowLayout(0, 15, 4);
    types->setObjectName(QStringLiteral("flowLayout_types"));
    types->addWidget(label(widget_2, "label_select", "请选择题型:"));
    radioButton_select = named(new QRadioButton(tr("选择题"), widget_2), "radioButton_select");
    radioButton_select->setChecked(true);
    radioButton_tof = named(new QRadioButton(tr("判断题"), widget_2), "radioButton_tof");
    radioButton_blank = named(new QRadioButton(tr("填空题"), widget_2), "radioButton_blank");
    // The explicit group gives one buttonToggled signal for all three types, which build connects
    // to QuickTestTypeSelect. The default choice was checked above, before any connection exists,
    // so it triggers no slot.
    buttonGroup = named(new QButtonGroup(form), "buttonGroup");
    for (QRadioButton *radio : {radioButton_select, radioButton_tof, radioButton_blank}) {
        buttonGroup->addButton(radio);
        types->addWidget(radio);
    }
    horizontalLayout->addLayout(types, 1);
    pushButton_send = named(new QPushButton(tr("发送答题卡"), widget_2), "pushButton_send");
    pushButton_send->setEnabled(false);
    pushButton_send->setMinimumWidth(90);
    horizontalLayout->addWidget(pushButton_send);
    verticalLayout_2->addLayout(horizontalLayout);

    stackedWidget_2 = named(new QStackedWidget(widget_2), "stackedWidget_2");
    page_select_option = named(new QWidget, "page_select_option");
    auto *verticalLayout_6 = named(new QVBoxLayout(page_select_option), "verticalLayout_6");
    QLabel *label_2 = label(page_select_option, "label_2", "请选出正确答案");
    label_2->setFixedHeight(28);
    label_2->setMaximumWidth(110);
    verticalLayout_6->addWidget(label_2);
    // Gets no layout here. build installs the flow layout and fills it, because the option boxes
    // are made at run time.
    widget_select_otpion_panel = named(new QWidget(page_select_option), "widget_select_otpion_panel");
    verticalLayout_6->addWidget(widget_select_otpion_panel);
    stackedWidget_2->addWidget(page_select_option);

    page_tof_option = named(new QWidget, "page_tof_option");
    auto *verticalLayout_7 = named(new QVBoxLayout(page_tof_option), "verticalLayout_7");
    QLabel *label_4 = label(page_tof_option, "label_4", "请选出正确答案");
    label_4->setFixedHeight(28);
    label_4->setMaximumWidth(110);
    verticalLayout_7->addWidget(label_4);
    // This spacer and its twin below the row both expand, which keeps the row of options centred
    // in the height left under the label. The fill-in page does the same.
    verticalLayout_7->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto *horizontalLayout_4 = named(new QHBoxLayout, "horizontalLayout_4");
    horizontalLayout_4->addWidget(label(page_tof_option, "label", "选项："));
    radioButton = named(new QRadioButton(tr("对"), page_tof_option), "radioButton");
    radioButton->setChecked(true);
    radioButton_2 = named(new QRadioButton(tr("错"), page_tof_option), "radioButton_2");
    // A group of its own keeps this pair apart from the type radios. One of the two is checked
    // from the start, so a true-false sheet has an answer at any time and CheckSendable can enable
    // sending without looking.
    auto *buttonGroup_2 = named(new QButtonGroup(form), "buttonGroup_2");
    buttonGroup_2->addButton(radioButton);
    buttonGroup_2->addButton(radioButton_2);
    horizontalLayout_4->addWidget(radioButton);
    horizontalLayout_4->addWidget(radioButton_2);
    horizontalLayout_4->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_7->addLayout(horizontalLayout_4);
    verticalLayout_7->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    stackedWidget_2->addWidget(page_tof_option);

    page_blank = named(new QWidget, "page_blank");
    auto *verticalLayout_8 = named(new QVBoxLayout(page_blank), "verticalLayout_8");
    QLabel *label_5 = label(page_blank, "label_5", "请填写正确答案");
    label_5->setMinimumHeight(28);
    label_5->setMaximumSize(110, 110);
    verticalLayout_8->addWidget(label_5);
    verticalLayout_8->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto *horizontalLayout_5 = named(new QHBoxLayout, "horizontalLayout_5");
    lineEdit_blank = named(new QLineEdit(page_blank), "lineEdit_blank");
    horizontalLayout_5->addWidget(lineEdit_blank);
    // The 12 in this text repeats BlankLimit in words; change both together. The limit counts
    // UTF-16 units, so a character outside the basic plane uses up two of them.
    horizontalLayout_5->addWidget(label(page_blank, "label_6", "(请填写不超过12个字符长度)"));
    horizontalLayout_5->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_8->addLayout(horizontalLayout_5);
    verticalLayout_8->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    stackedWidget_2->addWidget(page_blank);
    verticalLayout_2->addWidget(stackedWidget_2);
    // Under the scrolled part, not at its end: on a low window the end lies below the panel's edge
    // and the hint showed cut in half.
    QLabel *hint = label(page_select, "label_3", "本应用只提供答题卡，题干部分建议在PPT中或语言描述");
    hint->setWordWrap(true);
    hint->setContentsMargins(8, 2, 8, 4);
    verticalLayout_select->addWidget(hint);
    stackedWidget->addWidget(page_select);

    // index 1: collecting and published
    page_statistic = named(new QWidget, "page_statistic");
    auto *verticalLayout = named(new QVBoxLayout(page_statistic), "verticalLayout");
    verticalLayout->setContentsMargins(1, 1, 1, 1);
    // The call overwrites contents, so everything meant for the composing page's scrolled part has
    // to be created above this point.
    verticalLayout->addWidget(scrollArea(page_statistic, "scrollArea_statistic", "scrollAreaWidgetContents_2",
                                         QRect(0, 0, 507, 257), &contents));
    auto *verticalLayout_5 = named(new QVBoxLayout(contents), "verticalLayout_5");
    verticalLayout_5->setContentsMargins(0, 0, 0, 0);
    auto *widget_3 = named(new QWidget(contents), "widget_3");
    verticalLayout_5->addWidget(widget_3);
    auto *verticalLayout_3 = named(new QVBoxLayout(widget_3), "verticalLayout_3");
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);
    widget_4 = named(new ProgressLine(widget_3), "widget_4");
    widget_4->setMinimumHeight(70);
    verticalLayout_3->addWidget(widget_4);

    const QPixmap time(QStringLiteral(":/lecture/tq_lecture/class/time.png"));
    // This panel and widget_next_panel share one column of the statistic page. ChangeStatus shows
    // one and hides the other, so each needs its own time label.
    widget_publishPanel = named(new QWidget(widget_3), "widget_publishPanel");
    auto *horizontalLayout_6 = named(new QHBoxLayout(widget_publishPanel), "horizontalLayout_6");
    horizontalLayout_6->setSpacing(5);
    // The waiting text starts where the progress line and the answer rows start, not at the edge.
    horizontalLayout_6->setContentsMargins(10, horizontalLayout_6->contentsMargins().top(), 1,
                                           horizontalLayout_6->contentsMargins().bottom());
    horizontalLayout_6->addWidget(label(widget_publishPanel, "label_7", "等待学生提交答案..."));
    QLabel *label_8 = named(new QLabel(widget_publishPanel), "label_8");
    label_8->setPixmap(time);
    horizontalLayout_6->addWidget(label_8);
    label_time_counter = label(widget_publishPanel, "label_time_counter", "00:00");
    horizontalLayout_6->addWidget(label_time_counter);
    horizontalLayout_6->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButton_force_completed = named(new QPushButton(tr("强制结束"), widget_publishPanel), "pushButton_force_completed");
    horizontalLayout_6->addWidget(pushButton_force_completed);
    horizontalLayout_6->addItem(new QSpacerItem(20, 10, QSizePolicy::Fixed, QSizePolicy::Minimum));
    pushButton_publish = named(new QPushButton(tr("公布答案"), widget_publishPanel), "pushButton_publish");
    horizontalLayout_6->addWidget(pushButton_publish);
    verticalLayout_3->addWidget(widget_publishPanel);

    widget_next_panel = named(new QWidget(widget_3), "widget_next_panel");
    auto *horizontalLayout_11 = named(new QHBoxLayout(widget_next_panel), "horizontalLayout_11");
    QLabel *label_21 = named(new QLabel(widget_next_panel), "label_21");
    label_21->setPixmap(time);
    horizontalLayout_11->addWidget(label_21);
    label_time_counter_2 = label(widget_next_panel, "label_time_counter_2", "00:00");
    horizontalLayout_11->addWidget(label_time_counter_2);
    horizontalLayout_11->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButton_next = named(new QPushButton(tr("+ 继续出题"), widget_next_panel), "pushButton_next");
    horizontalLayout_11->addWidget(pushButton_next);
    verticalLayout_3->addWidget(widget_next_panel);

    widget_statistic = named(new StatisticInfoWidget(widget_3), "widget_statistic");
    widget_statistic->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    verticalLayout_3->addWidget(widget_statistic);
    stackedWidget->addWidget(page_statistic);

    stackedWidget->setCurrentIndex(0);
    stackedWidget_2->setCurrentIndex(0);
}

} // namespace Ui

namespace {

// The selectors match the object names given in setupUi and build; renaming an object there
// silently drops its style. The plain QWidget rule reaches every widget of the page, and the #
// rules win over it because an id selector is more specific, not because of their order.
const char *const PageStyle =
    "#QuickTest, #stackedWidget, #widget_2, #scrollArea_select, #stackedWidget_2, #page_blank, #page_select_option,"
    " #page_tof_option, #page_tof_blank, #page_select, #scrollArea_select, #page_statistic, #scrollArea_statistic,"
    " #page_finish, #scrollArea_finish, #scrollAreaWidgetContents, #scrollAreaWidgetContents_2,"
    " #scrollAreaWidgetContents_3 { background: #ffffff; border: 0px; }\n"
    "QWidget { background: #ffffff; font: 12px; color: #888888; }\n"
    "#label_select { font: 14px; color: #444444; }\n"
    "#radioButton_select, #radioButton_tof, #radioButton_blank { font: 14px; color: #222222; }\n"
    "#pushButton_send { background: #73b935; border: none; color: #ffffff; font: 14px; border-radius: 3px;"
    " padding-left: 10px; padding-right: 10px; padding-top: 7px; padding-bottom: 7px; }\n"
    "#pushButton_send:disabled { background: #bfbfbf; }\n"
    "#label_2, #label_4, #label_5 { background: #f0f0f0; color: #888888; padding: 5px; padding-top: 3px;"
    " padding-bottom: 3px; font: 13px; }\n"
    "#pushButton_force_completed { background: transparent; border: none; font: 14px; color: #888888; }\n"
    "#pushButton_publish { background: #73b935; border: none; color: #ffffff; font: 14px; border-radius: 3px;"
    " padding-left: 20px; padding-right: 20px; padding-top: 7px; padding-bottom: 7px; }\n"
    "#pushButton_next { background: transparent; border: none; font: 14px; color: #2e90f9; }\n"
    "QCheckBox { spacing: 10px; font: 15px; color: #222222; }\n"
    "QCheckBox::indicator { width: 16px; height: 16px; }\n"
    "QCheckBox::indicator:checked { image: url(:/lecture/tq_lecture/class/checked.png); }\n"
    "QCheckBox::indicator:unchecked { image: url(:/lecture/tq_lecture/class/unchecked.png); }\n"
    "#lineEdit_blank { font: 14px; color: #888888; border: 1px solid #888888; }";

// The length of this list is the highest number of options, and its order is the order in which
// the add button reveals them.
const QStringList OptionLetters = {"A", "B", "C", "D", "E", "F", "G", "H"};

} // namespace

QuickTest::QuickTest(SheetMode *manager, QWidget *parent)
    : TestPage(parent), ui(new Ui::QuickTest), m_timer(new TimeCounter(this)), m_support(manager, nullptr)
{
    build();
}

// The button may be gone before the page when its bar is destroyed first. The QPointer then reads
// null, so the button is not deleted a second time; with a parent still set, deletion is left to
// that parent.
QuickTest::~QuickTest()
{
    // A page never put into a frame still holds its type button.
    if (m_typeButton && !m_typeButton->parent())
        delete m_typeButton;
}

void QuickTest::build()
{
    ui->setupUi(this);
    setStyleSheet(QLatin1String(PageStyle));
    // Created without a parent because it is shown in the frame's type bar, not on this page. The
    // page's style sheet does not reach it there, hence the style sheet of its own.
    m_typeButton = new QPushButton(QString::fromUtf8("快速出题"));
    m_typeButton->setStyleSheet(QStringLiteral(
        "QPushButton{background: transparent; border: none; color:#848484; font:14px;} QPushButton:checked{color:#ffffff}"));

    // The layout has to be installed before the loop: AddSelectionOptionCheckBox asks the panel
    // for its layout and would get null otherwise.
    auto *layout = new FlowLayout(-1, -1, -1);
    ui->widget_select_otpion_panel->setLayout(layout);
    // All eight boxes are made once and later only shown or hidden. At first i < 4 leaves A to D
    // showing and E to H hidden.
    for (int i = 0; i < OptionLetters.size(); ++i)
        AddSelectionOptionCheckBox(OptionLetters.at(i), i < 4);
    // Made after the boxes so that it follows the last option in the flow. Until this line the
    // pointer is null, and CheckSelectionOptionButton, which uses it, must not run.
    m_addOption = new QPushButton(QString::fromUtf8("+ 添加选项"), this);
    m_addOption->setObjectName(QStringLiteral("pushButton_add_option"));
    m_addOption->setFixedHeight(30);
    m_addOption->setStyleSheet(
        QStringLiteral("background-color: transparent; color: #1257b6; border: none; font: 14px; text-align: center center"));
    connect(m_addOption, &QPushButton::clicked, this, &QuickTest::ShowSelectionOptionCheckBox);
    layout->addWidget(m_addOption);

    // The on_ slots are connected by hand, and setupUi does not call connectSlotsByName. Adding
    // that call would match these same names and run each slot twice, so one click on send would
    // post two tests.
    connect(ui->lineEdit_blank, &QLineEdit::textChanged, this, &QuickTest::on_lineEdit_blank_textChanged);
    connect(ui->pushButton_send, &QPushButton::clicked, this, &QuickTest::on_pushButton_send_clicked);
    connect(ui->pushButton_publish, &QPushButton::clicked, this, &QuickTest::on_pushButton_publish_clicked);
    connect(ui->pushButton_force_completed, &QPushButton::clicked, this, &QuickTest::on_pushButton_force_completed_clicked);
    connect(ui->pushButton_next, &QPushButton::clicked, this, &QuickTest::on_pushButton_next_clicked);
    // A change of type emits this twice, once for the radio that loses the check and once for the
    // one that gains it. The slot ignores the arguments and reads the radios, so the repeat does
    // no harm.
    connect(ui->buttonGroup, QOverload<QAbstractButton *, bool>::of(&QButtonGroup::buttonToggled), this,
            &QuickTest::QuickTestTypeSelect);
    connect(m_timer, &TimeCounter::TimeTagUpdate, this, &QuickTest::UpdateTimeTag);
    connect(&m_support, &QuickTestSupport::quickTestPosted, this, &QuickTest::QuestionPosted);
    connect(&m_support, &QuickTestSupport::quickTestTackened, this, &QuickTest::QuestionTackback);
    connect(&m_support, &QuickTestSupport::quickTestPublished, this, &QuickTest::QuestionPublished);
    // Incoming answers go straight from the support object to the statistic rows, and thumb clicks
    // straight back; the page itself takes no part in either.
    connect(&m_support, &QuickTestSupport::updateQuestionAnswerInfo, ui->widget_statistic,
            &StatisticInfoWidget::UpdateAnswerInfo);
    connect(ui->widget_statistic, &StatisticInfoWidget::ZanButtonClicked, &m_support,
            &QuickTestSupport::zanToQuickTestRight);
    // The fill-in field is empty here, so this run skips CheckSendable and the send button stays
    // disabled, as setupUi left it, until an option is ticked or another type is picked.
    ChangeStatus(Composing);
}

QAbstractButton *QuickTest::GetTypeButton() { return m_typeButton; }

QString QuickTest::CutBlank(const QString &text, int limit)
{
    if (text.size() <= limit)
        return text;
    // With the limit of 12, eleven letters and one emoji make 13 units. The unit at index 11 is
    // the emoji's high surrogate, so the cut moves to 11 and the emoji goes as a whole. The test
    // for cut > 0 keeps a limit of 0 from reading index -1.
    int cut = limit;
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

void QuickTest::AddSelectionOptionCheckBox(QString option, bool visible)
{
    auto *box = new RemoveableCheckBox(option);
    box->setObjectName(QStringLiteral("checkBox_%1").arg(option));
    // The box has no parent until the layout adopts it. Calling setVisible(true) before that would
    // open it as a window of its own.
    ui->widget_select_otpion_panel->layout()->addWidget(box);
    box->setVisible(visible);
    // Connected only after setVisible, so that hiding E to H during build cannot call
    // CheckSelectionOptionButton while the add button does not exist yet.
    connect(box, &QCheckBox::stateChanged, this, &QuickTest::CheckSelectionOptionButton);
    connect(box, &RemoveableCheckBox::Hided, this, &QuickTest::CheckSelectionOptionButton);
    m_options << box;
}

void QuickTest::ShowSelectionOptionCheckBox()
{
    // Reveals the first hidden box in letter order: with A to D showing, E comes next. With no
    // hidden box left the loop changes nothing.
    for (RemoveableCheckBox *box : qAsConst(m_options)) {
        if (box->isHidden()) {
            box->show();
            break;
        }
    }
    CheckSelectionOptionButton();
}

// A box counts as shown when it is not hidden on its panel, whether or not the page is on screen.
void QuickTest::CheckSelectionOptionButton()
{
    QList<RemoveableCheckBox *> shown;
    bool checked = false;
    for (RemoveableCheckBox *box : qAsConst(m_options)) {
        if (box->isHidden())
            continue;
        shown << box;
        // Every shown box loses its removable mark first, because the last one may have changed
        // since the previous run; the mark is then given to the new last box alone.
        box->SetRemoveable(false);
        checked = checked || box->isChecked();
    }
    // Only the last option may be removed, so the letters stay without gaps, and at least two
    // remain. From A to D, D can go, then C; with A and B left the size is 2 and neither is
    // removable.
    if (shown.size() >= 3)
        shown.last()->SetRemoveable(true);
    m_addOption->setVisible(shown.size() < m_options.size());
    // Only shown boxes count here. A box that was ticked and then hidden does not keep sending
    // enabled, which agrees with the send slot, where hidden boxes are skipped too.
    ui->pushButton_send->setEnabled(checked);
}

void QuickTest::QuickTestTypeSelect()
{
    if (ui->radioButton_select->isChecked())
        ui->stackedWidget_2->setCurrentWidget(ui->page_select_option);
    else if (ui->radioButton_tof->isChecked())
        ui->stackedWidget_2->setCurrentWidget(ui->page_tof_option);
    else
        ui->stackedWidget_2->setCurrentWidget(ui->page_blank);
    // The three types share one send button, so its state has to be worked out again for the page
    // just brought up.
    CheckSendable();
}

void QuickTest::CheckSendable()
{
    // Decides by the answer page on show, not by the radios, so the page must be switched before
    // this is called, as QuickTestTypeSelect does.
    QWidget *page = ui->stackedWidget_2->currentWidget();
    if (page == ui->page_select_option)
        CheckSelectionOptionButton();
    else if (page == ui->page_tof_option)
        ui->pushButton_send->setEnabled(true);
    else
        ui->pushButton_send->setEnabled(!ui->lineEdit_blank->text().isEmpty());
}

void QuickTest::on_lineEdit_blank_textChanged(const QString &text)
{
    if (text.size() > BlankLimit)
        ui->lineEdit_blank->setText(CutBlank(text));   // runs this slot again with the cut text
    // Reads the field instead of the argument, since after a cut the argument still holds the
    // longer text.
    ui->pushButton_send->setEnabled(!ui->lineEdit_blank->text().isEmpty());
}

void QuickTest::on_pushButton_send_clicked()
{
    // The kind passed on is 0 for a choice, 1 for true-false and 2 for fill-in. These are neither
    // the TEMPLATE_QUESTION values nor the qtype codes.
    int type = 0;
    QStringList candidates;
    QStringList answers;
    if (ui->radioButton_select->isChecked()) {
        for (RemoveableCheckBox *box : qAsConst(m_options)) {
            if (box->isHidden())
                continue;
            // Each shown option is a candidate, and the ticked ones are also answers. If A to D
            // show and B and D are ticked, four candidates and two answers go out, both in letter
            // order.
            candidates << box->text();
            if (box->isChecked())
                answers << box->text();
        }
    } else if (ui->radioButton_tof->isChecked()) {
        type = 1;
        // True-false answers travel as letters, A for the first radio (对) and B for the second.
        // The candidates stay empty for this type and for fill-in.
        answers << QString::fromLatin1(ui->radioButton->isChecked() ? "A" : "B");
    } else {
        type = 2;
        answers << ui->lineEdit_blank->text();
    }
    // The page stays on composing after this call. It moves to collecting when quickTestPosted
    // arrives, so a post that is never reported leaves the sheet as it was.
    m_support.postQuickTest(type, candidates.join(QLatin1Char(',')), answers.join(QLatin1Char(',')));
}

void QuickTest::QuestionPosted() { ChangeStatus(Collecting); }
// A forced end goes back to composing, not to published, so the collected rows are cleared from
// the statistic widget.
void QuickTest::QuestionTackback() { ChangeStatus(Composing); }
void QuickTest::QuestionPublished() { ChangeStatus(Published); }

void QuickTest::ChangeStatus(int status)
{
    // Stored before the widgets are touched, so whatever asks IsBusy or GetStatus during the
    // switch already sees the new state.
    m_status = status;
    switch (status) {
    case Composing:
        // Reached from build, after a forced end and from the next button. Only the fill-in text
        // is emptied here; the chosen type and the ticks of the options are not reset by this
        // case.
        m_timer->Stop();
        ui->widget->SetStep(0);
        if (!ui->lineEdit_blank->text().isEmpty()) {
            ui->lineEdit_blank->clear();
            // Clearing the blank disabled the send button; the current answer page decides again.
            CheckSendable();
        }
        ui->stackedWidget->setCurrentWidget(ui->page_select);
        ui->widget_statistic->Clear();
        break;
    case Collecting:
        m_timer->Start();
        // The options come from the support object, not from the boxes, so it has to hold the
        // candidates of the posted test by the time it emits quickTestPosted.
        ui->widget_statistic->SetOptions(m_support.getCandidates(), m_support.getZanVisibilityList());
        ui->widget_4->SetStep(1);
        ui->widget_publishPanel->show();
        ui->widget_next_panel->hide();
        ui->widget_statistic->show();
        // The thumbs stay hidden while answers come in and appear once the test is published.
        ui->widget_statistic->ShowThumbUp(false);
        ui->stackedWidget->setCurrentWidget(ui->page_statistic);
        break;
    case Published:
        m_timer->Stop();
        ui->widget_4->SetStep(2);
        ui->widget_publishPanel->hide();
        ui->widget_next_panel->show();
        ui->widget_statistic->show();
        ui->widget_statistic->ShowThumbUp(true);
        ui->stackedWidget->setCurrentWidget(ui->page_statistic);
        break;
    default:
        break;
    }
}

void QuickTest::on_pushButton_publish_clicked() { m_support.publishQuickTestAnswer(); }
void QuickTest::on_pushButton_force_completed_clicked() { m_support.takebackQuickTest(); }
// The only state change a click makes directly: the test is already published, so no request is
// sent and no signal is awaited.
void QuickTest::on_pushButton_next_clicked() { ChangeStatus(Composing); }

void QuickTest::UpdateTimeTag(QString tags)
{
    // Both labels are kept equal although only one panel shows, so when publishing swaps the
    // panels the second label already has the last time received.
    ui->label_time_counter->setText(tags);
    ui->label_time_counter_2->setText(tags);
}
