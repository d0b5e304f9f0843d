#pragma once
// The native course browser: the course grid and, on a tile's press, that course's detail page;
// the detail page's back button returns to the grid as it was left. GUI thread only.

#include <QWidget>

class LivingCourseListWidget;
class QHBoxLayout;
class QStackedWidget;
class QVBoxLayout;
class TeacherSectionAndSection;

namespace Ui {
// The stack's form, built in code.
struct LivingCourseAndTeacherSectionPages {
    QVBoxLayout *verticalLayout;
    QStackedWidget *stackedWidget;
    QWidget *pageLivingCourse;
    QWidget *pageTeacherSection;

    void setupUi(QWidget *pages);
    void retranslateUi(QWidget *pages);
};
} // namespace Ui

class LivingCourseAndTeacherSectionPages : public QWidget {
    Q_OBJECT
public:
    explicit LivingCourseAndTeacherSectionPages(QWidget *parent = nullptr);
    ~LivingCourseAndTeacherSectionPages() override;

    LivingCourseListWidget *GetCourseList() const { return m_courseList; }
    TeacherSectionAndSection *GetCourseDetail() const { return m_courseDetail; }
    Ui::LivingCourseAndTeacherSectionPages *GetUi() const { return ui; }

signals:
    void resetcoursepan();

public slots:
    void RecieveChangedPageSignal(int);
    void BoundSlots();
    void ClickBackCourseList();

private:
    Ui::LivingCourseAndTeacherSectionPages *ui;
    LivingCourseListWidget *m_courseList = nullptr;
    TeacherSectionAndSection *m_courseDetail = nullptr;
};
