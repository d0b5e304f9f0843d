#pragma once
// The signed-in teacher's lessons of one month, as the calendar asks for them day by day.
// GUI thread only.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

// One lesson of a day; every value is read as a JSON string (another kind reads as "").
class CourseOfTeacherInfoItem {
public:
    CourseOfTeacherInfoItem() = default;
    explicit CourseOfTeacherInfoItem(const QJsonObject &object) : m_object(object) {}
    QJsonObject GetObject() const { return m_object; }

    QString GetCourseId() const;
    QString GetClassId() const;
    QString GetPlanId() const;
    QString GetStartTime() const;
    QUrl GetThumb() const;
    QString GetTitle() const;
    QString GetClassName() const;
    QString GetUserTotal() const;
    QString GetNum() const;
    QString GetSectionName() const;
    QString GetSectionDescipt() const;   // the server's key is spelled "sectionDescipt"
    QString GetStatus() const;
    QString GetType() const;
    QString GetCourseType() const;

private:
    QString text(const char *key) const;
    QJsonObject m_object;
};

// One day as the calendar asks for it: the lessons in ascending order of their start_time texts.
class DayCourseList {
public:
    // Objects only, course_type 2 left out; of equal start_time texts the later element comes first.
    void InsertCourses(const QJsonArray &data, QList<CourseOfTeacherInfoItem> &courses);

    QList<CourseOfTeacherInfoItem> courses;
    void SetDay(int day) { m_day = day; }
    int GetDay() const { return m_day; }
    void SetFlag(int flag) { m_flag = flag; }
    int GetFlag() const { return m_flag; }
    void SetCount(int count) { m_count = count; }
    int GetCount() const { return m_count; }

private:
    int m_day = 0;
    int m_flag = 0;
    int m_count = 0;
};

class CourseOfTeacherInfoData : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Requests the stored year and month (course/PlanList); every call sends one request. A reply
    // is taken only while its month is still the stored one: a reply for a month the calendar has
    // left is dropped, so fast month changes never draw another month's lessons.
    void UpdataCourseOfTeacherInfo();

    DayCourseList GetDayCourseList(int day) const;
    // Whether the day has lessons (its flag), without reading them.
    bool HasDayCourses(int day) const;
    void SetYear(int year) { m_year = year; }
    void SetMonth(int month) { m_month = month; }
    int GetYear() const { return m_year; }
    int GetMonth() const { return m_month; }
    int GetDataFlag() const { return m_flag; }
    void SetCourseData(const QJsonObject &result) { m_result = result; }
    QJsonObject GetCourseData() const { return m_result; }
    void ClearCourseData() { m_result = QJsonObject(); }

    // The reply handling (public for the tests that feed replies without the server).
    void HandleReply(int year, int month, const QJsonObject &reply, const QString &error);

signals:
    void dataquestfinished();

private:
    int m_year = 0;
    int m_month = 0;
    int m_flag = 0;
    QJsonObject m_result;
};
