#include "programparts.h"

#include <classroom/sqlutil.h>
#include <shell/frame/pages.h>

void InstallProgramParts()
{
    PageFactories parts;
    parts.loadStudents = [](const QJsonArray &students) { SqlUtil::Instance()->LoadStudentsData(students); };
    SetPageFactories(parts);
}
