/*
 * Shows a teacher's lessons as a month grid, a date panel and a list for the chosen day. The month
 * in the combo box is the shared state: FillTableWidget writes its day numbers into the cells, and
 * later lookups read them back, so the grid must be refilled before a day is searched or marked.
 * UpdateMonthData asks for the month's lessons; DataFinished then selects the remembered
 * m_currentDay, lists its lessons and marks the grid. Lesson panels are built in short slices from
 * a timer, so a long day doesn't hold up the event loop.
 */
#include "lessoncalendar.h"

#include "courseviewpan.h"
#include "painttablewidgetitem.h"
#include "tqlabel.h"

#include <platform/imagecache/tqimagehelper.h>
#include <widgets/stylesheet.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace courses {

namespace {

// Six weeks hold any month: at most 7 leading cells of the month before plus 31 days make 38 of
// the 42 cells.
constexpr int Rows = 6;
constexpr int Columns = 7;
const QColor OtherMonthText("#c2c2c2");
constexpr int PanelSliceMs = 30;    // panels built in one turn of the event loop, at most this long
constexpr int PanelsAheadPx = 240;  // rows this far below the view get theirs before they show

// The page keeps the translation context of its form's name, outside the namespace.
QString trWidget(const char *text, const char *disambiguation = nullptr)
{
    return QCoreApplication::translate("Widget", text, disambiguation);
}

// Takes Qt's numbering, 1 for Monday to 7 for Sunday. An invalid date has weekday 0 and gets an
// empty name.
QString WeekDayName(int dayOfWeek)
{
    static const char *const names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    // The grid headers look up the same words without a disambiguation, so the date panel's
    // weekday can have a translation of its own.
    static const char *const disambiguations[] = {"1", "2", "3", "4", "5", "6", "7"};
    if (dayOfWeek < 1 || dayOfWeek > 7)
        return QString();
    return trWidget(names[dayOfWeek - 1], disambiguations[dayOfWeek - 1]);
}

} // namespace

// The combo box stands over the date panel, with the grid to their right. Below them
// labelIsHaveCourse and the lesson list share one widget, and ShowLessons shows one of the two at
// a time.
void Ui::Widget::setupUi(QWidget *page)
{
    page->setObjectName(QStringLiteral("Widget"));
    page->resize(1020, 445);
    verticalLayout_4 = new QVBoxLayout(page);
    verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
    verticalLayout_4->setSpacing(6);
    verticalLayout_4->setContentsMargins(11, 11, 11, 11);
    verticalLayout_3 = new QVBoxLayout();
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(10);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(25);
    verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    const QMargins margins = verticalLayout->contentsMargins();
    verticalLayout->setContentsMargins(margins.left(), 12, margins.right(), 12);

    comboBoxCalender = new QComboBox(page);
    comboBoxCalender->setObjectName(QStringLiteral("comboBoxCalender"));
    comboBoxCalender->setMinimumSize(253, 38);
    comboBoxCalender->setMaximumSize(280, 38);
    comboBoxCalender->setAutoFillBackground(false);
    comboBoxCalender->setEditable(false);
    comboBoxCalender->setFrame(true);
    verticalLayout->addWidget(comboBoxCalender);

    textEditCalender = new OBSTextEdit(page);
    textEditCalender->setObjectName(QStringLiteral("textEditCalender"));
    textEditCalender->setFixedSize(280, 192);
    // The cursor is set on the viewport because that is the child widget the mouse is over in a
    // text edit.
    textEditCalender->viewport()->setCursor(Qt::ArrowCursor);
    textEditCalender->setAcceptDrops(false);
    textEditCalender->setUndoRedoEnabled(true);
    textEditCalender->setReadOnly(true);
    textEditCalender->setAcceptRichText(false);
    textEditCalender->setTextInteractionFlags(Qt::NoTextInteraction);
    textEditCalender->setInputMethodHints(Qt::ImhNone);
    verticalLayout->addWidget(textEditCalender);
    horizontalLayout->addLayout(verticalLayout);

    tableWidgetCalender = new QTableWidget(page);
    tableWidgetCalender->setObjectName(QStringLiteral("tableWidgetCalender"));
    tableWidgetCalender->setColumnCount(Columns);
    tableWidgetCalender->setRowCount(Rows);
    tableWidgetCalender->setMinimumSize(561, 230);
    tableWidgetCalender->setMaximumSize(10000000, 230);
    tableWidgetCalender->setLineWidth(5);
    tableWidgetCalender->setDragEnabled(false);
    tableWidgetCalender->setSortingEnabled(false);
    tableWidgetCalender->horizontalHeader()->setDefaultSectionSize(80);
    tableWidgetCalender->horizontalHeader()->setMinimumSectionSize(80);
    tableWidgetCalender->horizontalHeader()->setHighlightSections(false);
    tableWidgetCalender->horizontalHeader()->setSortIndicatorShown(false);
    tableWidgetCalender->horizontalHeader()->setStretchLastSection(false);
    tableWidgetCalender->verticalHeader()->setVisible(false);
    tableWidgetCalender->verticalHeader()->setDefaultSectionSize(25);
    tableWidgetCalender->verticalHeader()->setMinimumSectionSize(25);
    horizontalLayout->addWidget(tableWidgetCalender);
    verticalLayout_3->addLayout(horizontalLayout);

    widget = new QWidget(page);
    widget->setObjectName(QStringLiteral("widget"));
    verticalLayout_2 = new QVBoxLayout(widget);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    labelIsHaveCourse = new TQLabel(widget);
    labelIsHaveCourse->setObjectName(QStringLiteral("labelIsHaveCourse"));
    verticalLayout_2->addWidget(labelIsHaveCourse);
    listWidgetCalender = new QListWidget(widget);
    listWidgetCalender->setObjectName(QStringLiteral("listWidgetCalender"));
    // No width of its own beyond what its lesson panels need: the window fits its first-start
    // width of 1200 with the navigation column beside it.
    listWidgetCalender->setAutoScroll(true);
    verticalLayout_2->addWidget(listWidgetCalender);
    verticalLayout_3->addWidget(widget);
    verticalLayout_4->addLayout(verticalLayout_3);
    retranslateUi(page);
}

void Ui::Widget::retranslateUi(QWidget *page)
{
    page->setWindowTitle(trWidget("Widget"));
    // QT_TRANSLATE_NOOP only marks the words for extraction; the lookup happens in trWidget below,
    // so a new call after a language change gives new headers.
    const char *const headers[] = {QT_TRANSLATE_NOOP("Widget", "Mon"), QT_TRANSLATE_NOOP("Widget", "Tue"),
                                   QT_TRANSLATE_NOOP("Widget", "Wed"), QT_TRANSLATE_NOOP("Widget", "Thu"),
                                   QT_TRANSLATE_NOOP("Widget", "Fri"), QT_TRANSLATE_NOOP("Widget", "Sat"),
                                   QT_TRANSLATE_NOOP("Widget", "Sun")};
    QStringList labels;
    for (const char *header : headers)
        labels << trWidget(header);
    tableWidgetCalender->setHorizontalHeaderLabels(labels);
}

// A valid today fixes the date the page takes as the current one; an invalid one leaves it to the
// system clock.
Widget::Widget(QWidget *parent, const QDate &today)
    : QWidget(parent), ui(new Ui::Widget), m_fixedToday(today)
{
    ui->setupUi(this);
    LoadStyleSheet(this, QStringLiteral(":/qss/qss/question-management/course-management/LivingCourse.qss"));
    QTableWidget *grid = ui->tableWidgetCalender;
    grid->verticalHeader()->setVisible(false);
    // Clickable headers would select a whole column, while the click handlers work on a single
    // cell.
    grid->horizontalHeader()->setSectionsClickable(false);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grid->setMouseTracking(true);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setFrameShape(QFrame::NoFrame);
    grid->setFocusPolicy(Qt::NoFocus);
    grid->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section{color:white;border:1px solid #ffffff;background:#5b6e7d}"));
    QFont headerFont = grid->horizontalHeader()->font();
    headerFont.setPixelSize(15);
    grid->horizontalHeader()->setFont(headerFont);
    // The header's 38 and six rows of 32 add up to 230, the grid's fixed height from setupUi, so
    // it needs no scroll bars. A change to one of these numbers has to be matched in the others.
    grid->horizontalHeader()->setFixedHeight(38);
    for (int row = 0; row < Rows; ++row)
        grid->setRowHeight(row, 32);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // SelectedCell relies on at most one cell being selected by the user.
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->textEditCalender->setMouseTracking(true);
    ui->listWidgetCalender->setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);

    // With an interval of 0 the timer fires once the event loop is free. Starting it again while
    // it is pending just restarts it, so many requests in one turn lead to one BuildWantedPanels.
    m_panelTimer = new QTimer(this);
    m_panelTimer->setSingleShot(true);
    m_panelTimer->setInterval(0);
    connect(m_panelTimer, &QTimer::timeout, this, &Widget::BuildWantedPanels);
    // Scrolling, or rows changing height, brings other rows into view.
    QScrollBar *listBar = ui->listWidgetCalender->verticalScrollBar();
    // The empty qOverload picks start() without an argument; start(int) would take the scroll
    // position as the interval.
    connect(listBar, &QScrollBar::valueChanged, m_panelTimer, qOverload<>(&QTimer::start));
    connect(listBar, &QScrollBar::rangeChanged, m_panelTimer, qOverload<>(&QTimer::start));

    // The months are filled in and today's chosen before the combo box is connected below.
    // Otherwise these changes would run CurrentTextChanged and ask for data before the page is set
    // up.
    InitComboBoxMonths();
    // Must exist before InitCalendar, which configures it and hands it to the grid.
    m_delegate = std::make_unique<PaintTableWidgetItem>();
    InitCalendar();

    connect(ui->comboBoxCalender, &QComboBox::currentTextChanged, this, &Widget::CurrentTextChanged);
    connect(grid, &QTableWidget::itemClicked, this, &Widget::ClickItemChanged);
    connect(ui->textEditCalender, &OBSTextEdit::BackToToday, this, &Widget::SetComboBoxBackToday);
    connect(&courseOfTeacherInfoData, &CourseOfTeacherInfoData::dataquestfinished, this, &Widget::DataFinished);
}

// m_delegate is a member and is destroyed before the QWidget base deletes the grid, which would
// otherwise be left with a dangling delegate and event filter.
Widget::~Widget()
{
    // The grid dies after the delegate: take the delegate and its filter off first.
    ui->tableWidgetCalender->removeEventFilter(m_delegate.get());
    ui->tableWidgetCalender->setItemDelegate(nullptr);
    // The widgets themselves are children of the page and are deleted by the QWidget destructor.
    delete ui;
}

// The clock is read anew on each call, so a page left open past midnight moves on to the new day.
QDate Widget::Today() const { return m_fixedToday.isValid() ? m_fixedToday : QDate::currentDate(); }

// The text has no day, so the parsed date is the first of the month. An empty or unreadable text
// gives an invalid date, which callers test for where it can occur.
QDate Widget::ShownMonth() const
{
    return QDate::fromString(ui->comboBoxCalender->currentText(), trWidget("yyyy-MM"));
}

void Widget::InitComboBoxMonths()
{
    QComboBox *combo = ui->comboBoxCalender;
    const QDate last = Today().addMonths(MonthsAhead);
    // Counts from January of FirstYear up to and including the last month. If that is March two
    // years later, 2 * 12 + 3 = 27 entries result, and the last index, 26, gives year FirstYear +
    // 2 and month 26 % 12 + 1 = 3.
    const int count = (last.year() - FirstYear) * 12 + last.month();
    for (int i = 0; i < count; ++i) {
        const int year = FirstYear + i / 12;
        const int month = i % 12 + 1;
        // The month gets two digits in each branch, because ShownMonth and SetComboBoxCurrentMonth
        // use the pattern yyyy-MM. A translation of these formats has to stay in step with the
        // translated pattern.
        QString text;
        if (month == 1 && i > 0)
            text = QString::number(year) + trWidget("-01");
        else if (month <= 9)
            text = trWidget("%1-0%2").arg(year).arg(month);
        else
            text = trWidget("%3-%4").arg(year).arg(month);
        combo->addItem(text, QVariant());
        combo->setItemData(i, 132, Qt::TextAlignmentRole);
    }
}

void Widget::InitCalendar()
{
    // The arrows are children of the combo box and placed in its coordinates. The right one ends
    // at 215 + 14 = 229, inside the minimum width of 253.
    m_preButton = new QPushButton(ui->comboBoxCalender);
    m_preButton->setObjectName(QStringLiteral("pushButtonPreMonth"));
    m_preButton->setFlat(true);
    m_preButton->setGeometry(40, 10, 15, 20);
    m_preButton->setStyleSheet(
        QStringLiteral("background:#5b6e7d;background-image:url(:/course_list/images/course_list/left.png)"));
    connect(m_preButton, &QPushButton::clicked, this, &Widget::SetComboBoxPreTextAndUpdateData);
    m_nextButton = new QPushButton(ui->comboBoxCalender);
    m_nextButton->setObjectName(QStringLiteral("pushButtonNextMonth"));
    m_nextButton->setFlat(true);
    m_nextButton->setGeometry(215, 10, 14, 20);
    m_nextButton->setStyleSheet(
        QStringLiteral("background:#5b6e7d;background-image:url(:/course_list/images/course_list/right.png)"));
    connect(m_nextButton, &QPushButton::clicked, this, &Widget::SetComboBoxNextTextAndUpdateData);

    // The month comes first, since the lookups after the data arrives read it from the combo box.
    SetComboBoxCurrentMonth();
    const QDate today = Today();
    SetTextEditDate(today);
    FillTableWidget(today);
    m_preDay = m_currentDay = today.toString(QStringLiteral("d"));
    ui->textEditCalender->countSuffix = trWidget("Class");
    m_delegate->todayText = trWidget("Today");
    m_delegate->tableWidget = ui->tableWidgetCalender;
    m_delegate->InstallTableEventFilter();
    // The grid does not take ownership of the delegate; m_delegate keeps it.
    ui->tableWidgetCalender->setItemDelegate(m_delegate.get());
    UpdateMonthData(today);
}

// Writes 42 day numbers: the tail of the month before, the month itself, then the start of the
// next. Any day of the month will do as the argument. The cells carry no month, so other methods
// tell neighbouring months apart by position and size of number.
void Widget::FillTableWidget(const QDate &date)
{
    const QDate first(date.year(), date.month(), 1);
    const QDate before = first.addDays(-1);
    // The weekday of the last day before the month is also the number of leading cells. It is 1 to
    // 7, never 0: a month that starts on a Monday leaves the whole first row to the month before.
    const int w = before.dayOfWeek();
    const int p = before.daysInMonth();
    const int n = first.daysInMonth();
    QTableWidget *grid = ui->tableWidgetCalender;
    int next = 1;
    for (int row = 0; row < Rows; ++row) {
        for (int column = 0; column < Columns; ++column) {
            int number;
            if (row == 0 && column < w) {
                // If the month before ends on Tuesday the 30th, w is 2 and p is 30: column 0 gets
                // 30 - 1 = 29, column 1 gets 30, and the 1st falls in column 2.
                number = p - (w - 1 - column);
            } else {
                // next keeps counting past the month's end: in a month of 31 days, 32 becomes 1.
                number = next > n ? next - n : next;
                ++next;
            }
            auto *item = new QTableWidgetItem(QString::number(number));
            QFont font = item->font();
            font.setPixelSize(14);
            item->setFont(font);
            item->setTextAlignment(Qt::AlignCenter);
            // setItem deletes the item that was there, so colours and marks of the month shown
            // before go with it.
            grid->setItem(row, column, item);
        }
    }
}

// A missing cell reads as 0, which is no day of a month.
int Widget::CellNumber(int row, int column) const
{
    const QTableWidgetItem *item = ui->tableWidgetCalender->item(row, column);
    return item ? item->text().toInt() : 0;
}

// Finds the shown month's cell for a day. A day the month lacks falls back to its last day and
// returns false, though row and column are set: 31 in a month of 30 finds the 30. If nothing is
// found they stay untouched, so callers start them at 0.
bool Widget::SearchDayFromTableWidget(int iDay, int &row, int &column)
{
    if (ui->comboBoxCalender->currentText().isEmpty())
        return false;
    const QDate shown = ShownMonth();
    if (!shown.isValid())
        return false;
    const int n = shown.daysInMonth();
    const bool answer = iDay <= n;
    const int day = answer ? iDay : n;
    int startColumn = -1;
    // In the first row the search starts at the 1, or a 29 there would match the month before.
    // Without a 1 in it the row belongs wholly to that month and is skipped.
    for (int c = 0; c < Columns; ++c) {
        if (CellNumber(0, c) == 1) {
            startColumn = c;
            break;
        }
    }
    if (startColumn >= 0) {
        for (int c = startColumn; c < Columns; ++c) {
            if (CellNumber(0, c) == day) {
                row = 0;
                column = c;
                return answer;
            }
        }
    }
    // Going top-down finds the month's own day before the same number of the next month in the
    // last rows.
    for (int r = 1; r < Rows; ++r) {
        for (int c = 0; c < Columns; ++c) {
            if (CellNumber(r, c) == day) {
                row = r;
                column = c;
                return answer;
            }
        }
    }
    return false;
}

// Greys the cells of neighbouring months and marks lesson days and today. The grid must already
// hold the month in the combo box, as the borders between months are worked out from that month's
// date.
void Widget::MarkTableWidget()
{
    const QDate first = ShownMonth();
    if (!first.isValid())
        return;
    const int w = first.addDays(-1).dayOfWeek();
    const int n = first.daysInMonth();
    const int wl = QDate(first.year(), first.month(), n).dayOfWeek();
    // The last day is in row 4 or 5: at least 1 leading cell and 28 days reach index 28, and at
    // most 7 and 31 reach index 37. With 2 leading cells and 31 days it has index 32, row 4,
    // column 4.
    const int lastRow = CellNumber(4, wl - 1) == n ? 4 : 5;
    QTableWidget *grid = ui->tableWidgetCalender;

    auto markOther = [grid](int row, int column) {
        if (QTableWidgetItem *item = grid->item(row, column)) {
            item->setForeground(OtherMonthText);
            item->setData(PaintTableWidgetItem::OtherMonthRole, true);
        }
    };
    for (int c = 0; c < w && c < Columns; ++c)
        markOther(0, c);
    if (lastRow == 4) {
        for (int c = wl; c < Columns; ++c)
            markOther(4, c);
        for (int c = 0; c < Columns; ++c)
            markOther(5, c);
    } else {
        for (int c = wl; c < Columns; ++c)
            markOther(5, c);
    }

    // The month's own cells: the rest of row 0, rows 1 to 3 in full, then up to the last day. Rows
    // 1 to 3 can't hold another month, since their highest possible number is 27.
    QList<QTableWidgetItem *> own;
    for (int c = w; c < Columns; ++c)
        own << grid->item(0, c);
    for (int r = 1; r <= 3; ++r)
        for (int c = 0; c < Columns; ++c)
            own << grid->item(r, c);
    if (lastRow == 4) {
        for (int c = 0; c < wl; ++c)
            own << grid->item(4, c);
    } else {
        for (int c = 0; c < Columns; ++c)
            own << grid->item(4, c);
        for (int c = 0; c < wl; ++c)
            own << grid->item(5, c);
    }
    const QDate today = Today();
    // Today is marked only when both year and month match; the same day number in another month
    // gets no mark.
    const bool currentMonth = first.year() == today.year() && first.month() == today.month();
    for (QTableWidgetItem *item : qAsConst(own)) {
        if (!item)
            continue;
        const int number = item->text().toInt();
        // A refresh of the same month must not keep the marks of lessons that are gone.
        item->setData(PaintTableWidgetItem::HasCourseRole, QVariant());
        if (currentMonth) {
            if (HasCourse(number))
                item->setData(PaintTableWidgetItem::HasCourseRole, true);
            if (number == today.day())
                item->setData(PaintTableWidgetItem::TodayRole, true);
        } else if (HasMonthData() && HasCourse(number)) {
            item->setData(PaintTableWidgetItem::HasCourseRole, true);
        }
    }
}

bool Widget::HasCourse(int day) const { return courseOfTeacherInfoData.HasDayCourses(day); }

// Any flag other than 1 counts as having no data, and the lesson count is then shown as 0.
bool Widget::HasMonthData() const { return courseOfTeacherInfoData.GetDataFlag() == 1; }

// Null when nothing, or more than one cell, is selected; callers then leave the page as it is.
QTableWidgetItem *Widget::SelectedCell() const
{
    const QList<QTableWidgetItem *> selected = ui->tableWidgetCalender->selectedItems();
    return selected.size() == 1 ? selected.first() : nullptr;
}

bool Widget::IsOtherMonthItem() const
{
    const QTableWidgetItem *cell = SelectedCell();
    if (!cell)
        return false;
    const int row = cell->row();
    const int number = cell->text().toInt();
    // The month's own numbers in rows 4 and 5 start at 22 or above, while the next month's reach
    // 13 at most. In row 0 its own go up to 6, while those of the month before are 22 or more. The
    // limits 14 and 8 lie between.
    return ((row == 4 || row == 5) && number <= 14) || (row == 0 && number >= 8);
}

// The selection decides which cell was clicked, not the item the signal carries. A neighbouring
// month's cell changes the month; one of the shown month just lists its day.
void Widget::ClickItemChanged()
{
    if (IsOtherMonthItem())
        ClickOtherMonthItem();
    else
        ClickItemShowCourses();
}

// Shows the selected day from the month's data already held, without asking for it again.
void Widget::ClickItemShowCourses()
{
    QTableWidgetItem *cell = SelectedCell();
    if (!cell)
        return;
    m_preDay = m_currentDay;
    m_currentDay = cell->text();
    ShowDayCourses(cell);
    const int day = cell->text().toInt();
    ui->textEditCalender->SetCourseCount(
        HasMonthData() ? QString::number(courseOfTeacherInfoData.GetDayCourseList(day).GetCount()) : QStringLiteral("0"));
    const QDate shown = ShownMonth();
    SetTextEditDate(QDate(shown.year(), shown.month(), day));
}

// Moves to the month of the clicked cell and selects the same day there.
void Widget::ClickOtherMonthItem()
{
    QTableWidgetItem *cell = SelectedCell();
    if (!cell)
        return;
    m_preDay = m_currentDay;
    // Remembered before the month changes, because StepMonth and the steps after it look this day
    // up in the new grid.
    m_currentDay = cell->text();
    const bool nextMonth = cell->row() == 4 || cell->row() == 5;
    // The combo box's signals are not blocked on this path: its change runs CurrentTextChanged,
    // which asks for the new month's lessons.
    if (nextMonth)
        SetComboBoxNextText();
    else
        SetComboBoxPreText();
    ClickItemSetTextEditAndTableWidget();
}

// Relies on the grid having been refilled for the shown month. The date is taken from the cell
// found, not from m_currentDay, so a day the month lacks shows as its last day.
void Widget::ClickItemSetTextEditAndTableWidget()
{
    const QDate shown = ShownMonth();
    if (!shown.isValid())
        return;
    QSignalBlocker block(ui->tableWidgetCalender);
    int row = 0, column = 0;
    SearchDayFromTableWidget(m_currentDay.toInt(), row, column);
    SelectOnly(row, column);
    SetTextEditDate(QDate(shown.year(), shown.month(), CellNumber(row, column)));
}

// Clears every cell first, so that SelectedCell finds exactly one afterwards.
void Widget::SelectOnly(int row, int column)
{
    QTableWidget *grid = ui->tableWidgetCalender;
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Columns; ++c)
            if (QTableWidgetItem *item = grid->item(r, c))
                item->setSelected(false);
    if (QTableWidgetItem *item = grid->item(row, column))
        item->setSelected(true);
}

// Runs when the combo box changes its month with signals on. Refilling drops the old marks; the
// selection, lesson list and new marks follow in DataFinished.
void Widget::CurrentTextChanged()
{
    const QDate first = ShownMonth();
    if (!first.isValid())
        return;
    FillTableWidget(first);
    UpdateMonthData(first);
}

// Moves the combo box by step entries and refills the grid and date panel. At either end of the
// list it does nothing. It asks for no data itself: that comes from CurrentTextChanged or, with
// signals blocked, from StepMonthAndUpdateData.
void Widget::StepMonth(int step)
{
    QComboBox *combo = ui->comboBoxCalender;
    const int index = combo->findText(combo->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    const int target = index + step;
    if (index < 0 || target < 0 || target >= combo->count() || combo->itemText(target).isEmpty())
        return;
    combo->setCurrentIndex(target);
    const QDate first = ShownMonth();
    FillTableWidget(first);
    int row = 0, column = 0;
    SearchDayFromTableWidget(m_currentDay.toInt(), row, column);
    // m_currentDay itself is not shortened: stepping from 31 March shows 30 April, and one more
    // step shows 31 May again.
    SetTextEditDate(first.addDays(CellNumber(row, column) - 1));
}

void Widget::SetComboBoxNextText() { StepMonth(1); }
void Widget::SetComboBoxPreText() { StepMonth(-1); }

void Widget::StepMonthAndUpdateData(int step)
{
    // Keeps CurrentTextChanged from running, which would ask for the same month a second time.
    QSignalBlocker block(ui->comboBoxCalender);
    const int before = ui->comboBoxCalender->currentIndex();
    StepMonth(step);
    // At the end of the list nothing moved, and nothing is asked for.
    if (ui->comboBoxCalender->currentIndex() != before)
        UpdateMonthData(ShownMonth());
}

void Widget::SetComboBoxNextTextAndUpdateData() { StepMonthAndUpdateData(1); }
void Widget::SetComboBoxPreTextAndUpdateData() { StepMonthAndUpdateData(-1); }

// If today's month is not in the list, the choice stays as it was.
void Widget::SetComboBoxCurrentMonth()
{
    QComboBox *combo = ui->comboBoxCalender;
    const QString month = Today().toString(trWidget("yyyy-MM"));
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i) == month)
            combo->setCurrentIndex(i);
}

void Widget::SetComboBoxBackToday(ClickBackToday &backToTodayInfo)
{
    Q_UNUSED(backToTodayInfo);
    const QDate today = Today();
    {
        // Blocks the combo box so that changing the month does not ask for data; the single
        // request is made below, after the blocks have ended.
        QSignalBlocker blockCombo(ui->comboBoxCalender);
        QSignalBlocker blockPanel(ui->textEditCalender);
        QSignalBlocker blockGrid(ui->tableWidgetCalender);
        SetComboBoxCurrentMonth();
        SetTextEditDate(today);
        FillTableWidget(QDate(today.year(), today.month(), 1));
        m_preDay = m_currentDay;
        // Has a leading zero here, unlike a cell's text. The lookups convert it with toInt, so
        // "05" and "5" find the same cell.
        m_currentDay = today.toString(QStringLiteral("dd"));
        // DataFinished selects today's cell once the data is there.
        ui->tableWidgetCalender->clearSelection();
    }
    UpdateMonthData(today);
}

// Year and month have to be set before the request, which takes no arguments of its own.
void Widget::UpdateMonthData(const QDate &date)
{
    courseOfTeacherInfoData.SetYear(date.year());
    courseOfTeacherInfoData.SetMonth(date.month());
    courseOfTeacherInfoData.UpdataCourseOfTeacherInfo();
}

void Widget::RepaintTable() { MarkTableWidget(); }

void Widget::FreshLoadCourseSum(int index)
{
    Q_UNUSED(index);
    const QDate shown = ShownMonth();
    courseOfTeacherInfoData.SetYear(shown.year());
    courseOfTeacherInfoData.SetMonth(shown.month());
    courseOfTeacherInfoData.UpdataCourseOfTeacherInfo();
    // Lists the selected day from what the data holds at this moment; DataFinished shows it again
    // when the request reports back.
    ClickItemShowCourses();
}

// Brings the page in line with the month's data: selects the remembered day, or the month's last
// if it is shorter, then updates count, lesson list and marks.
void Widget::DataFinished()
{
    int row = 0, column = 0;
    SearchDayFromTableWidget(m_currentDay.toInt(), row, column);
    SelectOnly(row, column);
    const int day = CellNumber(row, column);
    const DayCourseList lessons = courseOfTeacherInfoData.GetDayCourseList(day);
    const int count = HasMonthData() ? lessons.GetCount() : 0;
    ui->textEditCalender->SetCourseCount(count > 0 ? QString::number(count) : QStringLiteral("0"));
    if (ui->tableWidgetCalender->item(row, column))
        ShowLessons(lessons.courses);
    // A text edit paints its content on the viewport, so that is the widget to repaint.
    ui->textEditCalender->viewport()->update();
    RepaintTable();
}

void Widget::ShowDayCourses(QTableWidgetItem *cell)
{
    if (!cell)
        return;
    ShowLessons(courseOfTeacherInfoData.GetDayCourseList(cell->text().toInt()).courses);
}

// Starts a new list: row r stands for m_listedLessons[r] until the next call. Only the lessons are
// stored here; rows and panels are made by BuildWantedPanels.
void Widget::ShowLessons(const QList<CourseOfTeacherInfoItem> &lessons)
{
    QListWidget *list = ui->listWidgetCalender;
    // Drops a pending run that was meant for the list before.
    m_panelTimer->stop();
    list->clear();
    m_listedLessons = lessons;
    if (lessons.isEmpty()) {
        list->hide();
        ui->labelIsHaveCourse->show();
        ui->labelIsHaveCourse->paintType = 2;
        ui->labelIsHaveCourse->update();
        return;
    }
    ui->labelIsHaveCourse->hide();
    list->show();
    // The rows come in the next turn of the event loop: reading a long day is work enough for this one.
    m_panelTimer->start();
}

// Does one slice of work each time the timer fires: creates the rows if there are none, then
// builds missing panels for the first FirstPanels rows and for those in or near the view. When the
// time is up it restarts the timer, and the next run passes over rows that already have a panel.
void Widget::BuildWantedPanels()
{
    QListWidget *list = ui->listWidgetCalender;
    QElapsedTimer clock;
    clock.start();
    if (list->count() == 0 && !m_listedLessons.isEmpty()) {
        // All rows in one insertion: one by one, each would lay out the rows before it again. A
        // row without its panel yet is as high as a panel of one line each.
        list->addItems(QStringList(QVector<QString>(m_listedLessons.size()).toList()));
        for (int row = 0; row < list->count(); ++row)
            list->item(row)->setSizeHint(QSize(200, 120));
    }
    const int count = qMin(list->count(), m_listedLessons.size());
    // Also covers a run set off by the scroll bar when an empty day has cleared the list.
    if (count == 0)
        return;
    // Builds the row's panel unless it has one; false once this slice's time is spent.
    auto build = [&](int row) {
        QListWidgetItem *item = list->item(row);
        if (list->itemWidget(item))
            return true;
        // Time is checked before a panel is built, so a slice can run over by the length of one
        // panel.
        if (clock.elapsed() >= PanelSliceMs) {
            m_panelTimer->start();
            return false;
        }
        BuildPanel(row);
        return true;
    };
    for (int row = 0; row < qMin(count, FirstPanels); ++row)
        if (!build(row))
            return;
    // The rows in view and a little below: rows are laid out top-down, the first one that
    // reaches into the view is found by halving.
    const int top = 0, bottom = list->viewport()->height() + PanelsAheadPx;
    // Rectangles are in view coordinates, with 0 at the top edge. With rows of 120 and row 5 at
    // the top, row 4 ends at -1 and low becomes 5. In a view 400 high the limit is 640, so rows 5
    // to 10 are built, the last starting at 600.
    int low = 0, high = count;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (list->visualItemRect(list->item(middle)).bottom() < top)
            low = middle + 1;
        else
            high = middle;
    }
    for (int row = low; row < count && list->visualItemRect(list->item(row)).top() <= bottom; ++row)
        if (!build(row))
            return;
}

// Needs a row that exists in the list and in m_listedLessons; BuildWantedPanels ensures both by
// taking the smaller count.
void Widget::BuildPanel(int row)
{
    QListWidget *list = ui->listWidgetCalender;
    QListWidgetItem *item = list->item(row);
    const CourseOfTeacherInfoItem &lesson = m_listedLessons.at(row);
    auto *panel = new Form(list);
    panel->SetCourseItem(lesson);
    CourseViewPanInfo info;
    info.start_time = lesson.GetStartTime();
    info.title = lesson.GetTitle();
    info.class_name = lesson.GetClassName();
    info.userTotal = lesson.GetUserTotal();
    info.num = lesson.GetNum();
    info.section_name = lesson.GetSectionName();
    info.status = lesson.GetStatus();
    info.sectionDescipt = lesson.GetSectionDescipt();
    info.course_type = lesson.GetCourseType();
    info.type = lesson.GetType();
    info.class_id = lesson.GetClassId().toInt();
    info.plan_id = lesson.GetPlanId().toInt();
    info.course_id = lesson.GetCourseId().toInt();
    info.picture = TQImageHelper::GetCatchLogoByUrl(lesson.GetThumb(), true);
    // With no picture at hand the panel is built without it and told of loaded images later. The
    // connection ends when the panel is deleted.
    if (info.picture.isNull())
        connect(TQImageHelper::GetInstance(), &TQImageHelper::UrlImageLoaded, panel, &Form::FinishPictureLoad);
    panel->SetData(info);
    // Taller texts (a Chinese font, lines that wrap) make a taller panel: the row grows with it.
    item->setSizeHint(QSize(200, qMax(120, panel->sizeHint().height())));
    // The list takes over the panel and deletes it with the row.
    list->setItemWidget(item, panel);
    // The row by its index, which a list cleared since no longer holds (the panel goes later).
    const QPersistentModelIndex index = list->model()->index(row, 0);
    // The connection ends with the panel or the list, whichever goes first, so the lambda never
    // runs on a deleted one.
    connect(panel, &Form::HeightChanged, list, [list, panel, index] {
        if (index.isValid())
            list->model()->setData(index, QSize(200, qMax(120, panel->sizeHint().height())), Qt::SizeHintRole);
    });
}

void Widget::SetTextEditDate(const QDate &date)
{
    OBSTextEdit *panel = ui->textEditCalender;
    panel->dayNumber = QString::number(date.day());
    panel->weekDay = WeekDayName(date.dayOfWeek());
    // Both are repainted: the frame belongs to the widget, the text area to its viewport.
    panel->update();
    panel->viewport()->update();
}

} // namespace courses
