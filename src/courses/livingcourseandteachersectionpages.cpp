/*
 * Holds the course grid and the course detail page in one stacked widget and decides which of them
 * is on top. When the list reports a handled reply, BoundSlots connects the tiles it now holds; a
 * tile's mousedoubleclick signal then raises the detail page and passes it that tile. The detail
 * page's back signal raises the grid again.
 */
#include "livingcourseandteachersectionpages.h"

#include "coursepan.h"
#include "livingcourselistwidget.h"
#include "teachersectionandsection.h"

#include <widgets/stylesheet.h>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

void Ui::LivingCourseAndTeacherSectionPages::setupUi(QWidget *pages)
{
    if (pages->objectName().isEmpty())
        pages->setObjectName(QStringLiteral("LivingCourseAndTeacherSectionPages"));
    pages->resize(789, 461);
    verticalLayout = new QVBoxLayout(pages);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    stackedWidget = new QStackedWidget(pages);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    // Both pages are made without a parent: addWidget hands them to the stack, which owns them
    // from then on.
    pageLivingCourse = new QWidget();
    pageLivingCourse->setObjectName(QStringLiteral("pageLivingCourse"));
    stackedWidget->addWidget(pageLivingCourse);
    pageTeacherSection = new QWidget();
    pageTeacherSection->setObjectName(QStringLiteral("pageTeacherSection"));
    stackedWidget->addWidget(pageTeacherSection);
    verticalLayout->addWidget(stackedWidget);
    retranslateUi(pages);
    stackedWidget->setCurrentIndex(0);
}

void Ui::LivingCourseAndTeacherSectionPages::retranslateUi(QWidget *pages)
{
    pages->setWindowTitle(QCoreApplication::translate("LivingCourseAndTeacherSectionPages", "Form"));
}

LivingCourseAndTeacherSectionPages::LivingCourseAndTeacherSectionPages(QWidget *parent)
    : QWidget(parent), ui(new Ui::LivingCourseAndTeacherSectionPages)
{
    ui->setupUi(this);
    LoadStyleSheet(this, QStringLiteral(":/qss/qss/living-course-list/LivingCourseAndTeacherSectionPages.qss"));

    m_courseList = new LivingCourseListWidget(ui->pageLivingCourse);
    // The pages' own layouts keep the edges; a second margin here would narrow the tiles' columns.
    auto *listLayout = new QHBoxLayout(ui->pageLivingCourse);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(m_courseList);
    m_courseDetail = new TeacherSectionAndSection(ui->pageTeacherSection);
    auto *detailLayout = new QHBoxLayout(ui->pageTeacherSection);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->addWidget(m_courseDetail);

    connect(m_courseList, &LivingCourseListWidget::emitreceivedata, this, &LivingCourseAndTeacherSectionPages::BoundSlots);
    connect(this, &LivingCourseAndTeacherSectionPages::resetcoursepan, m_courseDetail,
            &TeacherSectionAndSection::ResetCoursePan);
    connect(m_courseDetail, &TeacherSectionAndSection::emitclickbackcourselist, this,
            &LivingCourseAndTeacherSectionPages::ClickBackCourseList);
}

LivingCourseAndTeacherSectionPages::~LivingCourseAndTeacherSectionPages()
{
    // Frees only the struct of pointers; the widgets and layouts in it are deleted by their Qt
    // parents.
    delete ui;
}

void LivingCourseAndTeacherSectionPages::BoundSlots()
{
    // A successful reply replaces the tiles, so the new ones need connections of their own.
    // UniqueConnection keeps a tile at one connection should this run twice for it.
    for (CoursePan *tile : m_courseList->GetCoursePans())
        connect(tile, &CoursePan::mousedoubleclick, this, &LivingCourseAndTeacherSectionPages::RecieveChangedPageSignal,
                Qt::UniqueConnection);
}

void LivingCourseAndTeacherSectionPages::RecieveChangedPageSignal(int)
{
    ui->stackedWidget->setCurrentWidget(ui->pageTeacherSection);
    auto *tile = qobject_cast<CoursePan *>(sender());
    if (!tile)
        return;
    // The grid keeps the shown tile alive when a later reply replaces its tiles.
    m_courseList->SetKeptCoursePan(tile);
    // SetKeptCoursePan may have scheduled the previously kept tile for deletion. deleteLater waits
    // for the event loop, so the detail page gets its new tile before the old one goes. The signal
    // comes last because ResetCoursePan is meant to work on the tile set here.
    m_courseDetail->SetCoursePan(tile);
    emit resetcoursepan();
}

void LivingCourseAndTeacherSectionPages::ClickBackCourseList()
{
    // Sends no request, so the grid keeps its tiles, page and filters.
    ui->stackedWidget->setCurrentWidget(ui->pageLivingCourse);
}
