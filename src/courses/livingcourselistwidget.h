#pragma once
// The native course list: course-type tabs with counts, search, sort, a status filter, a grid of
// course tiles two to a row and twenty to a page, and a pager. Every change of the query sends
// one request under a waiting mask and rebuilds the grid from the reply. GUI thread only.

#include "coursedata.h"
#include "pagerbuttons.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class CoursePan;
class TQWaitingMask;
class Ui_LivingCourseListWidget;

class LivingCourseListWidget : public QWidget {
    Q_OBJECT
public:
    explicit LivingCourseListWidget(QWidget *parent = nullptr);
    ~LivingCourseListWidget() override;

    // Sends the current query. While an earlier one is pending it is remembered instead and sent
    // once that reply has been handled, so what is shown always ends up matching the filters.
    void RequestCourseData();
    QList<CoursePan *> GetCoursePans() const { return m_tiles; }
    void ClearCoursePans();
    // The tile the detail page shows: kept alive when the grid is replaced.
    void SetKeptCoursePan(CoursePan *tile);

    void ShowPageButtons(int mode) { m_pager.ShowPageButtons(mode); }
    void UpdatePreNextButtons() { m_pager.UpdatePreNextButtons(m_page, m_totalPage); }
    void CheckCurrentPageButton() { m_pager.CheckCurrentPageButton(m_page); }
    void NextPage();
    void PrevPage();

    // The reply handling (public for the tests that feed stored replies without the server).
    void HandleReply(bool ok);

    Ui_LivingCourseListWidget *GetUi() const { return ui; }
    CourseData &GetCourseData() { return m_courseData; }
    int GetPage() const { return m_page; }
    int GetTotalPage() const { return m_totalPage; }
    int GetType() const { return m_type; }
    int GetSort() const { return m_sort; }
    int GetStatus() const { return m_status; }
    QString GetKeywords() const { return m_keywords; }
    bool IsWaiting() const { return !m_mask.isNull(); }

signals:
    void emitreceivedata();

public slots:
    void FreshGroupButton();
    void EmitPushButtonIndex(int id);
    void ClickPushButtonPre();
    void ClickPushButtonNext();
    void ClickAllCourse();
    void ClickLivingCourse();
    void ClickRecordCourse();
    void ClickOfflineCourse();
    void ClickDefaultSort();
    void ClickStudentNumMost();
    void ClickRecentCourse();
    void ClickSearch();
    void ClassStausChanged();
    void ClickLineEditClose(QString) {}
    void ResetPageSwitchButtonIsvisiable() {}

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void SetType(int type);
    void SetSort(int sort, bool keepKeywords);

    Ui_LivingCourseListWidget *ui;
    int m_page = 1;
    QList<CoursePan *> m_tiles;
    CourseData m_courseData;
    int m_type = 0;
    int m_sort = 1000;
    int m_status = 0;
    int m_totalPage = 0;
    QString m_keywords;
    QStringList m_typeNames;
    PagerButtons m_pager;
    QPointer<TQWaitingMask> m_mask;
    QPointer<CoursePan> m_kept;
    bool m_queryWaiting = false;   // a query was refused while a reply was pending
};
