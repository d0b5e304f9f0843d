#include "courseviewpan.h"

#include "tqlabel.h"

#include <api/tqglobalvalue.h>
#include <platform/imagecache/tqimagehelper.h>
#include <widgets/stylesheet.h>

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QStyle>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace courses {

namespace {
constexpr int MaxTitleChars = 20;
constexpr int QuoteIndent = 40;      // a blockquote's indent on each side in rich text
constexpr int MaxUnbrokenRun = 400;  // a server's endless word does not widen the row past this
// A row shows this much of a name or time from the server: laying out a longer one at every
// resize would hold the GUI thread far longer than the row can show it.
constexpr int MaxShownChars = 100;
// The panel's texts keep the translation context of its form's name, outside the namespace.
QString trForm(const char *text) { return QCoreApplication::translate("Form", text); }
const QSize PictureSize(136, 72);

QString Bounded(const QString &text)
{
    if (text.size() <= MaxShownChars)
        return text;
    const int kept = text.at(MaxShownChars - 1).isHighSurrogate() ? MaxShownChars - 1 : MaxShownChars;
    return text.left(kept) + QChar(0x2026);
}
} // namespace

void Ui::Form::setupUi(QWidget *form)
{
    form->setObjectName(QStringLiteral("Form"));
    form->resize(1021, 103);
    horizontalLayout_2 = new QHBoxLayout(form);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    labelTime = new QLabel(form);
    labelTime->setObjectName(QStringLiteral("labelTime"));
    labelTime->setFixedWidth(166);
    QFont timeFont(QStringLiteral("微软雅黑"), 18);
    timeFont.setBold(true);
    timeFont.setWeight(75);
    labelTime->setFont(timeFont);
    horizontalLayout_2->addWidget(labelTime);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    labelPicture = new TQLabel(form);
    labelPicture->setObjectName(QStringLiteral("labelPicture"));
    labelPicture->setFixedSize(132, 76);
    horizontalLayout->addWidget(labelPicture);
    labelCourseInfo = new QLabel(form);
    labelCourseInfo->setObjectName(QStringLiteral("labelCourseInfo"));
    labelCourseInfo->setFixedHeight(76);
    labelCourseInfo->setMinimumWidth(0);
    labelCourseInfo->setMaximumWidth(1000);
    QFont infoFont(QStringLiteral("楷体"), 11);
    infoFont.setWeight(50);
    labelCourseInfo->setFont(infoFont);
    horizontalLayout->addWidget(labelCourseInfo);
    horizontalLayout_2->addLayout(horizontalLayout);

    // The room the panel has goes to the course lines before the spacer: they would otherwise
    // end in "…" beside an empty gap.
    horizontalSpacer = new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_2->addItem(horizontalSpacer);
    horizontalLayout_2->setStretchFactor(horizontalLayout, 1);

    widget = new QWidget(form);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setFixedWidth(174);
    verticalLayout_2 = new QVBoxLayout(widget);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    const QMargins margins = verticalLayout->contentsMargins();
    verticalLayout->setContentsMargins(margins.left(), margins.top(), 70, margins.bottom());
    pushButtonStartClass = new QPushButton(widget);
    pushButtonStartClass->setObjectName(QStringLiteral("pushButtonStartClass"));
    pushButtonStartClass->setFixedSize(85, 31);
    pushButtonStartClass->setFlat(true);
    verticalLayout->addWidget(pushButtonStartClass);
    verticalLayout_2->addLayout(verticalLayout);
    horizontalLayout_2->addWidget(widget);
    retranslateUi(form);
}

void Ui::Form::retranslateUi(QWidget *form)
{
    form->setWindowTitle(QCoreApplication::translate("Form", "Form"));
    pushButtonStartClass->setText(QCoreApplication::translate("Form", "Start Class"));
}

Form::Form(QWidget *parent) : QWidget(parent), ui(new Ui::Form)
{
    ui->setupUi(this);
    LoadStyleSheet(this, QStringLiteral(":/qss/qss/question-management/course-management/CourseViewPan.qss"));
    connect(ui->pushButtonStartClass, &QPushButton::clicked, this, &Form::StartClass);
    ui->labelPicture->paintType = 1;
    // Its lines wrap in the width the panel leaves instead of pushing the panel wider.
    ui->labelCourseInfo->setWordWrap(true);
    ui->labelCourseInfo->setMinimumWidth(1);
    ui->labelCourseInfo->installEventFilter(this);
}

Form::~Form()
{
    delete ui;
}

QString Form::Shorten(const QString &text)
{
    return text.size() <= MaxTitleChars ? text : text.left(MaxTitleChars) + QStringLiteral("....");
}

QString Form::KeptTogether(const QString &text)
{
    int begin = 0, end = text.size();
    while (begin < end && text.at(begin).isSpace())
        ++begin;
    while (end > begin && text.at(end - 1).isSpace())
        --end;
    const QChar noBreak(0x00a0), joiner(0x2060);
    // Inside a Latin word a line never breaks: the joiner goes only where one could.
    auto latin = [](QChar c) { return c.unicode() < 0x2e80 && c.isLetterOrNumber(); };
    QString kept = text.left(begin);
    for (int i = begin; i < end; ++i) {
        const QChar c = text.at(i), before = i > begin ? text.at(i - 1) : QChar();
        const bool inPlaceholder = before == QLatin1Char('%') && c.isDigit();
        if (i > begin && !inPlaceholder && !c.isSpace() && !before.isSpace() && !(latin(c) && latin(before)))
            kept += joiner;
        kept += c.isSpace() ? noBreak : c;
    }
    return kept + text.mid(end);
}

void Form::SetData(const CourseViewPanInfo &info)
{
    m_info = info;
    // Texts from the server go into rich text: escaped, so a title cannot add markup or links.
    ui->labelTime->setText(QStringLiteral("<blockquote><p align=\"left\" > < span style = \"font-size:16pt;font-weight:300;"
                                          "color:#333333\">%1</span></p></blockquote>")
                               .arg(Bounded(info.start_time).toHtmlEscaped()));
    if (!info.picture.isNull())
        ui->labelPicture->setPixmap(info.picture.scaled(PictureSize, Qt::IgnoreAspectRatio, Qt::FastTransformation));

    QString className = info.class_name;
    className.remove(QStringLiteral("班"));
    className = Bounded(className);
    QString sectionName = info.section_name;
    sectionName.remove(QStringLiteral("第"));
    sectionName.remove(QStringLiteral("章"));
    sectionName = Bounded(sectionName);
    const QString title = Shorten(info.title);
    const QString description = Shorten(info.sectionDescipt);

    // The lines wrap where the panel is narrow, but never inside "Total sections: 5" and its kin.
    m_lines = QStringList{title,
                          KeptTogether(trForm("Class %1|   ")).arg(className) +
                              KeptTogether(trForm("    Total sections: %1 ")).arg(info.num),
                          KeptTogether(trForm("Current section: %1     ")).arg(sectionName) + description};
    // The lines may wrap, but the label stays wide enough for the widest run a line cannot break
    // (a fixed text with its value) beside the quote's indents.
    QFont lineFont(QStringLiteral("微软雅黑"));
    lineFont.setPixelSize(12);
    const QFontMetrics lineMetrics(lineFont);
    int widestRun = 0;
    for (int i = 1; i < m_lines.size(); ++i)
        for (const QString &run : m_lines.at(i).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widestRun = qMax(widestRun, lineMetrics.horizontalAdvance(run));
    ui->labelCourseInfo->setMinimumWidth(qMin(widestRun, MaxUnbrokenRun) + 2 * QuoteIndent + 8);
    ShowCourseInfo();
    // The form's 166 px fit the original font. Date and hour may take a line each, so the time
    // needs only its longer part's width and leaves the rest of the row to the course lines.
    ui->labelTime->setWordWrap(true);
    ui->labelTime->setFixedWidth(qMax(166, ui->labelTime->minimumSizeHint().width()));

    ui->labelPicture->currentText = sectionName;
    ui->labelPicture->update();

    QPushButton *button = ui->pushButtonStartClass;
    button->setText(Bounded(info.status));
    button->setEnabled(true);
    switch (info.type.toInt()) {
    case 0:
    case 1:
        button->setText(trForm("Start Class"));
        break;
    case 2:
    case 3:
        button->setText(trForm("Continue"));
        break;
    case 4:
        button->setText(trForm("Not Begin"));
        button->setEnabled(false);
        break;
    default:
        break;
    }
    if (info.course_type.toInt() == 3) {
        button->setText(trForm("Offline Class"));
        button->setEnabled(false);
    }
    // The look depends on the text (the sheet selects on it).
    button->style()->unpolish(button);
    button->style()->polish(button);
    // 85 px hold the original font's texts; a longer one widens the button.
    button->setFixedWidth(qMax(85, button->sizeHint().width()));
}

void Form::ShowCourseInfo()
{
    // Texts from the server go into rich text: escaped, so a title cannot add markup or links.
    QLabel *label = ui->labelCourseInfo;
    const QString tabs8(8, QLatin1Char('\t'));
    const QString tabs6(6, QLatin1Char('\t'));
    const QString html =
        QStringLiteral("<blockquote><p><span style=\"margin-top:10px;font-size:14px;font-weight:600;color:#333333;"
                       "font-family:'微软雅黑';\">%1</span></p>") +
        tabs8 + QStringLiteral("   ") +
        QStringLiteral("<p><span style= \"margin-top:20px;font-size:12px;color:#666666;font-family:'微软雅黑';\">%2</span></p>") +
        tabs6 + QString(10, QLatin1Char(' ')) +
        QStringLiteral("<p><span style=\"margin-top:20px;font-size:12px;color:#666666;font-family:'微软雅黑';\">%3</span></p>"
                       "</blockquote> ");
    label->setText(html.arg(m_lines.value(0).toHtmlEscaped(), m_lines.value(1).toHtmlEscaped(),
                            m_lines.value(2).toHtmlEscaped()));
    // A line wider than the room the panel leaves wraps: the panel grows by the lines it needs
    // (until it is laid out, by the lines at the label's own guess of a width).
    const int before = label->maximumHeight();
    label->setMinimumHeight(0);   // the label's height for a width is never below its minimum
    const int height = qMax(76, label->isVisible() ? label->heightForWidth(label->width()) : label->sizeHint().height());
    label->setFixedHeight(height);
    if (height != before)
        emit HeightChanged();
}

bool Form::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->labelCourseInfo && (event->type() == QEvent::Resize || event->type() == QEvent::Show) && !m_lines.isEmpty())
        ShowCourseInfo();
    return QWidget::eventFilter(watched, event);
}

void Form::StartClass()
{
    TQGlobalValue::GoToClassRoom(m_info.class_id, m_info.course_id, m_info.plan_id);
}

void Form::FinishPictureLoad(QUrl &url)
{
    if (url != m_item.GetThumb())
        return;
    m_info.picture = TQImageHelper::GetCatchLogoByUrl(url, true);
    ui->labelPicture->setPixmap(m_info.picture.scaled(PictureSize, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    disconnect(TQImageHelper::GetInstance(), &TQImageHelper::UrlImageLoaded, this, &Form::FinishPictureLoad);
}

} // namespace courses
