// The answer-sheet manager against the stand-in server: loading, template queries, the receiving
// side fed with question messages, the result logs, the post guard on the manager's clock, the
// busy tags, and the failures the manager must survive.

#include "quiztest.h"

#include <quiz/sheetmode.h>
#include <quiz/surveynetworkapi.h>

#include <QtTest>

using quiztest::Answer;
using quiztest::Message;

namespace {

// The clock origin. init copies it to m_now, which the manager reads in place of the system clock,
// so gaps and answer times are exact numbers that do not depend on how fast the machine is.
const QDateTime Start(QDate(2026, 3, 2), QTime(9, 0, 0));

// Flattens the answers to "uid:name:answer:seconds" in the manager's own order, so one comparison
// checks both the fields and the sequence. A student without a known name leaves that field empty,
// as in "39999::D:7".
QStringList AnswerLines(const SheetMode &sheet)
{
    QStringList lines;
    for (const StudentAnswerInfo &info : sheet.GetStudentAnswers())
        lines << info.GetUid() + ":" + info.GetName() + ":" + info.GetAnswer() + ":" + info.GetAnswerTime();
    return lines;
}

// Gives the compact text of an array or an object. Anything else goes through toObject, which
// yields an empty object, so a value of the wrong kind shows up as a mismatch and not as a crash.
QString Compact(const QJsonValue &value)
{
    return value.isArray() ? CompactJsonText(value.toArray()) : CompactJsonText(value.toObject());
}

// Waits until nothing holds the busy name (and never frees it for its holder).
bool Released(const char *tag)
{
    return QTest::qWaitFor([tag] {
        if (!TQHttpFnc::Instance()->BeginRequest(tag))
            return false;
        // A successful probe has claimed the name itself, so it must end it again before
        // returning, or the next real request under that name would be refused.
        TQHttpFnc::Instance()->EndRequest(tag);
        return true;
    }, 10000);
}

} // namespace

// The server in m_lesson lives for the whole run, while each test builds its own manager through
// makeManager. State outside the manager (the current plan id, the busy names, the recorded
// requests) therefore carries over from test to test unless init and cleanup reset it.
class TestSheetMode : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Qt Test runs init and cleanup around each data row as well, so two rows of one test do not
    // share clock, boxes or recorded requests.
    void init();
    void cleanup();

    void construction();
    void templateQueries();
    void preparedPostContent_data();
    void preparedPostContent();
    void receiving_data();
    void receiving();
    void echoes_data();
    void echoes();
    void logRouting_data();
    void logRouting();
    void questionLogSeparators_data();
    void questionLogSeparators();
    void takebackData_data();
    void takebackData();
    void elapsedText_data();
    void elapsedText();
    void answerTimesAndElapsedSignal();
    void postGuard_data();
    void postGuard();
    void pendingTagSendsNothing_data();
    void pendingTagSendsNothing();
    void refusedSecondQuickTestChangesNothing();
    void quickTestOfARecordOpensTheQuestion();
    void unsentPostLeavesTheQuestionClosed();
    void unsentPublishOrTakebackIsTold_data();
    void unsentPublishOrTakebackIsTold();
    void takebackInPieces_data();
    void takebackInPieces();
    void takebackStopsAtTheFailedPiece();
    void replyAfterTheManagerIsGoneDoesNothing();
    void surveyTakebackAlwaysAnswers_data();
    void surveyTakebackAlwaysAnswers();
    void publishReplyForms_data();
    void publishReplyForms();

private:
    std::unique_ptr<SheetMode> makeManager(int planId = quiztest::PlanId, TQWebsocketClient *client = nullptr);
    bool openPrepared(SheetMode &sheet, int index = 0);
    QJsonArray frameContents(int type) const;
    // A request made after the others has come back; earlier requests have been received by then.
    void roundTrip() const;

    // Started once in initTestCase. Its recorder keeps requests until it is cleared, so a test
    // that counts requests clears it after its own preparation.
    quiztest::Lesson m_lesson;
    // Replaced for each test, so the counts of seen boxes start at zero.
    std::unique_ptr<lecturetest::BoxAnswerer> m_boxes;
    // Managers read this at each call through the clock set in makeManager, so changing it moves
    // time for managers that already exist.
    QDateTime m_now;
};

void TestSheetMode::initTestCase()
{
    QString error;
    QVERIFY2(m_lesson.start(&error), qPrintable(error));
}

void TestSheetMode::init()
{
    m_boxes = std::make_unique<lecturetest::BoxAnswerer>();
    m_now = Start;
    // The current plan id is global, and some tests set it to 0 to simulate having no lesson, so
    // it is restored before each test.
    SetCurrentPlanId(quiztest::PlanId);
    m_lesson.server->recorder().clear();
}

void TestSheetMode::cleanup()
{
    // Settling comes first, while the box answerer still exists; only then are the boxes dropped
    // and the busy names freed.
    QVERIFY(m_lesson.Settle());
    m_boxes.reset();
    // The busy names belong to the shared TQHttpFnc instance and outlive any manager. Some tests
    // end with a name still claimed by their own last check, for example
    // TakebackAnswerSheetByIdPiece, and without this loop a later test's request under that name
    // would be refused.
    for (const char *tag : {"PostSurvey", "PostQuickTest", "TakebackAnswerSheetById", "TakebackAnswerSheetByIdPiece",
                            "PublishAnswerQuickTest", "TakebackSurveyRequest"})
        TQHttpFnc::Instance()->EndRequest(tag);
}

// Builds a manager and waits until its four template lists have arrived. A timeout only prints a
// warning and the manager is returned anyway, so the failure then appears in the test's own
// checks.
std::unique_ptr<SheetMode> TestSheetMode::makeManager(int planId, TQWebsocketClient *client)
{
    auto sheet = std::make_unique<SheetMode>(testsupport::RosterLesson(), client, planId, nullptr);
    // The lambda reads m_now at the time of each call and keeps no copy, which is why tests can
    // advance the clock after the manager is built.
    sheet->SetClockForTesting([this] { return m_now; });
    SheetMode *raw = sheet.get();
    const bool loaded = QTest::qWaitFor([raw] {
        return !raw->GetChoiceTemplates().isEmpty() && !raw->GetInteractiveTemplates().isEmpty() &&
               !raw->GetTrueOrFalseTemplates().isEmpty() && !raw->GetFillBlankTemplates().isEmpty();
    }, 10000);
    if (!loaded)
        qWarning("templates did not load");
    // Prepared questions are awaited only for the standard plan. For other plans the list may
    // rightly stay empty, as construction expects for plan 0, and waiting would cost the full ten
    // seconds.
    if (planId == quiztest::PlanId && !QTest::qWaitFor([raw] { return !raw->GetPreparedQuestions().isEmpty(); }, 10000))
        qWarning("prepared questions did not load");
    return sheet;
}

// Posts a prepared question and reports whether it is open directly after the call, without
// waiting for the server. The question starts at the advanced clock, so a test that adds 7 seconds
// afterwards gets answer time 7. Index 0 is question 7001 with qType 1, which most tests answer.
bool TestSheetMode::openPrepared(SheetMode &sheet, int index)
{
    m_now = m_now.addSecs(5);   // past the post guard of an earlier message
    sheet.PostQuestion(index);
    return sheet.IsQuestionPosted();
}

// A frame carries its content as JSON text inside JSON, hence the two parses. Text that does not
// parse becomes an empty object, so the array keeps one element for each frame and a bad frame
// fails the comparison.
QJsonArray TestSheetMode::frameContents(int type) const
{
    QJsonArray contents;
    for (const QString &bytes : m_lesson.TeacherFrames(type)) {
        const QJsonObject frame = QJsonDocument::fromJson(bytes.toUtf8()).object();
        contents.append(QJsonDocument::fromJson(frame.value("content").toString().toUtf8()).object());
    }
    return contents;
}

void TestSheetMode::roundTrip() const
{
    QString error;
    // The result and the error text are ignored; only the completed round trip matters. It gives
    // weight to a following check that no request was sent, which could otherwise pass just
    // because the request had not arrived yet.
    TQHttpFnc::Instance()->CheckBeginClass(quiztest::PlanId, error);
}

void TestSheetMode::construction()
{
    SetCurrentPlanId(quiztest::PlanId);
    auto withoutClient = makeManager();
    // A missing client is recorded as an error but does not stop the manager: the prepared
    // questions still load, and preparedPostContent shows that posts still go out.
    QCOMPARE(withoutClient->GetLastError(), QString("websocket Client is NULL!"));
    QCOMPARE(withoutClient->GetPreparedQuestions().size(), 4);
    QVERIFY(!withoutClient->IsQuestionPosted());
    QCOMPARE(withoutClient->GetCurrentQuestionId(), QString("-1"));
    QCOMPARE(withoutClient->GetCurrentQuestionKind(), 0);   // no kind the pages react to

    m_lesson.server->recorder().clear();
    auto withoutPlan = makeManager(0, m_lesson.client);
    QCOMPARE(withoutPlan->GetLastError(), QString("playId is NULL!"));
    QVERIFY(withoutPlan->GetPreparedQuestions().isEmpty());
    // Without a plan the exam is not requested at all, while the templates, which do not depend on
    // a plan, are still fetched with one request for each of the four kinds.
    QCOMPARE(m_lesson.Requests("plan/getPlanExam").size(), 0);
    QCOMPARE(m_lesson.Requests("plan/questionType").size(), 4);
    withoutPlan->PostQuestion(0);   // nothing to post; a load starts instead
    QCOMPARE(withoutPlan->GetLastError(), QString("index <0 or index > maxSize!"));
    QVERIFY(!withoutPlan->IsQuestionPosted());
}

void TestSheetMode::templateQueries()
{
    auto sheet = makeManager();
    QCOMPARE(sheet->GetTemplateAnswer(TEMPLATE_CHOICE, 4), (QJsonArray{"A ", "B ", "C ", "D "}));
    // An id no template has gives an empty array and not an error, and so does the prepared kind
    // on the next line.
    QCOMPARE(sheet->GetTemplateAnswer(TEMPLATE_CHOICE, 40), QJsonArray());
    QCOMPARE(sheet->GetTemplateAnswer(TEMPLATE_PREPARED, 4), QJsonArray());
    QCOMPARE(sheet->GetTemplateAnswer(TEMPLATE_TRUE_OR_FALSE, 9), (QJsonArray{QString::fromUtf8("A 对"), QString::fromUtf8("B 错")}));
    // The order is the one the list holds, not a sorted one. The survey lookups below use the same
    // positions: index 2 gives 9, and index 3 is past the end and gives -1.
    QCOMPARE(sheet->GetTemplatePhraseIds(TEMPLATE_INTERACTION), (QList<int>{10, 11, 9}));
    QCOMPARE(sheet->GetSurveyCandidatesByType(0), (QStringList{"A", "B"}));
    QCOMPARE(sheet->GetSurveyCandidatesByType(3), QStringList());
    QCOMPARE(sheet->GetSurveyPhraseId(2), 9);
    QCOMPARE(sheet->GetSurveyPhraseId(3), -1);
    QCOMPARE(sheet->GetTemplateAnswers(7), QStringList());
}

// The content column is the exact compact text of the posted frame. Absent parts are left out and
// not sent empty: the picture question has no text key, and the open-ended one has neither qType
// nor img.
void TestSheetMode::preparedPostContent_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("open");
    QTest::newRow("single choice with text")
        << 0 << QString::fromUtf8(R"({"answer":["A 3","B -3","C 1/3","D -1/3"],"id":"7001","qType":1,"text":"-3 的相反数是？","type":1})")
        << true;
    QTest::newRow("multiple choice") << 1
        << QString::fromUtf8(R"({"answer":["A -1","B 0","C -0.5","D 2"],"id":"7002","qType":2,"text":"下列哪些是负数？","type":2})")
        << true;
    QTest::newRow("picture without text")
        << 2 << QString::fromUtf8(R"({"answer":["A 数轴","B 直线"],"id":"7003","img":"exam/7003.png","qType":1,"type":1})")
               .replace("{base}", QString())
        << true;
    // Type 3 is still sent to the class, but the manager does not treat the question as open, so
    // open is false although a frame is expected.
    QTest::newRow("another type stays closed")
        << 3 << QString::fromUtf8(R"({"answer":[],"id":"7004","text":"用自己的话说说什么是有理数。","type":3})") << false;
}

void TestSheetMode::preparedPostContent()
{
    QFETCH(int, index);
    QFETCH(QString, content);
    QFETCH(bool, open);
    auto sheet = makeManager();
    QCOMPARE(openPrepared(*sheet, index), open);
    // The last error is still the one from the constructor, which shows that a post neither clears
    // nor replaces it.
    QCOMPARE(sheet->GetLastError(), QString("websocket Client is NULL!"));   // nothing recorded by the post
    QCOMPARE(sheet->GetCurrentQuestionKind(), int(TEMPLATE_PREPARED));
    QTRY_COMPARE(m_lesson.TeacherFrames(1016).size(), 1);
    QString expected = content;
    if (index == 2)   // the picture's address holds the stand-in's own address
        expected.replace("\"img\":\"/", "\"img\":\"" + m_lesson.server->baseUrl() + "/");
    QCOMPARE(Compact(frameContents(1016).first()), expected);

    // The lesson has four prepared questions, so 4 is the first index out of range. The error is
    // recorded even though the clock has not moved since the previous post.
    sheet->PostQuestion(4);
    QCOMPARE(sheet->GetLastError(), QString("index <0 or index > maxSize!"));
}

// Each row feeds one batch while question 7001 of plan 501 is open. The answers column is the
// resulting list in order, and notices counts the studentAnswer signals.
void TestSheetMode::receiving_data()
{
    QTest::addColumn<QJsonArray>("batch");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("notices");
    const QString li = QString::fromUtf8("李华"), wang = QString::fromUtf8("王小明");
    QTest::newRow("an answer to the open question") << QJsonArray{Answer("7001", 1, "A", 30001)}
                                                    << QStringList{"30001:" + wang + ":A:7"} << 1;
    // Three accepted messages give three notices but only two entries. The second message of 30001
    // removes that student's "A" and appends "C" behind 30002, so the list runs in the order of
    // the latest answers.
    QTest::newRow("a second answer replaces the first and moves to the end")
        << QJsonArray{Answer("7001", 1, "A", 30001), Answer("7001", 1, "B", 30002), Answer("7001", 1, "C", 30001)}
        << QStringList{"30002:" + li + ":B:7", "30001:" + wang + ":C:7"} << 3;
    // The message names plan 502 while the manager runs plan 501, so it is dropped although the
    // question id matches.
    QTest::newRow("another lesson") << QJsonArray{Message(1018, {{"id", "7001"}, {"answer", "A"}}, 30001, 502)}
                                    << QStringList{} << 0;
    QTest::newRow("another question of the same kind") << QJsonArray{Answer("7002", 1, "A", 30001)} << QStringList{} << 0;
    // The open question has qType 1 and the answer says 12, yet it counts: the id decides.
    // Publications differ here, as echoes shows.
    QTest::newRow("an answer's kind is not compared") << QJsonArray{Answer("7001", 12, "A", 30001)}
                                                      << QStringList{"30001:" + wang + ":A:7"} << 1;
    // Unusable elements are skipped one by one. The valid answer at the end of the batch must
    // still be taken, so a bad element may not end the loop.
    QTest::newRow("elements that are no object, other codes")
        << QJsonArray{42, "x", Message(1020, {{"id", "7001"}}, 10001), Answer("7001", 1, "B", 30002)}
        << QStringList{"30002:" + li + ":B:7"} << 1;
    QTest::newRow("a uid the roster does not hold keeps an empty name")
        << QJsonArray{Answer("7001", 1, "D", 39999)} << QStringList{"39999::D:7"} << 1;
    QTest::newRow("credited to the sender, not to an id inside the content")
        << QJsonArray{Message(1018, {{"id", "7001"}, {"answer", "A"}, {"uid", "30003"}, {"uf", 30003}}, 30002)}
        << QStringList{"30002:" + li + ":A:7"} << 1;
    // The content is the bare letter A where the manager expects the text of an object, so no
    // question id can be read from it and the message is dropped.
    QTest::newRow("content that is no JSON object") << QJsonArray{QJsonObject{{"ct", 1018}, {"pid", 501}, {"uf", 30001}, {"c", "A"}}}
                                                    << QStringList{} << 0;
}

void TestSheetMode::receiving()
{
    QFETCH(QJsonArray, batch);
    QFETCH(QStringList, answers);
    QFETCH(int, notices);
    auto sheet = makeManager();
    QVERIFY(openPrepared(*sheet));
    QSignalSpy notified(sheet.get(), &SheetMode::studentAnswer);
    // These seven seconds after the post are the ":7" at the end of each expected line.
    m_now = m_now.addSecs(7);
    sheet->OnReceiveQuestionMsg(batch);
    QCOMPARE(AnswerLines(*sheet), answers);
    QCOMPARE(notified.count(), notices);

    sheet->ResetCurrentQuestion();   // a closed question takes no answers
    // "-1" is the id the manager reports while no question is open. An answer that carries it must
    // not be accepted as matching the closed state.
    sheet->OnReceiveQuestionMsg({Answer("7001", 1, "A", 30001), Answer("-1", 1, "A", 30002)});
    QVERIFY(sheet->GetStudentAnswers().isEmpty());
}

// Each row sends one message about the open question 7001 back to the manager. The sender and, for
// a publication, the qType decide whether it is acted on; open tells whether the question is still
// open afterwards.
void TestSheetMode::echoes_data()
{
    QTest::addColumn<int>("ct");
    QTest::addColumn<int>("qType");
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("posted");
    QTest::addColumn<int>("published");
    QTest::addColumn<int>("takenBack");
    QTest::newRow("the teacher's post") << 1016 << 1 << 10001 << true << 1 << 0 << 0;
    QTest::newRow("the teacher's publication") << 1017 << 1 << 10001 << false << 0 << 1 << 0;
    // Sender 0 is accepted for a publication just as the teacher's uid is, while a student's uid
    // is not.
    QTest::newRow("the server's publication") << 1017 << 1 << 0 << false << 0 << 1 << 0;
    QTest::newRow("a student's publication") << 1017 << 1 << 30001 << true << 0 << 0 << 0;
    // The id matches but qType is 2 and not 1, so the publication is ignored and the question
    // stays open.
    QTest::newRow("a publication of another kind") << 1017 << 2 << 10001 << true << 0 << 0 << 0;
    QTest::newRow("the teacher's take-back") << 1019 << 1 << 10001 << false << 0 << 0 << 1;
    QTest::newRow("a student's take-back") << 1019 << 1 << 30002 << true << 0 << 0 << 0;
    QTest::newRow("a student's post") << 1016 << 1 << 30002 << true << 0 << 0 << 0;
}

void TestSheetMode::echoes()
{
    QFETCH(int, ct);
    QFETCH(int, qType);
    QFETCH(int, from);
    QFETCH(bool, open);
    QFETCH(int, posted);
    QFETCH(int, published);
    QFETCH(int, takenBack);
    auto sheet = makeManager();
    QVERIFY(openPrepared(*sheet));
    // One stored answer is needed so that the slot below can tell a list that is still filled (1)
    // from one already cleared (0).
    sheet->OnReceiveQuestionMsg({Answer("7001", 1, "A", 30001)});
    QSignalSpy postedSig(sheet.get(), &SheetMode::postQuestionSig);
    QSignalSpy postedId(sheet.get(), &SheetMode::postQuestion);
    QSignalSpy publishedId(sheet.get(), &SheetMode::publishQuestion);
    QSignalSpy takenBackId(sheet.get(), &SheetMode::takeBackpublishQuestion);
    QSignalSpy ticks(sheet.get(), &SheetMode::timeElapsed);
    // Receivers of the publication still see the answers of the question just published.
    int answersSeen = -1;
    // The slot reads the list while the signal is being delivered, so the manager has to emit
    // publishQuestion before it clears the answers. A value of -1 would mean the signal never
    // came.
    connect(sheet.get(), &SheetMode::publishQuestion, this, [&] { answersSeen = sheet->GetStudentAnswers().size(); });
    sheet->OnReceiveQuestionMsg({Message(ct, {{"id", "7001"}, {"qType", qType}}, from)});
    QCOMPARE(sheet->IsQuestionPosted(), open);
    QCOMPARE(postedSig.count(), posted);
    QCOMPARE(postedId.count(), posted);
    if (posted)
        QCOMPARE(postedId.first().first().toInt(), 7001);
    QCOMPARE(publishedId.count(), published);
    QCOMPARE(takenBackId.count(), takenBack);
    if (published)
        QCOMPARE(answersSeen, 1);
    // This waits in real time, since the signal comes by itself here and moving m_now would not
    // trigger it.
    if (posted)
        QVERIFY(ticks.wait(3000));   // the elapsed clock runs from the post's echo
}

// The kind of the open question decides which log a publication writes. The %1 in the answer-log
// rows is replaced at run time by the question id, which the server assigns for quick tests and
// surveys.
void TestSheetMode::logRouting_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("data");
    // The two logs code results differently. Here 1 is right, 0 is wrong and -1 is no answer; in
    // the answer log 1 is right, -1 is wrong and 0 is no answer. Swapping them would turn silent
    // students into wrong ones.
    QTest::newRow("prepared question: the question log")
        << "prepared" << "plan/AddQuestionLog"
        << R"([{"correct":1,"fk_answers":"9101","options":"a","user_id":30001},)"
           R"({"correct":0,"fk_answers":"9102,9103","options":"b,c","user_id":30002},)"
           R"({"correct":-1,"fk_answers":"","options":"","user_id":30003}])";
    QTest::newRow("quick test: the answer log")
        << "quick test" << "plan/addAnswerLog"
        << R"([{"answer":"A","answerStatus":1,"planId":501,"questId":%1,"userId":30001},)"
           R"({"answer":"B,C","answerStatus":-1,"planId":501,"questId":%1,"userId":30002},)"
           R"({"answer":"","answerStatus":0,"planId":501,"questId":%1,"userId":30003}])";
    // A survey has no right answer, so the students who answered get -1, and 0 still marks the one
    // who did not.
    QTest::newRow("survey: the answer log")
        << "survey" << "plan/addAnswerLog"
        << R"([{"answer":"A","answerStatus":-1,"planId":501,"questId":%1,"userId":30001},)"
           R"({"answer":"B,C","answerStatus":-1,"planId":501,"questId":%1,"userId":30002},)"
           R"({"answer":"","answerStatus":0,"planId":501,"questId":%1,"userId":30003}])";
    QTest::newRow("another kind: no log") << "other" << "" << "";
}

void TestSheetMode::logRouting()
{
    QFETCH(QString, how);
    QFETCH(QString, path);
    QFETCH(QString, data);
    auto sheet = makeManager();
    m_now = m_now.addSecs(5);
    if (how == QLatin1String("prepared")) {
        QVERIFY(openPrepared(*sheet));
    } else if (how == QLatin1String("survey")) {
        bool done = false;
        sheet->PostSurvey(0, [&done](bool ok) { done = ok; });
        QTRY_VERIFY(done);
    } else {
        QuestionJsonDataInfo record;
        record.type = "1";
        // qType 10 is a kind that is logged. 30 opens a question in the same way but belongs to
        // neither log, which is what the last row checks.
        record.qType = how == QLatin1String("other") ? 30 : 10;
        record.phraseType = 1;
        record.templateKind = TEMPLATE_CHOICE;
        record.phraseId = 4;
        record.answerRight = "A";
        sheet->PostQuickTest(record);
        QTRY_VERIFY(sheet->IsQuestionPosted());
    }
    const QString id = sheet->GetCurrentQuestionId();
    const int qType = sheet->GetCurrentQType();
    // 30001 and 30002 answer and 30003 stays silent, so the expected data covers a right answer, a
    // wrong one and a missing one.
    sheet->OnReceiveQuestionMsg({Answer(id, qType, "A", 30001), Answer(id, qType, "B,C", 30002)});
    // Cleared after the question is open, so the counts below hold only what the publication
    // itself causes.
    m_lesson.server->recorder().clear();
    // The log is written when the publication comes back as a message; the test never calls
    // PublishedAnswer.
    sheet->OnReceiveQuestionMsg({Message(1017, {{"id", id}, {"qType", qType}}, quiztest::TeacherUid)});
    QVERIFY(!sheet->IsQuestionPosted());
    roundTrip();
    if (path.isEmpty()) {
        QCOMPARE(m_lesson.Requests("plan/AddQuestionLog").size() + m_lesson.Requests("plan/addAnswerLog").size(), 0);
        return;
    }
    QTRY_COMPARE(m_lesson.Requests(path).size(), 1);
    const QJsonObject params = m_lesson.Requests(path).first().toObject().value("params").toObject();
    QCOMPARE(Compact(params.value("data")), data.arg(id));
    if (path == QLatin1String("plan/AddQuestionLog"))
        QCOMPARE(params.value("questionId"), QJsonValue(7001));
    QCOMPARE(m_lesson.Requests(path).first().toObject().value("code").toInt(), 0);
}

// The ids follow a simple rule: each part adds its id, preceded by a comma if the text is not
// empty. "A,F,C" grows from "9101" to "9101," to "9101,,9103", whereas in "F,A" the text is still
// empty when A comes, so there is no leading comma.
void TestSheetMode::questionLogSeparators_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("ids");
    QTest::newRow("A and C") << "A,C" << "a,c" << "9101,9103";
    QTest::newRow("a first letter without an id adds nothing") << "F,A" << "f,a" << "9101";
    QTest::newRow("a later letter without an id adds a bare comma") << "A,F,C" << "a,f,c" << "9101,,9103";
    QTest::newRow("a last letter without an id") << "A,F" << "a,f" << "9101,";
    QTest::newRow("an empty part is kept") << "A," << "a," << "9101,";
    // Only the first character of a part counts: "bx" gives b and 9102, "Cy" gives c and 9103.
    QTest::newRow("lower-cased first character of a part") << "bx,Cy" << "b,c" << "9102,9103";
    QTest::newRow("empty answer") << "" << "" << "";
}

void TestSheetMode::questionLogSeparators()
{
    QFETCH(QString, answer);
    QFETCH(QString, options);
    QFETCH(QString, ids);
    auto sheet = makeManager();
    QCOMPARE(sheet->GetQuestionLogData(), QJsonArray());   // no prepared question posted
    QVERIFY(openPrepared(*sheet));
    sheet->OnReceiveQuestionMsg({Answer("7001", 1, answer, 30002)});
    // The one student who answered stands first in the log, ahead of 30001, who is on the roster
    // but has not answered.
    const QJsonObject entry = sheet->GetQuestionLogData().first().toObject();
    QCOMPARE(entry.value("user_id"), QJsonValue(30002));
    QCOMPARE(entry.value("options").toString(), options);
    QCOMPARE(entry.value("fk_answers").toString(), ids);
}

// With a right answer given, matches get 1 and others -1; without one, each answer gets 0. The
// comparison ignores case, since "b" matches "B". Here userId is text, unlike the number in the
// answer log.
void TestSheetMode::takebackData_data()
{
    QTest::addColumn<QString>("rightAnswer");
    QTest::addColumn<QString>("answered");
    QTest::addColumn<QString>("unanswered");
    const QString unanswered = QString::fromUtf8(R"([{"id":30002,"name":"李华"}])");
    QTest::newRow("with a right answer")
        << "b"
        << R"([{"answer":"B","answerStatus":1,"planId":501,"questId":70001,"userId":"30001"},)"
           R"({"answer":"C","answerStatus":-1,"planId":501,"questId":70001,"userId":"30003"},)"
           R"({"answer":"B","answerStatus":1,"planId":501,"questId":70001,"userId":"39999"}])"
        << unanswered;
    QTest::newRow("without one")
        << ""
        << R"([{"answer":"B","answerStatus":0,"planId":501,"questId":70001,"userId":"30001"},)"
           R"({"answer":"C","answerStatus":0,"planId":501,"questId":70001,"userId":"30003"},)"
           R"({"answer":"B","answerStatus":0,"planId":501,"questId":70001,"userId":"39999"}])"
        << unanswered;
}

void TestSheetMode::takebackData()
{
    QFETCH(QString, rightAnswer);
    QFETCH(QString, answered);
    QFETCH(QString, unanswered);
    auto sheet = makeManager();
    // The fields are name, uid, answer and time. 39999 is not on the roster and is still listed as
    // answered; the unanswered list is the roster without these uids, which leaves only 30002.
    const QList<StudentAnswerInfo> infos{{"w", "30001", "B", "3"}, {"z", "30003", "C", "4"}, {"", "39999", "B", "5"}};
    // The element already in the array shows whether BuildTakebackData appends or overwrites; it
    // is removed again before the comparison.
    QJsonArray answeredArray{QJsonObject{{"kept", true}}}, unansweredArray;
    sheet->BuildTakebackData(70001, infos, rightAnswer, answeredArray, unansweredArray);
    QCOMPARE(answeredArray.first(), QJsonValue(QJsonObject{{"kept", true}}));   // appended, not replaced
    answeredArray.removeFirst();
    QCOMPARE(CompactJsonText(answeredArray), answered);
    QCOMPARE(CompactJsonText(unansweredArray), unanswered);
}

void TestSheetMode::elapsedText_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << QString::fromUtf8("0分00秒");
    QTest::newRow("65 s") << 65 << QString::fromUtf8("1分05秒");
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds. The whole hour is dropped, so the text is
    // the same as for 125 seconds.
    QTest::newRow("past an hour the hour is not shown") << 3725 << QString::fromUtf8("2分05秒");
}

void TestSheetMode::elapsedText()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(SheetMode::ElapsedText(seconds), text);
}

void TestSheetMode::answerTimesAndElapsedSignal()
{
    auto sheet = makeManager();
    QVERIFY(openPrepared(*sheet));
    m_now = m_now.addSecs(65);
    sheet->OnReceiveQuestionMsg({Answer("7001", 1, "A", 30003)});
    QCOMPARE(sheet->GetStudentAnswers().first().GetAnswerTime(), QString("65"));
    QSignalSpy ticks(sheet.get(), &SheetMode::timeElapsed);
    // Calling the tick directly avoids waiting for real time. The text still shows 1 minute 5
    // seconds, because the elapsed time comes from the manager's clock.
    sheet->Timeout();
    QCOMPARE(ticks.first().first().toString(), QString::fromUtf8("已答题 1分05秒"));
    // The ranking holds only the student who answered, with the duration as text. The two others
    // appear in the unanswered list below, in roster order.
    QCOMPARE(sheet->GetAnswerRanking(), (QJsonArray{QJsonObject{{"id", "30003"}, {"name", QString::fromUtf8("张三")},
                                                                {"duration", "65"}}}));
    QCOMPARE(CompactJsonText(sheet->GetUnansweredStudents()),
             QString::fromUtf8(R"([{"answer":"","answerStatus":0,"duration":"","id":"30001","name":"王小明"},)"
                               R"({"answer":"","answerStatus":0,"duration":"","id":"30002","name":"李华"}])"));
}

// The two gaps lie on either side of the guard's limit: after 500 ms the second post is dropped,
// after 1100 ms it goes through.
void TestSheetMode::postGuard_data()
{
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<int>("sent");
    QTest::newRow("500 ms apart: one question") << 500 << 1;
    QTest::newRow("1100 ms apart: two questions") << 1100 << 2;
}

void TestSheetMode::postGuard()
{
    QFETCH(int, gapMs);
    QFETCH(int, sent);
    auto sheet = makeManager();
    QVERIFY(openPrepared(*sheet, 0));
    m_now = m_now.addMSecs(gapMs);
    sheet->PostQuestion(1);
    // The clock has not moved since the previous line, so this call comes 500 ms after the first
    // post in one row and 0 ms after the second post in the other. It is dropped in both, and the
    // last check finds no 1017 frame.
    sheet->PublishedAnswer();   // guarded as well
    QCOMPARE(sheet->GetCurrentQuestionId(), QString(sent == 1 ? "7001" : "7002"));
    m_now = m_now.addSecs(5);
    // Once the frame of 7003 has arrived, a wrongly sent earlier one would have been counted too.
    // The total is therefore sent + 1 and not just at least that many.
    sheet->PostQuestion(2);   // a marker after the others
    QTRY_COMPARE(m_lesson.TeacherFrames(1016).size(), sent + 1);
    QCOMPARE(frameContents(1016).last().toObject().value("id").toString(), QString("7003"));
    QCOMPARE(m_lesson.TeacherFrames(1017).size(), 0);
}

// Each row names a busy tag, the request path that must stay unused and the callback results
// expected. Surveys and quick-test publications that are refused do not call back at all; refused
// take-backs report false once.
void TestSheetMode::pendingTagSendsNothing_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QList<bool>>("completions");   // a refused take-back tells its caller it failed
    QTest::newRow("fixed survey") << "PostSurvey" << "plan/SendExam" << QList<bool>();
    QTest::newRow("quick test") << "PostQuickTest" << "plan/getQuestionId" << QList<bool>();
    QTest::newRow("take-back in pieces") << "TakebackAnswerSheetByIdPiece" << "plan/publishAnswer" << QList<bool>{false};
    QTest::newRow("take-back of one piece") << "TakebackAnswerSheetById" << "plan/publishAnswer" << QList<bool>{false};
    QTest::newRow("quick-test publication") << "PublishAnswerQuickTest" << "plan/publishAnswer" << QList<bool>();
}

void TestSheetMode::pendingTagSendsNothing()
{
    QFETCH(QString, tag);
    QFETCH(QString, path);
    QFETCH(QList<bool>, completions);
    auto sheet = makeManager();
    QVERIFY(openPrepared(*sheet));
    sheet->OnReceiveQuestionMsg({Answer("7001", 1, "A", 30001)});
    // The test claims the name itself, which looks to the manager like an earlier request that has
    // not been answered yet.
    QVERIFY(TQHttpFnc::Instance()->BeginRequest(tag));
    QList<bool> calls;
    auto func = [&calls](bool ok) { calls << ok; };
    // Moves past the post guard, so that a missing request is due to the busy tag and not to the
    // guard.
    m_now = m_now.addSecs(5);
    if (tag == QLatin1String("PostSurvey"))
        sheet->PostSurvey(0, func);
    else if (tag == QLatin1String("PostQuickTest"))
        sheet->PostQuickTest(TEMPLATE_CHOICE, 4, "C");
    else if (tag == QLatin1String("TakebackAnswerSheetByIdPiece"))
        sheet->TakebackSurveySheet(sheet->GetStudentAnswers(), "A", func);
    else if (tag == QLatin1String("TakebackAnswerSheetById"))
        sheet->TakebackAnswerSheetById(sheet->GetStudentAnswers(), "A", "7001", func);
    else
        sheet->PostPublishQuickTest(AllStudentAnswerInfoJson(), func);
    roundTrip();
    // Handles events that are already queued, so a late callback would be in calls before the
    // comparison.
    QTest::qWait(0);
    QCOMPARE(m_lesson.Requests(path).size(), 0);
    QCOMPARE(calls, completions);
    // The open question stays as it was.
    QCOMPARE(sheet->GetCurrentQuestionId(), QString("7001"));
    QCOMPARE(sheet->GetStudentAnswers().size(), 1);
    // The claim has to fail here. If it succeeded, the refused call would have ended a name it did
    // not own and opened the way for a second request.
    QVERIFY(!TQHttpFnc::Instance()->BeginRequest(tag));   // still pending: nobody ended it
    TQHttpFnc::Instance()->EndRequest(tag);
    QVERIFY(TQHttpFnc::Instance()->BeginRequest("TakebackAnswerSheetByIdPiece"));   // a refused piece released its own
}

void TestSheetMode::refusedSecondQuickTestChangesNothing()
{
    auto sheet = makeManager();
    m_now = m_now.addSecs(5);
    sheet->PostQuickTest(TEMPLATE_CHOICE, 4, "B");
    // The different right answer makes the refusal visible: if the second call stored its values
    // before checking the busy tag, the question would open with "C".
    sheet->PostQuickTest(TEMPLATE_CHOICE, 4, "C");   // refused while the first waits for its id
    // A quick test opens only after the server has returned its question id, so unlike a prepared
    // post it has to be awaited.
    QTRY_VERIFY(sheet->IsQuestionPosted());
    QCOMPARE(sheet->GetCurrentRightAnswer(), QString("B"));
    QCOMPARE(sheet->GetCurrentQType(), 10);
    QCOMPARE(sheet->GetCurrentQuestionKind(), int(TEMPLATE_CHOICE));
    QCOMPARE(m_lesson.Requests("plan/getQuestionId").size(), 1);
    const QJsonObject params = m_lesson.Requests("plan/getQuestionId").first().toObject().value("params").toObject();
    QCOMPARE(CompactJsonText(params), QString(R"({"answerRight":"B","phraseId":4,"planId":501})"));
    QTRY_COMPARE(m_lesson.TeacherFrames(1016).size(), 1);
    QCOMPARE(Compact(frameContents(1016).first()),
             QString(R"({"answer":["A ","B ","C ","D "],"id":"%1","phraseType":1,"qType":10,"text":"","type":1})")
                 .arg(sheet->GetCurrentQuestionId()));
}

// Posts from a filled record and not from a template kind and phrase id. The qType and the right
// answer must reach the open question unchanged, here 11 and the two letters "A,C".
void TestSheetMode::quickTestOfARecordOpensTheQuestion()
{
    auto sheet = makeManager();
    QuestionJsonDataInfo record;
    record.SetChoiceOptionCount(3);
    record.type = "2";
    record.qType = 11;
    record.phraseType = 1;
    record.answerRight = "A,C";
    m_now = m_now.addSecs(5);
    sheet->PostQuickTest(record);
    QTRY_VERIFY(sheet->IsQuestionPosted());
    QCOMPARE(sheet->GetCurrentQType(), 11);
    QCOMPARE(sheet->GetCurrentRightAnswer(), QString("A,C"));
    QTRY_COMPARE(m_lesson.TeacherFrames(1016).size(), 1);
    // The record's own fixed uid travels nowhere.
    QVERIFY(!m_lesson.TeacherFrames(1016).first().contains("3254"));
    for (const QJsonValue &request : m_lesson.server->recorder().requests())
        QVERIFY(!CompactJsonText(request.toObject().value("params").toObject()).contains("3254"));
}

void TestSheetMode::unsentPostLeavesTheQuestionClosed()
{
    auto sheet = makeManager();
    // Set only after makeManager, because loading the prepared questions is part of the
    // preparation and this step is meant to stop just the post.
    SetCurrentPlanId(0);   // no lesson: the channel sends nothing
    QVERIFY(!openPrepared(*sheet));
    QCOMPARE(m_boxes->seen.size(), 1);
    QCOMPARE(m_boxes->seen.first().title, QString::fromUtf8("错误"));
    SetCurrentPlanId(quiztest::PlanId);

    // The channel reports a post it could not send: the question closes again.
    TQWebsocketClient unsent(QStringLiteral("ws://127.0.0.1:1/none"), quiztest::TeacherUid, lecturetest::Token,
                             quiztest::PlanId);
    // This client serves only as the sender of sendFailed, which the test emits itself. The post
    // still reaches the server, and that gives the test real frame bytes to report as unsent.
    auto watched = makeManager(quiztest::PlanId, &unsent);
    QVERIFY(openPrepared(*watched));
    QTRY_COMPARE(m_lesson.TeacherFrames(1016).size(), 1);
    const QByteArray bytes = m_lesson.TeacherFrames(1016).first().toUtf8();
    // Replaces the four characters of the first "7001" with "7002", so the reported frame differs
    // from the real one only in the question id.
    emit unsent.sendFailed(bytes.left(bytes.indexOf("7001")) + "7002" + bytes.mid(bytes.indexOf("7001") + 4));
    // Lets a queued handler run before the check; otherwise the question could look open merely
    // because the signal had not been handled yet.
    QTest::qWait(0);
    QVERIFY(watched->IsQuestionPosted());   // another question's frame
    emit unsent.sendFailed(bytes);
    QTRY_VERIFY(!watched->IsQuestionPosted());
    // One box from the first half plus one for the failed post. The frame of the other question
    // raised none.
    QTRY_COMPARE(m_boxes->seen.size(), 2);
}

// Both actions are tried with both ways of failing: the channel refuses at once, or it accepts the
// frame and reports later that it was not sent.
void TestSheetMode::unsentPublishOrTakebackIsTold_data()
{
    QTest::addColumn<bool>("publish");   // else take back ("强制结束", "直接收回答题卡")
    QTest::addColumn<bool>("reported");  // the channel reports the frame unsent; else no lesson to send to
    QTest::newRow("publish, nothing to send to") << true << false;
    QTest::newRow("publish, reported unsent") << true << true;
    QTest::newRow("take back, nothing to send to") << false << false;
    QTest::newRow("take back, reported unsent") << false << true;
}

// With the channel down the question stays open, and the teacher is told so, as for a post.
void TestSheetMode::unsentPublishOrTakebackIsTold()
{
    QFETCH(bool, publish);
    QFETCH(bool, reported);
    TQWebsocketClient unsent(QStringLiteral("ws://127.0.0.1:1/none"), quiztest::TeacherUid, lecturetest::Token,
                             quiztest::PlanId);
    auto sheet = makeManager(quiztest::PlanId, &unsent);
    QVERIFY(openPrepared(*sheet));
    const int type = publish ? 1017 : 1019;
    // Without this step the post guard could drop the action, and no failure would be reported at
    // all.
    m_now = m_now.addSecs(5);
    if (!reported)
        SetCurrentPlanId(0);   // no lesson: the channel sends nothing
    publish ? sheet->PublishedAnswer() : sheet->TakebackAnswer();
    // Restored directly after the call, so only the send itself runs without a lesson.
    SetCurrentPlanId(quiztest::PlanId);
    if (reported) {
        QTRY_COMPARE(m_lesson.TeacherFrames(type).size(), 1);
        emit unsent.sendFailed(m_lesson.TeacherFrames(type).first().toUtf8());
    }
    QTRY_COMPARE(m_boxes->seen.size(), 1);
    QCOMPARE(m_boxes->seen.first().title, QString::fromUtf8("错误"));
    QVERIFY2(m_boxes->seen.first().text.contains(QString::fromUtf8("操作没有发送出去，请检查网络连接后重试。")),
             qPrintable(m_boxes->seen.first().text));
    QVERIFY(sheet->IsQuestionPosted());   // open until the channel carries the action
}

// A piece holds at most 100 answers, so 250 become 100, 100 and 50. No answers still make one
// request with an empty list, because the take-back itself has to reach the server.
void TestSheetMode::takebackInPieces_data()
{
    QTest::addColumn<int>("answers");
    QTest::addColumn<QList<int>>("pieces");
    QTest::newRow("250 answers") << 250 << QList<int>{100, 100, 50};
    QTest::newRow("100 answers") << 100 << QList<int>{100};
    QTest::newRow("no answer") << 0 << QList<int>{0};
}

void TestSheetMode::takebackInPieces()
{
    QFETCH(int, answers);
    QFETCH(QList<int>, pieces);
    auto sheet = makeManager();
    bool done = false;
    sheet->PostSurvey(1, [&done](bool ok) { done = ok; });
    QTRY_VERIFY(done);
    QList<StudentAnswerInfo> infos;
    // The uids start at 40000, outside the roster, with empty names; the number of answers is what
    // matters here.
    for (int i = 0; i < answers; ++i)
        infos << StudentAnswerInfo(QString(), QString::number(40000 + i), "A", "1");
    const QString id = sheet->GetCurrentQuestionId();
    QVERIFY(id.toInt() > 0);
    m_lesson.server->recorder().clear();
    QList<bool> results;
    sheet->TakebackSurveySheet(infos, QString(), [&results](bool ok) { results << ok; });
    // The callback reports once for the whole take-back and not once for each piece.
    QTRY_COMPARE(results, QList<bool>{true});
    QVERIFY(!sheet->IsQuestionPosted());
    const QJsonArray requests = m_lesson.Requests("plan/publishAnswer");
    QCOMPARE(requests.size(), pieces.size());
    for (int i = 0; i < pieces.size(); ++i) {
        const QJsonObject params = requests.at(i).toObject().value("params").toObject();
        // The answers travel as JSON text inside the parameters, so the array has to be parsed
        // from a string before its size can be compared with the piece.
        QVERIFY(params.value("data").isString());
        QCOMPARE(QJsonDocument::fromJson(params.value("data").toString().toUtf8()).array().size(), pieces.at(i));
        QCOMPARE(params.value("type"), QJsonValue(1019));
        // The content is the same in each piece; only data differs.
        QCOMPARE(params.value("content").toString(), QString(R"({"answer":"","id":"%1","rank":"","unanswer":[]})").arg(id));
    }
    if (answers == 0)
        QCOMPARE(requests.first().toObject().value("params").toObject().value("data").toString(), QString("[]"));
}

void TestSheetMode::takebackStopsAtTheFailedPiece()
{
    auto sheet = makeManager(999);   // a lesson the server does not know refuses every piece
    QList<StudentAnswerInfo> infos;
    for (int i = 0; i < 250; ++i)
        infos << StudentAnswerInfo(QString(), QString::number(40000 + i), "A", "1");
    QList<bool> results;
    sheet->TakebackAnswerSheetByIdPiece(infos, "A", "70001", [&results](bool ok) { results << ok; });
    QTRY_COMPARE(results, QList<bool>{false});
    roundTrip();
    // 250 answers would need three requests. The first refusal ends the series, so the remaining
    // two are never sent and the teacher sees a single box.
    QCOMPARE(m_lesson.Requests("plan/publishAnswer").size(), 1);
    QCOMPARE(m_boxes->seen.size(), 1);
    QVERIFY(m_boxes->seen.first().text.startsWith(QString::fromUtf8("收回答题卡接口访问失败!")));
    QVERIFY(TQHttpFnc::Instance()->BeginRequest("TakebackAnswerSheetByIdPiece"));   // released
}

void TestSheetMode::replyAfterTheManagerIsGoneDoesNothing()
{
    auto sheet = makeManager();
    int calls = 0;
    sheet->PostSurvey(2, [&calls](bool) { ++calls; });
    sheet->PostQuickTest(TEMPLATE_TRUE_OR_FALSE, 9, "A");
    // Destroys the manager while its requests may still be under way. calls stays alive until the
    // end of the test, so a callback that ran by mistake would be counted.
    sheet.reset();   // the next lesson's set-up replaces it
    // The replies come and end their tags all the same.
    QVERIFY(Released("PostSurvey"));
    QVERIFY(Released("PostQuickTest"));
    QCOMPARE(calls, 0);
    // A quick test's question is posted only after its id arrives, so with the manager gone no
    // frame may follow.
    QCOMPARE(m_lesson.TeacherFrames(1016).size(), 0);
}

// The survey panel holds its own busy name until the take-back answers: a take-back that is refused
// or whose manager goes away before the reply must still answer, or the panel could never take a
// survey back again.
void TestSheetMode::surveyTakebackAlwaysAnswers_data()
{
    QTest::addColumn<QString>("pending");
    QTest::newRow("manager replaced before the reply") << QString();
    QTest::newRow("a take-back in pieces pending") << "TakebackAnswerSheetByIdPiece";
    QTest::newRow("a take-back of one piece pending") << "TakebackAnswerSheetById";
}

// Three names are involved: the panel's TakebackSurveyRequest and the manager's two take-back
// names. Whichever way the take-back ends, the panel's name must become free again, and
// surveyTakenback may be emitted only when the server has really answered.
void TestSheetMode::surveyTakebackAlwaysAnswers()
{
    QFETCH(QString, pending);
    auto sheet = makeManager();
    SurveyNetworkAPI api(sheet.get(), nullptr);
    bool posted = false;
    sheet->PostSurvey(1, [&posted](bool ok) { posted = ok; });
    QTRY_VERIFY(posted);
    QSignalSpy takenBack(&api, &SurveyNetworkAPI::surveyTakenback);
    if (!pending.isEmpty())
        QVERIFY(TQHttpFnc::Instance()->BeginRequest(pending));
    api.takeBackSurvey();
    if (pending.isEmpty()) {
        sheet.reset();   // the next lesson's set-up replaces it
        // The names used by the manager's take-back have to be freed by the replies, even though
        // the manager that sent them no longer exists.
        QVERIFY(Released("TakebackAnswerSheetById"));
        QVERIFY(Released("TakebackAnswerSheetByIdPiece"));
    }
    QVERIFY(Released("TakebackSurveyRequest"));
    // The server's answer is passed on; a refused take-back sent nothing and is no success.
    QCOMPARE(takenBack.count(), pending.isEmpty() ? 1 : 0);
    if (pending.isEmpty())
        return;
    // Once the other request is done, the teacher's next click takes the survey back.
    QVERIFY(sheet->IsQuestionPosted());
    // Ends the claim the test made above, standing for the other request finishing. The second
    // click must then succeed, which it can do only if the refused one left no name claimed and
    // the survey open.
    TQHttpFnc::Instance()->EndRequest(pending);
    api.takeBackSurvey();
    QVERIFY(takenBack.wait(10000));
    QVERIFY(!sheet->IsQuestionPosted());
}

// The plan selects the form of the server's reply: 501 returns info as an object, 502 as text that
// has to be parsed first. The flag tells the two forms apart.
void TestSheetMode::publishReplyForms_data()
{
    QTest::addColumn<int>("planId");
    QTest::addColumn<int>("dbFlag");
    QTest::addColumn<bool>("succeeded");
    QTest::newRow("info as an object") << 501 << 1 << true;
    QTest::newRow("info as the text of an object with code 0") << 502 << 2 << false;
}

void TestSheetMode::publishReplyForms()
{
    QFETCH(int, planId);
    QFETCH(int, dbFlag);
    QFETCH(bool, succeeded);
    auto sheet = makeManager(planId);
    AllStudentAnswerInfoJson result;
    result.answered = {QJsonObject{{"id", "30001"}}};
    result.id = "70001";
    result.answer = "A";
    QList<bool> results;
    sheet->PostPublishQuickTest(result, [&results](bool ok) { results << ok; });
    // The callback gets true in both rows, even where the publication did not succeed. Callers who
    // need the outcome have to ask IsPublishSucceeded, as the checks below do.
    QTRY_COMPARE(results, QList<bool>{true});
    QCOMPARE(sheet->GetPublishDbFlag(), dbFlag);
    QCOMPARE(sheet->IsPublishSucceeded(), succeeded);
    const QJsonObject params = m_lesson.Requests("plan/publishAnswer").first().toObject().value("params").toObject();
    QCOMPARE(params.value("type"), QJsonValue(1017));
    // Both data and content are JSON text and not nested values, so the comparison is with
    // strings.
    QCOMPARE(params.value("data"), QJsonValue(R"([{"id":"30001"}])"));
    QCOMPARE(params.value("content"), QJsonValue(R"({"answer":"A","id":"70001","rank":[],"unanswer":""})"));
}

// Supplies main and runs the private slots as tests. The moc file has to be included below because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestSheetMode)
#include "tst_sheetmode.moc"
