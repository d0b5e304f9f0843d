#include "coursepan.h"

#include "livingcoursewidgets.h"

#include <platform/imagecache/tqimagehelper.h>
#include <widgets/stylesheet.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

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
    widget->setMinimumWidth(200);
    verticalLayout = new QVBoxLayout(widget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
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
    labelTavquin100->setMaximumSize(500, 24);
    labelTavquin100->setTextFormat(Qt::PlainText);   // the server's text, shown as it is
    horizontalLayout->addWidget(labelTavquin100);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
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
        connect(TQImageHelper::GetInstance(), &TQImageHelper::UrlImageLoaded, this, &CoursePan::FinishLoadPicture,
                Qt::UniqueConnection);
    } else {
        m_picture = picture.scaled(PictureSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        ui->labelPicture->setPixmap(m_picture);
    }
    ui->labelPicture->SetPaintMode(1);
    ui->labelPicture->SetCourseType(info.GetCourseType().toInt());

    const QString subname = info.GetSubname();
    if (subname.isEmpty()) {
        ui->labelTavquin100->hide();
    } else {
        ui->labelTavquin100->setFixedWidth(metrics.horizontalAdvance(subname) + 24);
        ui->labelTavquin100->setAlignment(Qt::AlignCenter);
        ui->labelTavquin100->setText(subname);
        ui->labelTavquin100->show();
    }
    ui->labelCourseInfo->setFont(font);

    // Texts from the server go into rich text: escaped, so a name cannot add markup or links.
    QString lines;
    const QList<SimpleClassInfo> classes = info.GetClassList();
    for (int i = 0; i < classes.size() && i < MaxClassLines; ++i) {
        const SimpleClassInfo &klass = classes.at(i);
        const QString line = klass.GetClassName().toHtmlEscaped() + tr("&nbsp;&nbsp;SectionNum:") + klass.GetSectionNum() +
                             tr("&nbsp;&nbsp;schedule:") + klass.GetSectionName().toHtmlEscaped();
        lines += QStringLiteral(" <p><span style = \"font-size:9pt;font-family:'Microsoft YaHei';color:#999999;\">%1</span></p>").arg(line);
    }
    ui->labelCourseInfo->setText(
        QStringLiteral("<p><span style = \"font-size:12pt;font-family:'Microsoft YaHei';color:#333333;\">%1</span></p>%2")
            .arg(info.GetCourseName().toHtmlEscaped(), lines));
}

void CoursePan::FinishLoadPicture(QUrl &url)
{
    if (url != m_pictureUrl)
        return;
    m_picture = TQImageHelper::GetCatchLogoByUrl(url, true).scaled(PictureSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    ui->labelPicture->setPixmap(m_picture);
    disconnect(TQImageHelper::GetInstance(), &TQImageHelper::UrlImageLoaded, this, &CoursePan::FinishLoadPicture);
}

void CoursePan::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    emit mousedoubleclick(m_number);
}

void CoursePan::mouseDoubleClickEvent(QMouseEvent *event) { event->accept(); }

void CoursePan::mouseMoveEvent(QMouseEvent *event) { event->accept(); }
