#pragma once
// The lesson calendar page: a month selector with arrows, the date panel, a Monday-first 6 x 7 day
// grid with the days of the neighbouring months, today and the days with lessons marked, and the
// selected day's lesson panels. GUI thread only.

#include "courseofteacherinfodata.h"
#include "obstextedit.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class OBSTextEdit;
class PaintTableWidgetItem;
class QComboBox;
class QHBoxLayout;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QTimer;
class QVBoxLayout;
class TQLabel;

namespace courses {

namespace Ui {
// The calendar's form, built in code.
struct Widget {
    QVBoxLayout *verticalLayout_4;
    QVBoxLayout *verticalLayout_3;
    QHBoxLayout *horizontalLayout;
    QVBoxLayout *verticalLayout;
    QComboBox *comboBoxCalender;
    OBSTextEdit *textEditCalender;
    QTableWidget *tableWidgetCalender;
    QWidget *widget;
    QVBoxLayout *verticalLayout_2;
    TQLabel *labelIsHaveCourse;
    QListWidget *listWidgetCalender;

    void setupUi(QWidget *page);
    void retranslateUi(QWidget *page);
};
} // namespace Ui

class Widget : public QWidget {
    Q_OBJECT
public:
    // `today` fixes the calendar's idea of today (tests); an invalid date follows the clock.
    explicit Widget(QWidget *parent = nullptr, const QDate &today = QDate());
    ~Widget() override;

    // The month list: "2015-01" up to 24 months after today (a fixed end would leave the calendar
    // on its first month from then on).
    static constexpr int FirstYear = 2015;
    static constexpr int MonthsAhead = 24;

    void InitComboBoxMonths();
    void InitCalendar();
    void FillTableWidget(const QDate &date);
    void MarkTableWidget();
    bool HasCourse(int day) const;
    bool HasMonthData() const;
    bool IsOtherMonthItem() const;
    void ClickOtherMonthItem();
    void ClickItemShowCourses();
    void SetComboBoxCurrentMonth();
    void UpdateMonthData(const QDate &date);
    // Lists the cell's lessons. A day may hold thousands: every lesson gets its row in the next turn
    // of the event loop, but panels are built only for the first rows and the rows in view (more as
    // the list scrolls), a slice per turn, so the GUI thread never stays long away from its loop.
    void ShowDayCourses(QTableWidgetItem *cell);
    // The first rows that get their panels whether or not they are in view.
    static constexpr int FirstPanels = 20;
    void SetTextEditDate(const QDate &date);
    void SetPreDay(const QString &day) { m_preDay = day; }
    QString GetPreDay() const { return m_preDay; }
    void SetCurrentDay(const QString &day) { m_currentDay = day; }
    QString GetCurrentDay() const { return m_currentDay; }

    QDate Today() const;
    QDate ShownMonth() const;   // the 1st of the combo's month; invalid when the text is no month
    Ui::Widget *GetUi() const { return ui; }
    PaintTableWidgetItem *GetDelegate() const { return m_delegate.get(); }
    QPushButton *GetPreButton() const { return m_preButton; }
    QPushButton *GetNextButton() const { return m_nextButton; }

    CourseOfTeacherInfoData courseOfTeacherInfoData;

public slots:
    void CurrentTextChanged();
    void ClickItemSetTextEditAndTableWidget();
    bool SearchDayFromTableWidget(int iDay, int &row, int &column);
    void ClickItemChanged();
    void RepaintTable();
    void FreshLoadCourseSum(int index);
    void SetComboBoxBackToday(ClickBackToday &backToTodayInfo);
    void SetComboBoxNextText();
    void SetComboBoxPreText();
    void DataFinished();
    void SetComboBoxNextTextAndUpdateData();
    void SetComboBoxPreTextAndUpdateData();

private:
    void StepMonth(int step);
    void StepMonthAndUpdateData(int step);
    int CellNumber(int row, int column) const;
    QTableWidgetItem *SelectedCell() const;
    void SelectOnly(int row, int column);
    void ShowLessons(const QList<CourseOfTeacherInfoItem> &lessons);
    void BuildWantedPanels();
    void BuildPanel(int row);

    Ui::Widget *ui;
    QList<CourseOfTeacherInfoItem> m_listedLessons;   // the rows of the lesson list, in order
    QTimer *m_panelTimer = nullptr;                   // the next slice of panels to build
    QString m_preDay;
    QString m_currentDay;
    std::unique_ptr<PaintTableWidgetItem> m_delegate;
    QDate m_fixedToday;
    QPushButton *m_preButton = nullptr;
    QPushButton *m_nextButton = nullptr;
};

} // namespace courses
