// The course records: how each kind of value is read, how lists are read, and the three requests
// with their busy tags against the stand-in server.

#include "coursestest.h"

#include <api/tqhttpfnc.h>
#include <courses/coursedata.h>
#include <courses/jsonreaders.h>

#include <QJsonDocument>

namespace {

QJsonValue json(const char *text)
{
    // One JSON value from its text ("missing" gives an undefined value).
    if (QByteArray(text) == "missing")
        return QJsonValue(QJsonValue::Undefined);
    // fromJson() accepts only an array or an object at the top, so the text is wrapped in
    // brackets: 2 becomes [2], and the first element is taken. Text that does not parse gives an
    // empty array and so an undefined value.
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().first();
}

} // namespace

class TestCourseData : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void accessorKinds_data();
    void accessorKinds();
    void elementAccessors();
    void namesAreBounded_data();
    void namesAreBounded();
    void listReading_data();
    void listReading();
    void compareStartDate_data();
    void compareStartDate();
    void courseListRequest();
    void busyTagRefusesSecondRequest();
    void failureKeepsEarlierData();
    void missingMembersAreZeros();
    void repliesLongerThanTheirPage_data();
    void repliesLongerThanTheirPage();
    void sectionAndStudentRequests();

private:
    // One server serves the whole run. init() clears its record of requests before each test and
    // each data row, so the counts asked of requestsTo() start from zero.
    coursestest::Server m_server;
};

void TestCourseData::initTestCase()
{
    QString error;
    // A failed check in initTestCase() makes Qt Test skip the remaining tests, so none runs
    // without a server.
    QVERIFY2(m_server.start(&error), qPrintable(error));
}

void TestCourseData::init() { m_server.clear(); }

void TestCourseData::accessorKinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");   // the result as text
    QTest::newRow("number: integer") << "number" << "2" << "2";
    // A fraction is not rounded and digits in quotes are not converted: the number reader takes
    // integers only and gives 0 for the rest.
    QTest::newRow("number: fraction") << "number" << "2.5" << "0";
    QTest::newRow("number: digits text") << "number" << "\"2\"" << "0";
    QTest::newRow("number: missing") << "number" << "missing" << "0";
    QTest::newRow("number: negative") << "number" << "-3" << "-3";
    QTest::newRow("number as text: integer") << "numberText" << "12" << "12";
    QTest::newRow("number as text: missing") << "numberText" << "missing" << "0";
    QTest::newRow("number as text: text") << "numberText" << "\"12\"" << "0";
    QTest::newRow("text: string") << "text" << "\"一班\"" << "一班";
    QTest::newRow("text: number") << "text" << "7" << "";
    QTest::newRow("text: null") << "text" << "null" << "";
    // The opposite of the number reader: here the digits must come as text, and a JSON number
    // gives 0.
    QTest::newRow("digits: string") << "digits" << "\"35\"" << "35";
    QTest::newRow("digits: number") << "digits" << "35" << "0";
    QTest::newRow("digits: not digits") << "digits" << "\"3a\"" << "0";
    QTest::newRow("digits: empty") << "digits" << "\"\"" << "0";
    QTest::newRow("url: string") << "url" << "\"http://h/a b.png\"" << "http://h/a%20b.png";
    QTest::newRow("url: number") << "url" << "5" << "";
}

void TestCourseData::accessorKinds()
{
    QFETCH(QString, kind);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    // The byte array made by toUtf8() lives until the end of this statement, long enough for
    // json() to read through the pointer.
    const QJsonValue v = json(value.toUtf8().constData());
    // The result of each reader is turned into text so that one column can hold integers, strings
    // and URLs; the last branch takes the url rows.
    QString actual;
    if (kind == "number")
        actual = QString::number(coursejson::Number(v));
    else if (kind == "numberText")
        actual = coursejson::NumberText(v);
    else if (kind == "text")
        actual = coursejson::Text(v);
    else if (kind == "digits")
        actual = QString::number(coursejson::DigitsText(v));
    else
        actual = coursejson::UrlText(v).toString(QUrl::FullyEncoded);
    QCOMPARE(actual, expected);
}

void TestCourseData::elementAccessors()
{
    // The keys as the reply sends them, read through the records' accessors.
    CourseData data;
    data.nums = QJsonObject{{"livingNum", 3}, {"recordNum", 2}, {"underNum", 1}, {"total", 6}};
    // Here page and totalSize are text and totalPage is a number, so the first two pass only with
    // the digits reader and the third only with the number reader.
    data.list = QJsonObject{{"page", "1"}, {"totalPage", 2}, {"totalSize", "35"},
                            {"data", QJsonArray{QJsonObject{{"courseId", 12}, {"courseName", "数学"}, {"courseType", 2},
                                                            {"courseImg", "http://h/c.png"}, {"subname", "星火"},
                                                            {"classList", QJsonArray{QJsonObject{{"classId", 7}, {"className", "一班"},
                                                                                                 {"sectionNum", 9}, {"sectionName", "第2章"}},
                                                                                     QJsonObject{{"classId", "7"}}}}}}}};
    QCOMPARE(data.GetLivingNum(), 3);
    QCOMPARE(data.GetRecordNum(), 2);
    QCOMPARE(data.GetUnderNum(), 1);
    QCOMPARE(data.GetTotal(), 6);
    QCOMPARE(data.GetPage(), 1);
    QCOMPARE(data.GetTotalPage(), 2);
    QCOMPARE(data.GetTotalSize(), 35);
    // value(0) returns a default record if the list is empty, so a broken list shows up as failed
    // comparisons rather than an out-of-range access.
    const SimpleCourseInfo course = data.GetCourseList().value(0);
    QCOMPARE(course.GetCourseId(), QString("12"));
    QCOMPARE(course.GetCourseName(), QString("数学"));
    QCOMPARE(course.GetCourseType(), QString("2"));
    QCOMPARE(course.GetCourseImg(), QUrl("http://h/c.png"));
    QCOMPARE(course.GetSubname(), QString("星火"));
    QCOMPARE(course.GetClassList().size(), 2);
    QCOMPARE(course.GetClassList().at(0).GetClassId(), QString());   // a JSON number: the detail page sees class 0
    QCOMPARE(course.GetClassList().at(1).GetClassId(), QString("7"));
    QCOMPARE(course.GetClassList().at(0).GetSectionNum(), QString("9"));
    QCOMPARE(course.GetClassList().at(0).GetSectionName(), QString("第2章"));
    // A default record has no JSON members behind it; its id reads as "0", not as empty text, like
    // the missing number above.
    QCOMPARE(SimpleCourseInfo().GetCourseId(), QString("0"));

    const SimpleCourseSectionInfo lesson(QJsonObject{{"planId", 501}, {"teacherId", 10001}, {"courseType", 1},
                                                     {"status", 2}, {"totalTime", "60"}, {"startTime", "2016-03-09 14:00:00"}});
    QCOMPARE(lesson.GetPlanId(), 501);
    QCOMPARE(lesson.GetTeacherId(), 10001);
    QCOMPARE(lesson.GetStatus(), 2);
    // totalTime was sent as the text "60", which the number reader turns into 0; address below is
    // a number where text is expected and comes out empty.
    QCOMPARE(lesson.GetTotalTime(), 0);
    const SimpleStudentInfo student(QJsonObject{{"userId", "30001"}, {"userName", "王小明"}, {"address", 5}});
    QCOMPARE(student.GetUserId(), QString("30001"));
    QCOMPARE(student.GetUserName(), QString("王小明"));
    QCOMPARE(student.GetAddress(), QString());
}

void TestCourseData::namesAreBounded_data()
{
    // Every name a course reply carries, read through its record's accessor.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("shownLength");   // -1: shown whole
    QTest::addColumn<QString>("shownEnd");  // the last characters shown
    const QString huge = QString(5 * 1024 * 1024, QChar(u'课'));
    // "class sectionName" is not a key of the reply: its first word tells the class record's
    // sectionName from the lesson record's, and the test strips it off.
    for (const char *key : {"courseName", "subname", "className", "class sectionName", "sectionName", "teacherName",
                            "adminName", "userName"})
        QTest::newRow(qPrintable(QString("%1 of 5 MB").arg(key))) << key << huge << 200 << QStringLiteral("课…");
    QTest::newRow("a long real name is whole") << "courseName" << QString(200, QChar(u'课')) << -1 << QStringLiteral("课课");
    // 201 letters become 199 letters and the ellipsis, 200 characters in all.
    QTest::newRow("one past the bound is cut") << "teacherName" << QString(201, QChar('a')) << 200 << QStringLiteral("a…");
    // Characters outside the basic plane are two code units: the cut never splits one.
    QString astral;
    for (int i = 0; i < 300; ++i)
        astral += QString::fromUcs4(U"\U0001F600");
    // 300 faces are 600 code units. Keeping 199 units before the ellipsis would cut the hundredth
    // face in half, so 99 faces, 198 units, are kept and the result is 199 long.
    QTest::newRow("no half character") << "userName" << astral << 199 << QString::fromUcs4(U"\U0001F600\u2026");
}

void TestCourseData::namesAreBounded()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(int, shownLength);
    QFETCH(QString, shownEnd);
    QString shown;
    if (key == "className" || key == "class sectionName") {
        // section(' ', -1) takes the last word, so "class sectionName" is stored under sectionName
        // and "className" stays as it is.
        const SimpleClassInfo klass(QJsonObject{{key.section(' ', -1), name}});
        shown = key == "className" ? klass.GetClassName() : klass.GetSectionName();
    } else if (key == "courseName" || key == "subname") {
        const SimpleCourseInfo course(QJsonObject{{key, name}});
        shown = key == "courseName" ? course.GetCourseName() : course.GetSubname();
    } else if (key == "userName") {
        shown = SimpleStudentInfo(QJsonObject{{key, name}}).GetUserName();
    } else {
        const SimpleCourseSectionInfo lesson(QJsonObject{{key, name}});
        shown = key == "sectionName" ? lesson.GetSectionName() : key == "teacherName" ? lesson.GetTeacherName() : lesson.GetAdminName();
    }
    QCOMPARE(shown.size(), shownLength < 0 ? name.size() : shownLength);
    // Only the last four characters go into the failure message, as a name that was not cut could
    // be millions of characters long.
    QVERIFY2(shown.endsWith(shownEnd), qPrintable(shown.right(4)));
    // Leaves out the last code unit, which is the ellipsis of a cut name, and checks that the rest
    // is an unaltered start of the original.
    QVERIFY(name.startsWith(shown.left(shown.size() - 1)));
}

void TestCourseData::listReading_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QStringList>("names");   // courseName of each element
    QTest::newRow("objects") << R"([{"courseName":"A"},{"courseName":"B"}])" << QStringList{"A", "B"};
    // An element that is not an object keeps its place and repeats the record before it; with
    // nothing before it, as in the next row, it is an empty record.
    QTest::newRow("a number between") << R"([{"courseName":"A"},5,{"courseName":"B"}])" << QStringList{"A", "A", "B"};
    QTest::newRow("a number first") << R"([5,{"courseName":"B"}])" << QStringList{"", "B"};
    QTest::newRow("an object, not a list") << R"({"courseName":"A"})" << QStringList{};
    QTest::newRow("empty") << "[]" << QStringList{};
}

void TestCourseData::listReading()
{
    QFETCH(QString, data);
    QFETCH(QStringList, names);
    CourseData course;
    course.list = QJsonObject{{"data", json(data.toUtf8().constData())}};
    QStringList actual;
    for (const SimpleCourseInfo &info : course.GetCourseList())
        actual << info.GetCourseName();
    QCOMPARE(actual, names);
}

void TestCourseData::compareStartDate_data()
{
    QTest::addColumn<QString>("startTime");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("expected");
    QTest::newRow("today") << "2016-03-09 14:00:00" << QDate(2016, 3, 9) << 0;
    // The lesson's time stays the same and the day it is compared with moves: seen from 8 March
    // the lesson lies ahead, giving 1, and from 10 March it lies behind, giving -1. An unreadable
    // time gives -2, apart from these.
    QTest::newRow("tomorrow") << "2016-03-09 14:00:00" << QDate(2016, 3, 8) << 1;
    QTest::newRow("yesterday") << "2016-03-09 14:00:00" << QDate(2016, 3, 10) << -1;
    QTest::newRow("empty") << "" << QDate(2016, 3, 9) << -2;
    QTest::newRow("other format") << "09/03/2016 14:00" << QDate(2016, 3, 9) << -2;
}

void TestCourseData::compareStartDate()
{
    QFETCH(QString, startTime);
    QFETCH(QDate, today);
    QFETCH(int, expected);
    QCOMPARE(SimpleCourseSectionInfo(QJsonObject{{"startTime", startTime}}).CompareStartDate(today), expected);
}

void TestCourseData::courseListRequest()
{
    CourseData data;
    data.page = 1;
    data.type = 1;
    data.sort = 2000;
    data.status = 2;
    data.keywords = "数学";
    int calls = 0;
    bool result = false;
    // Request() returns true when the request is accepted; the result comes later through the
    // callback, once the event loop runs. The captured locals therefore have to outlive the wait
    // below.
    QVERIFY(data.Request([&](bool ok) { ++calls; result = ok; }));
    QTRY_COMPARE(calls, 1);
    QVERIFY(result);
    const QJsonObject params = m_server.lastParams("teacher/PcCourseList");
    // Compares the whole object, so an extra or missing parameter fails too. The length of 20 was
    // not set above; it is the record's default.
    QCOMPARE(params, (QJsonObject{{"teacherId", "10001"}, {"page", 1}, {"length", 20}, {"type", 1}, {"sort", 2000},
                                  {"keywords", "数学"}, {"status", 2}}));
    QVERIFY(params.value("teacherId").isString());
    QVERIFY(!data.nums.isEmpty());
    QVERIFY(data.GetLivingNum() > 0);
    for (const SimpleCourseInfo &course : data.GetCourseList())
        QVERIFY2(course.GetCourseName().contains("数学"), qPrintable(course.GetCourseName()));
}

void TestCourseData::busyTagRefusesSecondRequest()
{
    CourseData first;
    CourseData second;   // the tag is process-wide: another record of the same kind is refused too
    int firstCalls = 0, secondCalls = 0;
    bool tagFreeInDone = false;
    QVERIFY(first.Request([&](bool) {
        ++firstCalls;
        // BeginRequest() succeeds only if the tag is free. The tag just taken must be given back
        // at once, or the request at the end of the test would be refused.
        tagFreeInDone = TQHttpFnc::Instance()->BeginRequest(CourseData::BusyTag);
        TQHttpFnc::Instance()->EndRequest(CourseData::BusyTag);
    }));
    QVERIFY(!second.Request([&](bool) { ++secondCalls; }));
    QVERIFY(!first.Request([&](bool) { ++secondCalls; }));
    QTRY_COMPARE(firstCalls, 1);
    QVERIFY(tagFreeInDone);   // released before done runs
    // Gives a callback of the two refused requests time to arrive; a refusal is told by the return
    // value alone.
    QTest::qWait(50);
    QCOMPARE(secondCalls, 0);
    QCOMPARE(m_server.requestsTo("teacher/PcCourseList").size(), 1);
    QVERIFY(second.Request([&](bool) { ++secondCalls; }));
    QTRY_COMPARE(secondCalls, 1);
    QCOMPARE(m_server.requestsTo("teacher/PcCourseList").size(), 2);
}

void TestCourseData::failureKeepsEarlierData()
{
    CourseData data;
    bool ok = false;
    int calls = 0;
    QVERIFY(data.Request([&](bool result) { ok = result; ++calls; }));
    QTRY_COMPARE(calls, 1);
    QVERIFY(ok);
    const QJsonObject nums = data.nums;
    const QJsonObject list = data.list;
    // A refused signature (the wrong salt) is a failure reported by the client.
    m_server.ini->set("HttpParameters", "Md5Salt", "zz0000000");
    QVERIFY(data.Request([&](bool result) { ok = result; ++calls; }));
    QTRY_COMPARE_WITH_TIMEOUT(calls, 2, 30000);
    // The right salt goes back before the checks, because a failed check leaves the function and
    // the tests after it use the same server.
    m_server.ini->set("HttpParameters", "Md5Salt", coursestest::Salt);
    QVERIFY(!ok);
    QCOMPARE(data.nums, nums);
    QCOMPARE(data.list, list);
}

void TestCourseData::missingMembersAreZeros()
{
    // A stored reply without nums still lists its courses.
    CourseData data;
    data.list = QJsonObject{{"data", QJsonArray{QJsonObject{{"courseName", "A"}}}}};
    // nums is an empty object here, and a member that is not there reads as 0.
    QCOMPARE(data.GetLivingNum(), 0);
    QCOMPARE(data.GetRecordNum(), 0);
    QCOMPARE(data.GetUnderNum(), 0);
    QCOMPARE(data.GetCourseList().size(), 1);
}

// A server may send more entries than the page asked for: the lists stop at the page's length.
void TestCourseData::repliesLongerThanTheirPage_data()
{
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("taken");
    QTest::newRow("fewer than a page") << 3 << 20 << 3;
    QTest::newRow("exactly a page") << 20 << 20 << 20;
    QTest::newRow("one more") << 21 << 20 << 20;
    QTest::newRow("ten thousand") << 10000 << 20 << 20;
    QTest::newRow("a longer page") << 10000 << 50 << 50;
}

void TestCourseData::repliesLongerThanTheirPage()
{
    QFETCH(int, sent);
    QFETCH(int, length);
    QFETCH(int, taken);
    QJsonArray entries;
    // Each entry carries both ids so that one array can serve as the reply of both lists.
    for (int i = 0; i < sent; ++i)
        entries.append(QJsonObject{{"courseId", i}, {"studentId", i}});
    CourseData courses;
    courses.length = length;
    courses.list = QJsonObject{{"data", entries}};
    const QList<SimpleCourseInfo> shown = courses.GetCourseList();
    QCOMPARE(shown.size(), taken);
    // Ids count from 0, so with 20 entries taken out of 10000 the last one shown is course 19.
    QCOMPARE(shown.last().GetCourseId(), QString::number(taken - 1));   // the first ones, in order
    StudentInfoData students;
    students.length = length;
    students.result = QJsonObject{{"data", entries}};
    QCOMPARE(students.GetStudentList().size(), taken);
}

void TestCourseData::sectionAndStudentRequests()
{
    CourseSectionData sections;
    sections.lecturerId = 10001;
    sections.courseId = 101;
    sections.classId = 201;
    StudentInfoData students;
    students.page = 1;
    students.courseId = 101;
    students.classId = 201;
    int calls = 0;
    // A failed QVERIFY inside the lambda leaves only the lambda, before the count, so the wait for
    // two calls would then run out.
    QVERIFY(sections.Request([&](bool ok) { QVERIFY(ok); ++calls; }));
    QVERIFY(!sections.Request([&](bool) { ++calls; }));
    // Accepted while the section request is still pending: each of the two kinds has its own busy
    // tag, and only a second request of the same kind is refused.
    QVERIFY(students.Request([&](bool ok) { QVERIFY(ok); ++calls; }));
    QVERIFY(!students.Request([&](bool) { ++calls; }));
    QTRY_COMPARE(calls, 2);
    // teacherId was not set above and goes out as 0; the teacher's id travels as lecturerId.
    QCOMPARE(m_server.lastParams("teacher/plans"),
             (QJsonObject{{"teacherId", 0}, {"lecturerId", 10001}, {"classId", 201}, {"courseId", 101}}));
    QCOMPARE(m_server.lastParams("teacher/students"),
             (QJsonObject{{"teacherId", 0}, {"page", 1}, {"length", 20}, {"classId", 201}, {"courseId", 101}}));
    QVERIFY(!sections.GetSectionList().isEmpty());
    QCOMPARE(sections.GetSectionList().first().GetPlanId() > 0, true);
    QCOMPARE(students.GetStudentList().size(), 3);
    QCOMPARE(students.GetTotalPage(), 1);
    QCOMPARE(students.GetPage(), 1);
}

// These tests need no window, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestCourseData)
#include "tst_coursedata.moc"
