#include "programparts.h"

#include <classroom/sqlutil.h>
#include <classroom/wstextbrowser.h>
#include <lecture/tqlectureview.h>
#include <quiz/quizpanels.h>
#include <shell/frame/pages.h>

void InstallProgramParts()
{
    PageFactories parts;
    parts.lecture = [](OBSBasic *engine) -> LecturePage * { return new TQLectureView(engine, nullptr); };
    parts.loadStudents = [](const QJsonArray &students) { SqlUtil::Instance()->LoadStudentsData(students); };
    parts.createMessageChannelView = []() -> QWidget * { return CreateWsTextBrowser(); };
    SetPageFactories(parts);
    SetQuizFactories(QuizPanelFactories());
}
