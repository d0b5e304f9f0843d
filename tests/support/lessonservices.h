#pragma once
// The lesson's services of the process as the program hands them to the lecture window, for tests
// that make one of its parts alone: the API client, the roster store and its tree model. The scene
// and camera managers and the emotion table are the test's to add where its part uses them.

#include <api/tqhttpfnc.h>
#include <classroom/lessoncontext.h>
#include <classroom/sqltreemodel.h>
#include <classroom/sqlutil.h>

namespace testsupport {

inline LessonContext RosterLesson()
{
    LessonContext lesson;
    lesson.api = TQHttpFnc::Instance();
    lesson.roster = SqlUtil::Instance();
    lesson.students = SqlTreeModel::Instance();
    return lesson;
}

} // namespace testsupport
