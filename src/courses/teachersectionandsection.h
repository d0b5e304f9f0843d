#pragma once
// The course detail page of the native course list: the course's picture, name, institution and
// class lines, a row of class buttons, and two lists of the selected class, its lessons (with the
// Entry and Continue buttons of the lessons the teacher can enter now) and its students, twenty to
// a page. GUI thread only.

#include "coursedata.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

class CoursePan;
class CustomPortlets;
class LabelLivingCourse;
class LivingCourseTableWidget;
class LivingCourseTableWidgetItem;
class PushButtonLivingCourse;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QVBoxLayout;
class TQWaitingMask;
class WidgetContainerLivingCourse;

namespace Ui {
// The page's form, built in code.
struct TeacherSectionAndSection {
    QVBoxLayout *verticalLayout_7;
    QVBoxLayout *verticalLayout_6;
    QHBoxLayout *horizontalLayout;
    PushButtonLivingCourse *pushButtonBackCourseList;
    QWidget *widgetTeacherCourseInfoContainer;
    QVBoxLayout *verticalLayout_4;
    QHBoxLayout *horizontalLayout_3;
    LabelLivingCourse *labelPicture;
    QWidget *widget;
    QVBoxLayout *verticalLayout_3;
    QVBoxLayout *verticalLayout;
    QLabel *labelCourseInfo;
    QHBoxLayout *horizontalLayout_4;
    QLabel *labelTavquin100;
    WidgetContainerLivingCourse *widgetClassList;
    QHBoxLayout *horizontalLayout_6;
    WidgetContainerLivingCourse *widgetContainerSecAndStu;
    QHBoxLayout *horizontalLayout_5;
    QHBoxLayout *horizontalLayout_2;
    QPushButton *pushButtonSectionList;
    QPushButton *pushButtonStudentList;
    QButtonGroup *buttonGroupOfSecAndStu;
    QStackedWidget *stackedWidget;
    QWidget *pageSectionInfo;
    QVBoxLayout *verticalLayout_2;
    LivingCourseTableWidget *tableWidgetSectionList;
    QWidget *pageStudentInfo;
    QVBoxLayout *verticalLayout_5;
    QTableWidget *tableWidgetStudentList;
    QWidget *widgetContainerButton;

    void setupUi(QWidget *page);
    void retranslateUi(QWidget *page);
};
} // namespace Ui

class TeacherSectionAndSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaxClassButtons = 6;
    static constexpr int MaxClassLines = 3;
    static const QSize PictureSize;   // 290 x 173

    explicit TeacherSectionAndSection(QWidget *parent = nullptr);
    ~TeacherSectionAndSection() override;

    void SetCoursePan(CoursePan *tile);
    CoursePan *GetCoursePan() const { return m_coursePan; }

    void SetTableWidgetSectionInfo(const SimpleCourseSectionInfo &section, int row);
    void SetTableWidgetStudentInfo(const SimpleStudentInfo &student, int row);
    void SetStudentListHeader();
    void AddClassButton(int index, const QString &className);
    void SetSectionRowCount(int count);
    void RequestSectionList();
    void RequestStudentList();
    void ShowCurrentList();

    // Which day counts as today for the lessons' state cells; an invalid date follows the clock.
    void SetToday(const QDate &today) { m_today = today; }
    int GetCurrentList() const { return m_currentList; }
    int GetSelectedClassId() const { return m_selectedClassId; }
    QButtonGroup *GetClassButtonGroup() const { return m_classButtons; }
    CustomPortlets *GetPager() const { return m_pager; }
    Ui::TeacherSectionAndSection *GetUi() const { return ui; }
    bool IsWaiting() const;   // a request of the page is pending (its mask is up)

signals:
    void emitclickbackcourselist();
    void emitreceivedata();

public slots:
    void ResetCoursePan();
    void ClickBackCourseList();
    void ClickStudentList();
    void ClickSectionList();
    void WentToClassRoom(int planId);
    void FinishLoadPicture(QUrl &url);
    void ClickButtonGroup(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void LayoutSectionTable();
    void ShowPicture();
    void ShowNoClassLists();
    SimpleCourseInfo CurrentCourse() const;

    Ui::TeacherSectionAndSection *ui;
    QPointer<CoursePan> m_coursePan;
    StudentInfoData m_studentData;
    CourseSectionData m_sectionData;
    QButtonGroup *m_classButtons;
    int m_currentList = 0;
    int m_selectedClassId = 0;
    CustomPortlets *m_pager;
    int m_classRowWidth = 0;
    LivingCourseTableWidgetItem *m_delegate;
    QDate m_today;
    QPointer<TQWaitingMask> m_sectionMask;
    QPointer<TQWaitingMask> m_studentMask;
    bool m_sectionAgain = false;   // asked for while this page's own request was pending
    bool m_studentAgain = false;
};
