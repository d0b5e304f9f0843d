#pragma once
// The native course list's records: one page of the teacher's courses with the counts per kind
// (CourseData), the lessons of one class (CourseSectionData) and one page of a class's students
// (StudentInfoData), each fetched through the server API client and kept until the next
// successful reply; and the element values that wrap one object of those replies.
// GUI thread only.

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class SimpleClassInfo {
public:
    SimpleClassInfo() = default;
    SimpleClassInfo(const QJsonObject &object) : m_object(object) {}   // NOLINT: assignable from JSON
    QJsonObject GetObject() const { return m_object; }

    QString GetClassId() const;     // sent as a string; a JSON number reads as ""
    QString GetClassName() const;
    QString GetSectionNum() const;
    QString GetSectionName() const;

private:
    QJsonObject m_object;
};

class SimpleCourseInfo {
public:
    SimpleCourseInfo() = default;
    SimpleCourseInfo(const QJsonObject &object) : m_object(object) {}   // NOLINT: assignable from JSON
    QJsonObject GetObject() const { return m_object; }

    QString GetCourseId() const;
    QString GetCourseName() const;
    QString GetCourseType() const;
    QUrl GetCourseImg() const;
    QString GetSubname() const;
    QList<SimpleClassInfo> GetClassList() const;

private:
    QJsonObject m_object;
};

class SimpleCourseSectionInfo {
public:
    SimpleCourseSectionInfo() = default;
    SimpleCourseSectionInfo(const QJsonObject &object) : m_object(object) {}   // NOLINT: assignable from JSON
    QJsonObject GetObject() const { return m_object; }

    int GetPlanId() const;
    QString GetSectionDesc() const;
    QString GetSectionName() const;
    int GetTeacherId() const;
    QString GetTeacherName() const;
    int GetAdminId() const;
    QString GetAdminName() const;
    int GetCourseType() const;
    QString GetStartTime() const;
    int GetStatus() const;
    int GetTotalTime() const;

    // The lesson's date (first ten characters of startTime, "yyyy-MM-dd") against today's:
    // 0 today, 1 later, -1 earlier, -2 when it is no date.
    int CompareStartDate() const { return CompareStartDate(QDate::currentDate()); }
    int CompareStartDate(const QDate &today) const;

private:
    QJsonObject m_object;
};

class SimpleStudentInfo {
public:
    SimpleStudentInfo() = default;
    SimpleStudentInfo(const QJsonObject &object) : m_object(object) {}   // NOLINT: assignable from JSON
    QJsonObject GetObject() const { return m_object; }

    QString GetUserId() const;
    QString GetUserName() const;
    QString GetSex() const;
    QString GetMobile() const;
    QString GetAddress() const;
    QString GetStartTime() const;

private:
    QJsonObject m_object;
};

// Request(done): sends the query unless the same kind of request is still pending (its busy tag is
// taken). Returns whether it was sent; a refused request never calls `done`. `done(true)` follows
// when the reply replaced the stored JSON, `done(false)` on a failure (the JSON stays as it was).
// The busy tag is released before `done` runs. A record destroyed while its request is pending
// drops the reply (and does not call `done`).
using RequestDone = std::function<void(bool)>;

class CourseData : public QObject {
    Q_OBJECT
public:
    static const QString BusyTag;   // "GetDifferentTypeCourseNum"

    bool Request(RequestDone done);

    int GetLivingNum() const;
    int GetRecordNum() const;
    int GetUnderNum() const;
    int GetTotal() const;
    int GetPage() const;
    int GetTotalPage() const;
    int GetTotalSize() const;
    QList<SimpleCourseInfo> GetCourseList() const;

    QJsonObject nums;
    QJsonObject list;
    int page = 1;
    int length = 20;
    int type = 0;
    int sort = 1000;
    int status = 0;
    QString keywords;
};

class CourseSectionData : public QObject {
    Q_OBJECT
public:
    static const QString BusyTag;   // "CourseSection"

    bool Request(RequestDone done);
    QList<SimpleCourseSectionInfo> GetSectionList() const;

    QJsonObject result;
    int classId = 0;
    int courseId = 0;
    int lecturerId = 0;
};

class StudentInfoData : public QObject {
    Q_OBJECT
public:
    static const QString BusyTag;   // "StudentData"

    bool Request(RequestDone done);
    int GetPage() const;
    int GetTotalPage() const;
    int GetTotal() const;
    QList<SimpleStudentInfo> GetStudentList() const;

    QJsonObject result;
    int page = 1;
    int length = 20;
    int classId = 0;
    int courseId = 0;
};
