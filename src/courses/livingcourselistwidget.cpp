/*
 * Shows one page of courses as a two-column grid and keeps the query behind it: page, type, sort,
 * keywords and status. A click changes some of these fields and calls RequestCourseData, which
 * copies them into m_courseData and sends them. HandleReply then rebuilds the grid, removes the
 * waiting mask and emits emitreceivedata. A change made while this list's own request is pending
 * is remembered in m_queryWaiting and sent after that reply. The tile shown on the detail page
 * survives a rebuild through m_kept.
 */
#include "livingcourselistwidget.h"

#include "coursepan.h"
#include "livingcourselistform.h"
#include "livingcoursewidgets.h"

#include <widgets/stylesheet.h>
#include <widgets/tqwaitingmask.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QTimer>

namespace {
// Milliseconds until RequestCourseData tries again when a request that is not this list's own is
// in the way; the attempts repeat as long as that is so.
constexpr int RetryMs = 200;
} // namespace

LivingCourseListWidget::LivingCourseListWidget(QWidget *parent) : QWidget(parent), ui(new Ui_LivingCourseListWidget)
{
    ui->setupUi(this);
    LoadStyleSheet(this, QStringLiteral(":/qss/qss/living-course-list/LivingCourseListWidget.qss"));
    ensurePolished();
    m_pager.Attach(ui->pushButtonPre, ui->pushButtonNext, ui->buttonGroupPageChanged);
    QPushButton *pages[] = {ui->pushButton_1, ui->pushButton_2, ui->pushButton_3, ui->pushButton_4, ui->pushButton_5};
    // The ids 0 to 4 run from left to right; EmitPushButtonIndex receives them and has the pager
    // turn them into page numbers.
    for (int id = 0; id < 5; ++id)
        ui->buttonGroupPageChanged->setId(pages[id], id);
    // The counts appear in the tab texts instead of these labels. With the search button hidden, a
    // search starts from the line edit's key_enter_pressed signal or its clear button.
    for (QWidget *hidden : {static_cast<QWidget *>(ui->labelAll), static_cast<QWidget *>(ui->labelLivingNum),
                            static_cast<QWidget *>(ui->labelOfflineNum), static_cast<QWidget *>(ui->labelRecordNum),
                            static_cast<QWidget *>(ui->pushButtonSearch)})
        hidden->hide();
    ui->widgetContainer1->SetStyle(1);
    // The order matters: ClassStausChanged sends the item's index as the status, so "All" is 0 and
    // "Finished" is 3. The strings are translation keys, and changing one detaches it from its
    // translation.
    for (const char *status : {QT_TRANSLATE_NOOP("QComboBox", "All"), QT_TRANSLATE_NOOP("QComboBox", "NoBegin"),
                               QT_TRANSLATE_NOOP("QComboBox", "Ongoning"), QT_TRANSLATE_NOOP("QComboBox", "Finished")})
        ui->comboBoxStatus->addItem(QCoreApplication::translate("QComboBox", status));

    // Connected after the items are added, because the first addItem already changes the current
    // text and would start a request.
    connect(ui->comboBoxStatus, &QComboBox::currentTextChanged, this, &LivingCourseListWidget::ClassStausChanged);
    connect(ui->buttonGroupPageChanged, QOverload<int>::of(&QButtonGroup::buttonClicked), this,
            &LivingCourseListWidget::EmitPushButtonIndex);
    connect(ui->pushButtonPre, &QPushButton::clicked, this, &LivingCourseListWidget::ClickPushButtonPre);
    connect(ui->pushButtonNext, &QPushButton::clicked, this, &LivingCourseListWidget::ClickPushButtonNext);
    connect(ui->pushButtonAllCourse, &QPushButton::clicked, this, &LivingCourseListWidget::ClickAllCourse);
    connect(ui->pushButtonLivingCourse, &QPushButton::clicked, this, &LivingCourseListWidget::ClickLivingCourse);
    connect(ui->pushButtonRecord, &QPushButton::clicked, this, &LivingCourseListWidget::ClickRecordCourse);
    connect(ui->pushButtonOffline, &QPushButton::clicked, this, &LivingCourseListWidget::ClickOfflineCourse);
    connect(ui->pushButtonSearch, &QPushButton::clicked, this, &LivingCourseListWidget::ClickSearch);
    connect(ui->lineEditSort, &LineEditLivingCourse::key_enter_pressed, this, &LivingCourseListWidget::ClickSearch);
    connect(ui->pushButtonDefault, &QPushButton::clicked, this, &LivingCourseListWidget::ClickDefaultSort);
    connect(ui->pushButtonStudentOfMost, &QPushButton::clicked, this, &LivingCourseListWidget::ClickStudentNumMost);
    connect(ui->pushButtonNewConductCourse, &QPushButton::clicked, this, &LivingCourseListWidget::ClickRecentCourse);
    // Slots run in the order they were connected, so the pager is refreshed before receivers that
    // connect later, such as LivingCourseAndTeacherSectionPages.
    connect(this, &LivingCourseListWidget::emitreceivedata, this, &LivingCourseListWidget::FreshGroupButton);

    // Taken before any reply appends counts, so each reply builds "name (count)" from the bare
    // name instead of adding to an earlier count. The order matches the types 0 to 3.
    m_typeNames = QStringList{ui->pushButtonAllCourse->text(), ui->pushButtonLivingCourse->text(), ui->pushButtonRecord->text(),
                              ui->pushButtonOffline->text()};
    RequestCourseData();
    // The line edit's own clear button empties the text before it reports the click: a search
    // with empty keywords.
    if (auto *clear = ui->lineEditSort->findChild<QAbstractButton *>())
        connect(clear, &QAbstractButton::clicked, this, &LivingCourseListWidget::ClickSearch);
}

LivingCourseListWidget::~LivingCourseListWidget()
{
    delete ui;
}

// A plain QWidget subclass does not paint its style sheet background by itself; drawing PE_Widget
// does that.
void LivingCourseListWidget::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void LivingCourseListWidget::RequestCourseData()
{
    m_courseData.page = m_page;
    m_courseData.type = m_type;
    m_courseData.sort = m_sort;
    m_courseData.keywords = m_keywords;
    m_courseData.status = m_status;
    // The reply may arrive after this widget is gone; the guarded pointer is then null and the
    // reply is dropped.
    QPointer<LivingCourseListWidget> self(this);
    const bool sent = m_courseData.Request([self](bool ok) {
        if (self)
            self->HandleReply(ok);
    });
    // m_queryWaiting is a flag, not a queue: three clicks during a pending request lead to one
    // more request, which takes the fields as they stand by then. The mask exists from sending to
    // reply, so it also tells whether the pending request is this list's own.
    if (!sent) {
        // The pending reply answers an earlier query: this one goes out once it has been handled.
        // When the pending request is not this list's own, nothing would bring that moment: try
        // again shortly instead.
        if (!m_mask)
            QTimer::singleShot(RetryMs, this, &LivingCourseListWidget::RequestCourseData);
        else
            m_queryWaiting = true;
        return;
    }
    if (!m_mask) {
        m_mask = new TQWaitingMask(this);
        m_mask->Show();
    }
}

void LivingCourseListWidget::HandleReply(bool ok)
{
    if (!ok) {
        ClearCoursePans();
        m_totalPage = 0;
    } else {
        const QList<SimpleCourseInfo> courses = m_courseData.GetCourseList();
        // An empty result leaves the tabs with the counts they had.
        if (!courses.isEmpty()) {
            const int living = m_courseData.GetLivingNum();
            const int record = m_courseData.GetRecordNum();
            const int under = m_courseData.GetUnderNum();
            // Each count may be INT_MAX: the sum is taken wide.
            const qint64 all = qint64(living) + record + under;
            ui->labelAll->setText(QString::number(all));
            ui->labelLivingNum->setText(QString::number(living));
            ui->labelRecordNum->setText(QString::number(record));
            ui->labelOfflineNum->setText(QString::number(under));
            if (m_typeNames.size() == 4) {
                auto tab = [](const QString &name, qint64 count) { return name + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')'); };
                ui->pushButtonAllCourse->setText(tab(m_typeNames.at(0), all));
                ui->pushButtonLivingCourse->setText(tab(m_typeNames.at(1), living));
                ui->pushButtonRecord->setText(tab(m_typeNames.at(2), record));
                ui->pushButtonOffline->setText(tab(m_typeNames.at(3), under));
            }
        }
        ClearCoursePans();
        m_totalPage = m_courseData.GetTotalPage();
        ui->gridLayout->setAlignment(Qt::AlignLeft);
        QWidget *grid = ui->scrollAreaWidgetContents;
        // Fills row by row: tile 3 goes to row 1, column 1.
        for (int i = 0; i < courses.size(); ++i) {
            // As narrow as the tile's own layout allows (its lines and tag end in "…"), so two
            // columns stand whole in the window's first-start width.
            auto *tile = new CoursePan(grid);
            tile->setFixedHeight(195);
            tile->SetCourseData(courses.at(i).GetObject());
            ui->gridLayout->addWidget(tile, i / 2, i % 2);
            m_tiles.append(tile);
        }
        // The fillers keep the tiles in place. With 5 tiles the last stands at row 2, column 0;
        // "beside" fills column 1 next to it and "below" takes the spare height from row 3. With 4
        // tiles only "below" is needed, at row 2, and with none it sits at row 0.
        const int n = courses.size();
        if (n % 2 == 1) {
            auto *beside = new QWidget(grid);
            beside->setFixedHeight(200);
            beside->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            ui->gridLayout->addWidget(beside, n / 2, 1);
            auto *below = new QWidget(grid);
            below->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            ui->gridLayout->addWidget(below, n / 2 + 1, 0);
        } else {
            auto *below = new QWidget(grid);
            below->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            ui->gridLayout->addWidget(below, n / 2, 0);
        }
    }
    if (m_mask)
        m_mask->deleteLater();
    // Cleared at once, as deleteLater acts only later: a query sent at the end of this method must
    // find no mask, so that it shows one of its own.
    m_mask.clear();
    // Sent after failures too, so the pager also follows a total of 0 pages.
    emit emitreceivedata();
    if (m_queryWaiting) {
        // Reset before the call, since RequestCourseData may set it again.
        m_queryWaiting = false;
        RequestCourseData();
    }
}

// Empties the whole grid, fillers included. takeAt gives up only the layout item, so item and
// widget are disposed of separately. The widget is hidden first because deleteLater would leave it
// visible until the event loop runs.
void LivingCourseListWidget::ClearCoursePans()
{
    m_tiles.clear();
    while (QLayoutItem *item = ui->gridLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            // The detail page may still show this tile: it stays, detached; the rest go.
            if (widget == m_kept.data())
                widget->setParent(nullptr);
            else
                widget->deleteLater();
        }
        delete item;
    }
}

// A missing parent marks a tile that ClearCoursePans has detached; nothing else would delete it,
// so it goes when another takes its place. A kept tile still in the grid is left to the grid.
void LivingCourseListWidget::SetKeptCoursePan(CoursePan *tile)
{
    // A tile kept earlier and already out of the grid is no longer shown anywhere.
    if (m_kept && m_kept != tile && !m_kept->parent())
        m_kept->deleteLater();
    m_kept = tile;
}

void LivingCourseListWidget::NextPage() { m_page = PagerButtons::NextPage(m_page, m_totalPage); }

void LivingCourseListWidget::PrevPage() { m_page = PagerButtons::PrevPage(m_page); }

void LivingCourseListWidget::FreshGroupButton() { m_pager.FreshGroupButton(m_page, m_totalPage); }

void LivingCourseListWidget::EmitPushButtonIndex(int id)
{
    // Acts only when called through a button group's signal; a direct call has no such sender and
    // returns.
    if (!qobject_cast<QButtonGroup *>(sender()))
        return;
    // Without a page for this button the current page stays and nothing is sent.
    const std::optional<int> page = m_pager.PageOfButton(id);
    if (!page)
        return;
    m_page = *page;
    UpdatePreNextButtons();
    RequestCourseData();
}

void LivingCourseListWidget::ClickPushButtonPre()
{
    // On the first page the click sends no request.
    if (m_page > 1) {
        PrevPage();
        RequestCourseData();
    } else {
        m_page = 1;
    }
}

void LivingCourseListWidget::ClickPushButtonNext()
{
    if (m_page < m_totalPage) {
        NextPage();
        RequestCourseData();
    } else {
        m_page = m_totalPage;
    }
}

// A new type starts at page 1 without keywords, since the old page number belongs to another
// result; sort and status are kept.
void LivingCourseListWidget::SetType(int type)
{
    m_type = type;
    m_keywords.clear();
    m_page = 1;
    RequestCourseData();
}

void LivingCourseListWidget::ClickAllCourse() { SetType(0); }
void LivingCourseListWidget::ClickLivingCourse() { SetType(1); }
void LivingCourseListWidget::ClickRecordCourse() { SetType(2); }
void LivingCourseListWidget::ClickOfflineCourse() { SetType(3); }

// Returns to page 1 because a new order changes what each page holds. Only the default sort keeps
// the keywords; the other two drop them and list the whole selected type.
void LivingCourseListWidget::SetSort(int sort, bool keepKeywords)
{
    m_sort = sort;
    if (!keepKeywords)
        m_keywords.clear();
    m_page = 1;
    RequestCourseData();
}

void LivingCourseListWidget::ClickDefaultSort() { SetSort(1000, true); }
void LivingCourseListWidget::ClickStudentNumMost() { SetSort(2000, false); }
void LivingCourseListWidget::ClickRecentCourse() { SetSort(3000, false); }

void LivingCourseListWidget::ClickSearch()
{
    // Empty text is valid and removes the keyword filter; type, sort and status still apply.
    m_keywords = ui->lineEditSort->text();
    m_page = 1;
    RequestCourseData();
}

void LivingCourseListWidget::ClassStausChanged()
{
    m_status = ui->comboBoxStatus->currentIndex();
    RequestCourseData();
}
