#pragma once
// The main window after sign-in: a frameless window with its own title bar over a sliding stack of
// two pages, the course list (0) and the lecture window (1). It owns the one engine object and is
// the one way into a lesson (GoToCourseList). GUI thread only.

#include "frame/pages.h"

#include <shell/obsmainwindow.h>

#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace Ui {
class TQBasicFrame;
}

class TQLectureView;

// Windows-style hit-test codes of the frame's borders and title bar.
enum FrameHit { HitNone = 0, HitCaption = 2, HitLeft = 10, HitRight = 11, HitTop = 12, HitTopLeft = 13,
                HitTopRight = 14, HitBottom = 15, HitBottomLeft = 16, HitBottomRight = 17 };
// Which part of a w x h frame the point (x, y) is on: bands 4 px wide lying 2 px inside each edge;
// onTitleBar marks the bare title bar (not one of its controls).
FrameHit FrameHitTest(int x, int y, int w, int h, bool onTitleBar);

// The lesson title of the course information reply ("className" without "班", "sectionName"
// without "第", "章" and "课时").
QString LessonTitle(const QJsonObject &courseInfo);

class TQBasicFrame : public QWidget, public OBSMainWindow {
    Q_OBJECT
public:
    TQBasicFrame(const QString &userName, const QString &latestVersion, QWidget *parent = nullptr);
    ~TQBasicFrame() override;

    static TQBasicFrame *Instance();
    OBSBasic *GetBasic() const { return m_engine; }
    LecturePage *GetLecturePage() const { return m_lectureView; }
    CourseListPage *GetCourseListPage() const { return m_courseList; }
    TQLectureView *GetLectureView() const;   // defined by the lecture window's library
    bool IsInLectureView() const;
    void AddMainWidget(QWidget *page);
    void InitEngine() override;

Q_SIGNALS:
    void currentChanged(int index);
    void intoLectureView();
    void outLectureView();

public Q_SLOTS:
    bool GoToCourseList(int courseId, int classId, int playId);
    void SetTitle(QString title);
    void setFlowerInfo(QString info);
    void SetPage(int index);
    void Close(bool restart = false);
    void Close(QString str, bool restart = false);
    void OnStackedWidgetAnimationFinished();
    bool CloseRequire();
    void on_btnMenu_Close_clicked();
    void on_btnMenu_Max_clicked();
    void on_btnMenu_Min_clicked();
    void on_btnMenu_clicked();
    void on_btn_Goback_clicked();
    void on_pushButton_play_link_clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void InitPages(const QString &userName, const QString &latestVersion);
    void RestoreGeometry();
    void SaveGeometry();
    void SetMaxProperty(bool max);
    bool FillsScreen() const;
    void UpdateMaxProperty();
    bool HandleWindowPress(QMouseEvent *event);
    void OnCourseInfo(const QJsonObject &reply, const QString &error);
    void OnStudentList(const QJsonObject &reply, const QString &error, int courseId, int classId, int playId);

    Ui::TQBasicFrame *ui;
    QPoint m_dragOffset;
    bool m_dragging = false;
    OBSBasic *m_engine = nullptr;
    CourseListPage *m_courseList = nullptr;
    LecturePage *m_lectureView = nullptr;
    QPointer<QWidget> m_channelView;
    QPointer<QWidget> m_logView;
    int m_menuPresses = 0;
};
