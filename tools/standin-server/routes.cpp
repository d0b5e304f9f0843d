#include "routes.h"

#include "envelope.h"
#include "fixtures.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>

namespace standin {

namespace {

QJsonObject ok(const QJsonValue &result = QJsonObject()) { return {{"code", 0}, {"errMsg", ""}, {"result", result}}; }
QJsonObject refuse(int code, const QString &message) { return {{"code", code}, {"errMsg", message}, {"result", QJsonObject()}}; }

int num(const QJsonObject &params, const char *name) { return params.value(name).toInt(); }
QString text(const QJsonObject &params, const char *name) { return params.value(name).toString(); }

// Pages count from 1: page 2 with length 10 starts at index 10 and stops before 20. A page past
// the end comes back empty, and page 0 or less starts at the first item.
QJsonArray page(const QJsonArray &items, int page, int length)
{
    QJsonArray result;
    const int first = qMax(0, (page - 1) * length);
    for (int i = first; i < items.size() && i < first + length; ++i)
        result.append(items[i]);
    return result;
}

} // namespace

// Handlers capture this, so they are good only while this object stays at its address. Inserting a
// path twice replaces the earlier route.
ApiRoutes::ApiRoutes(const Fixtures &fixtures, const StandinOptions &options) : m_fixtures(fixtures), m_options(options)
{
    addRoutes();
    addMessageRoutes();
}

QStringList ApiRoutes::jsonPaths() const
{
    QStringList paths;
    for (auto it = m_routes.begin(); it != m_routes.end(); ++it) {
        if (it->handler)
            paths << it.key();
    }
    return paths;
}

QString ApiRoutes::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Number: return QStringLiteral("a number");
    case Kind::Text: return QStringLiteral("a text");
    case Kind::Array: return QStringLiteral("an array");
    case Kind::Any: return QStringLiteral("present");
    }
    return QString();
}

// Demands an exact match and returns the first mismatch as text, or an empty string when all fits.
// Missing and wrongly typed members are reported before unexpected ones.
QString ApiRoutes::checkSchema(const QJsonObject &params, const Schema &schema)
{
    for (const auto &member : schema) {
        if (!params.contains(member.first))
            return QStringLiteral("missing parameter: %1").arg(member.first);
        const QJsonValue value = params.value(member.first);
        // A Number must be a whole JSON number in int range: for 2.5 toInt() falls back to 0,
        // which differs from 2.5, so it is refused, and the text "5" fails isDouble().
        const bool fits = member.second == Kind::Any ||
                          (member.second == Kind::Number && value.isDouble() && value.toDouble() == value.toInt()) ||
                          (member.second == Kind::Text && value.isString()) ||
                          (member.second == Kind::Array && value.isArray());
        if (!fits)
            return QStringLiteral("parameter %1 must be %2").arg(member.first, kindName(member.second));
    }
    // Refusing extra members is what keeps overlapping schemas apart: user_to_token, for example,
    // cannot slip through the message schema that has only user_to_id.
    for (const QString &name : params.keys()) {
        auto known = std::find_if(schema.begin(), schema.end(), [&](const auto &m) { return m.first == name; });
        if (known == schema.end())
            return QStringLiteral("unexpected parameter: %1").arg(name);
    }
    return QString();
}

// The sender states its identity three times in the parameters; each must agree with the
// envelope's token or with the account that token belongs to. An empty result means they do.
QString ApiRoutes::checkSender(const Call &call) const
{
    const QString uid = call.account.value("uid").toString();
    if (text(call.params, "userToken") != call.token)
        return QStringLiteral("userToken does not match the request token");
    if (text(call.params, "uid") != uid || text(call.params, "user_from_id") != uid)
        return QStringLiteral("sender id does not match the request token");
    return QString();
}

// A state stored by a request, as plan/StartPlay does, wins over the fixture's, which serves as
// the default.
QString ApiRoutes::stateOf(int planId) const
{
    return m_planStates.value(planId, m_fixtures.plan(planId).value("state").toString());
}

QJsonObject ApiRoutes::classRecord(const QJsonObject &classInfo) const
{
    // The class's progress is its first lesson not yet over (or its last lesson when all are).
    const QJsonArray plans = m_fixtures.plansOf(classInfo.value("courseId").toInt(), classInfo.value("classId").toInt());
    QString progress;
    // The name is stored before the state is tested, so the loop ends on the right lesson in both
    // cases: over, live, waiting gives the second; over, over gives the last. A class without
    // lessons gets an empty name.
    for (const QJsonValue &plan : plans) {
        progress = plan.toObject().value("sectionName").toString();
        if (stateOf(plan.toObject().value("planId").toInt()) != QLatin1String("over"))
            break;
    }
    return {{"classId", QString::number(classInfo.value("classId").toInt())},
            {"className", classInfo.value("className")},
            {"sectionNum", plans.size()},
            {"sectionName", progress}};
}

QJsonObject ApiRoutes::courseRecord(const QJsonObject &course) const
{
    QJsonArray classes;
    for (const QJsonValue &classId : course.value("classes").toArray())
        classes.append(classRecord(m_fixtures.classInfo(classId.toInt())));
    return {{"courseId", course.value("courseId")},
            {"courseName", course.value("courseName")},
            {"courseType", course.value("courseType")},
            {"courseImg", course.value("courseImg")},
            {"subname", course.value("subname")},
            {"classList", classes}};
}

// People and course type come from the course, the rest from the plan. A state other than live or
// over, an empty one included, gives status 1, whatever the lesson's date.
QJsonObject ApiRoutes::sectionRecord(const QJsonObject &plan) const
{
    const QJsonObject course = m_fixtures.course(plan.value("courseId").toInt());
    const QString state = stateOf(plan.value("planId").toInt());
    // 1 may be entered (from its day on), 2 in class, 4 over.
    const int status = state == QLatin1String("live") ? 2 : state == QLatin1String("over") ? 4 : 1;
    return {{"planId", plan.value("planId")},
            {"sectionName", plan.value("sectionName")},
            {"sectionDesc", plan.value("sectionDesc")},
            {"teacherId", course.value("lecturerId")},
            {"teacherName", course.value("teacherName")},
            {"adminId", course.value("adminId")},
            {"adminName", course.value("adminName")},
            {"courseType", course.value("courseType")},
            {"startTime", plan.value("startTime")},
            {"status", status},
            {"totalTime", plan.value("minutes")}};
}

QJsonObject ApiRoutes::calendarLesson(const QJsonObject &plan) const
{
    const QJsonObject course = m_fixtures.course(plan.value("courseId").toInt());
    const QJsonObject classInfo = m_fixtures.classInfo(plan.value("classId").toInt());
    const QString state = stateOf(plan.value("planId").toInt());
    // Only the date part counts, so a lesson due later today can already be started.
    const QDate day = QDate::fromString(plan.value("startTime").toString().left(10), QStringLiteral("yyyy-MM-dd"));
    // The lesson panel's button: type 1 start, 2 continue, 4 not yet (disabled), 5 over (shows the status text).
    QString type = QStringLiteral("1"), status = QStringLiteral("开始上课");
    // State is tested before the date: a lesson started ahead of its day shows as continuing, not
    // as disabled.
    if (state == QLatin1String("live")) {
        type = QStringLiteral("2");
        status = QStringLiteral("继续上课");
    } else if (state == QLatin1String("over")) {
        type = QStringLiteral("5");
        status = QStringLiteral("已结束");
    } else if (day > QDate::currentDate()) {
        type = QStringLiteral("4");
        status = QStringLiteral("未开始");
    }
    // A fixture plan may fix its button outright. This comes last so that it overrides state and
    // date alike; with calendarType but no calendarStatus the text is empty.
    if (plan.contains("calendarType")) {
        type = plan.value("calendarType").toString();
        status = plan.value("calendarStatus").toString();
    }
    auto digits = [](const QJsonValue &value) { return QString::number(value.toInt()); };
    return {{"course_id", digits(plan.value("courseId"))},
            {"class_id", digits(plan.value("classId"))},
            {"plan_id", digits(plan.value("planId"))},
            {"start_time", plan.value("startTime")},
            {"thumb", course.value("courseImg")},
            {"title", course.value("courseName")},
            {"class_name", classInfo.value("className")},
            {"userTotal", QString::number(classInfo.value("students").toArray().size())},
            {"num", QString::number(m_fixtures.plansOf(plan.value("courseId").toInt(), plan.value("classId").toInt()).size())},
            {"section_name", plan.value("sectionName")},
            {"sectionDescipt", plan.value("sectionDesc")},
            {"status", status},
            {"type", type},
            {"course_type", digits(course.value("courseType"))}};
}

QString ApiRoutes::pageOf(const QString &title, const QStringList &items) const
{
    QString body;
    for (const QString &item : items)
        body += QStringLiteral("<li>%1</li>").arg(item.toHtmlEscaped());
    // Both values go in with one arg() call, so a "%2" inside the title stays as it is instead of
    // being taken for the list's place.
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                          "<body><h1>%1</h1><ul id=\"items\">%2</ul></body></html>")
        .arg(title.toHtmlEscaped(), body);
}

// handle() calls a handler or page only after the parameters matched one of the route's schemas,
// so the bodies below read members without checking presence or kind again.
void ApiRoutes::addRoutes()
{
    const Kind N = Kind::Number, T = Kind::Text;

    Route version;
    version.needsToken = false;
    version.schemas = {{{"major", N}, {"minor", N}, {"patch", N}}};
    version.handler = [this](const Call &) { return ok(m_fixtures.versionRecord()); };
    m_routes.insert("version/pc", version);

    Route login;
    login.needsToken = false;
    login.schemas = {{{"name", T}, {"password", T}, {"streamInfo", T}}, {{"name", T}, {"token", T}, {"streamInfo", T}}};
    login.handler = [this](const Call &call) {
        const QJsonObject account = m_fixtures.accountByName(text(call.params, "name"));
        // The schemas allow either password or token, never both, so one test tells the two forms
        // of login apart.
        const bool byPassword = call.params.contains("password");
        if (account.isEmpty() ||
            (byPassword ? account.value("password") != call.params.value("password")
                        : account.value("token") != call.params.value("token")))
            return refuse(1, QStringLiteral("用户名或密码错误"));
        QJsonObject result{{"name", account.value("name")},   {"mobile", account.value("mobile")},
                           {"uid", account.value("uid")},     {"token", account.value("token")},
                           {"large", account.value("large")}, {"medium", account.value("medium")},
                           {"small", account.value("small")}, {"copyUrl", account.value("copyUrl")},
                           {"imgHost", account.value("imgHost")}, {"types", account.value("types")}};
        if (text(call.params, "streamInfo") == QLatin1String("yes"))
            result.insert("streamInfo", QJsonObject{{"server", m_options.rtmpUrl}, {"stream", account.value("streamKey")}});
        return ok(result);
    };
    m_routes.insert("login", login);

    Route courseName;
    courseName.schemas = {{{"planId", N}}};
    courseName.handler = [this](const Call &call) {
        const QJsonObject plan = m_fixtures.plan(num(call.params, "planId"));
        if (plan.isEmpty())
            return refuse(2, QStringLiteral("课程不存在"));
        return ok(QJsonObject{{"courseName", m_fixtures.course(plan.value("courseId").toInt()).value("courseName")},
                              {"className", m_fixtures.classInfo(plan.value("classId").toInt()).value("className")},
                              {"sectionName", plan.value("sectionName")}});
    };
    m_routes.insert("course/getname", courseName);

    Route studentList;
    studentList.schemas = {{{"courseId", N}, {"classId", N}}};
    studentList.handler = [this](const Call &call) {
        const QJsonObject classInfo = m_fixtures.classInfo(num(call.params, "classId"));
        if (classInfo.isEmpty() || classInfo.value("courseId").toInt() != num(call.params, "courseId"))
            return refuse(2, QStringLiteral("班级不存在"));
        QJsonArray students;
        for (const QJsonValue &value : m_fixtures.studentsOfClass(num(call.params, "classId"))) {
            const QJsonObject student = value.toObject();
            students.append(QJsonObject{{"uid", student.value("uid")}, {"name", student.value("name")},
                                        {"thumb", student.value("small")}});
        }
        return ok(students);
    };
    studentList.page = [this](const Call &call) {
        QStringList names;
        for (const QJsonValue &student : m_fixtures.studentsOfClass(num(call.params, "classId")))
            names << student.toObject().value("name").toString();
        return pageOf(QStringLiteral("students"), names);
    };
    m_routes.insert("course/student", studentList);

    // Wraps a route around one lesson: it finds the id under whichever of three names the schema
    // uses, refuses unknown lessons with code 2, and calls the body only with an id that exists.
    auto planRoute = [this](Schema schema, std::function<QJsonObject(const Call &, int planId)> body) {
        Route route;
        route.schemas = {schema};
        // body is captured by value because the handler outlives this function's call; a reference
        // would dangle once the route is registered.
        route.handler = [this, body](const Call &call) {
            const int planId = call.params.contains("planId")   ? num(call.params, "planId")
                               : call.params.contains("fkPlan") ? num(call.params, "fkPlan")
                                                                : num(call.params, "plan_id");
            if (m_fixtures.plan(planId).isEmpty())
                return refuse(2, QStringLiteral("课程不存在"));
            return body(call, planId);
        };
        return route;
    };

    m_routes.insert("gift/getGiftList", planRoute({{"fkPlan", N}, {"teacherId", N}}, [this](const Call &, int planId) {
        return ok(QJsonObject{{"giftSum", QString::number(m_fixtures.giftSum(planId))}});
    }));

    // Starting and ending a lesson are answered by their code alone; they move the lesson's state on.
    m_routes.insert("plan/check", planRoute({{"planId", N}, {"uid", T}}, [](const Call &, int) { return ok(); }));
    // The earlier state is not looked at, so a lesson that is over becomes live again.
    // sectionRecord() then reports status 2 for it.
    m_routes.insert("plan/StartPlay", planRoute({{"planId", N}}, [this](const Call &, int planId) {
        m_planStates[planId] = QStringLiteral("live");
        return ok();
    }));
    // The lesson's speaking-student stream: not the teacher's own push stream, which the pull
    // would bring back into the picture (and which a student could not publish to besides).
    m_routes.insert("play/stream", planRoute({{"planId", N}}, [this](const Call &, int planId) {
        return ok(QJsonObject{{"url", m_options.rtmpUrl}, {"stream", QStringLiteral("speak-%1").arg(planId)}});
    }));
    m_routes.insert("plan/copyUrl", planRoute({{"planId", N}}, [this](const Call &, int planId) {
        return ok(QJsonObject{{"url", QStringLiteral("%1/play/%2").arg(m_base).arg(planId)}});
    }));
    m_routes.insert("plan/ClosePlay", planRoute({{"planId", N}, {"uid", T}, {"token", T}}, [this](const Call &call, int planId) {
        // The token is sent as a parameter too and must equal the envelope's; on a mismatch the
        // lesson keeps its state.
        if (text(call.params, "token") != call.token)
            return refuse(1002, QStringLiteral("invalid token"));
        m_planStates[planId] = QStringLiteral("over");
        return ok();
    }));

    Route myCourses;
    myCourses.schemas = {{{"teacherId", T}, {"page", N}, {"length", N}, {"type", N}, {"sort", N}, {"keywords", T}, {"status", N}},
                         {{"user_from_id", T}, {"userToken", T}}};
    myCourses.handler = [this](const Call &call) {
        const QJsonArray courses = m_fixtures.coursesOfLecturer(call.account.value("uid").toString());
        const bool byToken = call.params.contains("userToken");
        if (byToken && text(call.params, "userToken") != call.token)
            return refuse(1002, QStringLiteral("invalid token"));
        // These counts cover all the lecturer's courses, before the type and keyword filters,
        // while the list's totals below count only what passed them.
        QJsonObject nums{{"livingNum", 0}, {"recordNum", 0}, {"underNum", 0}, {"total", courses.size()}};
        // Indexed by courseType. Slot 0 is null, so the range test in the loop must stay ahead of
        // the lookup.
        const char *const countOf[] = {nullptr, "livingNum", "recordNum", "underNum"};
        QJsonArray filtered;
        const QString keywords = text(call.params, "keywords");
        for (const QJsonValue &value : courses) {
            const QJsonObject course = value.toObject();
            const int type = course.value("courseType").toInt();
            if (type >= 1 && type <= 3)
                nums.insert(countOf[type], nums.value(countOf[type]).toInt() + 1);
            // Type 0 and empty keywords each mean no filter. The token form has no keywords
            // member, which reads as empty, so it keeps every course.
            if ((byToken || num(call.params, "type") == 0 || type == num(call.params, "type")) &&
                (keywords.isEmpty() || course.value("courseName").toString().contains(keywords, Qt::CaseInsensitive)))
                filtered.append(courseRecord(course));
        }
        const int pageNumber = byToken ? 1 : qMax(1, num(call.params, "page"));
        // Length is at least 1 because it divides below. Seven matches at length 3 give (7 + 2) /
        // 3 = 3 pages, the last with one course; no matches give 0 pages.
        const int length = byToken ? qMax(1, filtered.size()) : qMax(1, num(call.params, "length"));
        const QJsonObject list{{"page", QString::number(pageNumber)},
                               {"totalPage", (filtered.size() + length - 1) / length},
                               {"totalSize", QString::number(filtered.size())},
                               {"data", page(filtered, pageNumber, length)}};
        return ok(QJsonObject{{"nums", nums}, {"list", list}});
    };
    m_routes.insert("teacher/PcCourseList", myCourses);

    Route sections;
    sections.schemas = {{{"teacherId", N}, {"lecturerId", N}, {"classId", N}, {"courseId", N}}};
    sections.handler = [this](const Call &call) {
        QJsonArray lessons;
        for (const QJsonValue &plan : m_fixtures.plansOf(num(call.params, "courseId"), num(call.params, "classId")))
            lessons.append(sectionRecord(plan.toObject()));
        return ok(QJsonObject{{"data", lessons}});
    };
    m_routes.insert("teacher/plans", sections);

    Route students;
    students.schemas = {{{"teacherId", N}, {"page", N}, {"length", N}, {"classId", N}, {"courseId", N}}};
    students.handler = [this](const Call &call) {
        QJsonArray all;
        for (const QJsonValue &value : m_fixtures.studentsOfClass(num(call.params, "classId"))) {
            const QJsonObject student = value.toObject();
            all.append(QJsonObject{{"userId", student.value("uid")},       {"userName", student.value("name")},
                                   {"sex", student.value("sex")},          {"mobile", student.value("mobile")},
                                   {"address", student.value("address")}, {"startTime", student.value("signup")}});
        }
        const int pageNumber = qMax(1, num(call.params, "page"));
        const int length = qMax(1, num(call.params, "length"));
        return ok(QJsonObject{{"page", QString::number(pageNumber)},
                              {"totalPage", (all.size() + length - 1) / length},
                              {"total", all.size()},
                              {"data", page(all, pageNumber, length)}});
    };
    m_routes.insert("teacher/students", students);

    // One month of the teacher's lessons, by day of the month ("5", never "05"); days without lessons are left out.
    Route planList;
    planList.schemas = {{{"teacherId", T}, {"year", N}, {"month", N}}};
    planList.handler = [this](const Call &call) {
        QJsonObject days;
        for (const QJsonValue &value : m_fixtures.plansInMonth(num(call.params, "year"), num(call.params, "month"))) {
            const QJsonObject plan = value.toObject();
            const QJsonObject course = m_fixtures.course(plan.value("courseId").toInt());
            if (QString::number(course.value("lecturerId").toInt()) != text(call.params, "teacherId"))
                continue;
            // Characters 8 and 9 of the start time are the day; going through toInt() drops a
            // leading zero, so "05" becomes "5".
            const QString day = QString::number(plan.value("startTime").toString().mid(8, 2).toInt());
            // value() hands out copies, so the day's lessons are read, extended and written back.
            // On the day's first lesson the missing entry reads as an empty array.
            QJsonArray lessons = days.value(day).toObject().value("data").toArray();
            lessons.append(calendarLesson(plan));
            days.insert(day, QJsonObject{{"flag", 1}, {"data", lessons}});
        }
        return ok(days);
    };
    m_routes.insert("course/PlanList", planList);

    Route userInfo;
    userInfo.schemas = {{{"uid", T}}};
    userInfo.handler = [this](const Call &call) {
        const QString uid = text(call.params, "uid");
        // Students are tried first, so an id known both as student and as account answers as the
        // student. The display name sits under name for students and realName for accounts.
        const QJsonObject student = m_fixtures.student(uid);
        if (!student.isEmpty())
            return ok(QJsonObject{{"realName", student.value("name")}, {"thumbMed", student.value("medium")},
                                  {"mobile", student.value("mobile")}});
        const QJsonObject account = m_fixtures.accountByUid(uid);
        if (account.isEmpty())
            return refuse(2, QStringLiteral("用户不存在"));
        return ok(QJsonObject{{"realName", account.value("realName")}, {"thumbMed", account.value("medium")},
                              {"mobile", account.value("mobile")}});
    };
    // The key keeps its leading slash since handle() looks up whatever follows the prefix: with
    // secondPath "api/", the request path "/api//user/UserBasicInfo" leads here, and one with a
    // single slash does not.
    m_routes.insert("/user/UserBasicInfo", userInfo);

    // Server pages.
    Route courseListPage;
    courseListPage.schemas = {{{"teacherId", T}, {"page", T}, {"length", T}}};
    // A route with a page and no handler replies in HTML whatever the Accept header says, and its
    // refusals after the method check are pages too.
    courseListPage.page = [this](const Call &call) {
        QStringList names;
        for (const QJsonValue &course : m_fixtures.coursesOfLecturer(text(call.params, "teacherId")))
            names << course.toObject().value("courseName").toString();
        return pageOf(QStringLiteral("courses"), names);
    };
    m_routes.insert("course/getteachercourselist", courseListPage);

    Route myStudentsPage;
    myStudentsPage.schemas = {{{"uid", T}}};
    myStudentsPage.page = [this](const Call &) { return pageOf(QStringLiteral("my students"), {}); };
    m_routes.insert("course/Mystudents", myStudentsPage);

    Route myMessagesPage;
    myMessagesPage.schemas = {{{"userToId", T}}};
    myMessagesPage.page = [this](const Call &) { return pageOf(QStringLiteral("my messages"), {}); };
    m_routes.insert("course/Mymessages", myMessagesPage);

    Route chatPage;
    chatPage.schemas = {{{"planId", N}, {"classId", N}}};
    // An unknown lesson is not refused here; it gives a list with one empty entry.
    chatPage.page = [this](const Call &call) {
        return pageOf(QStringLiteral("chat room"), {m_fixtures.plan(num(call.params, "planId")).value("sectionName").toString()});
    };
    m_routes.insert("course/comment", chatPage);

    // Questions and answers are in quizroutes.cpp.

    // Announcements.
    m_routes.insert("announcement/GetAnnouncement", planRoute({{"fkPlan", N}}, [this](const Call &, int planId) {
        // contains() decides, not the text: a withdrawn announcement is stored as empty text and
        // must hide the fixture's.
        const QString content = m_announcements.contains(planId) ? m_announcements.value(planId) : m_fixtures.announcement(planId);
        return ok(QJsonObject{{"content", content}});
    }));

    Route announcement;
    // With content the call publishes, without it withdraws; the status must agree, so status 2
    // with content is refused with code 3.
    announcement.schemas = {{{"status", N}, {"fkPlan", N}, {"content", T}}, {{"status", N}, {"fkPlan", N}}};
    announcement.handler = [this](const Call &call) {
        const int status = num(call.params, "status");
        const bool update = call.params.contains("content");
        if ((update && status != 1) || (!update && status != 2))
            return refuse(3, QStringLiteral("status must be 1 with content, 2 without"));
        if (m_fixtures.plan(num(call.params, "fkPlan")).isEmpty())
            return refuse(2, QStringLiteral("课程不存在"));
        // Withdrawing stores an empty text rather than removing the entry; removal would bring the
        // fixture's announcement back.
        m_announcements[num(call.params, "fkPlan")] = update ? text(call.params, "content") : QString();
        return ok();
    };
    m_routes.insert("announcement/Announcement", announcement);
}

void ApiRoutes::addMessageRoutes()
{
    const Kind N = Kind::Number, T = Kind::Text;
    const Schema sender{{"uid", T}, {"user_from_id", T}, {"userToken", T}};
    const Schema common = sender + Schema{{"plan_id", N}, {"type", N}, {"content", T}};

    // Which codes go with which shape of message.
    const QList<int> toClass{1, 1010, 1016, 1017, 1019, 1020, 1022};
    const QList<int> toStudent{6, 700, 1004, 1014};

    Route message;
    // Three shapes: to the class without a target, to a student by id and token, and to a user by
    // id alone. Since schemas match exactly, a token never comes without an id.
    message.schemas = {common, common + Schema{{"user_to_id", T}, {"user_to_token", T}}, common + Schema{{"user_to_id", T}}};
    // The code lists are copied into the handler because they are locals, gone by the time a
    // message arrives.
    message.handler = [this, toClass, toStudent](const Call &call) {
        const QString senderError = checkSender(call);
        if (!senderError.isEmpty())
            return refuse(1002, senderError);
        const int type = num(call.params, "type");
        const bool hasToken = call.params.contains("user_to_token");
        const bool hasTarget = call.params.contains("user_to_id");
        // Type 1016 fits only without a target, type 6 only with id and token, and type 100 only
        // with an id and no token.
        const bool fits = (!hasTarget && toClass.contains(type)) || (hasToken && toStudent.contains(type)) ||
                          (hasTarget && !hasToken && type == 100);
        if (!fits)
            return refuse(3, QStringLiteral("type %1 does not fit the members of the message").arg(type));
        if (m_fixtures.plan(num(call.params, "plan_id")).isEmpty())
            return refuse(2, QStringLiteral("课程不存在"));
        return ok();
    };
    m_routes.insert("message/add", message);
}

// record must not be null. It is filled step by step, so its members show how far a request came:
// a 404 or 405 adds no verified, token or params.
HttpResponse ApiRoutes::handle(const HttpRequest &request, QJsonObject *record)
{
    const QString prefix = QLatin1Char('/') + m_options.secondPath;
    // A path outside the prefix, or the bare prefix, becomes empty and ends in the 404 below.
    const QString path = request.path.startsWith(prefix) ? request.path.mid(prefix.size()) : QString();
    const bool wantsHtml = request.header("accept").contains("text/html");

    QJsonObject cookies;
    const auto cookieMap = request.cookies();
    for (auto it = cookieMap.begin(); it != cookieMap.end(); ++it)
        cookies.insert(it.key(), it.value());
    record->insert("path", path.isEmpty() ? request.path : path);
    record->insert("method", request.method);
    record->insert("contentType", QString::fromLatin1(request.header("content-type")));
    record->insert("accept", QString::fromLatin1(request.header("accept")));
    record->insert("cookies", cookies);

    // Every reply after the method check leaves through here, so the recorded code and errMsg
    // match what was sent.
    auto answer = [&](const QJsonObject &reply, bool asPage, const QString &html = QString()) {
        record->insert("code", reply.value("code").toInt());
        record->insert("errMsg", reply.value("errMsg").toString());
        record->insert("html", asPage);
        if (asPage) {
            // A refusal comes without html, so its errMsg is shown on an error page instead.
            const QString page = html.isEmpty() ? pageOf(QStringLiteral("error"), {reply.value("errMsg").toString()}) : html;
            return HttpResponse::html(QString(page).replace(QLatin1String("{base}"), m_base));
        }
        QByteArray body = QJsonDocument(reply).toJson(QJsonDocument::Compact);
        // Replacing in the serialised text reaches {base} at whatever depth of the reply it
        // stands.
        return HttpResponse::json(body.replace("{base}", m_base.toUtf8()));
    };

    const auto route = m_routes.constFind(path);
    // The 404 and 405 replies are JSON even for a browser, since asPage is worked out only after
    // them.
    if (path.isEmpty() || route == m_routes.constEnd()) {
        record->insert("code", 404);
        return HttpResponse::json(QJsonDocument(refuse(404, QStringLiteral("no such path"))).toJson(QJsonDocument::Compact), 404);
    }
    if (request.method != QLatin1String("POST")) {
        record->insert("code", 405);
        return HttpResponse::json(QJsonDocument(refuse(405, QStringLiteral("POST only"))).toJson(QJsonDocument::Compact), 405);
    }
    // With both a handler and a page, the Accept header decides; a route with only a handler
    // answers in JSON even when HTML is asked for.
    const bool asPage = !route->handler || (route->page && wantsHtml);

    const Envelope envelope = checkEnvelope(request.body, m_options.salt);
    // Recorded before the verdict is acted on, so a refused envelope can still be inspected in the
    // record.
    record->insert("verified", envelope.ok);
    record->insert("token", envelope.token);
    record->insert("params", envelope.params);
    record->insert("time", envelope.time);
    if (!envelope.ok)
        return answer(refuse(envelope.code, envelope.errMsg), asPage);

    Call call;
    call.params = envelope.params;
    call.token = envelope.token;
    call.account = m_fixtures.accountByToken(envelope.token);
    if (route->needsToken && call.account.isEmpty())
        return answer(refuse(1002, QStringLiteral("invalid token")), asPage);
    // A planned failure is used once, as take() removes it. It waits behind the envelope and token
    // checks, so a request refused by those leaves it in place, and it goes ahead of the schema
    // check.
    if (m_failures.contains(path)) {
        const QPair<int, QString> failure = m_failures.take(path);
        return answer(refuse(failure.first, failure.second), asPage);
    }

    QString schemaError;
    // One matching schema is enough. If none matches, the first schema's error is reported: login
    // with name and token but no streamInfo says "missing parameter: password". A route without
    // schemas accepts whatever it is sent.
    for (const Schema &schema : route->schemas) {
        const QString error = checkSchema(call.params, schema);
        if (error.isEmpty()) {
            schemaError.clear();
            break;
        }
        if (schemaError.isEmpty())
            schemaError = error;
    }
    if (!schemaError.isEmpty())
        return answer(refuse(1003, schemaError), asPage);

    if (asPage)
        return answer(ok(), true, route->page(call));
    QJsonObject reply = route->handler(call);
    // An edit changes one finished reply and is then gone. It runs after the handler, so state
    // changes stand, and before answer(), so the record shows the edited code. Page replies return
    // above and leave the edit waiting.
    if (m_edits.contains(path))
        reply = m_edits.take(path)(reply);
    return answer(reply, false);
}

} // namespace standin
