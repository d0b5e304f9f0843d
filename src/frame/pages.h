#pragma once
// The two pages of the main frame as the frame sees them. The course list and the lecture window
// derive from these; the frame (and its tests) know them only through this face. GUI thread only.

#include <QJsonArray>
#include <QWidget>

#include <functional>

class OBSBasic;

// Page 1: the classroom of the current lesson.
class LecturePage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual QWidget *GetPreview() = 0;          // never null; the engine draws into it
    virtual void SetTitle(QString title) = 0;   // forwards to the frame's title bar (TitleChanged)
    virtual bool IsInClass() = 0;               // a class stream is running
    // Not in class: *ok = true, true. In class: *ok = false, asks to end the class; true only
    // when the class has ended by the time the call returns, so the caller can leave at once.
    virtual bool ConfirmEndClass(bool *ok = nullptr) = 0;
    virtual void PrepareExit() = 0;
    virtual void CloseDefaultCamera() = 0;
    virtual void HideQuizPanels() = 0;
    virtual void InitClassSession() = 0;        // after the lesson's ids and roster are stored
    virtual void UpdateRecessLocation() = 0;

public Q_SLOTS:
    virtual void copyPlayLinkd() = 0;
    virtual void AsynInitDevice() = 0;          // each time the frame has slid onto this page

Q_SIGNALS:
    // What the frame's title bar shows of the lesson: its title and its flowers.
    void TitleChanged(const QString &title);
    void FlowerInfoChanged(const QString &info);
};

// Page 0: the teacher's courses.
class CourseListPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Refreshes the lesson calendar's data, when the page has a calendar.
    virtual void UpdataCourseOfTeacherInfo() = 0;
};

// How the frame makes its pages and reaches the classroom subsystem; the program installs the real
// ones at start-up, tests their doubles. Unset entries leave the frame without that part.
struct PageFactories {
    std::function<CourseListPage *(const QString &userName, const QString &latestVersion, OBSBasic *engine)> courseList;
    std::function<LecturePage *(OBSBasic *engine)> lecture;
    std::function<void(const QJsonArray &students)> loadStudents;   // fills the roster of a lesson
    std::function<QWidget *()> createMessageChannelView;           // debug view; null without a channel
};
void SetPageFactories(PageFactories factories);
const PageFactories &GetPageFactories();
