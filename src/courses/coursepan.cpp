#include "coursepan.h"

#include "livingcoursewidgets.h"

#include <platform/imagecache/tqimagehelper.h>
#include <widgets/stylesheet.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

const QSize CoursePan::PictureSize(260, 150);

void Ui::CoursePan::setupUi(QWidget *tile)
{
    tile->setObjectName(QStringLiteral("CoursePan"));
    tile->resize(669, 228);
    tile->setMinimumSize(0, 0);
    horizontalLayout_4 = new QHBoxLayout(tile);
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    widget_2 = new QWidget(tile);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    horizontalLayout_2 = new QHBoxLayout(widget_2);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    labelPicture = new LabelLivingCourse(widget_2);
    labelPicture->setObjectName(QStringLiteral("labelPicture"));
    labelPicture->setMinimumSize(260, 150);
    labelPicture->setMaximumSize(260, 150);
    horizontalLayout_2->addWidget(labelPicture);
    widget = new QWidget(widget_2);
    widget->setObjectName(QStringLiteral("widget"));
    // The lines end in "…" in a narrow column: two tiles side by side fit the first-start width.
    widget->setMinimumWidth(100);
    verticalLayout = new QVBoxLayout(widget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // The name and three class lines need all of the tile's fixed height: no margin above and
    // below them but the tile's own.
    {
        const QMargins margins = verticalLayout->contentsMargins();
        verticalLayout->setContentsMargins(margins.left(), 2, margins.right(), 2);
    }
    labelCourseInfo = new QLabel(widget);
    labelCourseInfo->setObjectName(QStringLiteral("labelCourseInfo"));
    labelCourseInfo->setMinimumHeight(100);
    labelCourseInfo->setTextFormat(Qt::RichText);
    verticalLayout->addWidget(labelCourseInfo);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    labelTavquin100 = new QLabel(widget);
    labelTavquin100->setObjectName(QStringLiteral("labelTavquin100"));
    labelTavquin100->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    labelTavquin100->setMinimumHeight(24);
    labelTavquin100->setMaximumSize(::CoursePan::MaxTagWidth, 24);
    labelTavquin100->setTextFormat(Qt::PlainText);   // the server's text, shown as it is
    horizontalLayout->addWidget(labelTavquin100);
    // No width of its own: the tag has all of a narrow column.
    horizontalLayout->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addLayout(horizontalLayout);
    horizontalLayout_2->addWidget(widget);
    horizontalLayout_4->addWidget(widget_2);
    retranslateUi(tile);
}

void Ui::CoursePan::retranslateUi(QWidget *tile)
{
    tile->setWindowTitle(QCoreApplication::translate("CoursePan", "Form"));
    labelCourseInfo->setText(QStringLiteral("<html><head/><body><p><br/></p><p><br/></p></body></html>"));
}

CoursePan::CoursePan(QWidget *parent) : QWidget(parent), ui(new Ui::CoursePan)
{
    ui->setupUi(this);
    LoadStyleSheet(this, QStringLiteral(":/qss/qss/living-course-list/CoursePan.qss"));
    // The lines are cut to the label's width instead of widening the tile past its column.
    ui->labelCourseInfo->setMinimumWidth(1);
    ui->labelCourseInfo->installEventFilter(this);
    ui->widget->installEventFilter(this);
    ui->widget_2->installEventFilter(this);
    // The picture follows the label's size when the column is narrow (FitPicture).
    ui->labelPicture->setScaledContents(true);
}

CoursePan::~CoursePan()
{
    delete ui;
}

void CoursePan::SetCourseData(const QJsonObject &course)
{
    m_course = course;
    const SimpleCourseInfo info(course);
    const QFont font(QStringLiteral("Microsoft YaHei"));
    ensurePolished();   // the tag's font comes from the style sheet
    const QFontMetrics metrics(ui->labelTavquin100->font());
    m_pictureUrl = info.GetCourseImg();
    const QPixmap picture = TQImageHelper::GetCatchLogoByUrl(m_pictureUrl, true);
    if (picture.isNull()) {
        // Only this tile hears of its picture: a list of many tiles does not run every tile for
        // every picture that arrives.
        TQImageHelper::WhenLoaded(m_pictureUrl, this, [this](QUrl &url) { FinishLoadPicture(url); });
    } else {
        m_picture = picture.scaled(PictureSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        ui->labelPicture->setPixmap(m_picture);
    }
    ui->labelPicture->SetPaintMode(1);
    ui->labelPicture->SetCourseType(info.GetCourseType().toInt());

    m_subname = info.GetSubname();
    if (m_subname.isEmpty()) {
        ui->labelTavquin100->hide();
    } else {
        // As wide as its text where the column has the room; in a narrower column its text ends
        // in "…" (ShowSubname), so the tag never widens the tile past its column or its own room.
        const int whole = qMin(metrics.horizontalAdvance(m_subname) + TagPadding, int(MaxTagWidth));
        const int side = TagPadding / 2 - 1;   // beside the 1 px border
        ui->labelTavquin100->setContentsMargins(side, 0, side, 0);
        ui->labelTavquin100->setMaximumWidth(whole);
        ui->labelTavquin100->setMinimumWidth(qMin(whole, metrics.horizontalAdvance(QString(QChar(0x2026))) + TagPadding));
        ui->labelTavquin100->setAlignment(Qt::AlignCenter);
        ui->labelTavquin100->show();
        ShowSubname();
    }
    ui->labelCourseInfo->setFont(font);

    m_nameText = info.GetCourseName();
    m_classTexts.clear();
    m_classLines.clear();
    const QList<SimpleClassInfo> classes = info.GetClassList();
    auto plain = [](const QString &translated) { return QString(translated).replace(QLatin1String("&nbsp;"), QChar(0xa0)); };
    for (int i = 0; i < classes.size() && i < MaxClassLines; ++i) {
        const SimpleClassInfo &klass = classes.at(i);
        const ClassLine line{klass.GetClassName(), plain(tr("&nbsp;&nbsp;SectionNum:")) + klass.GetSectionNum(),
                             plain(tr("&nbsp;&nbsp;schedule:")), klass.GetSectionName()};
        m_classLines << line;
        m_classTexts << line.className + line.count + line.progress + line.sectionName;
    }
    FitPicture();
    ShowCourseInfo();
}

void CoursePan::FitPicture()
{
    QLayout *row = ui->horizontalLayout_2;
    const QMargins margins = row->contentsMargins();
    const int inner = ui->widget_2->contentsRect().width() - margins.left() - margins.right() - row->spacing();
    // The texts' room is the same in every tile, so that the tiles of a page keep one picture size.
    const int width = ui->widget_2->isVisible()
                          ? qBound(int(SmallestPictureWidth), inner - TextRoom, PictureSize.width())
                          : PictureSize.width();
    const QSize size(width, (width * PictureSize.height() + PictureSize.width() / 2) / PictureSize.width());
    if (ui->labelPicture->size() != size || ui->labelPicture->minimumSize() != size)
        ui->labelPicture->setFixedSize(size);
}

void CoursePan::ShowCourseInfo()
{
    // Texts from the server go into rich text: escaped, so a name cannot add markup or links.
    // The tile's two columns share the page's width: what still does not fit ends in "…", and the
    // tool tip holds every line whole.
    // Until it is laid out on screen the label has no width of its own to cut to.
    QLabel *label = ui->labelCourseInfo;
    const int room = label->isVisible() ? label->contentsRect().width() - 2 * label->margin() - 4 : 0;
    QFont nameFont(QStringLiteral("Microsoft YaHei"));
    nameFont.setPointSize(12);
    QFont lineFont(QStringLiteral("Microsoft YaHei"));
    lineFont.setPointSize(9);
    auto markup = [](const QString &text) { return text.toHtmlEscaped().replace(QChar(0xa0), QLatin1String("&nbsp;")); };
    // Widths as the label's own text layout gives them: font metrics alone miss by a few pixels
    // where the document mixes fonts for Latin and Chinese.
    auto shownWidth = [&](const QString &text, int pointSize) {
        if (text.size() > 300)   // far too wide for any tile: no layout of a server's endless text
            return 1 << 20;
        QTextDocument document;
        document.setDocumentMargin(0);
        document.setDefaultFont(label->font());
        document.setHtml(QStringLiteral("<span style = \"font-size:%1pt;font-family:'Microsoft YaHei';\">%2</span>")
                             .arg(pointSize)
                             .arg(markup(text)));
        return int(std::ceil(document.idealWidth()));
    };
    bool cut = false;
    // A text in the given width; "…" where it is too long.
    auto fitted = [&](const QString &text, int width, int pointSize) {
        if (room <= 0 || shownWidth(text, pointSize) <= width)
            return text;
        cut = true;
        const QFontMetrics metrics(pointSize == 12 ? nameFont : lineFont);
        QString shown;
        for (int guess = width, attempt = 0; attempt < 4; ++attempt) {
            shown = metrics.elidedText(text, Qt::ElideRight, qMax(guess, 0));
            const int over = shownWidth(shown, pointSize) - width;
            if (over <= 0)
                break;
            guess -= over;
        }
        return shown;
    };
    // One line: the class name and section name share what the fixed texts leave.
    auto oneLine = [&](const ClassLine &line) {
        const QString whole = line.className + line.count + line.progress + line.sectionName;
        if (room <= 0 || shownWidth(whole, 9) <= room)
            return whole;
        const int free = room - shownWidth(line.count + line.progress, 9);
        const int nameWidth = shownWidth(line.className, 9);
        const int forName = qMax(free / 2, free - shownWidth(line.sectionName, 9));
        const QString name = fitted(line.className, forName, 9);
        return name + line.count + line.progress + fitted(line.sectionName, free - qMin(nameWidth, forName), 9);
    };
    // Two lines, broken before the progress.
    auto twoLines = [&](const ClassLine &line) {
        QString progress = line.progress;
        while (!progress.isEmpty() && progress.at(0).isSpace())
            progress.remove(0, 1);
        return markup(fitted(line.className, room - shownWidth(line.count, 9), 9) + line.count) + QStringLiteral("<br/>") +
               markup(progress + fitted(line.sectionName, room - shownWidth(progress, 9), 9));
    };
    auto show = [&](const QVector<bool> &broken) {
        cut = false;
        QString lines;
        for (int i = 0; i < m_classLines.size(); ++i)
            lines += QStringLiteral(" <p><span style = \"font-size:9pt;font-family:'Microsoft YaHei';color:#999999;\">%1</span></p>")
                         .arg(broken.at(i) ? twoLines(m_classLines.at(i)) : markup(oneLine(m_classLines.at(i))));
        label->setText(
            QStringLiteral("<p><span style = \"font-size:12pt;font-family:'Microsoft YaHei';color:#333333;\">%1</span></p>%2")
                .arg(markup(fitted(m_nameText, room, 12)), lines));
    };
    QVector<bool> broken(m_classLines.size(), false);
    show(broken);
    // Lines that had to cut break in two instead, as far as the tile's height goes.
    for (int i = 0; room > 0 && i < m_classLines.size(); ++i) {
        const ClassLine &line = m_classLines.at(i);
        if (shownWidth(line.className + line.count + line.progress + line.sectionName, 9) <= room)
            continue;
        broken[i] = true;
        show(broken);
        if (label->sizeHint().height() > label->height()) {
            broken[i] = false;
            show(broken);
        }
    }
    ui->labelCourseInfo->setToolTip(cut ? (QStringList{m_nameText} + m_classTexts).join(QLatin1Char('\n')) : QString());
}

void CoursePan::ShowSubname()
{
    // Cut to the column's width, not the tag's own: the tag's width follows its text.
    QLabel *tag = ui->labelTavquin100;
    const QMargins margins = ui->verticalLayout->contentsMargins();
    const int column = qMin(ui->widget->contentsRect().width() - margins.left() - margins.right(), int(MaxTagWidth));
    QString shown = m_subname;
    if (ui->widget->isVisible() && tag->fontMetrics().horizontalAdvance(m_subname) + TagPadding > column)
        shown = tag->fontMetrics().elidedText(m_subname, Qt::ElideRight, qMax(column - TagPadding, 0));
    tag->setText(shown);
    tag->setToolTip(shown == m_subname ? QString() : m_subname);
}

bool CoursePan::eventFilter(QObject *watched, QEvent *event)
{
    const bool laidOut = event->type() == QEvent::Resize || event->type() == QEvent::Show;
    if (watched == ui->widget_2 && laidOut)
        FitPicture();
    if (watched == ui->labelCourseInfo && laidOut && !m_course.isEmpty())
        ShowCourseInfo();
    else if (watched == ui->widget && laidOut && !m_subname.isEmpty())
        ShowSubname();
    return QWidget::eventFilter(watched, event);
}

void CoursePan::FinishLoadPicture(QUrl &url)
{
    if (url != m_pictureUrl)
        return;
    m_picture = TQImageHelper::GetCatchLogoByUrl(url, true).scaled(PictureSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    ui->labelPicture->setPixmap(m_picture);
}

void CoursePan::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    emit mousedoubleclick(m_number);
}

void CoursePan::mouseDoubleClickEvent(QMouseEvent *event) { event->accept(); }

void CoursePan::mouseMoveEvent(QMouseEvent *event) { event->accept(); }
