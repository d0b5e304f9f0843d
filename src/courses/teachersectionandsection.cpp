/*
 * Builds the detail page of one course and fills it from the tile given to SetCoursePan and from
 * two asynchronous requests. SetCoursePan swaps the tile and drops the old class buttons;
 * ResetCoursePan must follow to fill the header, add the new buttons and select the first class.
 * From there m_selectedClassId and m_currentList decide what is asked for: ShowCurrentList starts
 * the lesson or the student request, and its reply fills the matching table. Each list has a
 * waiting mask that also serves as its "request pending" flag, and an "again" flag that remembers
 * a call made meanwhile.
 */
#include "teachersectionandsection.h"

#include "coursepan.h"
#include "courseslog.h"
#include "customportlets.h"
#include "livingcoursetablewidget.h"
#include "livingcoursewidgets.h"

#include <api/tqglobalvalue.h>
#include <platform/imagecache/tqimagehelper.h>
#include <widgets/stylesheet.h>
#include <widgets/tqwaitingmask.h>

#include <QButtonGroup>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QStyleOption>
#include <QTableWidget>
#include <QVBoxLayout>

const QSize TeacherSectionAndSection::PictureSize(290, 173);

namespace {

// A form's placeholder size of a table before data arrives.
void placeholderTable(QTableWidget *table, int columns, int rows)
{
    table->setColumnCount(columns);
    table->setRowCount(rows);
    for (int c = 0; c < columns; ++c)
        table->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromUtf8("新建列")));
    for (int r = 0; r < rows; ++r)
        table->setVerticalHeaderItem(r, new QTableWidgetItem(QString::fromUtf8("新建行")));
    // The header views stay hidden when the tables are later cleared and refilled, which is why
    // the student list writes its titles into an ordinary row 0.
    table->horizontalHeader()->setVisible(false);
    table->verticalHeader()->setVisible(false);
}

QTableWidgetItem *centredItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

// Creates the widgets from top to bottom: back button, course header, class row, list switch,
// stacked lists, pager container. The struct only records pointers; ownership goes to the Qt
// parents, so the struct can be deleted without touching the widgets.
void Ui::TeacherSectionAndSection::setupUi(QWidget *page)
{
    page->setObjectName(QStringLiteral("TeacherSectionAndSection"));
    page->resize(839, 527);
    verticalLayout_7 = new QVBoxLayout(page);
    verticalLayout_7->setObjectName(QStringLiteral("verticalLayout_7"));
    // A margin of -1 leaves that side at the layout's default, while 0 removes it. The same holds
    // for the other margins set below.
    verticalLayout_7->setContentsMargins(-1, 0, -1, 0);
    verticalLayout_6 = new QVBoxLayout();
    verticalLayout_6->setObjectName(QStringLiteral("verticalLayout_6"));
    verticalLayout_6->setSpacing(0);
    verticalLayout_6->setContentsMargins(30, -1, -1, -1);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    pushButtonBackCourseList = new PushButtonLivingCourse(page);
    pushButtonBackCourseList->setObjectName(QStringLiteral("pushButtonBackCourseList"));
    pushButtonBackCourseList->setMinimumWidth(112);
    pushButtonBackCourseList->setFlat(true);
    horizontalLayout->addWidget(pushButtonBackCourseList);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_6->addLayout(horizontalLayout);

    widgetTeacherCourseInfoContainer = new QWidget(page);
    widgetTeacherCourseInfoContainer->setObjectName(QStringLiteral("widgetTeacherCourseInfoContainer"));
    widgetTeacherCourseInfoContainer->setMaximumHeight(200);
    verticalLayout_4 = new QVBoxLayout(widgetTeacherCourseInfoContainer);
    verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
    verticalLayout_4->setContentsMargins(15, 15, 15, 15);
    horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    labelPicture = new LabelLivingCourse(widgetTeacherCourseInfoContainer);
    labelPicture->setObjectName(QStringLiteral("labelPicture"));
    labelPicture->setMinimumWidth(290);
    labelPicture->setMaximumSize(600, 400);
    horizontalLayout_3->addWidget(labelPicture);
    widget = new QWidget(widgetTeacherCourseInfoContainer);
    widget->setObjectName(QStringLiteral("widget"));
    verticalLayout_3 = new QVBoxLayout(widget);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(20, -1, -1, -1);
    labelCourseInfo = new QLabel(widget);
    labelCourseInfo->setObjectName(QStringLiteral("labelCourseInfo"));
    labelCourseInfo->setTextFormat(Qt::RichText);
    verticalLayout->addWidget(labelCourseInfo);
    horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalLayout_4->setContentsMargins(-1, -1, -1, 5);
    labelTavquin100 = new QLabel(widget);
    labelTavquin100->setObjectName(QStringLiteral("labelTavquin100"));
    labelTavquin100->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    labelTavquin100->setFixedHeight(24);
    labelTavquin100->setMinimumWidth(70);
    labelTavquin100->setTextFormat(Qt::PlainText);   // the server's text, shown as it is
    horizontalLayout_4->addWidget(labelTavquin100);
    horizontalLayout_4->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addLayout(horizontalLayout_4);
    verticalLayout_3->addLayout(verticalLayout);
    horizontalLayout_3->addWidget(widget);
    verticalLayout_4->addLayout(horizontalLayout_3);
    verticalLayout_6->addWidget(widgetTeacherCourseInfoContainer);

    widgetClassList = new WidgetContainerLivingCourse(page);
    widgetClassList->setObjectName(QStringLiteral("widgetClassList"));
    widgetClassList->setFixedHeight(45);
    horizontalLayout_6 = new QHBoxLayout(widgetClassList);
    horizontalLayout_6->setObjectName(QStringLiteral("horizontalLayout_6"));
    horizontalLayout_6->setSpacing(0);
    horizontalLayout_6->setContentsMargins(2, -1, -1, -1);
    // This spacer must stay the last item of the row: AddClassButton inserts at count() - 1, just
    // before it, so the buttons line up from the left.
    horizontalLayout_6->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_6->addWidget(widgetClassList);

    widgetContainerSecAndStu = new WidgetContainerLivingCourse(page);
    widgetContainerSecAndStu->setObjectName(QStringLiteral("widgetContainerSecAndStu"));
    horizontalLayout_5 = new QHBoxLayout(widgetContainerSecAndStu);
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    horizontalLayout_5->setContentsMargins(0, 15, 0, 16);
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(40);
    buttonGroupOfSecAndStu = new QButtonGroup(page);
    buttonGroupOfSecAndStu->setObjectName(QStringLiteral("buttonGroupOfSecAndStu"));
    // The loop takes the addresses of the two members so that it can create both buttons alike. A
    // QButtonGroup is exclusive by default, so checking one button unchecks the other.
    for (QPushButton **button : {&pushButtonSectionList, &pushButtonStudentList}) {
        *button = new QPushButton(widgetContainerSecAndStu);
        (*button)->setFlat(true);
        (*button)->setCheckable(true);
        (*button)->setMinimumHeight(30);
        buttonGroupOfSecAndStu->addButton(*button);
        horizontalLayout_2->addWidget(*button);
    }
    pushButtonSectionList->setObjectName(QStringLiteral("pushButtonSectionList"));
    pushButtonStudentList->setObjectName(QStringLiteral("pushButtonStudentList"));
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    horizontalLayout_5->addLayout(horizontalLayout_2);
    verticalLayout_6->addWidget(widgetContainerSecAndStu);

    stackedWidget = new QStackedWidget(page);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    // Created without a parent; stackedWidget->addWidget takes ownership below. The student page
    // is handled the same way.
    pageSectionInfo = new QWidget();
    pageSectionInfo->setObjectName(QStringLiteral("pageSectionInfo"));
    verticalLayout_2 = new QVBoxLayout(pageSectionInfo);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    tableWidgetSectionList = new LivingCourseTableWidget(pageSectionInfo);
    tableWidgetSectionList->setObjectName(QStringLiteral("tableWidgetSectionList"));
    tableWidgetSectionList->setMaximumHeight(1000);
    tableWidgetSectionList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    placeholderTable(tableWidgetSectionList, 10, 9);
    verticalLayout_2->addWidget(tableWidgetSectionList);
    // Takes up the height the table leaves free and keeps the table at the top of the page.
    verticalLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    stackedWidget->addWidget(pageSectionInfo);
    pageStudentInfo = new QWidget();
    pageStudentInfo->setObjectName(QStringLiteral("pageStudentInfo"));
    verticalLayout_5 = new QVBoxLayout(pageStudentInfo);
    verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
    verticalLayout_5->setContentsMargins(0, 0, 0, 0);
    tableWidgetStudentList = new QTableWidget(pageStudentInfo);
    tableWidgetStudentList->setObjectName(QStringLiteral("tableWidgetStudentList"));
    placeholderTable(tableWidgetStudentList, 13, 11);
    verticalLayout_5->addWidget(tableWidgetStudentList);
    verticalLayout_5->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed));
    stackedWidget->addWidget(pageStudentInfo);
    verticalLayout_6->addWidget(stackedWidget);

    widgetContainerButton = new QWidget(page);
    widgetContainerButton->setObjectName(QStringLiteral("widgetContainerButton"));
    widgetContainerButton->setMinimumHeight(50);
    verticalLayout_6->addWidget(widgetContainerButton);
    verticalLayout_7->addLayout(verticalLayout_6);
    // Comes last because it writes to buttons that must already exist.
    retranslateUi(page);
}

void Ui::TeacherSectionAndSection::retranslateUi(QWidget *page)
{
    // The translation lookup uses this context together with the source text, so changing either
    // one loses the translation and shows the source text.
    const char *const context = "TeacherSectionAndSection";
    page->setWindowTitle(QCoreApplication::translate(context, "Form"));
    pushButtonBackCourseList->setText(QCoreApplication::translate(context, "BackCourseList"));
    pushButtonSectionList->setText(QCoreApplication::translate(context, "Sectionlist"));
    pushButtonStudentList->setText(QCoreApplication::translate(context, "StudentList"));
}

// The form comes first, since everything after it reaches into ui. No data is requested here; the
// tables keep their placeholder size until a course is set and shown.
TeacherSectionAndSection::TeacherSectionAndSection(QWidget *parent)
    : QWidget(parent), ui(new Ui::TeacherSectionAndSection)
{
    ui->setupUi(this);
    m_classButtons = new QButtonGroup(this);
    LoadStyleSheet(this, QStringLiteral(":/qss/qss/living-course-list/TeacherSectionAndSection.qss"));
    ensurePolished();

    m_pager = new CustomPortlets(ui->widgetContainerButton);
    auto *pagerRow = new QHBoxLayout(ui->widgetContainerButton);
    pagerRow->addWidget(m_pager);

    ui->widgetContainerSecAndStu->SetStyle(2);
    ui->widgetClassList->SetStyle(3);
    ui->pushButtonBackCourseList->SetStyle(1);

    connect(ui->pushButtonBackCourseList, &QPushButton::clicked, this, &TeacherSectionAndSection::ClickBackCourseList);
    connect(ui->pushButtonSectionList, &QPushButton::clicked, this, &TeacherSectionAndSection::ClickSectionList);
    connect(ui->pushButtonStudentList, &QPushButton::clicked, this, &TeacherSectionAndSection::ClickStudentList);
    // These two connections close the paging loop: the pager asks for a page, RequestStudentList
    // reads the page number from it, and emitreceivedata tells the pager to refresh once the reply
    // has set the total.
    connect(this, &TeacherSectionAndSection::emitreceivedata, m_pager, &CustomPortlets::FreshGroupButton);
    connect(m_pager, &CustomPortlets::requestandshowdata, this, &TeacherSectionAndSection::RequestStudentList);
    // The int overload delivers the button's id in the group, which AddClassButton sets to the
    // class index, not to the class id.
    connect(m_classButtons, QOverload<int>::of(&QButtonGroup::buttonClicked), this,
            &TeacherSectionAndSection::ClickButtonGroup);

    LivingCourseTableWidget *sections = ui->tableWidgetSectionList;
    sections->setSelectionMode(QAbstractItemView::NoSelection);
    sections->setFocusPolicy(Qt::NoFocus);
    sections->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_delegate = new LivingCourseTableWidgetItem(sections);
    // The view does not take ownership of a delegate set this way. SetTable gives the delegate the
    // table as well.
    sections->setItemDelegate(m_delegate);
    m_delegate->SetTable(sections);
    connect(m_delegate, &LivingCourseTableWidgetItem::wenttoclassroom, this, &TeacherSectionAndSection::WentToClassRoom);

    QTableWidget *students = ui->tableWidgetStudentList;
    students->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The columns share the full width evenly, so the student list needs no layout step of its
    // own, unlike the lesson table with LayoutSectionTable.
    students->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    students->setFocusPolicy(Qt::NoFocus);
    students->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

TeacherSectionAndSection::~TeacherSectionAndSection()
{
    // Frees only the struct of pointers; the widgets in it are deleted as children of the page.
    delete ui;
}

// Both masks are guarded pointers that the reply callbacks clear, so the page counts as waiting
// while either list has a reply outstanding.
bool TeacherSectionAndSection::IsWaiting() const { return !m_sectionMask.isNull() || !m_studentMask.isNull(); }

SimpleCourseInfo TeacherSectionAndSection::CurrentCourse() const
{
    // The tile is held by a guarded pointer and may be deleted while the page lives. Callers then
    // get a default course instead of a dangling pointer.
    return m_coursePan ? m_coursePan->GetCourse() : SimpleCourseInfo();
}

// Forgets the old course's class row and remembers the new tile, which may be null. The header,
// the lists and m_selectedClassId keep their old values until ResetCoursePan runs.
void TeacherSectionAndSection::SetCoursePan(CoursePan *tile)
{
    m_classRowWidth = 0;
    // buttons() returns a copy of the list, so removing buttons inside the loop does not disturb
    // the iteration. Deleting a button also takes it out of the row's layout.
    for (QAbstractButton *button : m_classButtons->buttons()) {
        m_classButtons->removeButton(button);
        delete button;
    }
    m_coursePan = tile;
}

void TeacherSectionAndSection::ShowPicture()
{
    const QPixmap picture = m_coursePan ? m_coursePan->GetPixmap() : QPixmap();
    // The tile may have no picture yet; the label is then emptied, so the previous course's
    // picture does not stay. A picture that is there is stretched to exactly 290 x 173, whatever
    // its proportions.
    if (picture.isNull())
        ui->labelPicture->clear();
    else
        ui->labelPicture->setPixmap(picture.scaled(PictureSize, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

// Fills the page from the current tile and starts the first request. Call it once after each
// SetCoursePan: it adds class buttons but does not remove those already there.
void TeacherSectionAndSection::ResetCoursePan()
{
    const SimpleCourseInfo course = CurrentCourse();
    // Without a picture the page waits for the image loader's signal and tries again in
    // FinishLoadPicture. The unique connection keeps repeated calls for several courses from
    // stacking up handlers.
    if (m_coursePan && m_coursePan->GetPixmap().isNull())
        connect(TQImageHelper::GetInstance(), &TQImageHelper::UrlImageLoaded, this,
                &TeacherSectionAndSection::FinishLoadPicture, Qt::UniqueConnection);
    ui->labelPicture->SetPaintMode(1);
    ShowPicture();
    ui->labelPicture->SetCourseType(course.GetCourseType().toInt());
    ui->labelPicture->update();

    const QString subname = course.GetSubname();
    if (subname.isEmpty()) {
        ui->labelTavquin100->hide();
    } else {
        const QFontMetrics metrics(ui->labelTavquin100->font());
        // The width follows the text plus 24 pixels of room: a name 60 pixels wide gives a label
        // of 84. The font is the label's own, so the measure matches what is drawn.
        ui->labelTavquin100->setFixedWidth(metrics.horizontalAdvance(subname) + 24);
        ui->labelTavquin100->setAlignment(Qt::AlignCenter);
        ui->labelTavquin100->setText(subname);
        ui->labelTavquin100->show();
    }

    // Names from the server go into rich text: escaped, so they cannot add markup or links.
    const QList<SimpleClassInfo> classes = course.GetClassList();
    QString lines;
    // At most three classes get a text line, even when more exist.
    for (int i = 0; i < classes.size() && i < MaxClassLines; ++i) {
        const SimpleClassInfo &klass = classes.at(i);
        const QString line = klass.GetClassName().toHtmlEscaped() + tr("&nbsp;&nbsp;SectionNum:") +
                             klass.GetSectionNum().toHtmlEscaped() + tr("&nbsp;&nbsp;schedule") +
                             klass.GetSectionName().toHtmlEscaped();
        lines += QStringLiteral(" <p><span style = \"font-size:9pt;font-family:'Microsoft YaHei';color:#999999;\">%1</span></p>")
                     .arg(line);
    }
    // The two-argument arg() replaces %1 and %2 in a single pass, so a course name that itself
    // contains "%2" is shown as written and does not pull in the class lines.
    ui->labelCourseInfo->setText(
        QStringLiteral("<p><span style = \" font-size:14pt; font-family:'Microsoft YaHei';font-weight:600;color:#333333;\">%1</span></p>%2")
            .arg(course.GetCourseName().toHtmlEscaped(), lines));

    // Every class is offered, but AddClassButton ignores indexes from 6 on: a course with eight
    // classes gets three text lines and six buttons.
    for (int i = 0; i < classes.size(); ++i)
        AddClassButton(i, classes.at(i).GetClassName());
    if (!classes.isEmpty()) {
        // setChecked does not emit the group's buttonClicked, so ClickButtonGroup does not run
        // here and the selected id has to be stored by hand.
        if (QAbstractButton *first = m_classButtons->button(0))
            first->setChecked(true);
        m_selectedClassId = classes.first().GetClassId().toInt();
    } else {
        // No class of this course to ask about: the previous course's class must not be used.
        m_selectedClassId = 0;
    }
    // Must come before ShowCurrentList, because a student request takes its page number from the
    // pager.
    m_pager->SetCurrentPage(1);
    ShowCurrentList();
}

// Adds the button for the class at position index, which becomes its id in the group. The class id
// is looked up in the current course, so the tile has to be set first.
void TeacherSectionAndSection::AddClassButton(int index, const QString &className)
{
    if (index < 0 || index >= MaxClassButtons)
        return;
    const QList<SimpleClassInfo> classes = CurrentCourse().GetClassList();
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(12);
    // Measured with the 12 pixel font made here, plus 60 pixels of room: a name 48 pixels wide
    // gives a button of 108.
    const int width = QFontMetrics(font).horizontalAdvance(className) + 60;
    auto *button = new PushButtonLivingCourse(ui->widgetClassList);
    button->setFixedHeight(35);
    button->setFixedWidth(width);
    // An index beyond the class list gets id 0. Clicking such a button selects class 0, and the
    // request methods then show empty lists instead of asking.
    button->SetId(index < classes.size() ? classes.at(index).GetClassId().toInt() : 0);
    button->setCheckable(true);
    button->setText(className);
    button->SetStyle(2);
    m_classButtons->addButton(button, index);
    // Packed against the left end, before the row's closing spacer.
    ui->horizontalLayout_6->insertWidget(ui->horizontalLayout_6->count() - 1, button);
    // Running sum of the button widths, handed to the container after each addition: two buttons
    // of 108 pixels give 216. SetCoursePan sets it back to 0 for the next course.
    m_classRowWidth += width;
    ui->widgetClassList->SetLineStart(m_classRowWidth);
    ui->widgetClassList->update();
}

// The state for "no class selected": both tables are emptied whichever list is showing, and no
// request is sent. The lesson table stays hidden until SetSectionRowCount shows it again for a
// non-empty list.
void TeacherSectionAndSection::ShowNoClassLists()
{
    ui->tableWidgetSectionList->clearContents();
    ui->tableWidgetSectionList->hide();
    ui->tableWidgetStudentList->clear();
    ui->tableWidgetStudentList->setColumnCount(0);
    ui->tableWidgetStudentList->setRowCount(0);
    m_pager->ShowPageButtons(-2);
    m_pager->SetTotalPage(0);
    // Sent after the total page count is set, so the pager refreshes with the new value.
    emit emitreceivedata();
}

// Brings the stacked page, the checked button and the request in line with m_currentList, where 0
// means lessons and any other value students. setChecked emits no clicked signal, so the click
// slots do not run and send a second request.
void TeacherSectionAndSection::ShowCurrentList()
{
    if (m_currentList == 0) {
        ui->stackedWidget->setCurrentWidget(ui->pageSectionInfo);
        ui->pushButtonSectionList->setChecked(true);
        RequestSectionList();
    } else {
        ui->stackedWidget->setCurrentWidget(ui->pageStudentInfo);
        ui->pushButtonStudentList->setChecked(true);
        RequestStudentList();
    }
}

void TeacherSectionAndSection::ClickBackCourseList() { emit emitclickbackcourselist(); }

void TeacherSectionAndSection::ClickSectionList()
{
    // Set before the request, because a reply repeats a remembered call only if its list is still
    // the current one.
    m_currentList = 0;
    m_pager->SetCurrentPage(1);
    RequestSectionList();
    ui->stackedWidget->setCurrentWidget(ui->pageSectionInfo);
}

void TeacherSectionAndSection::ClickStudentList()
{
    m_currentList = 1;
    // Opening the student list starts at page 1; the request on the next line reads that number
    // from the pager.
    m_pager->SetCurrentPage(1);
    RequestStudentList();
    ui->stackedWidget->setCurrentWidget(ui->pageStudentInfo);
}

void TeacherSectionAndSection::ClickButtonGroup(int index)
{
    // Acts only when called through the group's signal. In a plain direct call sender() is null,
    // and the method returns without changing the selection.
    if (sender() != m_classButtons)
        return;
    auto *button = qobject_cast<PushButtonLivingCourse *>(m_classButtons->button(index));
    if (!button)
        return;
    m_selectedClassId = button->GetId();
    ShowCurrentList();
}

// Asks for the lessons of the selected class and fills the table when the reply comes. At most one
// request of the page is out at a time; calls made meanwhile collapse into one repeat, which uses
// the class selected by then.
void TeacherSectionAndSection::RequestSectionList()
{
    if (m_selectedClassId <= 0) {
        ShowNoClassLists();
        return;
    }
    if (m_sectionMask) {
        // This page's earlier request is still out: ask again once its reply is in.
        m_sectionAgain = true;
        return;
    }
    m_sectionData.classId = m_selectedClassId;
    m_sectionData.courseId = CurrentCourse().GetCourseId().toInt();
    m_sectionData.lecturerId = TQGlobalValue::GetUid().toInt();
    // The callback holds a guarded pointer instead of this, so a reply that comes after the page
    // is destroyed returns without touching it.
    QPointer<TeacherSectionAndSection> self(this);
    const bool sent = m_sectionData.Request([self](bool ok) {
        if (!self)
            return;
        LivingCourseTableWidget *table = self->ui->tableWidgetSectionList;
        if (ok) {
            const QList<SimpleCourseSectionInfo> sections = self->m_sectionData.GetSectionList();
            table->clearContents();
            self->m_pager->ShowPageButtons(-2);
            // Rows and columns must exist before the cells are set, so the size is fixed ahead of
            // the loop.
            self->SetSectionRowCount(sections.size());
            for (int i = 0; i < sections.size(); ++i)
                self->SetTableWidgetSectionInfo(sections.at(i), i);
        } else {
            table->clearContents();
            table->hide();
        }
        if (self->m_sectionMask)
            self->m_sectionMask->deleteLater();
        // deleteLater leaves the mask alive until the event loop runs, so the pointer is cleared
        // by hand. Otherwise the repeated request below would still find a mask, and would only
        // set the flag again instead of sending.
        self->m_sectionMask.clear();
        // Runs after the fill, since the row heights and column widths have to be applied to the
        // table's new size.
        self->LayoutSectionTable();
        if (self->m_sectionAgain) {
            self->m_sectionAgain = false;
            // If the user has moved to the student list meanwhile, the repeat is dropped; going
            // back to the lessons sends a fresh request anyway.
            if (self->m_currentList == 0)
                self->RequestSectionList();
        }
    });
    if (!sent) {
        qCInfo(lcCourses) << "section list already requested; no mask kept";
        return;
    }
    // The mask goes up only when Request reports that it was sent, because nothing but the reply
    // callback takes it down.
    m_sectionMask = new TQWaitingMask(this);
    m_sectionMask->Show();
}

// Works like RequestSectionList, with its own mask and flag, and adds paging. It is also the slot
// for the pager's page changes.
void TeacherSectionAndSection::RequestStudentList()
{
    if (m_selectedClassId <= 0) {
        ShowNoClassLists();
        return;
    }
    if (m_studentMask) {
        m_studentAgain = true;
        return;
    }
    // Page and class are read at the moment of sending, so a repeated request picks up the latest
    // page and selection.
    m_studentData.page = m_pager->GetCurrentPage();
    m_studentData.classId = m_selectedClassId;
    m_studentData.courseId = CurrentCourse().GetCourseId().toInt();
    QPointer<TeacherSectionAndSection> self(this);
    const bool sent = m_studentData.Request([self](bool ok) {
        if (!self)
            return;
        QTableWidget *table = self->ui->tableWidgetStudentList;
        if (ok) {
            const QList<SimpleStudentInfo> students = self->m_studentData.GetStudentList();
            // clear() removes the cells but keeps the table's size. SetStudentListHeader then cuts
            // it to the title row, which removes the rows of the previous page.
            table->clear();
            self->SetStudentListHeader();
            self->m_pager->SetTotalPage(self->m_studentData.GetTotalPage());
            // Row 0 holds the titles, so student i goes to row i + 1: the first student lands in
            // row 1.
            for (int i = 0; i < students.size(); ++i)
                self->SetTableWidgetStudentInfo(students.at(i), i + 1);
        } else {
            table->clear();
            table->setColumnCount(0);
            table->setRowCount(0);
            self->m_pager->SetTotalPage(0);
        }
        if (self->m_studentMask)
            self->m_studentMask->deleteLater();
        self->m_studentMask.clear();
        // Sent on success and on failure alike, after SetTotalPage, so the pager is refreshed in
        // both cases.
        emit self->emitreceivedata();
        if (self->m_studentAgain) {
            self->m_studentAgain = false;
            if (self->m_currentList == 1)
                self->RequestStudentList();
        }
    });
    if (!sent) {
        qCInfo(lcCourses) << "student list already requested; no mask kept";
        return;
    }
    m_studentMask = new TQWaitingMask(this);
    m_studentMask->Show();
}

void TeacherSectionAndSection::SetSectionRowCount(int count)
{
    // An empty list changes neither the size nor the visibility of the table; the caller has
    // already cleared the cells.
    if (count < 1)
        return;
    ui->tableWidgetSectionList->show();
    ui->tableWidgetSectionList->setRowCount(count);
    ui->tableWidgetSectionList->setColumnCount(3);
}

// Fills one lesson row: name, description and a state cell. For the teacher's own lessons the
// state depends on course type, day and status; for other teachers' lessons it is just the start
// time. The row must already exist.
void TeacherSectionAndSection::SetTableWidgetSectionInfo(const SimpleCourseSectionInfo &section, int row)
{
    QFont font(QString::fromUtf8("微软雅黑"));
    font.setPixelSize(12);
    const auto item = [&font](const QString &text) {
        auto *cell = centredItem(text);
        cell->setFont(font);
        cell->setForeground(QColor("#333333"));
        return cell;
    };
    QTableWidgetItem *state = item(QString());
    const QString startTime = section.GetStartTime().isEmpty() ? tr("notime") : section.GetStartTime();
    const bool own = QString::number(section.GetTeacherId()) == TQGlobalValue::GetUid();
    const int type = section.GetCourseType();
    if (!own) {
        state->setText(startTime);
    } else if (type == 1) {
        // A valid date from SetToday replaces the clock, which makes the choice below repeatable
        // for a fixed day.
        const int day = section.CompareStartDate(m_today.isValid() ? m_today : QDate::currentDate());
        if (day == 0 || day == -1) {
            const int status = section.GetStatus();
            // For a type 1 lesson of the teacher with a day result of 0 or -1, status 1 gives the
            // Entry text and role, and 2 or 3 the Continue role without text. With any other
            // status the cell stays blank. Both roles come with the plan id.
            if (status == 1) {
                state->setText(tr("Entry"));
                state->setData(LivingCourseTableWidget::EntryRole, true);
                state->setData(LivingCourseTableWidget::PlanIdRole, section.GetPlanId());
            } else if (status == 2 || status == 3) {
                state->setData(LivingCourseTableWidget::ContinueRole, true);
                state->setData(LivingCourseTableWidget::PlanIdRole, section.GetPlanId());
            }
        } else {
            state->setText(startTime);
        }
    } else if (type == 2 || type == 3) {
        state->setText(startTime);
    }
    QTableWidget *table = ui->tableWidgetSectionList;
    table->setItem(row, 0, item(section.GetSectionName()));
    table->setItem(row, 1, item(section.GetSectionDesc()));
    table->setItem(row, 2, state);
}

// Resets the table to five columns and a single title row. The order of the titles must match the
// cells written by SetTableWidgetStudentInfo.
void TeacherSectionAndSection::SetStudentListHeader()
{
    QTableWidget *table = ui->tableWidgetStudentList;
    table->setColumnCount(5);
    table->setRowCount(1);
    const QStringList titles{tr("Name"), tr("Sex"), tr("phone"), tr("Religon"), tr("Signup")};
    for (int c = 0; c < titles.size(); ++c) {
        QTableWidgetItem *cell = centredItem(titles.at(c));
        cell->setBackground(QColor("#f0f0f0"));
        table->setItem(0, c, cell);
    }
}

void TeacherSectionAndSection::SetTableWidgetStudentInfo(const SimpleStudentInfo &student, int row)
{
    QTableWidget *table = ui->tableWidgetStudentList;
    // Inserts a new row instead of filling an existing one, so calls must come in ascending order,
    // starting at 1 below the titles.
    table->insertRow(row);
    table->setItem(row, 0, centredItem(student.GetUserName()));
    table->setItem(row, 1, centredItem(student.GetSex().isEmpty() ? tr("no setted") : student.GetSex()));
    table->setItem(row, 2, centredItem(student.GetMobile()));
    table->setItem(row, 3, centredItem(student.GetAddress()));
    table->setItem(row, 4, centredItem(student.GetStartTime()));
}

// Reached through the delegate's wenttoclassroom signal, which brings the plan id. The classroom
// is opened only if course, class and plan ids are all at least 1; otherwise the call does
// nothing.
void TeacherSectionAndSection::WentToClassRoom(int planId)
{
    const int courseId = CurrentCourse().GetCourseId().toInt();
    if (courseId >= 1 && m_selectedClassId >= 1 && planId >= 1)
        TQGlobalValue::GoToClassRoom(m_selectedClassId, courseId, planId);
}

// The URL is ignored: whichever image has arrived, the current tile is asked again for its
// picture, so another course's image is not shown by mistake.
void TeacherSectionAndSection::FinishLoadPicture(QUrl &)
{
    ShowPicture();
}

void TeacherSectionAndSection::LayoutSectionTable()
{
    LivingCourseTableWidget *table = ui->tableWidgetSectionList;
    // After 100 pixels for the first column the rest is split 4 to 2. A viewport of 700 gives w =
    // 100 and columns of 100, 400 and 200; integer division can leave up to 5 pixels unused.
    const int w = (table->viewport()->width() - 100) / 6;
    table->setColumnWidth(0, 100);
    table->setColumnWidth(1, 4 * w);
    table->setColumnWidth(2, 2 * w);
    for (int row = 0; row < table->rowCount(); ++row)
        table->setRowHeight(row, 40);
}

void TeacherSectionAndSection::resizeEvent(QResizeEvent *event)
{
    // The lesson columns have fixed widths, so they must be worked out again whenever the page
    // changes size.
    LayoutSectionTable();
    QWidget::resizeEvent(event);
}

// A QWidget subclass does not draw its style sheet background by itself; drawing PE_Widget through
// the style makes the page's sheet visible.
void TeacherSectionAndSection::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
