#pragma once
// One lesson of the calendar's selected day: its start time, its picture with the current section
// over it, the course, class and section texts, and the button into its classroom.
// GUI thread only.

#include "courseofteacherinfodata.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;
class TQLabel;

struct CourseViewPanInfo {
    QString start_time;
    QPixmap picture;
    QString title;
    QString class_name;
    QString userTotal;
    QString num;
    QString section_name;
    QString status;
    QString sectionDescipt;
    QString course_type;
    int class_id = 0;
    int plan_id = 0;
    int course_id = 0;
    QString type;
};

namespace courses {

namespace Ui {
// The panel's form, built in code.
struct Form {
    QHBoxLayout *horizontalLayout_2;
    QLabel *labelTime;
    QHBoxLayout *horizontalLayout;
    TQLabel *labelPicture;
    QLabel *labelCourseInfo;
    QSpacerItem *horizontalSpacer;
    QWidget *widget;
    QVBoxLayout *verticalLayout_2;
    QVBoxLayout *verticalLayout;
    QPushButton *pushButtonStartClass;

    void setupUi(QWidget *form);
    void retranslateUi(QWidget *form);
};
} // namespace Ui

class Form : public QWidget {
    Q_OBJECT
public:
    explicit Form(QWidget *parent = nullptr);
    ~Form() override;

    void SetData(const CourseViewPanInfo &info);
    void SetCourseItem(const CourseOfTeacherInfoItem &item) { m_item = item; }
    CourseOfTeacherInfoItem GetCourseItem() const { return m_item; }
    CourseViewPanInfo GetData() const { return m_info; }
    Ui::Form *GetUi() const { return ui; }

    // A title or description of more than 20 characters: its first 20 and "....".
    static QString Shorten(const QString &text);
    // A fixed text with its placeholder %1 kept on one line when the line wraps: its inner blanks do
    // not break, nor does the place between two of its characters (Chinese breaks anywhere);
    // its leading and trailing blanks still part it from its neighbours.
    static QString KeptTogether(const QString &text);

signals:
    // The course lines need another height at the panel's width: the panel's size hint changed.
    void HeightChanged();

public slots:
    void StartClass();
    void FinishPictureLoad(QUrl &url);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The three lines as markup, wrapped in the label's width, and the label's height for them.
    void ShowCourseInfo();

    Ui::Form *ui;
    CourseViewPanInfo m_info;
    CourseOfTeacherInfoItem m_item;
    QStringList m_lines;   // title, class line, section line; plain
};

} // namespace courses
