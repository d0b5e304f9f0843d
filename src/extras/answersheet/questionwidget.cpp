/*
 * Builds the panel in code and fills it. SetQuestion writes the question into the text browser;
 * when its picture has no cache path yet, a timer runs UpdateImagePage until one appears or the
 * retries run out. Each redraw replaces the whole document, so the option rows have to be appended
 * again after it. Three of the buttons become signals carrying the panel's index. Apart from
 * taking the sheet back, which returns to the first page by itself, page changes wait for a call
 * from outside.
 */
#include "questionwidget.h"

#include "answerstatistics.h"

#include <api/tqglobalvalue.h>
#include <classroom/sqltreemodel.h>
#include <platform/imagecache/tqimagehelper.h>
#include <widgets/stylesheet.h>

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const char *const PictureTemplate = "<img src='%1' width=%2 height=%3></img>";
// The percent sign after 100 is not followed by a digit, so arg leaves it alone and fills only %1.
const char *const TextTemplate = "<p style = \"color:#333333;font-size:15px;float:left;width:100%;display:block;"
                                 "padding:50px 0 0 20px\">%1</p>";
// %1 is a key from BadgeKeys and selects the image, so "b_selected" shows answer_b_selected.png;
// %2 is the option text.
const char *const OptionTemplate =
    "<table border=0><tr><td><img src=':/lecture/tq_lecture/class/answer_%1.png' width=24 height=24></td>"
    "<td valign='middle'><span style = \"font-size:14px;color:#666666;font-family:'微软雅黑'\" > &nbsp;%2</span>"
    "</td></tr></table>";
// Name of a dynamic property on the retry timer. The count lives and dies with its timer, so the
// panel needs no member for it.
const char *const RefreshTimes = "REFRESH_TIMES";

QPushButton *Button(const char *name, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    button->setMinimumHeight(30);
    return button;
}
QFrame *Line(const char *name, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}
// Hands back the page and, through the reference, its layout. The page has no parent until
// addWidget of the stacked widget takes ownership, so each page made here must be added there.
QWidget *Page(const char *name, QVBoxLayout *&layout)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 5, 2, 2);
    return page;
}
AnswerStatistics *Tree(const char *name, QWidget *parent)
{
    auto *tree = new AnswerStatistics(parent);
    tree->setObjectName(name);
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return tree;
}
} // namespace

QuestionTextBrowser::QuestionTextBrowser(QWidget *parent) : QTextBrowser(parent)
{
    // Clicking a link must not replace the question with another document or open a program.
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

// Decides in three steps: program resources pass, schemes other than file are refused, and what is
// left must be an existing file directly in the cache folder. Names without a scheme are treated
// as file paths.
bool QuestionTextBrowser::IsLoadable(const QUrl &name)
{
    if (name.scheme() == QLatin1String("qrc") || (name.scheme().isEmpty() && name.path().startsWith(':')))
        return true;
    if (!name.scheme().isEmpty() && name.scheme() != QLatin1String("file"))
        return false;
    // A picture of the cache only: the folder of the cache files, no other file of this machine.
    const QFileInfo file(name.isLocalFile() ? name.toLocalFile() : name.path());
    // The folder is found by asking where a made-up address would be cached and taking the
    // directory of that path.
    const QFileInfo cacheFolder(QFileInfo(TQImageHelper::CacheFileOf(QUrl("https://x/"))).absolutePath());
    // Canonical paths resolve links and "..", so a path that only starts in the cache folder does
    // not match, nor does a file in a subfolder. The exists() test matters because a missing file
    // and a missing folder both give an empty path, and those would compare equal.
    return file.exists() && file.canonicalPath() == cacheFolder.canonicalFilePath();
}

// A refused name gives an invalid QVariant without reaching the base class, whatever the resource
// type.
QVariant QuestionTextBrowser::loadResource(int type, const QUrl &name)
{
    return IsLoadable(name) ? QTextBrowser::loadResource(type, name) : QVariant();
}

QuestionWidget::QuestionWidget(int index, QWidget *parent) : QWidget(parent), m_index(index)
{
    BuildForm();
    LoadStyleSheet(this, QStringLiteral(":/qss/qss/QuestionWidget.qss"));
}

// Creates the browser above a stack of three pages. The order of the addWidget calls fixes the
// page numbers 0, 1 and 2 that the Show methods, IsIdle and the take-back slot use.
void QuestionWidget::BuildForm()
{
    setWindowTitle(tr("Form"));
    resize(635, 525);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);

    textBrowser_question = new QuestionTextBrowser(this);
    textBrowser_question->setObjectName("textBrowser_question");
    textBrowser_question->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    textBrowser_question->setFocusPolicy(Qt::NoFocus);
    textBrowser_question->setStyleSheet("#textBrowser_question{\npadding-top:20px;\npadding-left:15px;\nbackground:white;\n}");
    root->addWidget(textBrowser_question);

    stackedWidget = new QStackedWidget(this);
    stackedWidget->setObjectName("stackedWidget");
    stackedWidget->setStyleSheet("#stackedWidget\n{\n\t/*background-color: #ffffff;*/\n}\n\nQTreeWidget{\n\tborder: 0px;\n}");
    root->addWidget(stackedWidget);

    QVBoxLayout *layout = nullptr;
    QWidget *page0 = Page("page", layout);
    auto *row = new QHBoxLayout;
    row->addItem(new QSpacerItem(100, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButton_send_answer_sheet = Button("pushButton_send_answer_sheet", tr("Distribute question"), page0);
    pushButton_send_answer_sheet->setFlat(true);
    row->addWidget(pushButton_send_answer_sheet);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    layout->addLayout(row);
    layout->addItem(new QSpacerItem(20, 194, QSizePolicy::Minimum, QSizePolicy::Expanding));
    stackedWidget->addWidget(page0);

    // Page points layout at the new page's layout, so from here on the same variable fills page 1.
    QWidget *page1 = Page("page_2", layout);
    row = new QHBoxLayout;
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    pushButton_publish_answer = Button("pushButton_publish_answer", tr("Show answer"), page1);
    row->addWidget(pushButton_publish_answer);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    label_time = new QLabel(page1);
    label_time->setObjectName("label_time");
    label_time->setMinimumSize(30, 30);
    row->addWidget(label_time);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButton_take_back = Button("pushButton_take_back", tr("Take off answer card"), page1);
    row->addWidget(pushButton_take_back);
    row->addItem(new QSpacerItem(60, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    layout->addLayout(row);
    layout->addWidget(Line("line", page1));
    label = new QLabel(tr("Correct: Wrong: Not answer:"), page1);
    label->setObjectName("label");
    label->setMinimumHeight(30);
    layout->addWidget(label);
    treeWidget_answer_detail = Tree("treeWidget_answer_detail", page1);
    layout->addWidget(treeWidget_answer_detail);
    stackedWidget->addWidget(page1);

    QWidget *page2 = Page("page_3", layout);
    row = new QHBoxLayout;
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    label_2 = new QLabel(tr("Answer finished"), page2);
    label_2->setObjectName("label_2");
    label_2->setMinimumHeight(30);
    row->addWidget(label_2);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pushButton_thumb_up = Button("pushButton_thumb_up", tr("Praise for correct answers"), page2);
    pushButton_thumb_up->setFlat(true);
    pushButton_thumb_up->setMaximumWidth(180);
    row->addWidget(pushButton_thumb_up);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    layout->addLayout(row);
    layout->addWidget(Line("line_2", page2));
    label_3 = new QLabel(page2);
    label_3->setObjectName("label_3");
    layout->addWidget(label_3);
    treeWidget_answer_detail_2 = Tree("treeWidget_answer_detail_2", page2);
    layout->addWidget(treeWidget_answer_detail_2);
    stackedWidget->addWidget(page2);
    stackedWidget->setCurrentIndex(0);

    // The slots are named in the pattern Qt uses for automatic connection. These explicit connects
    // do the work; calling connectSlotsByName as well would run each slot twice per click.
    connect(pushButton_send_answer_sheet, &QPushButton::clicked, this, &QuestionWidget::on_pushButton_send_answer_sheet_clicked);
    connect(pushButton_publish_answer, &QPushButton::clicked, this, &QuestionWidget::on_pushButton_publish_answer_clicked);
    connect(pushButton_take_back, &QPushButton::clicked, this, &QuestionWidget::on_pushButton_take_back_clicked);
    connect(pushButton_thumb_up, &QPushButton::clicked, this, &QuestionWidget::on_pushButton_thumb_up_clicked);
}

// An option counts as correct when its letter occurs in the answer, in either case. Answer "AC"
// with three options gives a_selected, b, c_selected. Options after the 26th have no letter and
// get no key, so the result can be shorter than the option list.
QStringList QuestionWidget::BadgeKeys(const Question &question)
{
    QStringList keys;
    const QStringList options = question.GetOptions();
    for (int i = 0; i < options.size() && i < 26; ++i) {
        const QString letter = QString(QChar('A' + i));
        const bool correct = question.GetAnswer().contains(letter, Qt::CaseInsensitive);
        keys << QString("%1%2").arg(letter.toLower(), correct ? QStringLiteral("_selected") : QString());
    }
    return keys;
}

// Callers take an empty result to mean that the picture is not available yet.
QString QuestionWidget::CachedPicturePath() const
{
    TQImageHelper::GetInstance();
    const QString address = QString("%1/%2").arg(TQGlobalValue::GetImageUrl(), m_question.GetDescImage());
    return TQImageHelper::GetCachePathByUrl(QUrl(address));
}

// Replaces the whole document with the picture at its own size. An empty path draws an empty 50 by
// 50 image that holds the place while the timer waits.
void QuestionWidget::ShowPicture(const QString &path)
{
    int width = 50, height = 50;
    if (!path.isEmpty()) {
        // Asks the reader for the dimensions only, instead of loading the picture into an image
        // object here.
        const QSize size = QImageReader(path).size();
        width = size.width();
        height = size.height();
    }
    textBrowser_question->setHtml(QString(PictureTemplate).arg(path.toHtmlEscaped()).arg(width).arg(height));
}

void QuestionWidget::AppendOptionRows()
{
    const QStringList options = m_question.GetOptions();
    const QStringList keys = BadgeKeys(m_question);
    // Loops over the keys, which are never more than the options, so at(i) is valid in both lists.
    // The two-argument arg fills both places in one pass, so a "%1" inside an option text is not
    // replaced.
    for (int i = 0; i < keys.size(); ++i)
        textBrowser_question->append(QString(OptionTemplate).arg(keys.at(i), options.at(i).toHtmlEscaped()));
}

// An empty description marks a picture question. Its picture is shown at once if cached; otherwise
// a timer starts with count 0 and a first wait of one second. The options are listed in both
// cases.
void QuestionWidget::SetQuestion(Question question)
{
    m_question = question;
    if (m_question.GetDesc().isEmpty()) {
        const QString path = CachedPicturePath();
        ShowPicture(path);
        if (path.isEmpty()) {
            auto *timer = new QTimer(this);
            timer->setProperty(RefreshTimes, 0);
            connect(timer, &QTimer::timeout, this, &QuestionWidget::UpdateImagePage);
            timer->start(FirstRetryMs);
        }
    } else {
        // Server text: shown as text, never as markup of its own.
        textBrowser_question->setHtml(QString(TextTemplate).arg(m_question.GetDesc().toHtmlEscaped()));
    }
    AppendOptionRows();
    QStringList letters;
    for (int i = 0; i < m_question.GetOptions().size() && i < 26; ++i)
        letters << QString(QChar('A' + i));
    // Both trees get the same letters, since SetAnswerDetail later sends each option's names to
    // both.
    treeWidget_answer_detail->SetOptions(letters);
    treeWidget_answer_detail_2->SetOptions(letters);
}

// Works only as the slot of a retry timer: the timer is taken from sender(), so a direct call
// returns at once. It reads m_question afresh, so a question set since the timer started is the
// one drawn.
void QuestionWidget::UpdateImagePage()
{
    auto *timer = qobject_cast<QTimer *>(sender());
    if (!timer)
        return;
    const int n = timer->property(RefreshTimes).toInt();
    if (m_question.GetDesc().isEmpty()) {
        const QString path = CachedPicturePath();
        ShowPicture(path);
        if (path.isEmpty()) {
            // The count is tested before it is raised, so ticks with counts 0 to 10 plan another
            // one and the tick with count 11 stops.
            if (n > LastRetry) {
                timer->stop();
                // deleteLater, because this code runs inside the timer's own timeout signal.
                timer->deleteLater();
            } else {
                timer->setProperty(RefreshTimes, n + 1);
                // Each wait grows by 500 ms more than the one before: 1000, 1500, 2500, 4000 and
                // so on up to 34000 ms. The twelve ticks span 155 seconds in all.
                timer->setInterval(timer->interval() + (n + 1) * 500);
            }
        } else {
            timer->stop();
            timer->deleteLater();
        }
    } else {
        // The question now has a text, so there is no picture left to wait for.
        timer->stop();
        timer->deleteLater();
        textBrowser_question->setPlainText(m_question.GetDesc());
    }
    // Both branches above replaced the document, which removed the option rows.
    AppendOptionRows();
    textBrowser_question->setFixedHeight(textBrowser_question->sizeHint().height());
}

void QuestionWidget::ShowAnsweringPage() { stackedWidget->setCurrentIndex(1); }
void QuestionWidget::ShowFinishedPage() { stackedWidget->setCurrentIndex(2); }
// Only the answering page counts as busy; before distribution and after the end the panel is idle.
bool QuestionWidget::IsIdle() const { return stackedWidget->currentIndex() != 1; }
void QuestionWidget::SetTimeText(const QString &text) { label_time->setText(text); }

// Written to the answering page and the finished page, so the figures are still there after the
// page change.
void QuestionWidget::SetStatisticsText(const QString &text)
{
    label->setText(text);
    label_2->setText(text);
}

void QuestionWidget::SetAnswerDetail(const QString &option, const QStringList &names)
{
    treeWidget_answer_detail->SetAnswerDetail(option, names);
    treeWidget_answer_detail_2->SetAnswerDetail(option, names);
}

void QuestionWidget::SetSendEnabled(bool enabled) { pushButton_send_answer_sheet->setEnabled(enabled); }
void QuestionWidget::SetPublishEnabled(bool enabled) { pushButton_publish_answer->setEnabled(enabled); }

// Leaves 50 pixels of the area free but never goes below the size hint: an area 800 wide gives
// 750, or the hint if that is larger.
void QuestionWidget::FitToSize(const QSize &area)
{
    setFixedWidth(qMax(sizeHint().width(), area.width() - 50));
    setFixedHeight(qMax(sizeHint().height(), area.height() - 50));
}

void QuestionWidget::on_pushButton_send_answer_sheet_clicked() { emit postQuestion(m_index); }
void QuestionWidget::on_pushButton_publish_answer_clicked() { emit publishAnswer(m_index); }

void QuestionWidget::on_pushButton_take_back_clicked()
{
    // Signal first: a directly connected receiver still sees the answering page and IsIdle()
    // false, and page 0 wins over a page change made by the receiver.
    emit takebackAnswerSheet(m_index);
    stackedWidget->setCurrentIndex(0);
}

// Sends one praise for each uid last given to SetCorrectStudents; an empty list sends nothing. The
// button stays usable, so another click sends them again.
void QuestionWidget::on_pushButton_thumb_up_clicked()
{
    for (const QString &uid : m_correctStudents)
        SqlTreeModel::Instance()->ThumbUp(uid.toInt(), true);
}
