/*
 * Loads a folder of JSON files into memory and answers lookups from them. Loading turns the
 * lessons' relative dates into real start and end times and sorts them once, and the lesson lists
 * later keep that order by filtering from front to back. Single lookups share one linear search
 * that gives an empty object when nothing matches. Load must succeed before the lookups mean
 * anything.
 */
#include "fixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

namespace standin {

namespace {

// The first match wins. Kinds count as well as values: the number 7 does not match the text "7",
// so callers pass the kind the files use.
QJsonObject findBy(const QJsonArray &items, const QString &member, const QJsonValue &value)
{
    for (const QJsonValue &item : items) {
        if (item.toObject().value(member) == value)
            return item.toObject();
    }
    return QJsonObject();
}

// Takes three forms, and other text gives an invalid date for the caller to refuse. With 10 March
// as today, "today-1" is 9 March and "month-03" is 3 March.
QDate resolveDate(const QString &text, const QDate &today)
{
    static const QRegularExpression relative(QStringLiteral("^today(?:([+-])(\\d{1,3}))?$"));
    static const QRegularExpression ofMonth(QStringLiteral("^month-(\\d{2})$"));
    if (const QRegularExpressionMatch match = relative.match(text); match.hasMatch()) {
        // A bare "today" captures no digits, which reads as 0 days.
        const int days = match.captured(2).toInt();
        return today.addDays(match.captured(1) == QLatin1String("-") ? -days : days);
    }
    if (const QRegularExpressionMatch match = ofMonth.match(text); match.hasMatch()) {
        // Held within the month: "month-31" gives 30 in April, and "month-00" gives 1.
        const int day = std::clamp(match.captured(1).toInt(), 1, today.daysInMonth());
        return QDate(today.year(), today.month(), day);
    }
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}

// Gives each lesson its start and end time from its date, start clock and length.
bool resolvePlans(QJsonArray *plans, const QDate &today, QString *error)
{
    // Lessons are gathered aside and replace the array at the end, so a bad one leaves it as it
    // was.
    QList<QJsonObject> resolved;
    for (const QJsonValue &value : *plans) {
        QJsonObject plan = value.toObject();
        const QDate date = resolveDate(plan.value("date").toString(), today);
        const QTime start = QTime::fromString(plan.value("start").toString(), QStringLiteral("HH:mm:ss"));
        if (!date.isValid() || !start.isValid()) {
            *error = QStringLiteral("lesson %1: bad date or start time").arg(plan.value("planId").toInt());
            return false;
        }
        const QDateTime begin(date, start);
        const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        plan.insert("startTime", begin.toString(format));
        // 45 minutes from 09:00:00 ends at 09:45:00, and a lesson running past midnight ends on
        // the next date.
        plan.insert("endTime", begin.addSecs(60 * plan.value("minutes").toInt()).toString(format));
        resolved.append(plan);
    }
    // Comparing text gives the order in time because the format runs from year to second in fixed
    // widths. A stable sort keeps lessons with equal starts in file order.
    std::stable_sort(resolved.begin(), resolved.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value("startTime").toString() < b.value("startTime").toString();
    });
    *plans = QJsonArray();
    for (const QJsonObject &plan : resolved)
        plans->append(plan);
    return true;
}

} // namespace

bool Fixtures::load(const QString &folder, QString *error, const QDate &today)
{
    // Reads one file whose top level must be an object. The output is set on success alone, and a
    // failure puts its reason in error.
    auto read = [&](const QString &name, QJsonObject *out) {
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1").arg(file.fileName());
            return false;
        }
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
        if (!doc.isObject()) {
            *error = QStringLiteral("%1: %2").arg(file.fileName(), parseError.errorString());
            return false;
        }
        *out = doc.object();
        return true;
    };
    // Read into locals first, so a missing or malformed file fails the load before a member
    // changes.
    QJsonObject accounts, courses, students, gifts, announcements, version;
    if (!read("accounts.json", &accounts) || !read("courses.json", &courses) || !read("students.json", &students) ||
        !read("gifts.json", &gifts) ||
        !read("announcements.json", &announcements) || !read("version.json", &version))
        return false;
    m_accounts = accounts.value("accounts").toArray();
    m_courses = courses.value("courses").toArray();
    m_classes = courses.value("classes").toArray();
    m_plans = courses.value("plans").toArray();
    if (!resolvePlans(&m_plans, today, error))
        return false;
    m_students = students.value("students").toArray();
    m_giftSums = gifts.value("giftSums").toObject();
    m_announcements = announcements.value("announcements").toObject();
    m_versionRecord = version.value("record").toObject();
    // Made absolute so that the served trees are still found if the working directory changes
    // later.
    m_folder = QDir(folder).absolutePath();
    m_today = today;
    return true;
}

QJsonObject Fixtures::accountByName(const QString &name) const { return findBy(m_accounts, "name", name); }

QJsonObject Fixtures::accountByToken(const QString &token) const
{
    // The test for empty keeps a request without a token from matching an entry whose token is the
    // empty text.
    return token.isEmpty() ? QJsonObject() : findBy(m_accounts, "token", token);
}

bool Fixtures::isKnownSender(const QString &token) const
{
    return !token.isEmpty() && (!accountByToken(token).isEmpty() || !findBy(m_students, "token", token).isEmpty());
}

QJsonObject Fixtures::accountByUid(const QString &uid) const { return findBy(m_accounts, "uid", uid); }

QJsonObject Fixtures::studentByToken(const QString &token) const
{
    return token.isEmpty() ? QJsonObject() : findBy(m_students, "token", token);
}

QJsonObject Fixtures::plan(int planId) const { return findBy(m_plans, "planId", planId); }
QJsonObject Fixtures::course(int courseId) const { return findBy(m_courses, "courseId", courseId); }
QJsonObject Fixtures::classInfo(int classId) const { return findBy(m_classes, "classId", classId); }
QJsonObject Fixtures::student(const QString &uid) const { return findBy(m_students, "uid", uid); }

// Follows the order of the class's own list. A uid without a student adds an empty object, so the
// result is as long as that list.
QJsonArray Fixtures::studentsOfClass(int classId) const
{
    QJsonArray result;
    for (const QJsonValue &uid : classInfo(classId).value("students").toArray())
        result.append(student(uid.toString()));
    return result;
}

QJsonArray Fixtures::coursesOfLecturer(const QString &uid) const
{
    QJsonArray result;
    for (const QJsonValue &course : m_courses) {
        // The files hold the lecturer as a number while the uid comes as text, so they are
        // compared in decimal text.
        if (QString::number(course.toObject().value("lecturerId").toInt()) == uid)
            result.append(course);
    }
    return result;
}

QJsonArray Fixtures::plansOf(int courseId, int classId) const
{
    QJsonArray result;
    for (const QJsonValue &value : m_plans) {
        const QJsonObject plan = value.toObject();
        if ((courseId == 0 || plan.value("courseId").toInt() == courseId) &&
            (classId == 0 || plan.value("classId").toInt() == classId))
            result.append(plan);
    }
    return result;
}

// Matches on the start of the formatted time: year 2024 and month 3 look for "2024-03-". A lesson
// belongs to the month it starts in.
QJsonArray Fixtures::plansInMonth(int year, int month) const
{
    const QString prefix = QStringLiteral("%1-%2-").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
    QJsonArray result;
    for (const QJsonValue &plan : m_plans) {
        if (plan.toObject().value("startTime").toString().startsWith(prefix))
            result.append(plan);
    }
    return result;
}

// Keyed by the lesson number as text, since JSON member names are strings. A lesson without one
// gives an empty string.
QString Fixtures::announcement(int planId) const { return m_announcements.value(QString::number(planId)).toString(); }

} // namespace standin
