#pragma once
// The stand-in server's data: accounts, courses, classes, lessons, students, questions, gifts,
// announcements and the version manifest, loaded from the JSON files of a folder.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace standin {

class Fixtures {
public:
    bool load(const QString &folder, QString *error);

    QJsonObject accountByName(const QString &name) const;
    QJsonObject accountByToken(const QString &token) const;   // empty for an unknown or empty token
    bool isKnownSender(const QString &token) const;           // an account's or a student's token
    QJsonObject accountByUid(const QString &uid) const;
    QJsonObject studentByToken(const QString &token) const;   // empty for an unknown or empty token
    QJsonObject plan(int planId) const;
    QJsonObject course(int courseId) const;
    QJsonObject classInfo(int classId) const;
    QJsonObject student(const QString &uid) const;
    QJsonArray studentsOfClass(int classId) const;
    QJsonArray coursesOfLecturer(const QString &uid) const;
    QJsonArray plansOf(int courseId, int classId) const;       // 0 matches any
    QJsonArray plansInMonth(int year, int month) const;
    QJsonArray planExams(int planId) const;
    QJsonArray templates(int type) const;
    QJsonArray gifts() const { return m_gifts; }
    QString announcement(int planId) const;
    QJsonObject version() const { return m_version; }

private:
    QJsonArray m_accounts, m_courses, m_classes, m_plans, m_students, m_gifts;
    QJsonObject m_planExams, m_templates, m_announcements, m_version;
};

} // namespace standin
