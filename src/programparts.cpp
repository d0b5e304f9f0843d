/*
 * Connects the shell's factory hooks to the concrete pages, the roster loader and the quiz panels,
 * and builds the lecture window with its class session. Installing only stores functions: the
 * pages and panels they make, and the Instance() calls inside them, wait until a hook is called.
 */
#include "programparts.h"

#include <api/tqhttpfnc.h>
#include <chat/emotionhelper.h>
#include <classroom/lessoncontext.h>
#include <classroom/sqltreemodel.h>
#include <classroom/sqlutil.h>
#include <classroom/wstextbrowser.h>
#include <courses/tqcourselist.h>
#include <detection/widgetcamerapainter.h>
#include <engine/camera/cameramanage.h>
#include <frame/pages.h>
#include <lecture/classsession.h>
#include <lecture/classsessionparts.h>
#include <lecture/lecturestream.h>
#include <lecture/lecturewindow.h>
#include <quiz/quizpanels.h>
#include <scenes/scenemanage.h>
#include <shell/obsapp.h>

LecturePage *MakeLectureWindow(OBSBasic *engine)
{
    // The lesson is filled before the session, which is built from its api, roster and students;
    // the window and its session thus work on the same objects.
    LessonContext lesson;
    lesson.api = TQHttpFnc::Instance();
    lesson.roster = SqlUtil::Instance();
    lesson.students = SqlTreeModel::Instance();
    lesson.scenes = SceneManage::Instance();
    lesson.cameras = CameraManage::instance();
    lesson.emotions = EmotionHelper::Instance();
    auto session = std::make_unique<ClassSession>(
        CreateEngineStream(engine), CreateApiClassServer(lesson.api), CreateRosterStudents(lesson.roster, lesson.students),
        [](const char *key) { return QString::fromUtf8(LocaleText(key)); }, nullptr);
    // The window function takes over the session; the services in lesson stay plain pointers to
    // process-wide instances.
    return CreateLectureWindow(engine, lesson, std::move(session));
}

void InstallProgramParts()
{
    PageFactories parts;
    parts.courseList = [](const QString &userName, const QString &latestVersion, OBSBasic *engine) -> CourseListPage * {
        return new TQCourseList(userName, latestVersion, engine);
    };
    parts.lecture = MakeLectureWindow;
    // Loads into the same SqlUtil instance that MakeLectureWindow hands to the lesson as its
    // roster.
    parts.loadStudents = [](const QJsonArray &students) { SqlUtil::Instance()->LoadStudentsData(students); };
    parts.createMessageChannelView = []() -> QWidget * { return CreateWsTextBrowser(); };
    SetPageFactories(parts);
    TQCourseList::SetCameraWindowFactory([]() -> QWidget * { return new WidgetCameraPainter; });
    SetQuizFactories(QuizPanelFactories());
}
