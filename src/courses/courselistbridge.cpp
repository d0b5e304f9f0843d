/*
 * Hands calls from page script on to the course list window and relays its load signal.
 */
#include "courselistbridge.h"

#include "courseslog.h"
#include "tqcourselist.h"

#include <QEvent>

// The window is also the parent, so it deletes the bridge and m_window stays valid.
CourseListBridge::CourseListBridge(TQCourseList *window) : QObject(window), m_window(window)
{
    connect(window, &TQCourseList::loadFinished, this, &CourseListBridge::loadFinished);
}

void CourseListBridge::WentToClassRoom(double courseId, double classId, double playId)
{
    m_window->WentToClassRoom(courseId, classId, playId);
}

void CourseListBridge::WebViewReload() { m_window->WebViewReload(); }

void CourseListBridge::LanguageSet(QString text) { m_window->LanguageSet(text); }

void CourseListBridge::DetectAssistant() { m_window->DetectAssistant(); }

bool CourseListBridge::event(QEvent *event)
{
    // deleteLater arrives as this event; the parent's own deletion of its children does not use
    // it.
    if (event->type() == QEvent::DeferredDelete) {
        qCWarning(lcCourses) << "a page asked to delete the script bridge; refused";
        return true;
    }
    return QObject::event(event);
}
