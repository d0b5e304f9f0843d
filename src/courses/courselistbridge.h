#pragma once
// What page script of the course list window's web view sees as "TQCourseList": exactly the four
// calls and the load signal, forwarded to the window (not the window itself with all its slots).
// Script can reach QObject's deleteLater too; the bridge refuses that, it lives as long as the
// window. GUI thread only.

#include <QObject>

class TQCourseList;

class CourseListBridge : public QObject {
    Q_OBJECT
public:
    explicit CourseListBridge(TQCourseList *window);

signals:
    void loadFinished(bool ok);

public slots:
    void WentToClassRoom(double courseId, double classId, double playId);
    void WebViewReload();
    void LanguageSet(QString text);
    void DetectAssistant();

protected:
    bool event(QEvent *event) override;

private:
    TQCourseList *m_window;
};
