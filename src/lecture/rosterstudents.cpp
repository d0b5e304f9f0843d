// The lesson's students as a class reaches them through the roster: the student who speaks, as the
// roster store knows them, is stopped and the class break told through the roster's tree model.

#include "lecture/classsessionparts.h"

#include <classroom/sqltreemodel.h>
#include <classroom/sqlutil.h>

namespace {

class RosterStudents : public ClassStudents {
public:
    RosterStudents(SqlUtil *roster, SqlTreeModel *students) : roster(roster), students(students) {}

    void StopSpeaking() override
    {
        const UidToken speaker = roster->GetSpeakingStudent();
        if (speaker.Valid())
            students->StopSpeaking(speaker.Uid(), speaker.Token());
    }

    void SendRecess(const QString &state) override { students->SendRecess(state); }

private:
    SqlUtil *roster;
    SqlTreeModel *students;
};

} // namespace

std::unique_ptr<ClassStudents> CreateRosterStudents(SqlUtil *roster, SqlTreeModel *students)
{
    return std::make_unique<RosterStudents>(roster, students);
}
