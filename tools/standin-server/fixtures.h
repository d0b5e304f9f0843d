#pragma once
// The stand-in server's data: accounts, courses, classes, lessons, students, questions, gifts,
// announcements, the version record and the update files, loaded from the JSON files of a folder.

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace standin {

class Fixtures {
public:
    // Lesson dates given relative to a day ("today-1", "month-03") are resolved against `today`,
    // so the calendar always has lessons in the current month.
    bool load(const QString &folder, QString *error, const QDate &today = QDate::currentDate());
    // The day the lesson dates were resolved against: tests find "today's" lessons on it, since
    // the clock may have passed midnight since the load.
    QDate today() const { return m_today; }

    QJsonObject accountByName(const QString &name) const;
    QJsonObject accountByToken(const QString &token) const;   // empty for an unknown or empty token
    bool isKnownSender(const QString &token) const;           // an account's or a student's token
    QJsonObject accountByUid(const QString &uid) const;
    QJsonObject studentByToken(const QString &token) const;   // empty for an unknown or empty token
    // A lesson, with "startTime" and "endTime" ("yyyy-MM-dd HH:mm:ss") resolved from its date.
    QJsonObject plan(int planId) const;
    QJsonObject course(int courseId) const;
    QJsonObject classInfo(int classId) const;
    QJsonObject student(const QString &uid) const;
    QJsonArray studentsOfClass(int classId) const;
    QJsonArray coursesOfLecturer(const QString &uid) const;
    QJsonArray plansOf(int courseId, int classId) const;       // 0 matches any; in order of start
    QJsonArray plansInMonth(int year, int month) const;        // in order of start
    int giftSum(int planId) const { return m_giftSums.value(QString::number(planId)).toInt(); }
    QString announcement(int planId) const;
    QJsonObject versionRecord() const { return m_versionRecord; }
    // Served as they are: "files" (the update server's tree) and "images" (avatars, course pictures).
    QString treeDir(const QString &name) const { return m_folder + QLatin1Char('/') + name; }

private:
    QJsonArray m_accounts, m_courses, m_classes, m_plans, m_students;
    QJsonObject m_announcements, m_giftSums, m_versionRecord;
    QString m_folder;
    QDate m_today;
};

} // namespace standin
