/*
 * Sends the three course queries and reads typed values out of the JSON they bring back. Each
 * record's Request goes through SendGuarded with two lambdas: one passes the record's query fields
 * to the API client, the other replaces the stored JSON when a reply succeeds. The getters look
 * their key up in that JSON at every call, so they follow a new reply at once and nothing parsed
 * is kept.
 */
#include "coursedata.h"

#include "jsonreaders.h"

#include <api/tqhttpfnc.h>

#include <QPointer>

using namespace coursejson;

// The tags belong to the classes, not to single objects: while one CourseData has a request out,
// Request on another CourseData is refused too.
const QString CourseData::BusyTag = QStringLiteral("GetDifferentTypeCourseNum");
const QString CourseSectionData::BusyTag = QStringLiteral("CourseSection");
const QString StudentInfoData::BusyTag = QStringLiteral("StudentData");

QString SimpleClassInfo::GetClassId() const { return Text(m_object.value("classId")); }
QString SimpleClassInfo::GetClassName() const { return NameText(m_object.value("className")); }
QString SimpleClassInfo::GetSectionNum() const { return NumberText(m_object.value("sectionNum")); }
QString SimpleClassInfo::GetSectionName() const { return NameText(m_object.value("sectionName")); }

QString SimpleCourseInfo::GetCourseId() const { return NumberText(m_object.value("courseId")); }
QString SimpleCourseInfo::GetCourseName() const { return NameText(m_object.value("courseName")); }
QString SimpleCourseInfo::GetCourseType() const { return NumberText(m_object.value("courseType")); }
QUrl SimpleCourseInfo::GetCourseImg() const { return UrlText(m_object.value("courseImg")); }
QString SimpleCourseInfo::GetSubname() const { return NameText(m_object.value("subname")); }
QList<SimpleClassInfo> SimpleCourseInfo::GetClassList() const
{
    // The list is built from the iterator range, each JSON object becoming a SimpleClassInfo
    // through its one-argument constructor.
    const QList<QJsonObject> objects = ObjectList(m_object.value("classList"));
    return {objects.cbegin(), objects.cend()};
}

int SimpleCourseSectionInfo::GetPlanId() const { return Number(m_object.value("planId")); }
QString SimpleCourseSectionInfo::GetSectionDesc() const { return Text(m_object.value("sectionDesc")); }
QString SimpleCourseSectionInfo::GetSectionName() const { return NameText(m_object.value("sectionName")); }
int SimpleCourseSectionInfo::GetTeacherId() const { return Number(m_object.value("teacherId")); }
QString SimpleCourseSectionInfo::GetTeacherName() const { return NameText(m_object.value("teacherName")); }
int SimpleCourseSectionInfo::GetAdminId() const { return Number(m_object.value("adminId")); }
QString SimpleCourseSectionInfo::GetAdminName() const { return NameText(m_object.value("adminName")); }
int SimpleCourseSectionInfo::GetCourseType() const { return Number(m_object.value("courseType")); }
QString SimpleCourseSectionInfo::GetStartTime() const { return Text(m_object.value("startTime")); }
int SimpleCourseSectionInfo::GetStatus() const { return Number(m_object.value("status")); }
int SimpleCourseSectionInfo::GetTotalTime() const { return Number(m_object.value("totalTime")); }

int SimpleCourseSectionInfo::CompareStartDate(const QDate &today) const
{
    // Only the date part counts: "2024-03-05 19:30" is cut to "2024-03-05", which against a today
    // of 2024-03-04 gives 1. A text that is empty or too short gives an invalid date and so -2,
    // kept apart from the -1 of an earlier day.
    const QDate date = QDate::fromString(GetStartTime().left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return -2;
    return date == today ? 0 : (date > today ? 1 : -1);
}

QString SimpleStudentInfo::GetUserId() const { return Text(m_object.value("userId")); }
QString SimpleStudentInfo::GetUserName() const { return NameText(m_object.value("userName")); }
QString SimpleStudentInfo::GetSex() const { return Text(m_object.value("sex")); }
QString SimpleStudentInfo::GetMobile() const { return Text(m_object.value("mobile")); }
QString SimpleStudentInfo::GetAddress() const { return Text(m_object.value("address")); }
QString SimpleStudentInfo::GetStartTime() const { return Text(m_object.value("startTime")); }

namespace {

// The shared part of the three requests: the busy tag, the tag's release before `done`, and a
// reply that outlives its record dropped.
template <typename Record, typename Send, typename Store>
bool SendGuarded(Record *record, const QString &tag, RequestDone done, Send send, Store store)
{
    TQHttpFnc *client = TQHttpFnc::Instance();
    // From here on the tag is held until the callback frees it, so a new early return below this
    // line would have to call EndRequest itself.
    if (!client->BeginRequest(tag))
        return false;
    QPointer<Record> guard(record);
    // `send` runs right here, while the record is alive, so its lambda may capture `this`; the
    // callback may run much later and therefore holds only the guard.
    send(client, [guard, tag, done, store](const QJsonObject &reply, const QString &error) {
        // Released before the guard is checked: otherwise a record destroyed while waiting would
        // leave the tag taken and block later requests of its class. It also lets `done` send the
        // next request.
        TQHttpFnc::Instance()->EndRequest(tag);
        if (!guard)
            return;
        if (!error.isEmpty()) {
            // `done` may be empty, and calling an empty std::function throws.
            if (done)
                done(false);
            return;
        }
        // Stored first, so that `done` already reads the new values. The record is not touched
        // after `done`, which may therefore delete it.
        store(guard.data(), TQHttpFnc::GetResultObject(reply));
        if (done)
            done(true);
    });
    return true;
}

} // namespace

bool CourseData::Request(RequestDone done)
{
    return SendGuarded(this, BusyTag, std::move(done),
        [this](TQHttpFnc *client, TQHttpFnc::Callback callback) {
            // The fields are read at the time of sending; changing them later does not alter a
            // request that is out. `length` also caps GetCourseList, so lowering it shortens the
            // list already stored.
            client->GetMyCourseList(page, std::move(callback), length, type, sort, keywords, status);
        },
        [](CourseData *self, const QJsonObject &result) {
            // A part missing from a successful reply becomes an empty object; the old one is not
            // kept.
            self->nums = result.value("nums").toObject();
            self->list = result.value("list").toObject();
        });
}

// A count of courses; a negative one from the server counts as none.
int CourseData::GetLivingNum() const { return qMax(Number(nums.value("livingNum")), 0); }
int CourseData::GetRecordNum() const { return qMax(Number(nums.value("recordNum")), 0); }
int CourseData::GetUnderNum() const { return qMax(Number(nums.value("underNum")), 0); }
int CourseData::GetTotal() const { return Number(nums.value("total")); }
// The page the reply names; the field `page` is the one the next Request asks for.
int CourseData::GetPage() const { return DigitsText(list.value("page")); }
int CourseData::GetTotalPage() const { return Number(list.value("totalPage")); }
int CourseData::GetTotalSize() const { return DigitsText(list.value("totalSize")); }
// A page holds at most the courses asked for: a reply with more does not build a tile for each.
QList<SimpleCourseInfo> CourseData::GetCourseList() const
{
    const QList<QJsonObject> objects = ObjectList(list.value("data"), length);
    return {objects.cbegin(), objects.cend()};
}

bool CourseSectionData::Request(RequestDone done)
{
    return SendGuarded(this, BusyTag, std::move(done),
        [this](TQHttpFnc *client, TQHttpFnc::Callback callback) {
            // All three ids are ints, so a swapped pair would still compile.
            client->GetCourseSection(lecturerId, courseId, classId, std::move(callback));
        },
        [](CourseSectionData *self, const QJsonObject &result) { self->result = result; });
}

QList<SimpleCourseSectionInfo> CourseSectionData::GetSectionList() const
{
    // Read without a cap, since this query sends no page length to hold the reply to.
    const QList<QJsonObject> objects = ObjectList(result.value("data"));
    return {objects.cbegin(), objects.cend()};
}

bool StudentInfoData::Request(RequestDone done)
{
    return SendGuarded(this, BusyTag, std::move(done),
        [this](TQHttpFnc *client, TQHttpFnc::Callback callback) {
            client->GetStudentInfo(courseId, page, classId, std::move(callback), length);
        },
        [](StudentInfoData *self, const QJsonObject &result) { self->result = result; });
}

int StudentInfoData::GetPage() const { return DigitsText(result.value("page")); }
int StudentInfoData::GetTotalPage() const { return Number(result.value("totalPage")); }
int StudentInfoData::GetTotal() const { return Number(result.value("total")); }
QList<SimpleStudentInfo> StudentInfoData::GetStudentList() const
{
    // Capped at the page length the request sends, as in GetCourseList.
    const QList<QJsonObject> objects = ObjectList(result.value("data"), length);
    return {objects.cbegin(), objects.cend()};
}
