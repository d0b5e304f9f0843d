/*
 * Fetches one month of lessons and answers for single days of it. After the year and month are
 * set, UpdataCourseOfTeacherInfo sends the request, HandleReply stores the result, an object keyed
 * by day number, and dataquestfinished tells listeners to read it. HasDayCourses and
 * GetDayCourseList then work on the stored object alone.
 */
#include "courseofteacherinfodata.h"

#include "courseslog.h"

#include <api/tqhttpfnc.h>

#include <QJsonDocument>
#include <QPointer>

#include <algorithm>
#include <vector>

QString CourseOfTeacherInfoItem::text(const char *key) const
{
    const QJsonValue value = m_object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

QString CourseOfTeacherInfoItem::GetCourseId() const { return text("course_id"); }
QString CourseOfTeacherInfoItem::GetClassId() const { return text("class_id"); }
QString CourseOfTeacherInfoItem::GetPlanId() const { return text("plan_id"); }
QString CourseOfTeacherInfoItem::GetStartTime() const { return text("start_time"); }
QUrl CourseOfTeacherInfoItem::GetThumb() const { return QUrl(text("thumb")); }
QString CourseOfTeacherInfoItem::GetTitle() const { return text("title"); }
QString CourseOfTeacherInfoItem::GetClassName() const { return text("class_name"); }
QString CourseOfTeacherInfoItem::GetUserTotal() const { return text("userTotal"); }
QString CourseOfTeacherInfoItem::GetNum() const { return text("num"); }
QString CourseOfTeacherInfoItem::GetSectionName() const { return text("section_name"); }
QString CourseOfTeacherInfoItem::GetSectionDescipt() const { return text("sectionDescipt"); }
QString CourseOfTeacherInfoItem::GetStatus() const { return text("status"); }
QString CourseOfTeacherInfoItem::GetType() const { return text("type"); }
QString CourseOfTeacherInfoItem::GetCourseType() const { return text("course_type"); }

void DayCourseList::InsertCourses(const QJsonArray &data, QList<CourseOfTeacherInfoItem> &list)
{
    // A day may hold thousands of lessons: each start time is read once and all are sorted once.
    // Of equal start times the later element comes first, and new ones before those already listed.
    struct Keyed {
        QString start;
        // Breaks ties between equal start times, the lower rank first. No two entries share a
        // rank, so the result does not depend on std::sort keeping equal elements in order.
        int rank;
        CourseOfTeacherInfoItem item;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(list.size()) + size_t(data.size()));
    for (int i = 0; i < list.size(); ++i)
        keyed.push_back({list.at(i).GetStartTime(), i, list.at(i)});
    int added = 0;
    for (const QJsonValue &element : data) {
        if (!element.isObject())
            continue;
        CourseOfTeacherInfoItem item(element.toObject());
        // A missing course_type reads as "", which toInt turns into 0, so that lesson stays in.
        if (item.GetCourseType().toInt() == 2)
            continue;
        QString start = item.GetStartTime();
        // New lessons get -1, -2 and so on, those already listed 0, 1 and up. With A, B listed and
        // C, D added, all at one time, the order becomes D, C, A, B.
        keyed.push_back({std::move(start), -++added, std::move(item)});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        // Compared as text, which is time order only while the texts have one fixed-width form:
        // "09:00" sorts before "10:00", but "9:00" after it.
        const int order = QString::compare(a.start, b.start);
        return order != 0 ? order < 0 : a.rank < b.rank;
    });
    list.clear();
    list.reserve(int(keyed.size()));
    for (Keyed &entry : keyed)
        list.append(std::move(entry.item));
}

void CourseOfTeacherInfoData::UpdataCourseOfTeacherInfo()
{
    // The month asked for travels with the callback, so HandleReply can compare it with the one
    // stored by then.
    const int year = m_year;
    const int month = m_month;
    QPointer<CourseOfTeacherInfoData> guard(this);
    TQHttpFnc::Instance()->GetPlanList(year, month, [guard, year, month](const QJsonObject &reply, const QString &error) {
        if (guard)
            guard->HandleReply(year, month, reply, error);
    });
}

void CourseOfTeacherInfoData::HandleReply(int year, int month, const QJsonObject &reply, const QString &error)
{
    // Checked before the error, so a late failure for another month cannot clear the current one.
    // No signal goes out for a dropped reply.
    if (year != m_year || month != m_month) {
        qCDebug(lcCourses) << "lessons of" << year << month << "arrived after the calendar moved on; dropped";
        return;
    }
    if (!error.isEmpty()) {
        qCInfo(lcCourses) << "lessons of" << year << month << "not loaded:" << error;
        // The previous lessons go, so every day now reads as having none; the signal is still
        // sent, and listeners hear of a failure too.
        m_result = QJsonObject();
        emit dataquestfinished();
        return;
    }
    const QJsonObject result = TQHttpFnc::GetResultObject(reply);
    qCDebug(lcCourses).noquote() << "lessons of" << year << month << QJsonDocument(result).toJson(QJsonDocument::Compact);
    m_result = result;
    m_flag = result.isEmpty() ? 0 : 1;
    qCInfo(lcCourses) << "lessons of" << year << month << "loaded," << result.size() << "day(s) with lessons";
    emit dataquestfinished();
}

bool CourseOfTeacherInfoData::HasDayCourses(int day) const
{
    if (m_flag != 1)
        return false;
    // The keys are plain numbers, "5" and not "05". A missing day falls through as an empty object
    // to false, and the flag must be the JSON number 1, not the text "1".
    const QJsonValue flag = m_result.value(QString::number(day)).toObject().value("flag");
    return flag.isDouble() && flag.toInt() == 1;
}

DayCourseList CourseOfTeacherInfoData::GetDayCourseList(int day) const
{
    DayCourseList answer;
    // Set before the early return, so a day without lessons still carries its number, with flag
    // and count 0.
    answer.SetDay(day);
    if (!HasDayCourses(day))
        return answer;
    answer.InsertCourses(m_result.value(QString::number(day)).toObject().value("data").toArray(), answer.courses);
    answer.SetFlag(1);
    // Counts what InsertCourses kept, so a day holding only lessons of course_type 2 has flag 1
    // and count 0.
    answer.SetCount(answer.courses.size());
    return answer;
}
