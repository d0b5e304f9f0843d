#include "programparts.h"

#include <classroom/sqlutil.h>
#include <classroom/wstextbrowser.h>
#include <courses/tqcourselist.h>
#include <detection/widgetcamerapainter.h>
#include <lecture/tqlectureview.h>
#include <quiz/quizpanels.h>
#include <shell/frame/pages.h>

void InstallProgramParts()
{
    PageFactories parts;
    parts.courseList = [](const QString &userName, const QString &latestVersion, OBSBasic *engine) -> CourseListPage * {
        return new TQCourseList(userName, latestVersion, engine);
    };
    parts.lecture = [](OBSBasic *engine) -> LecturePage * { return new TQLectureView(engine, nullptr); };
    parts.loadStudents = [](const QJsonArray &students) { SqlUtil::Instance()->LoadStudentsData(students); };
    parts.createMessageChannelView = []() -> QWidget * { return CreateWsTextBrowser(); };
    SetPageFactories(parts);
    TQCourseList::SetCameraWindowFactory([]() -> QWidget * { return new WidgetCameraPainter; });
    SetQuizFactories(QuizPanelFactories());
}
