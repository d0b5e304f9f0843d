// Questions round trip through the stand-in server and its scripted students, each on its own
// channel connection: a prepared question, a quick test of each kind and each fixed survey are
// posted, answered (one student twice), then published or taken back. The frames and requests
// that reached the stand-in are checked as they arrived.

#include "quiztest.h"

#include <fixtures.h>
#include <messagerelay.h>
#include <scriptedstudent.h>
#include <studentscript.h>

#include <quiz/quicktestsupport.h>
#include <quiz/sheetmode.h>

#include <QtTest>

namespace {

// The moment the manager's clock is set to before each test. Answer times are seconds counted on
// that clock, so a fixed start and explicit steps make them exact numbers, whatever the real speed
// of the run.
const QDateTime Start(QDate(2026, 3, 2), QTime(9, 0, 0));

// Gives the parameters as one text, so a single comparison also catches an extra or missing key.
// QJsonObject keeps its keys sorted, which is why the expected texts list them alphabetically and
// not in the order they were sent.
QString Params(const QJsonObject &request) { return CompactJsonText(request.value("params").toObject()); }

// The request's parameters without the named ones, whose texts go to `texts`.
QString ParamsWithout(const QJsonObject &request, const QStringList &names, QStringList *texts)
{
    // A copy: the removals below leave the caller's request as it was recorded.
    QJsonObject params = request.value("params").toObject();
    // The texts are appended in the order of `names`, so callers can pick them by position. A
    // parameter that is absent or not a string adds the marker text, which then fails the caller's
    // comparison visibly instead of passing as an empty string.
    for (const QString &name : names) {
        *texts << (params.value(name).isString() ? params.value(name).toString() : QStringLiteral("<not a text>"));
        params.remove(name);
    }
    return CompactJsonText(params);
}

} // namespace

// Each test drives the teacher's side through m_sheet, directly or through a QuickTestSupport, and
// the pupils' side through m_students. A round runs in a fixed order: post, wait for the channel's
// echo, wait until the pupils have the post, answer with m_now moved on, then end the round and
// compare what was recorded. QtTest calls init and cleanup around every data row, so each row has
// a manager of its own, while lesson and students stay for the whole run.
class TestQuizE2e : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void preparedQuestionPublished();
    void quickTests_data();
    void quickTests();
    void fixedSurveys_data();
    void fixedSurveys();
    void studentScriptAnswers();

private:
    // The student answers the question posted last; waits until the manager holds `expected`.
    void answer(int pupil, const QString &text, int afterSecs, const QStringList &expected);
    // One "uid:answer:seconds" text per counted answer, in the manager's order, so a comparison
    // checks order and times as well as the answers.
    QStringList answers() const;
    // Takes the total of 1016 messages a student has had since coming online, not the number in
    // this test; callers pass the count taken before posting plus one.
    void waitForPost(int posts);

    // Declared first and so destroyed last: the manager, made with this lesson's client, and the
    // students go before it.
    quiztest::Lesson m_lesson;
    std::unique_ptr<lecturetest::BoxAnswerer> m_boxes;
    std::unique_ptr<SheetMode> m_sheet;
    // They come online once and stay for all tests, so their received counts keep growing. Tests
    // therefore compare with a count taken beforehand and not with a fixed number.
    std::vector<std::unique_ptr<standin::ScriptedStudent>> m_students;
    QDateTime m_now;
};

void TestQuizE2e::initTestCase()
{
    // The students connect to the lesson's server, so it has to be started first. If a check fails
    // here, QtTest runs none of the test functions.
    QString error;
    QVERIFY2(m_lesson.start(&error), qPrintable(error));
    QVERIFY(m_lesson.PupilsOnline(m_students));
}

void TestQuizE2e::init()
{
    // Made before the manager is loaded and released after it in cleanup, so it is there for the
    // manager's whole life.
    m_boxes = std::make_unique<lecturetest::BoxAnswerer>();
    m_now = Start;
    // The lambda reads m_now at each call, so a test moves the manager's time just by changing the
    // member. m_now is reset before this line so that loading already sees the start time.
    m_sheet = quiztest::LoadedSheet(m_lesson.client, [this] { return m_now; });
    QVERIFY(m_sheet);
    // Loading the manager makes requests of its own. They are dropped here, because the tests
    // expect exact counts and take the first entry as theirs.
    m_lesson.server->recorder().clear();
}

void TestQuizE2e::cleanup()
{
    // Traffic still under way is let through while the manager exists. If one of these checks
    // fails, the resets below are skipped, and the next init replaces both objects.
    QVERIFY(m_lesson.Settle());
    // No test here expects a message box, so one that appeared at any point fails the test that
    // caused it.
    QCOMPARE(m_boxes->seen.size(), 0);
    m_sheet.reset();
    m_boxes.reset();
}

QStringList TestQuizE2e::answers() const
{
    QStringList lines;
    for (const StudentAnswerInfo &info : m_sheet->GetStudentAnswers())
        lines << info.GetUid() + ":" + info.GetAnswer() + ":" + info.GetAnswerTime();
    return lines;
}

void TestQuizE2e::waitForPost(int posts)
{
    // Every student is waited for, not just the first, because a student answers the question it
    // received last; answering too early would answer the previous one. One number fits all three
    // since they came online together and get the same posts.
    for (const auto &student : m_students)
        QTRY_COMPARE_WITH_TIMEOUT(quiztest::ReceivedOf(*student, 1016), posts, 10000);
}

void TestQuizE2e::answer(int pupil, const QString &text, int afterSecs, const QStringList &expected)
{
    // The clock moves before the answer leaves, so the manager reads the new time on arrival.
    // Steps add up over a round: 3, then 2, then 4 seconds give answer times of 3, 5 and 9.
    m_now = m_now.addSecs(afterSecs);
    QVERIFY(m_students.at(pupil)->answerPostedQuestion(text));
    // The answer travels through the channel, so the list is polled until it matches. A failed
    // check returns from this helper only; the calling test goes on to its next line.
    QTRY_COMPARE_WITH_TIMEOUT(answers(), expected, 10000);
}

void TestQuizE2e::preparedQuestionPublished()
{
    // Other tests of the same run may already have posted and published to these students, so the
    // counts are taken before this round.
    const int postsBefore = quiztest::ReceivedOf(*m_students.front(), 1016);
    const int publishesBefore = quiztest::ReceivedOf(*m_students.front(), 1017);
    QuickTestSupport support(m_sheet.get(), nullptr);
    // Both spies have to exist before the question is posted; a signal emitted earlier would be
    // lost to them.
    QSignalSpy posted(&support, &QuickTestSupport::questionPosted);
    QSignalSpy published(&support, &QuickTestSupport::answerPublished);
    support.postQuestion(0);
    // The manager counts the question as posted at once, before the echo; questionPosted follows
    // only with the echo.
    QVERIFY(m_sheet->IsQuestionPosted());
    QVERIFY(posted.wait(10000));   // the channel's echo
    const QStringList frames = m_lesson.TeacherFrames(1016);
    QCOMPARE(frames.size(), 1);
    // The content is itself a JSON text inside the frame, hence the doubled escapes. Comparing the
    // whole frame pins key order, number against string types and the sender fields.
    QCOMPARE(frames.first(), QString::fromUtf8(
        "{\"content\":\"{\\\"answer\\\":[\\\"A 3\\\",\\\"B -3\\\",\\\"C 1/3\\\",\\\"D -1/3\\\"],\\\"id\\\":\\\"7001\\\","
        "\\\"qType\\\":1,\\\"text\\\":\\\"-3 的相反数是？\\\",\\\"type\\\":1}\",\"message_type\":\"signal\",\"plan_id\":501,"
        "\"type\":1016,\"user_from_id\":10001,\"user_from_token\":\"6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1\"}"));
    waitForPost(postsBefore + 1);

    // Each call lists everything the manager should hold by then, so it also proves that earlier
    // answers were neither lost nor reordered.
    answer(0, "B", 3, {"30001:B:3"});
    answer(1, "A", 2, {"30001:B:3", "30002:A:5"});
    answer(0, "a", 4, {"30002:A:5", "30001:a:9"});   // changed its mind: counted from the newer answer

    // The clock goes on to 11 seconds, yet the published ranking below still has 5 and 9:
    // durations belong to the answers and not to the moment of publishing.
    m_now = m_now.addSecs(2);
    support.publishAnswer();
    QVERIFY(published.wait(10000));
    QVERIFY(!m_sheet->IsQuestionPosted());
    QCOMPARE(m_lesson.TeacherFrames(1017).size(), 1);
    // Rank follows the order of the counted answers, so 30002 with 5 seconds comes before 30001,
    // whose replaced "B" appears nowhere. The small "a" counts as right. 30003 never answered and
    // is listed under unanswer with status 0.
    QCOMPARE(m_lesson.TeacherFrames(1017).first(), QString::fromUtf8(
        "{\"content\":\"{\\\"answer\\\":\\\"A\\\",\\\"id\\\":\\\"7001\\\",\\\"qType\\\":1,\\\"rank\\\":["
        "{\\\"duration\\\":\\\"5\\\",\\\"id\\\":\\\"30002\\\",\\\"name\\\":\\\"李华\\\"},"
        "{\\\"duration\\\":\\\"9\\\",\\\"id\\\":\\\"30001\\\",\\\"name\\\":\\\"王小明\\\"}],\\\"unanswer\\\":["
        "{\\\"answer\\\":\\\"\\\",\\\"answerStatus\\\":0,\\\"duration\\\":\\\"\\\",\\\"id\\\":\\\"30003\\\",\\\"name\\\":\\\"张三\\\"}]}\","
        "\"message_type\":\"signal\",\"plan_id\":501,\"type\":1017,\"user_from_id\":10001,"
        "\"user_from_token\":\"6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1\"}"));
    for (const auto &student : m_students)
        QTRY_COMPARE(quiztest::ReceivedOf(*student, 1017), publishesBefore + 1);
    // The log request goes out separately from the published frame, so its arrival is waited for
    // before its parameters are read.
    QTRY_COMPARE(m_lesson.Requests("plan/AddQuestionLog").size(), 1);
    // Pupils who answered come first, in ranking order, then those who did not, with correct -1
    // and empty texts. Both "A" and "a" are logged as the small letter.
    QCOMPARE(Params(m_lesson.Requests("plan/AddQuestionLog").first().toObject()),
             QString("{\"data\":[{\"correct\":1,\"fk_answers\":\"9101\",\"options\":\"a\",\"user_id\":30002},"
                     "{\"correct\":1,\"fk_answers\":\"9101\",\"options\":\"a\",\"user_id\":30001},"
                     "{\"correct\":-1,\"fk_answers\":\"\",\"options\":\"\",\"user_id\":30003}],"
                     "\"planId\":501,\"questionId\":7001,\"userId\":\"10001\"}"));
    QCOMPARE(m_lesson.Requests("plan/AddQuestionLog").first().toObject().value("code").toInt(), 0);
    // Prepared questions are logged by AddQuestionLog only; quickTests checks the opposite for
    // quick tests.
    QCOMPARE(m_lesson.Requests("plan/addAnswerLog").size(), 0);

    // A late answer to the closed question reaches the teacher and is not taken.
    QSignalSpy arrived(m_lesson.client, &TQWebsocketClient::receiveQuestionMsg);
    QVERIFY(m_students.at(2)->answerPostedQuestion("A"));
    QTRY_VERIFY_WITH_TIMEOUT(!arrived.isEmpty(), 10000);
    // Proves that the message which arrived is the late one from 30003. Without this, the empty
    // list below could just mean that nothing had come in yet.
    QCOMPARE(arrived.last().first().toJsonArray().first().toObject().value("uf").toInt(), 30003);
    QVERIFY(m_sheet->GetStudentAnswers().isEmpty());
}

void TestQuizE2e::studentScriptAnswers()
{
    QSignalSpy posted(m_sheet.get(), &SheetMode::postQuestion);
    // Answer times count from the post and not from the start of the test: with 5 seconds before
    // the post and 4 after it, the expected time is 4 and not 9.
    m_now = m_now.addSecs(5);
    m_sheet->PostQuestion(1);
    QVERIFY(posted.wait(10000));
    // A student who comes online after the post answers from the lesson the channel hands it.
    standin::Fixtures fixtures;
    QString error;
    QVERIFY2(fixtures.load(standin::StandinServer::defaultFixturesDir(), &error), qPrintable(error));
    standin::StudentScript script(m_lesson.server->relay(), fixtures);
    // The same student answers twice, first "A,C" and then "C"; only the newer answer may remain
    // in the manager's list.
    const QJsonObject steps{{"plan", quiztest::PlanId}, {"start", "now"},
                            {"steps", QJsonArray{QJsonObject{{"uid", "30003"}, {"do", "online"}},
                                                 QJsonObject{{"uid", "30003"}, {"do", "answer"}, {"answer", "A,C"}},
                                                 QJsonObject{{"uid", "30003"}, {"do", "answer"}, {"answer", "C"}}}}};
    QVERIFY2(script.load(steps, &error), qPrintable(error));
    QSignalSpy finished(&script, &standin::StudentScript::finished);
    // Moved before the script starts, so both of its answers are received at the same manager
    // time, 4 seconds after the post.
    m_now = m_now.addSecs(4);
    script.start();
    QVERIFY(finished.wait(10000));
    // The script's finished signal says nothing about the manager, so the list is polled here too.
    QTRY_COMPARE_WITH_TIMEOUT(answers(), QStringList{"30003:C:4"}, 10000);
}

void TestQuizE2e::quickTests_data()
{
    // The values 0, 1 and 2 are choice, true or false, and fill in.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("requestParams");
    QTest::addColumn<QString>("content");   // %1: the question id
    // Three answers in sending order: the first and third come from 30001, the second from 30002.
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("publish");
    QTest::addColumn<QString>("log");   // %1: the question id
    // Taken back instead of published, so the log is left empty, which the test reads as "no log
    // request may be sent".
    QTest::newRow("choice, taken back")
        << 0 << "A,B,C,D" << "B" << R"({"answerRight":"B","phraseId":4,"planId":501})"
        << R"({"answer":["A ","B ","C ","D "],"id":"%1","phraseType":1,"qType":10,"text":"","type":1})"
        << QStringList{"C", "B", "B"} << false << QString();
    QTest::newRow("true or false, published")
        << 1 << "" << "A" << R"({"answerRight":"A","phraseId":9,"planId":501})"
        << QString::fromUtf8(R"({"answer":["A 对","B 错"],"id":"%1","phraseType":1,"qType":12,"text":"","type":3})")
        << QStringList{"B", "A", "a"} << true
        << R"({"data":[{"answer":"A","answerStatus":1,"planId":501,"questId":%1,"userId":30002},)"
           R"({"answer":"a","answerStatus":1,"planId":501,"questId":%1,"userId":30001},)"
           R"({"answer":"","answerStatus":0,"planId":501,"questId":%1,"userId":30003}]})";
    // Upper and lower case count as equal: "ABC" for "abc" gets status 1. The wrong "abd" gets -1,
    // and the pupil without an answer 0.
    QTest::newRow("fill in, published")
        << 2 << "" << "abc" << R"({"answerRight":"abc","phraseId":14,"planId":501})"
        << R"({"answer":[""],"id":"%1","phraseType":1,"qType":13,"text":"","type":4})"
        << QStringList{"x", "ABC", "abd"} << true
        << R"({"data":[{"answer":"ABC","answerStatus":1,"planId":501,"questId":%1,"userId":30002},)"
           R"({"answer":"abd","answerStatus":-1,"planId":501,"questId":%1,"userId":30001},)"
           R"({"answer":"","answerStatus":0,"planId":501,"questId":%1,"userId":30003}]})";
}

void TestQuizE2e::quickTests()
{
    QFETCH(int, type);
    QFETCH(QString, offered);
    QFETCH(QString, right);
    QFETCH(QString, requestParams);
    QFETCH(QString, content);
    QFETCH(QStringList, answers);
    QFETCH(bool, publish);
    QFETCH(QString, log);
    const int postsBefore = quiztest::ReceivedOf(*m_students.front(), 1016);
    // A published test ends with message 1017 and one taken back with 1019, so the count to
    // compare with depends on the row.
    const int endsBefore = quiztest::ReceivedOf(*m_students.front(), publish ? 1017 : 1019);
    QuickTestSupport support(m_sheet.get(), nullptr);
    QSignalSpy posted(&support, &QuickTestSupport::quickTestPosted);
    QSignalSpy ended(&support, publish ? &QuickTestSupport::quickTestPublished : &QuickTestSupport::quickTestTackened);
    support.postQuickTest(type, offered, right);
    QVERIFY(posted.wait(10000));
    // The id is known only once the test is posted, which is why the expected texts carry a place
    // marker that is filled in later.
    const QString id = m_sheet->GetCurrentQuestionId();
    QCOMPARE(m_lesson.Requests("plan/getQuestionId").size(), 1);
    QCOMPARE(Params(m_lesson.Requests("plan/getQuestionId").first().toObject()), requestParams);
    // value(0) yields an empty text when no frame was recorded, so the comparison below fails
    // instead of an index running past the end.
    const QJsonObject frame = QJsonDocument::fromJson(m_lesson.TeacherFrames(1016).value(0).toUtf8()).object();
    QCOMPARE(frame.value("content").toString(), content.arg(id));
    waitForPost(postsBefore + 1);

    // Student 30001 answers twice; the newer answer counts and moves to the end.
    answer(0, answers.at(0), 2, {"30001:" + answers.at(0) + ":2"});
    answer(1, answers.at(1), 1, {"30001:" + answers.at(0) + ":2", "30002:" + answers.at(1) + ":3"});
    answer(0, answers.at(2), 1, {"30002:" + answers.at(1) + ":3", "30001:" + answers.at(2) + ":4"});

    m_now = m_now.addSecs(2);
    if (publish)
        support.publishQuickTestAnswer();
    else
        support.takebackQuickTest();
    QVERIFY(ended.wait(10000));
    QVERIFY(!m_sheet->IsQuestionPosted());
    const int endType = publish ? 1017 : 1019;
    // Both ways of ending send the question id, the right answer and the list of pupils without an
    // answer, so the same checks serve publishing and taking back. Only 30003 stayed silent, hence
    // one entry.
    const QJsonObject end = QJsonDocument::fromJson(m_lesson.TeacherFrames(endType).value(0).toUtf8()).object();
    const QJsonObject endContent = QJsonDocument::fromJson(end.value("content").toString().toUtf8()).object();
    QCOMPARE(endContent.value("id").toString(), id);
    QCOMPARE(endContent.value("answer").toString(), right);
    QCOMPARE(endContent.value("unanswer").toArray().size(), 1);
    for (const auto &student : m_students)
        QTRY_COMPARE(quiztest::ReceivedOf(*student, endType), endsBefore + 1);
    if (log.isEmpty()) {
        QCOMPARE(m_lesson.Requests("plan/addAnswerLog").size(), 0);
    } else {
        QTRY_COMPARE(m_lesson.Requests("plan/addAnswerLog").size(), 1);
        QCOMPARE(Params(m_lesson.Requests("plan/addAnswerLog").first().toObject()), log.arg(id));
    }
    // Quick tests must not end up in the log for prepared questions.
    QCOMPARE(m_lesson.Requests("plan/AddQuestionLog").size(), 0);
}

void TestQuizE2e::fixedSurveys_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("phraseId");
    QTest::addColumn<QString>("content");
    // The posted content has an empty id; the test learns the question's id later from the
    // take-back request.
    QTest::newRow("可以") << 0 << 9 << QString::fromUtf8(R"({"answer":["A可以","B不可以"],"id":"","phraseType":2,"text":"","type":1})");
    QTest::newRow("需要") << 1 << 10 << QString::fromUtf8(R"({"answer":["A需要","B不需要"],"id":"","phraseType":2,"text":"","type":1})");
    QTest::newRow("明白") << 2 << 11 << QString::fromUtf8(R"({"answer":["A明白","B不明白"],"id":"","phraseType":2,"text":"","type":1})");
}

void TestQuizE2e::fixedSurveys()
{
    QFETCH(int, index);
    QFETCH(int, phraseId);
    QFETCH(QString, content);
    const int postsBefore = quiztest::ReceivedOf(*m_students.front(), 1016);
    const int takebacksBefore = quiztest::ReceivedOf(*m_students.front(), 1019);
    QList<bool> posted;
    m_sheet->PostSurvey(index, [&posted](bool ok) { posted << ok; });
    // Comparing the whole list checks that the callback came once and with success; a second call
    // would make the list longer.
    QTRY_COMPARE(posted, QList<bool>{true});
    QVERIFY(m_sheet->IsQuestionPosted());
    QCOMPARE(m_sheet->GetCurrentQuestionKind(), int(TEMPLATE_INTERACTION));
    QCOMPARE(m_lesson.TeacherFrames(1016).size(), 0);   // the server posts it, not the teacher's channel
    const QJsonObject request = m_lesson.Requests("plan/SendExam").first().toObject();
    QCOMPARE(request.value("code").toInt(), 0);
    QStringList texts;
    // Content is taken out and compared by itself, since inside the parameters it would be one
    // more level of escaped JSON.
    QCOMPARE(ParamsWithout(request, {"content"}, &texts),
             QString::fromUtf8(R"({"answer_right":"","phrase_id":%1,"plan_id":501,"type":1016,)"
                               R"("uid":"10001","userToken":"6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1","user_from_id":"10001"})")
                 .arg(phraseId));
    QCOMPARE(texts, QStringList{content});
    waitForPost(postsBefore + 1);

    QSignalSpy surveyed(m_sheet.get(), &SheetMode::UpdateSurveryInfo);
    answer(0, "A", 1, {"30001:A:1"});
    answer(1, "B", 1, {"30001:A:1", "30002:B:2"});
    answer(0, "B", 1, {"30002:B:2", "30001:B:3"});
    // One signal per answer received, including the one that replaces an earlier answer, although
    // the list holds only two entries by then.
    QCOMPARE(surveyed.count(), 3);

    QList<bool> takenBack;
    m_sheet->TakebackSurveySheet(m_sheet->GetStudentAnswers(), QString(), [&takenBack](bool ok) { takenBack << ok; });
    QTRY_COMPARE(takenBack, QList<bool>{true});
    QVERIFY(!m_sheet->IsQuestionPosted());
    const QJsonObject takeback = m_lesson.Requests("plan/publishAnswer").first().toObject();
    QCOMPARE(takeback.value("code").toInt(), 0);
    QStringList parts;
    // The texts come back in the order asked for: parts 0 is the content, parts 1 the data.
    QCOMPARE(ParamsWithout(takeback, {"content", "data"}, &parts),
             QString(R"({"plan_id":501,"type":1019,"uid":"10001","userToken":"6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1",)"
                     R"("user_from_id":"10001"})"));
    const QString questionId = QJsonDocument::fromJson(parts.at(0).toUtf8()).object().value("id").toString();
    // Ensures that a real id was found. An absent one would give an empty text, and the expected
    // texts built from it below would mean little.
    QVERIFY(questionId.toInt() > 0);
    QCOMPARE(parts.at(0), QString(R"({"answer":"","id":"%1","rank":"","unanswer":[]})").arg(questionId));
    // Only pupils who answered are listed, each with status 0, because a survey has no right
    // answer. The user ids are strings here, while the log of a quick test has numbers.
    QCOMPARE(parts.at(1), QString(R"([{"answer":"B","answerStatus":0,"planId":501,"questId":%1,"userId":"30002"},)"
                                  R"({"answer":"B","answerStatus":0,"planId":501,"questId":%1,"userId":"30001"}])")
                              .arg(questionId));
    for (const auto &student : m_students)
        QTRY_COMPARE(quiztest::ReceivedOf(*student, 1019), takebacksBefore + 1);
}

// Provides main with an application object and runs the slots. The moc include after it is needed
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestQuizE2e)
#include "tst_quiz_e2e.moc"
