// The request catalogue: each operation fills its parameter map with the names and JSON kinds of
// the wire format, takes its path's URL and hands both to the transport.

#include "tqhttpfnc.h"

#include "sharedholders.h"
#include "tqglobalvalue.h"

// Account and version: these go out before (or instead of) a stored token.

QJsonObject TQHttpFnc::GetVersionInfo(int major, int minor, int patch, QString &error)
{
    // The three parts stay separate numbers, not one dotted string: version 2.5.1 goes out as
    // major 2, minor 5, patch 1.
    const Params params{{"major", major}, {"minor", minor}, {"patch", patch}};
    return postSync(TQGlobalValue::GetVersionInfoUrl(), QString(), params, error);
}

QJsonObject TQHttpFnc::Login(const QString &name, const QString &password, QString &error)
{
    const Params params{{"name", name}, {"password", password}, {"streamInfo", "yes"}};
    return postSync(TQGlobalValue::GetLoginUrl(), QString(), params, error);
}

// Must send the same map as the overload that returns its reply, or the two logins would differ on
// the wire. The callback is moved on, so it can't be used after this call.
void TQHttpFnc::Login(const QString &name, const QString &password, Callback callback)
{
    const Params params{{"name", name}, {"password", password}, {"streamInfo", "yes"}};
    postAsync(TQGlobalValue::GetLoginUrl(), QString(), params, std::move(callback));
}

// Goes to the same URL as Login, with the key token in place of password. That token is the
// caller's, not the one TQGlobalValue holds, so it travels in the map and the transport's token
// argument stays empty.
QJsonObject TQHttpFnc::LoginByToken(const QString &name, const QString &token, QString &error)
{
    const Params params{{"name", name}, {"token", token}, {"streamInfo", "yes"}};
    return postSync(TQGlobalValue::GetLoginUrl(), QString(), params, error);
}

// Lesson.

QJsonObject TQHttpFnc::GetCourseInfo(int planId, QString &error)
{
    // The token is fetched anew on each call, so one stored since the last request is picked up
    // without any reset here.
    return postSync(TQGlobalValue::GetCourseInfoUrl(), TQGlobalValue::GetToken(), {{"planId", planId}}, error);
}

void TQHttpFnc::GetCourseInfo(int planId, Callback callback)
{
    postAsync(TQGlobalValue::GetCourseInfoUrl(), TQGlobalValue::GetToken(), {{"planId", planId}}, std::move(callback));
}

// The same URL and keys also serve LoadStudentListPage, so a renamed key has to change there and
// in both overloads here.
QJsonObject TQHttpFnc::GetStudentList(int courseId, int classId, QString &error)
{
    const Params params{{"courseId", courseId}, {"classId", classId}};
    return postSync(TQGlobalValue::GetStudentListUrl(), TQGlobalValue::GetToken(), params, error);
}

void TQHttpFnc::GetStudentList(int courseId, int classId, Callback callback)
{
    const Params params{{"courseId", courseId}, {"classId", classId}};
    postAsync(TQGlobalValue::GetStudentListUrl(), TQGlobalValue::GetToken(), params, std::move(callback));
}

// The plan goes under fkPlan here, as in the announcement calls, and not under planId as in
// BeginClass.
void TQHttpFnc::GetGiftList(int fkPlan, int teacherId, Callback callback)
{
    const Params params{{"fkPlan", fkPlan}, {"teacherId", teacherId}};
    postAsync(TQGlobalValue::GetGiftListUrl(), TQGlobalValue::GetToken(), params, std::move(callback));
}

QJsonObject TQHttpFnc::CheckBeginClass(int planId, QString &error)
{
    const Params params{{"planId", planId}, {"uid", TQGlobalValue::GetUid()}};
    return postSync(TQGlobalValue::GetCheckBeginClassUrl(), TQGlobalValue::GetToken(), params, error);
}

QJsonObject TQHttpFnc::BeginClass(int planId, QString &error)
{
    return postSync(TQGlobalValue::GetBeginClassUrl(), TQGlobalValue::GetToken(), {{"planId", planId}}, error);
}

void TQHttpFnc::BeginClass(int planId, Callback callback)
{
    postAsync(TQGlobalValue::GetBeginClassUrl(), TQGlobalValue::GetToken(), {{"planId", planId}}, std::move(callback));
}

QJsonObject TQHttpFnc::GetPlayStream(int planId, QString &error)
{
    return postSync(TQGlobalValue::GetPlayStreamUrl(), TQGlobalValue::GetToken(), {{"planId", planId}}, error);
}

void TQHttpFnc::GetPlayStream(int planId, Callback callback)
{
    postAsync(TQGlobalValue::GetPlayStreamUrl(), TQGlobalValue::GetToken(), {{"planId", planId}}, std::move(callback));
}

void TQHttpFnc::GetCopyUrl(int planId, Callback callback)
{
    // The qualifier matters: this method shares its name with the URL getter, and an unqualified
    // GetCopyUrl would find the method itself.
    postAsync(TQGlobalValue::GetCopyUrl(), TQGlobalValue::GetToken(), {{"planId", planId}}, std::move(callback));
}

QJsonObject TQHttpFnc::EndClass(int planId, QString &error)
{
    // One read serves both uses, so the token in the map and the one given to the transport can't
    // differ.
    const QString token = TQGlobalValue::GetToken();
    const Params params{{"planId", planId}, {"uid", TQGlobalValue::GetUid()}, {"token", token}};
    return postSync(TQGlobalValue::GetEndClassUrl(), token, params, error);
}

// Courses, lessons, students and users.

void TQHttpFnc::GetMyCourseList(int page, Callback callback, int length, int type, int sort, QString keywords,
                                int status)
{
    // Every filter is sent, also an empty keywords or a zero type. The paging values are numbers
    // here, whereas LoadCourseListPage sends them as strings.
    const Params params{{"teacherId", TQGlobalValue::GetUid()}, {"page", page},   {"length", length},
                        {"type", type},  {"sort", sort}, {"keywords", keywords}, {"status", status}};
    postAsync(TQGlobalValue::GetMyCourselistUrl(), TQGlobalValue::GetToken(), params, std::move(callback));
}

// Same URL as the paged overload but other keys: no paging or filters, the uid under user_from_id,
// and the token both in the map and for the transport.
void TQHttpFnc::GetMyCourseList(Callback callback)
{
    const QString token = TQGlobalValue::GetToken();
    const Params params{{"user_from_id", TQGlobalValue::GetUid()}, {"userToken", token}};
    postAsync(TQGlobalValue::GetMyCourselistUrl(), token, params, std::move(callback));
}

// teacherId is a constant 0 and the person is named by lecturerId, so the uid from TQGlobalValue
// plays no part.
void TQHttpFnc::GetCourseSection(int lecturerId, int courseId, int classId, Callback callback)
{
    const Params params{{"teacherId", 0}, {"lecturerId", lecturerId}, {"classId", classId}, {"courseId", courseId}};
    postAsync(TQGlobalValue::GetCourseSectionUrl(), TQGlobalValue::GetToken(), params, std::move(callback));
}

// page stands between courseId and classId and all three are int, so swapped arguments compile:
// (7, 1, 3) means course 7, page 1, class 3.
void TQHttpFnc::GetStudentInfo(int courseId, int page, int classId, Callback callback, int length)
{
    const Params params{{"teacherId", 0},      {"page", page},         {"length", length},
                        {"classId", classId}, {"courseId", courseId}};
    postAsync(TQGlobalValue::GetStudentInfoUrl(), TQGlobalValue::GetToken(), params, std::move(callback));
}

// year and month go out as passed, with no range check or shift, so the caller must already count
// months as the server does.
void TQHttpFnc::GetPlanList(int year, int month, Callback callback)
{
    const Params params{{"teacherId", TQGlobalValue::GetUid()}, {"year", year}, {"month", month}};
    postAsync(TQGlobalValue::GetPlanListUrl(), TQGlobalValue::GetToken(), params, std::move(callback));
}

QJsonObject TQHttpFnc::GetUserInfo(const QString &uid, QString &error)
{
    return postSync(TQGlobalValue::GetUserInfoUrl(), TQGlobalValue::GetToken(), {{"uid", uid}}, error);
}

void TQHttpFnc::GetUserInfo(const QString &uid, Callback callback)
{
    postAsync(TQGlobalValue::GetUserInfoUrl(), TQGlobalValue::GetToken(), {{"uid", uid}}, std::move(callback));
}

// Questions and answers.

QJsonObject TQHttpFnc::GetPlanExam(int planId, QString &error)
{
    const Params params{{"planId", planId}, {"uid", TQGlobalValue::GetUid()}};
    return postSync(TQGlobalValue::GetPlanExamUrl(), TQGlobalValue::GetToken(), params, error);
}

void TQHttpFnc::GetPlanExam(int planId, Callback callback)
{
    const Params params{{"planId", planId}, {"uid", TQGlobalValue::GetUid()}};
    postAsync(TQGlobalValue::GetPlanExamUrl(), TQGlobalValue::GetToken(), params, std::move(callback));
}

// The value that GetPlanExam sends as uid goes under userId here and in AddQuestionLog; the key
// belongs to the request.
void TQHttpFnc::GetQuestionType(int type, Callback callback)
{
    const Params params{{"userId", TQGlobalValue::GetUid()}, {"type", type}};
    postAsync(TQGlobalValue::GetQuestionTypeUrl(), TQGlobalValue::GetToken(), params, std::move(callback));
}

// The plan is not a parameter: GetCurrentPlanId is read at the moment of the call, so the current
// plan must be set before it.
void TQHttpFnc::GetQuestionId(int phraseId, const QString &answerRight, Callback callback)
{
    const Params params{{"phraseId", phraseId}, {"planId", GetCurrentPlanId()}, {"answerRight", answerRight}};
    postAsync(TQGlobalValue::GetQuestionIdUrl(), TQGlobalValue::GetToken(), params, std::move(callback));
}

// data stays a nested JSON array. User and plan are filled in here, so the caller supplies just
// the question and its records.
void TQHttpFnc::AddQuestionLog(int questionId, const QJsonArray &data, Callback callback)
{
    const Params params{{"userId", TQGlobalValue::GetUid()},
                        {"planId", GetCurrentPlanId()},
                        {"questionId", questionId},
                        {"data", data}};
    postAsync(TQGlobalValue::GetAddQuestionLogUrl(), TQGlobalValue::GetToken(), params, std::move(callback));
}

// Neither question nor plan goes beside the array, so whatever links an answer to them has to be
// inside data.
void TQHttpFnc::AddAnswerLog(const QJsonArray &data, Callback callback)
{
    postAsync(TQGlobalValue::GetAddAnswerLogUrl(), TQGlobalValue::GetToken(), {{"data", data}}, std::move(callback));
}

// Announcements: update and delete share one path and differ by "status".

void TQHttpFnc::GetAnnoucement(int fkPlan, Callback callback)
{
    postAsync(TQGlobalValue::GetAnnoucementUrl(), TQGlobalValue::GetToken(), {{"fkPlan", fkPlan}}, std::move(callback));
}

// The getter named for deletion is right here: status 1 with a content makes the request an
// update, while status 2 would delete.
void TQHttpFnc::UpdateAnnoucement(int fkPlan, const QString &content, Callback callback)
{
    const Params params{{"status", 1}, {"fkPlan", fkPlan}, {"content", content}};
    postAsync(TQGlobalValue::GetDelAnnoucementUrl(), TQGlobalValue::GetToken(), params, std::move(callback));
}

void TQHttpFnc::DelAnnoucement(int fkPlan, Callback callback)
{
    const Params params{{"status", 2}, {"fkPlan", fkPlan}};
    postAsync(TQGlobalValue::GetDelAnnoucementUrl(), TQGlobalValue::GetToken(), params, std::move(callback));
}
