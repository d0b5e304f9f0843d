// The calendar's lesson data: day lookup and ordering, reply handling, and the PlanList request
// against the stand-in server (including replies for a month the calendar has left).

#include "coursestest.h"

#include <courses/courseofteacherinfodata.h>

#include <testsupport.h>

#include <QSignalSpy>

#include <limits>
#include <memory>

namespace {

// A course type of "2" marks the lessons that the day lists are expected to leave out; the default
// "1" is kept.
QJsonObject lesson(const QString &start, const QString &title, const QString &courseType = "1")
{
    return {{"start_time", start}, {"title", title}, {"course_type", courseType}};
}

// Wraps a result as a successful reply, with code 0. The result may be of any JSON type, which the
// tests of malformed results rely on.
QJsonObject replyWith(const QJsonValue &result) { return {{"code", 0}, {"result", result}}; }

// Asks for a month's lessons; the spy counts the handled replies.
void askFor(CourseOfTeacherInfoData &info, const QDate &month)
{
    // Year and month go in first, as the update call takes no arguments and sends what the object
    // holds. Calling the update again without them repeats the same month.
    info.SetYear(month.year());
    info.SetMonth(month.month());
    info.UpdataCourseOfTeacherInfo();
}

// Keeps the order and the duplicates of the day's list, so comparing its result checks sorting and
// filtering at once.
QStringList titlesOf(const DayCourseList &day)
{
    QStringList titles;
    for (const CourseOfTeacherInfoItem &item : day.courses)
        titles << item.GetTitle();
    return titles;
}

} // namespace

// The tests work in two ways. Most pass a made-up reply straight to HandleReply, with zeros for
// its first two arguments on an object whose year and month were never set, and read the result at
// once. The last three send real requests to the shared server and wait for the finished signal.
class TestCalendarData : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void dayOrdering_data();
    void dayOrdering();
    void dayOfManyLessonsIsSortedOnce();
    void dayLookup();
    void emptyResults_data();
    void emptyResults();
    void errorAfterSuccess();
    void itemGettersReadTextsOnly();
    void requestAgainstServer();
    void overlappingRequestsAllSent();
    void staleMonthReplyDropped();

private:
    // Shared by all the tests, so its record of requests carries over from one to the next. Tests
    // that look at requests clear it first.
    coursestest::Server m_server;
};

void TestCalendarData::initTestCase()
{
    QString error;
    // A failure here makes Qt Test skip the test functions, so none of them runs without the
    // server.
    QVERIFY2(m_server.start(&error), qPrintable(error));
}

void TestCalendarData::dayOrdering_data()
{
    QTest::addColumn<QJsonArray>("data");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("later then earlier")
        << QJsonArray{lesson("2026-05-05 19:00:00", "late"), lesson("2026-05-05 08:00:00", "early")}
        << QStringList{"early", "late"};
    // On equal starts the element that came later is listed first: a, b becomes b, a. A plain
    // stable sort would give the opposite order.
    QTest::newRow("equal start: later element first")
        << QJsonArray{lesson("2026-05-05 19:00:00", "a"), lesson("2026-05-05 19:00:00", "b")} << QStringList{"b", "a"};
    QTest::newRow("text order, not time order")   // "9:00" sorts after "19:00" as text
        << QJsonArray{lesson("9:00", "nine"), lesson("19:00", "nineteen")} << QStringList{"nineteen", "nine"};
    QTest::newRow("recorded course left out")
        << QJsonArray{lesson("08:00", "kept"), lesson("07:00", "recorded", "2")} << QStringList{"kept"};
    // A number or a text among the lessons is passed over without ending the list, so the lesson
    // between them still shows.
    QTest::newRow("not an object skipped") << QJsonArray{5, lesson("08:00", "kept"), "x"} << QStringList{"kept"};
}

void TestCalendarData::dayOrdering()
{
    QFETCH(QJsonArray, data);
    QFETCH(QStringList, titles);
    CourseOfTeacherInfoData info;
    // The result maps the day of the month, as text, to that day's flag and lessons.
    info.HandleReply(0, 0, replyWith(QJsonObject{{"5", QJsonObject{{"flag", 1}, {"data", data}}}}), QString());
    const DayCourseList day = info.GetDayCourseList(5);
    QCOMPARE(titlesOf(day), titles);
    QCOMPARE(day.GetCount(), titles.size());
    QCOMPARE(day.GetFlag(), 1);
    QCOMPARE(day.GetDay(), 5);
}

// Lessons arriving in ascending order were the costliest case of sorting by insertion: the work
// grew with the square of their number. Ten times the lessons may cost little more than ten times
// the time.
void TestCalendarData::dayOfManyLessonsIsSortedOnce()
{
    const auto dayOf = [](int count) {
        QJsonArray data;
        // Padding to six digits makes text order the same as number order: 42 becomes "000042".
        // Without it "10" would sort before "9".
        for (int i = 0; i < count; ++i)
            data.append(lesson(QString("2026-05-05 %1").arg(i, 6, 10, QLatin1Char('0')), QString::number(i)));
        // Has the same start as lesson 0 but arrives last, so it must end up first. It also makes
        // the counts 2001 and 20001.
        data.append(lesson("2026-05-05 000000", "equal, later"));
        auto info = std::make_unique<CourseOfTeacherInfoData>();
        info->HandleReply(0, 0, replyWith(QJsonObject{{"5", QJsonObject{{"flag", 1}, {"data", data}}}}), QString());
        return info;
    };
    // The thread's own CPU time: on a busy machine wall time also holds the waits for a core.
    const auto fastestNs = [](const CourseOfTeacherInfoData &info, int expected) {
        qint64 best = std::numeric_limits<qint64>::max();
        // The fastest of five runs is the one least disturbed by other work. The list is built
        // inside the timed span, as the lookup is what is measured.
        for (int run = 0; run < 5; ++run) {
            const double startMs = testsupport::threadCpuMs();
            const DayCourseList day = info.GetDayCourseList(5);
            best = qMin(best, qint64((testsupport::threadCpuMs() - startMs) * 1e6));
            if (day.GetCount() != expected)
                return qint64(-1);
        }
        return best;
    };
    const auto few = dayOf(2000);
    const auto many = dayOf(20000);
    const qint64 fewNs = fastestNs(*few, 2001);
    const qint64 manyNs = fastestNs(*many, 20001);
    QVERIFY(fewNs > 0 && manyNs > 0);
    // Ten times the lessons may take up to 40 times as long; quadratic work would take about 100
    // times. With 3 ms for the few the limit is 120 ms. Times below 1 ms count as 1 ms, so 0.4 ms
    // gives a limit of 40 ms and not 16 ms, where clock noise would weigh too much.
    QVERIFY2(manyNs <= 40 * qMax(fewNs, qint64(1000000)),
             qPrintable(QString("2,000: %1 ms, 20,000: %2 ms").arg(fewNs / 1e6).arg(manyNs / 1e6)));

    const QStringList titles = titlesOf(many->GetDayCourseList(5));
    QCOMPARE(titles.size(), 20001);
    QCOMPARE(titles.mid(0, 3), (QStringList{"equal, later", "0", "1"}));
    QCOMPARE(titles.last(), QString("19999"));
}

void TestCalendarData::dayLookup()
{
    CourseOfTeacherInfoData info;
    // Each key is one case: a normal day, the same day padded with a zero, a flag given as text, a
    // day with only a recorded lesson, and data that is an object where an array belongs. Day 9 is
    // absent.
    info.HandleReply(0, 0, replyWith(QJsonObject{
                               {"5", QJsonObject{{"flag", 1}, {"data", QJsonArray{lesson("08:00", "x")}}}},
                               {"05", QJsonObject{{"flag", 1}, {"data", QJsonArray{lesson("08:00", "padded")}}}},
                               {"6", QJsonObject{{"flag", "1"}, {"data", QJsonArray{lesson("08:00", "y")}}}},
                               {"7", QJsonObject{{"flag", 1}, {"data", QJsonArray{lesson("08:00", "r", "2")}}}},
                               {"8", QJsonObject{{"flag", 1}, {"data", QJsonObject{}}}}}),
                     QString());
    QCOMPARE(info.GetDataFlag(), 1);
    QCOMPARE(titlesOf(info.GetDayCourseList(5)), QStringList{"x"});   // "5", never "05"
    QCOMPARE(info.GetDayCourseList(6).GetFlag(), 0);                   // flag as text: no lessons
    QCOMPARE(info.GetDayCourseList(6).GetCount(), 0);
    QCOMPARE(info.GetDayCourseList(7).GetFlag(), 1);                   // only recorded lessons: marked, empty
    QCOMPARE(info.GetDayCourseList(7).GetCount(), 0);
    QCOMPARE(info.GetDayCourseList(8).GetCount(), 0);
    QCOMPARE(info.GetDayCourseList(9).GetFlag(), 0);
}

// Three shapes of a successful reply without usable lessons; each must clear what was there
// before.
void TestCalendarData::emptyResults_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::newRow("empty object") << replyWith(QJsonObject{});
    QTest::newRow("array") << replyWith(QJsonArray{1, 2});
    QTest::newRow("missing") << QJsonObject{{"code", 0}};
}

void TestCalendarData::emptyResults()
{
    QFETCH(QJsonObject, reply);
    CourseOfTeacherInfoData info;
    // Loads a lesson first, so that the reset can be seen. The spy is made after this reply and
    // counts only the second one.
    info.HandleReply(0, 0, replyWith(QJsonObject{{"5", QJsonObject{{"flag", 1}, {"data", QJsonArray{lesson("1", "x")}}}}}), QString());
    QSignalSpy finished(&info, &CourseOfTeacherInfoData::dataquestfinished);
    info.HandleReply(0, 0, reply, QString());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(info.GetDataFlag(), 0);
    QCOMPARE(info.GetDayCourseList(5).GetFlag(), 0);
    QVERIFY(info.GetCourseData().isEmpty());
}

void TestCalendarData::errorAfterSuccess()
{
    CourseOfTeacherInfoData info;
    info.HandleReply(0, 0, replyWith(QJsonObject{{"5", QJsonObject{{"flag", 1}, {"data", QJsonArray{lesson("1", "x")}}}}}), QString());
    QSignalSpy finished(&info, &CourseOfTeacherInfoData::dataquestfinished);
    info.HandleReply(0, 0, QJsonObject(), "network down");
    QCOMPARE(finished.size(), 1);
    // The data flag stays 1 after an error although the lessons are gone, whereas an empty result
    // sets it to 0. The flag alone therefore does not tell that there are lessons.
    QCOMPARE(info.GetDataFlag(), 1);
    QVERIFY(info.GetCourseData().isEmpty());
    QCOMPARE(info.GetDayCourseList(5).GetFlag(), 0);
    QCOMPARE(info.GetDayCourseList(5).GetCount(), 0);
}

void TestCalendarData::itemGettersReadTextsOnly()
{
    // class_id is a number on purpose, beside course_id as text: the getter does not convert it.
    const CourseOfTeacherInfoItem item(QJsonObject{{"course_id", "101"}, {"class_id", 201}, {"thumb", "http://h/t.png"},
                                                   {"sectionDescipt", "desc"}, {"userTotal", "3"}});
    QCOMPARE(item.GetCourseId(), QString("101"));
    QCOMPARE(item.GetClassId(), QString());   // a number reads as ""
    QCOMPARE(item.GetThumb(), QUrl("http://h/t.png"));
    QCOMPARE(item.GetSectionDescipt(), QString("desc"));
    QCOMPARE(item.GetUserTotal(), QString("3"));
    QCOMPARE(CourseOfTeacherInfoItem().GetTitle(), QString());
}

void TestCalendarData::requestAgainstServer()
{
    m_server.clear();
    // The date comes from the server, as its fixtures were placed on that day and midnight may
    // pass during the run.
    const QDate today = m_server.today();
    CourseOfTeacherInfoData info;
    QSignalSpy finished(&info, &CourseOfTeacherInfoData::dataquestfinished);
    askFor(info, today);
    QVERIFY(finished.wait(20000));
    const QJsonObject params = m_server.lastParams("course/PlanList");
    // JSON values of different types are never equal, so this comparison also fixes the teacher id
    // as text and the year and month as numbers.
    QCOMPARE(params, (QJsonObject{{"teacherId", "10001"}, {"year", today.year()}, {"month", today.month()}}));
    QVERIFY(params.value("teacherId").isString());
    QVERIFY(params.value("year").isDouble());
    QCOMPARE(info.GetDataFlag(), 1);
    // The fixtures put lessons on the server's today.
    const DayCourseList day = info.GetDayCourseList(today.day());
    QCOMPARE(day.GetFlag(), 1);
    // With fewer than two lessons the loop below would compare nothing.
    QVERIFY(day.GetCount() >= 2);
    for (int i = 1; i < day.courses.size(); ++i)
        QVERIFY(day.courses.at(i - 1).GetStartTime() <= day.courses.at(i).GetStartTime());
}

// A second request for the same month while the first is still open is neither merged nor dropped:
// both are sent and both replies are reported.
void TestCalendarData::overlappingRequestsAllSent()
{
    m_server.clear();
    const QDate today = m_server.today();
    CourseOfTeacherInfoData info;
    QSignalSpy finished(&info, &CourseOfTeacherInfoData::dataquestfinished);
    askFor(info, today);
    info.UpdataCourseOfTeacherInfo();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 20000);
    QCOMPARE(m_server.requestsTo("course/PlanList").size(), 2);
}

void TestCalendarData::staleMonthReplyDropped()
{
    // The calendar moves to the next month before the reply for this month arrives: only the
    // next month's reply is taken.
    m_server.clear();
    const QDate today = m_server.today();
    // Only year and month of this date are used, so a clipped day does no harm: 31 January gives
    // the end of February. From December the year changes as well, which is why askFor sets both.
    const QDate next = today.addMonths(1);
    CourseOfTeacherInfoData info;
    QSignalSpy finished(&info, &CourseOfTeacherInfoData::dataquestfinished);
    askFor(info, today);
    askFor(info, next);
    // Both requests must have reached the server. Otherwise a single finished signal could also
    // mean that the first was never sent.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestsTo("course/PlanList").size(), 2, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QTest::qWait(200);   // the stale reply has had its chance to arrive
    QCOMPARE(finished.size(), 1);
    // What is kept is exactly the next month's reply, which differs from this month's.
    const QJsonObject shown = info.GetCourseData();
    // A second object that asks only for the next month gives the reference to compare with.
    CourseOfTeacherInfoData alone;
    QSignalSpy aloneFinished(&alone, &CourseOfTeacherInfoData::dataquestfinished);
    askFor(alone, next);
    QVERIFY(aloneFinished.wait(20000));
    QCOMPARE(shown, alone.GetCourseData());
    CourseOfTeacherInfoData thisMonth;
    QSignalSpy thisFinished(&thisMonth, &CourseOfTeacherInfoData::dataquestfinished);
    askFor(thisMonth, today);
    QVERIFY(thisFinished.wait(20000));
    // Were the two months alike, the comparison above would hold even if the wrong reply had been
    // kept.
    QVERIFY(thisMonth.GetCourseData() != shown);
}

// No widgets are used, so a core application without a display is enough; it still supplies the
// event loop that the requests need.
QTEST_GUILESS_MAIN(TestCalendarData)
#include "tst_calendardata.moc"
