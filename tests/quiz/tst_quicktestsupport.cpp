// The quick-test support object over a real answer-sheet manager and the stand-in server: the
// statistics rows it prepares, the rows and summary of every statistics pass, and the praise of
// the right answers over the lesson's channel.

#include "quiztest.h"

#include <quiz/quicktestsupport.h>
#include <quiz/sheetmode.h>

#include <QtTest>

#include <random>

using quiztest::Answer;
using quiztest::Message;

namespace {

// A fixed start keeps the tests off the wall clock; later times are this moment plus whole
// seconds.
const QDateTime Start(QDate(2026, 3, 2), QTime(9, 0, 0));

// Flattens each recorded signal into "option|names|count", for example "A|李华|1", so that a whole
// statistics pass compares as one string list, order included.
QStringList Rows(const QSignalSpy &spy)
{
    QStringList rows;
    for (const QList<QVariant> &row : spy)
        rows << row.at(0).toString() + "|" + row.at(1).toString() + "|" + row.at(2).toString();
    return rows;
}

} // namespace

// One lesson serves the whole run, while init() gives each test its own manager and clock. A test
// puts a QuickTestSupport on that manager, posts through it, feeds messages in with
// OnReceiveQuestionMsg() and compares the signals and lists that come out.
class TestQuickTestSupport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void toHalfWidth_data();
    void toHalfWidth();
    void answerTimes_data();
    void answerTimes();
    void candidates_data();
    void candidates();
    void statistics_data();
    void statistics();
    void rowsFollowEveryAnswer_data();
    void rowsFollowEveryAnswer();
    void routingByKind();
    void praise_data();
    void praise();
    void refusedPostKeepsTheOpenQuestion_data();
    void refusedPostKeepsTheOpenQuestion();

private:
    void makeManager();
    // Posts as the page would and waits until the question is open.
    bool post(QuickTestSupport &support, const QString &how, int type, const QString &offered, const QString &right);

    // Members are destroyed in reverse order, so a manager still held at the end goes before the
    // lesson whose server it used.
    quiztest::Lesson m_lesson;
    std::unique_ptr<lecturetest::BoxAnswerer> m_boxes;
    std::unique_ptr<SheetMode> m_sheet;
    // The manager's clock reads this member at every call, so assigning to it moves time without
    // any waiting.
    QDateTime m_now;
};

// When this fails, Qt Test runs none of the test functions, and the error text tells whether the
// server, the student list or the channel was the cause.
void TestQuickTestSupport::initTestCase()
{
    QString error;
    QVERIFY2(m_lesson.start(&error), qPrintable(error));
}

void TestQuickTestSupport::init()
{
    m_boxes = std::make_unique<lecturetest::BoxAnswerer>();
    // The time is set before the manager exists, because its clock returns m_now from the first
    // call on.
    m_now = Start;
    makeManager();
    // Cleared last, so that the requests made while the manager loaded do not count in a test.
    // candidates() expects exactly one request for a question id.
    m_lesson.server->recorder().clear();
}

void TestQuickTestSupport::cleanup()
{
    // Frames still on their way would otherwise land in the next test's recording, so this waits
    // for them before anything is taken down.
    QVERIFY(m_lesson.Settle());
    m_sheet.reset();
    m_boxes.reset();
    // The HTTP object is shared by all tests and outlives the manager, so a request of this name
    // must not be carried over into the next test.
    TQHttpFnc::Instance()->EndRequest("PostQuickTest");
}

// The manager gets no channel client, so the tests hand it every message themselves. It is ready
// once the prepared questions and the three kinds of templates have arrived from the server;
// posting earlier would find those lists empty.
void TestQuickTestSupport::makeManager()
{
    m_sheet = std::make_unique<SheetMode>(testsupport::RosterLesson(), nullptr, quiztest::PlanId, nullptr);
    m_sheet->SetClockForTesting([this] { return m_now; });
    SheetMode *sheet = m_sheet.get();
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->GetPreparedQuestions().isEmpty() && !sheet->GetFillBlankTemplates().isEmpty() &&
                                 !sheet->GetChoiceTemplates().isEmpty() && !sheet->GetTrueOrFalseTemplates().isEmpty(),
                             10000);
}

bool TestQuickTestSupport::post(QuickTestSupport &support, const QString &how, int type, const QString &offered,
                                const QString &right)
{
    // The manager refuses a second post within a second of the last one. Five seconds clear that
    // guard for tests that post twice.
    m_now = m_now.addSecs(5);
    if (how == QLatin1String("prepared"))
        support.postQuestion(type);
    else
        support.postQuickTest(type, offered, right);
    SheetMode *sheet = m_sheet.get();
    // Waits on the manager's state and not on what the support object returned. The result is
    // false when no question is open after ten seconds.
    return QTest::qWaitFor([sheet] { return sheet->IsQuestionPosted(); }, 10000);
}

// Full-width signs lie 0xFEE0 above their ASCII forms: U+FF01 becomes "!" (U+0021) and U+FF5D
// becomes "}" (U+007D). The wide blank U+3000 does not fit that distance and is a case of its own.
void TestQuickTestSupport::toHalfWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("half");
    QTest::newRow("full-width letters and blank") << QString::fromUtf8("ＡＢ　Ｃ") << "AB C";
    QTest::newRow("first and last of the range") << QString::fromUtf8("！｝") << "!}";
    QTest::newRow("the full-width tilde stays") << QString::fromUtf8("～") << QString::fromUtf8("～");
    QTest::newRow("other text unchanged") << QString::fromUtf8("abc 答案") << QString::fromUtf8("abc 答案");
}

void TestQuickTestSupport::toHalfWidth()
{
    QFETCH(QString, text);
    QFETCH(QString, half);
    QCOMPARE(QuickTestSupport::ToHalfWidth(text), half);
}

// Minutes show from 60 seconds on, and the seconds part stays even when it is zero: 60 gives 1分0秒,
// and 125 is 2 × 60 + 5, so 2分5秒.
void TestQuickTestSupport::answerTimes_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("59") << 59 << QString::fromUtf8("59秒");
    QTest::newRow("60") << 60 << QString::fromUtf8("1分0秒");
    QTest::newRow("125") << 125 << QString::fromUtf8("2分5秒");
    QTest::newRow("0") << 0 << QString::fromUtf8("0秒");
}

void TestQuickTestSupport::answerTimes()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(QuickTestSupport::AnswerTimeText(seconds), text);
}

// The right answer's row comes first, then the other options, and the unanswered row last. The
// statistics signals tested further down use another order.
void TestQuickTestSupport::candidates_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("type");   // the test type, or the prepared question's index
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QStringList>("candidates");
    QTest::addColumn<int>("phraseId");   // sent for the question id; 0: no such request
    const QString unanswered = QString::fromUtf8("未答");
    auto rightRow = [](const char *text) { return QString::fromUtf8("正确答案") + QString::fromUtf8(text); };
    QTest::newRow("choice B of A to D") << "quick" << 0 << "A,B,C,D" << "B"
                                        << QStringList{rightRow("B"), "A", "C", "D", unanswered} << 4;
    // With the single right letter B, the row B is left out of the others. BD is no single option,
    // so A to D all stay next to it.
    QTest::newRow("choice BD") << "quick" << 0 << "A,B,C,D" << "BD"
                               << QStringList{rightRow("BD"), "A", "B", "C", "D", unanswered} << 4;
    // The letters stand for the two words: A is 对 and B is 错. The one that is not right becomes
    // the second row.
    QTest::newRow("true or false, wrong") << "quick" << 1 << "" << "B"
                                          << QStringList{rightRow("错"), QString::fromUtf8("对"), unanswered} << 9;
    QTest::newRow("true or false, right") << "quick" << 1 << "" << "A"
                                          << QStringList{rightRow("对"), QString::fromUtf8("错"), unanswered} << 9;
    QTest::newRow("fill in") << "quick" << 2 << "" << "abc"
                             << QStringList{rightRow("abc"), QString::fromUtf8("答错的人"), unanswered} << 14;
    // A type without rows still sends its request for a question id, with -1 as the phrase id.
    QTest::newRow("another type") << "quick" << 5 << "A,B" << "A" << QStringList{} << -1;
    // A prepared question's answer carries a leading blank, which shows in the label. The phrase
    // id in these rows is not compared, since the test returns before that check.
    QTest::newRow("prepared, one right letter") << "prepared" << 0 << "" << ""
                                                << QStringList{rightRow(" A"), "B", "C", "D", unanswered} << 0;
    QTest::newRow("prepared, two right letters") << "prepared" << 1 << "" << ""
                                                 << QStringList{rightRow(" A,C"), "A", "B", "C", "D", unanswered} << 0;
    QTest::newRow("prepared, two options") << "prepared" << 2 << "" << ""
                                           << QStringList{rightRow(" A"), "B", unanswered} << 0;
    QTest::newRow("prepared, no such question") << "prepared" << 9 << "" << "" << QStringList{} << 0;
}

void TestQuickTestSupport::candidates()
{
    QFETCH(QString, how);
    QFETCH(int, type);
    QFETCH(QString, offered);
    QFETCH(QString, right);
    QFETCH(QStringList, candidates);
    QFETCH(int, phraseId);
    QuickTestSupport support(m_sheet.get(), nullptr);
    // The outcome is not checked here, because the rows include an index that has no prepared
    // question.
    post(support, how, type, offered, right);
    QCOMPARE(support.getCandidates(), candidates);
    // Only the row of the right answer can be praised: the button list is the first candidate
    // alone, or empty when there are no candidates, and the visibility list is true at index 0
    // only.
    QCOMPARE(support.getZanButtonList(), candidates.mid(0, 1));
    QList<bool> visible;
    for (int i = 0; i < candidates.size(); ++i)
        visible << (i == 0);
    QCOMPARE(support.getZanVisibilityList(), visible);
    if (how == QLatin1String("prepared")) {
        QCOMPARE(support.TestType(), -1);
        // Index 9 has no prepared question, so the expected answer is empty and the list must not
        // be indexed with it.
        QCOMPARE(support.RightAnswer(), type == 9 ? QString() : m_sheet->GetPreparedQuestions().at(type).GetAnswer());
        return;
    }
    // The request reaches the server some time after the post, so the count is polled.
    QTRY_COMPARE(m_lesson.Requests("plan/getQuestionId").size(), 1);
    const QJsonObject params = m_lesson.Requests("plan/getQuestionId").first().toObject().value("params").toObject();
    // Compared as a JSON value, so the text "4" in place of the number 4 would fail.
    QCOMPARE(params.value("phraseId"), QJsonValue(phraseId));
    QCOMPARE(params.value("answerRight"), QJsonValue(right));
}

void TestQuickTestSupport::statistics_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QJsonArray>("answers");   // [uid, answer, seconds]
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("summary");
    const QString wang = QString::fromUtf8("王小明"), li = QString::fromUtf8("李华"), zhang = QString::fromUtf8("张三");
    const QString sep = ",  ";
    // Makes the rows of letters nobody chose: "AB" gives "A||0" and "B||0".
    auto empty = [](const char *letters) {
        QStringList rows;
        for (const char *c = letters; *c; ++c)
            rows << QString(QLatin1Char(*c)) + "||0";
        return rows;
    };
    // A choice always reports the eight rows A to H, even with three letters offered. All three
    // pupils are open, so the summary reads 0, 0 and 3.
    QTest::newRow("before any answer")
        << "quick" << 0 << "A,B,C" << "B" << QJsonArray{}
        << empty("ABCDEFGH") + QStringList{QString::fromUtf8("未答|") + wang + sep + li + sep + zhang + "|3",
                                           QString::fromUtf8("正确答案B||0")}
        << QStringList{QString::fromUtf8("答对：0 答错：0 未答：3")};
    // The small b counts as B. The answer AC puts its student in both row A and row C but counts
    // once as wrong: two answers less one right leaves one.
    QTest::newRow("choice")
        << "quick" << 0 << "A,B,C,D" << "B" << QJsonArray{QJsonArray{30001, "b", 59}, QJsonArray{30002, "AC", 60}}
        << QStringList{"A|" + li + "|1", "B|" + wang + "|1", "C|" + li + "|1"} + empty("DEFGH") +
               QStringList{QString::fromUtf8("未答|") + zhang + "|1", QString::fromUtf8("正确答案B|") + wang +
                                                                         QString::fromUtf8("(59秒)|1")}
        << QStringList{QString::fromUtf8("答对：1 答错：1 未答：1")};
    // Uid 39999 is not on the roster. The answer still counts, with an empty name after the
    // separator: four answers less three right makes one wrong, and three pupils less four answers
    // is held at 0.
    QTest::newRow("more answers than pupils")
        << "quick" << 0 << "A,B" << "A"
        << QJsonArray{QJsonArray{30001, "A", 1}, QJsonArray{30002, "A", 2}, QJsonArray{30003, "B", 3}, QJsonArray{39999, "A", 125}}
        << QStringList{"A|" + wang + sep + li + sep + "|3", "B|" + zhang + "|1"} + empty("CDEFGH") +
               QStringList{QString::fromUtf8("未答||0"),
                           QString::fromUtf8("正确答案A|") + wang + QString::fromUtf8("(1秒)") + sep + li +
                               QString::fromUtf8("(2秒)") + sep + QString::fromUtf8("(2分5秒)|3")}
        << QStringList{QString::fromUtf8("答对：3 答错：1 未答：0")};
    QTest::newRow("true or false")
        << "quick" << 1 << "" << "B" << QJsonArray{QJsonArray{30001, "A", 4}, QJsonArray{30002, "b", 70}}
        << QStringList{QString::fromUtf8("对|") + wang + "|1", QString::fromUtf8("正确答案错|") + li + QString::fromUtf8("(1分10秒)|1"),
                       QString::fromUtf8("未答|") + zhang + "|1"}
        << QStringList{QString::fromUtf8("答对：1 答错：1 未答：1")};
    // Width, blanks and case are ignored, so all three answers are right, while the label keeps
    // the teacher's spelling. Fill-in tests send no summary.
    QTest::newRow("fill in: full width, blanks and case")
        << "quick" << 2 << "" << QString::fromUtf8("ＡＢ Ｃ")
        << QJsonArray{QJsonArray{30001, "abc", 5}, QJsonArray{30002, "A B C", 6}, QJsonArray{30003, QString::fromUtf8("ａｂｃ"), 7}}
        << QStringList{QString::fromUtf8("正确答案ＡＢ Ｃ|") + wang + QString::fromUtf8("(5秒)") + sep + li +
                           QString::fromUtf8("(6秒)") + sep + zhang + QString::fromUtf8("(7秒)|3"),
                       QString::fromUtf8("答错的人||0"), QString::fromUtf8("未答||0")}
        << QStringList{};
    QTest::newRow("fill in: a wrong answer is escaped")
        << "quick" << 2 << "" << "x" << (QJsonArray() << QJsonArray{30002, "<img src=x>&", 9})   // braces round one array would copy it
        << QStringList{QString::fromUtf8("正确答案x||0"),
                       QString::fromUtf8("答错的人|1、") + li +
                           QString::fromUtf8("&nbsp;&nbsp;<font color='#235da6'>答案：&lt;img src=x&gt;&amp;</font>|1"),
                       QString::fromUtf8("未答|") + wang + sep + zhang + "|2"}
        << QStringList{};
    // The small a matches " A", so the leading blank of the stored answer plays no part in the
    // comparison, although the label shows it.
    QTest::newRow("prepared question")
        << "prepared" << 0 << "" << "" << (QJsonArray() << QJsonArray{30003, "a", 3})
        << QStringList{"A|" + zhang + "|1"} + empty("BCDEFGH") +
               QStringList{QString::fromUtf8("未答|") + wang + sep + li + "|2",
                           QString::fromUtf8("正确答案 A|") + zhang + QString::fromUtf8("(3秒)|1")}
        << QStringList{QString::fromUtf8("答对：1 答错：0 未答：2")};
}

void TestQuickTestSupport::statistics()
{
    QFETCH(QString, how);
    QFETCH(int, type);
    QFETCH(QString, offered);
    QFETCH(QString, right);
    QFETCH(QJsonArray, answers);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, summary);
    QuickTestSupport support(m_sheet.get(), nullptr);
    QSignalSpy rowSpy(&support, &QuickTestSupport::updateQuestionAnswerInfo);
    QSignalSpy summarySpy(&support, &QuickTestSupport::updateStatisticInfo);
    QVERIFY(post(support, how, type, offered, right));
    // The id is taken from the manager after the post, because an answer has to name the open
    // question to be counted.
    const QString id = m_sheet->GetCurrentQuestionId();
    const int qType = m_sheet->GetCurrentQType();
    const QDateTime posted = m_now;
    for (const QJsonValue &value : answers) {
        const QJsonArray answer = value.toArray();
        // Each answer sets off a pass of its own. Clearing before each one leaves just the rows of
        // the last pass for the comparison.
        rowSpy.clear();
        summarySpy.clear();
        // Answer times count from the post, so the clock is set to that moment plus the row's
        // seconds; 70 shows up as 1分10秒.
        m_now = posted.addSecs(answer.at(2).toInt());
        m_sheet->OnReceiveQuestionMsg({Answer(id, qType, answer.at(1).toString(), answer.at(0).toInt())});
    }
    if (answers.isEmpty())
        support.HandleQuestionsPosted();   // as the post's echo runs it
    QCOMPARE(Rows(rowSpy), rows);
    QStringList summaries;
    for (const QList<QVariant> &emitted : qAsConst(summarySpy))
        summaries << emitted.first().toString();
    QCOMPARE(summaries, summary);
}

namespace {

// The rows and summary of one statistics pass worked out from scratch: the students' latest
// answers in arrival order (a repeated answer moves to the end) against the roster.
struct Arrival {
    int uid;
    QString name;   // as the roster named the student when the answer came; empty when unknown
    QString answer;
    int seconds;
};

QStringList ExpectedRows(int type, const QString &right, const QList<Arrival> &arrivals, const QMap<int, QString> &roster)
{
    const QString sep = ",  ";
    // The conversion has to come before the removal: a wide blank first turns into a plain one and
    // is then removed with the others.
    auto fold = [](const QString &text) { return QuickTestSupport::ToHalfWidth(text).remove(' '); };
    QStringList rights, wrongs, byLetter[8];
    // QMap is sorted by uid, so the names left over appear in uid order and not in the order of
    // the roster's arrival. Removing a uid that is not on the roster changes nothing.
    QMap<int, QString> unanswered = roster;
    for (const Arrival &a : arrivals) {
        unanswered.remove(a.uid);
        const bool isRight = type == 2 ? fold(a.answer).compare(fold(right), Qt::CaseInsensitive) == 0
                                       : a.answer.compare(right, Qt::CaseInsensitive) == 0;
        if (isRight)
            rights << a.name.toHtmlEscaped() + "(" + QuickTestSupport::AnswerTimeText(a.seconds) + ")";
        else if (type == 2)
            wrongs << QString::number(wrongs.size() + 1) + QString::fromUtf8("、") + a.name.toHtmlEscaped() +
                          QString::fromUtf8("&nbsp;&nbsp;<font color='#235da6'>答案：") + a.answer.toHtmlEscaped() + "</font>";
        // An answer of several letters enters several rows: BC is listed under B and C, yet it is
        // wrong when the right answer is B alone.
        for (int letter = 0; letter < 8; ++letter) {
            if (a.answer.contains(QChar('A' + letter), Qt::CaseInsensitive))
                byLetter[letter] << a.name.toHtmlEscaped();
        }
    }
    QStringList open;
    for (const QString &name : unanswered)
        open << name.toHtmlEscaped();
    auto row = [](const QString &option, const QStringList &names, const QString &separator) {
        return option + "|" + names.join(separator) + "|" + QString::number(names.size());
    };
    const QString openRow = row(QString::fromUtf8("未答"), open, sep);
    QStringList rows;
    if (type == 0) {
        for (int letter = 0; letter < 8; ++letter)
            rows << row(QString(QChar('A' + letter)), byLetter[letter], sep);
        rows << openRow << row(QString::fromUtf8("正确答案") + right, rights, sep);
    } else if (type == 1) {
        // The row for the wrong word collects the students of the opposite letter: with A right, 错
        // lists those who chose B.
        const bool rightIsTrue = right.contains('A');
        rows << (rightIsTrue ? row(QString::fromUtf8("错"), byLetter[1], sep) : row(QString::fromUtf8("对"), byLetter[0], sep))
             << row(QString::fromUtf8("正确答案") + QString::fromUtf8(rightIsTrue ? "对" : "错"), rights, sep) << openRow;
    } else {
        rows << row(QString::fromUtf8("正确答案") + right, rights, sep) << row(QString::fromUtf8("答错的人"), wrongs, "<br/>")
             << openRow;
    }
    if (type != 2) {
        // Students outside the roster are counted here but never appear among the open names. With
        // 16 on the roster and 14 answers, two of them from strangers, the summary says 2 open
        // while the row holds 4 names.
        const int answered = arrivals.size();
        rows << QString::fromUtf8("答对：%1 答错：%2 未答：%3")
                    .arg(rights.size())
                    .arg(qMax(0, answered - rights.size()))
                    .arg(qMax(roster.size() - answered, 0));
    }
    return rows;
}

// The map is walked in ascending uid order, and the uid is written as text.
QJsonArray RosterJson(const QMap<int, QString> &roster)
{
    QJsonArray array;
    for (auto it = roster.cbegin(); it != roster.cend(); ++it)
        array.append(QJsonObject{{"uid", QString::number(it.key())}, {"name", it.value()}});
    return array;
}

} // namespace

void TestQuickTestSupport::rowsFollowEveryAnswer_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QStringList>("pool");   // the answers the students pick from
    QTest::addColumn<int>("seed");
    // The mix covers both cases of the right letter, answers of several letters that contain it,
    // and H, which is not among the letters offered.
    const QStringList choice{"B", "b", "A", "BC", "c", "D", "ab", "H"};
    const QStringList trueFalse{"A", "B", "a", "b"};
    // The first three read as "xy" once folded and match XY. The other three are wrong, and one of
    // them needs escaping.
    const QStringList fillIn{"x y", QString::fromUtf8("ＸＹ"), "xy", "z", "<i>&", "x"};
    // Fixed seeds make a failing run repeatable under its row name. Seed 2 turns the right answer
    // of the true-or-false test to A, so both row layouts occur.
    for (int seed : {1, 2, 3}) {
        QTest::addRow("choice, run %d", seed) << 0 << "B" << choice << seed;
        QTest::addRow("true or false, run %d", seed) << 1 << (seed == 2 ? "A" : "B") << trueFalse << seed;
        QTest::addRow("fill in, run %d", seed) << 2 << "XY" << fillIn << seed;
    }
}

// Answers in a shuffled order and uneven batches, students who answer again, and pupils who join
// the class (some answering before the roster knows them): after every batch the rows and the
// summary are what all the answers so far make of them, worked out afresh.
void TestQuickTestSupport::rowsFollowEveryAnswer()
{
    QFETCH(int, type);
    QFETCH(QString, right);
    QFETCH(QStringList, pool);
    QFETCH(int, seed);
    QMap<int, QString> fixture;
    for (const StudentRecord &record : SqlUtil::Instance()->GetStudents())
        fixture.insert(record.uid, record.name);
    // The roster is global to the process. A failed comparison returns from the test at once, and
    // the destructor still puts the fixture's pupils back for the tests that follow.
    struct Restore {
        QMap<int, QString> roster;
        ~Restore() { SqlUtil::Instance()->LoadStudentsData(RosterJson(roster)); }
    } restore{fixture};

    // Twelve pupils from the start, two of them with one name and one with markup in it; four
    // more join later.
    QMap<int, QString> roster;
    for (int uid = 40001; uid <= 40012; ++uid)
        roster.insert(uid, QString::fromUtf8("学生%1").arg(uid % 100));
    // Two uids with one name show that answers are kept by uid: merging by name would lose a
    // student from the rows.
    roster[40005] = roster[40004];
    roster[40007] = "<b>Bo</b> & Al";
    SqlUtil::Instance()->LoadStudentsData(RosterJson(roster));

    // Declared after restore and therefore destroyed before it, so this object is gone when the
    // roster is loaded back.
    QuickTestSupport support(m_sheet.get(), nullptr);
    QSignalSpy rowSpy(&support, &QuickTestSupport::updateQuestionAnswerInfo);
    QSignalSpy summarySpy(&support, &QuickTestSupport::updateStatisticInfo);
    QVERIFY(post(support, "quick", type, "A,B,C,D", right));
    const QString id = m_sheet->GetCurrentQuestionId();
    const int qType = m_sheet->GetCurrentQType();
    const QDateTime posted = m_now;
    // Returns everything sent since the last call, rows first and then summaries, and empties both
    // spies. A pass that ran twice would double the rows and fail the comparison.
    auto emitted = [&] {
        QStringList rows = Rows(rowSpy);
        for (const QList<QVariant> &summary : qAsConst(summarySpy))
            rows << summary.first().toString();
        rowSpy.clear();
        summarySpy.clear();
        return rows;
    };

    // The standard fixes the number sequence of mt19937 but not that of its distributions, so
    // taking the remainder keeps the runs alike on every library.
    std::mt19937 random(seed);
    auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    QList<Arrival> arrivals;
    int seconds = 0;
    for (int batch = 0; batch < 14; ++batch) {
        if (batch == 6) {   // the late joiners; the rows follow at the next pass, answers or not
            for (int uid = 40013; uid <= 40016; ++uid)
                roster.insert(uid, QString::fromUtf8("新生%1").arg(uid % 100));
            SqlUtil::Instance()->LoadStudentsData(RosterJson(roster));
            // No answer arrives here, so the pass is asked for directly. Loading the roster and
            // this call together may yield exactly one set of rows.
            support.StudentAnswered();
            QCOMPARE(emitted(), ExpectedRows(type, right, arrivals, roster));
        }
        QJsonArray messages;
        const int size = 1 + pick(5);
        // The step may be 0, so two batches can carry the same second, and the order of arrival
        // alone must keep them apart.
        seconds += pick(25);
        m_now = posted.addSecs(seconds);
        for (int i = 0; i < size; ++i) {
            // Uids up to 40018: two students the roster never holds.
            const int uid = 40001 + pick(batch < 6 ? 12 : 18);
            const QString answer = pool.at(pick(pool.size()));
            messages.append(Answer(id, qType, answer, uid));
            // Only the latest answer of a student counts. The old one is taken out and the new one
            // goes to the end, also when both are in the same batch.
            for (int j = 0; j < arrivals.size(); ++j) {
                if (arrivals.at(j).uid == uid) {
                    arrivals.removeAt(j);
                    break;
                }
            }
            arrivals << Arrival{uid, roster.value(uid), answer, seconds};
        }
        // The batch goes in as one call, so up to five answers must lead to a single pass.
        m_sheet->OnReceiveQuestionMsg(messages);
        QCOMPARE(emitted(), ExpectedRows(type, right, arrivals, roster));
    }
    // Guards the test itself: with too few different students the comparisons above would prove
    // little.
    QVERIFY(arrivals.size() > 10);
    // The praise goes to the right answers in answer order.
    QList<int> rightUids;
    for (const Arrival &a : qAsConst(arrivals)) {
        auto fold = [](const QString &text) { return QuickTestSupport::ToHalfWidth(text).remove(' '); };
        if (type == 2 ? fold(a.answer).compare(fold(right), Qt::CaseInsensitive) == 0
                      : a.answer.compare(right, Qt::CaseInsensitive) == 0)
            rightUids << a.uid;
    }
    // Students the roster does not know are included when their answer is right.
    QCOMPARE(support.RightUids(), rightUids);

    // A new post starts the rows afresh.
    QVERIFY(post(support, "quick", type, "A,B,C,D", right));
    // Drops whatever the post itself sent, so that the comparison sees only the pass asked for
    // next. With no arrivals, all sixteen pupils are open again.
    emitted();
    support.HandleQuestionsPosted();
    QCOMPARE(emitted(), ExpectedRows(type, right, {}, roster));
}

// Two support objects listen to one manager, and each may report only the kind of question it
// posted. The message types lead to different signals: 1016 to posted, 1017 to published and 1019
// to taken back.
void TestQuickTestSupport::routingByKind()
{
    QuickTestSupport quick(m_sheet.get(), nullptr);
    QuickTestSupport prepared(m_sheet.get(), nullptr);
    QSignalSpy quickPosted(&quick, &QuickTestSupport::quickTestPosted);
    QSignalSpy quickPublished(&quick, &QuickTestSupport::quickTestPublished);
    QSignalSpy questionTakenBack(&prepared, &QuickTestSupport::answerSheetTakened);
    QSignalSpy questionPosted(&prepared, &QuickTestSupport::questionPosted);
    QVERIFY(post(prepared, "prepared", 0, "", ""));
    m_sheet->OnReceiveQuestionMsg({Message(1016, {{"id", "7001"}, {"qType", 1}}, quiztest::TeacherUid)});
    QCOMPARE(questionPosted.count(), 1);
    QCOMPARE(quickPosted.count(), 0);
    m_sheet->OnReceiveQuestionMsg({Message(1019, {{"id", "7001"}, {"qType", 1}}, quiztest::TeacherUid)});
    QCOMPARE(questionTakenBack.count(), 1);

    QVERIFY(post(quick, "quick", 1, "", "A"));
    const QString id = m_sheet->GetCurrentQuestionId();
    m_sheet->OnReceiveQuestionMsg({Message(1016, {{"id", id}, {"qType", 12}}, quiztest::TeacherUid)});
    m_sheet->OnReceiveQuestionMsg({Message(1017, {{"id", id}, {"qType", 12}}, quiztest::TeacherUid)});
    QCOMPARE(quickPosted.count(), 1);
    QCOMPARE(quickPublished.count(), 1);
    // Still 1 from the prepared question: the quick test's own 1016 has not reached the other
    // object's signal.
    QCOMPARE(questionPosted.count(), 1);
}

void TestQuickTestSupport::praise_data()
{
    QTest::addColumn<QJsonArray>("answers");
    QTest::addColumn<QList<int>>("praised");
    // The order is that of the answers, so 30003 comes before 30001; sorting by uid would fail
    // here.
    QTest::newRow("two right answers") << QJsonArray{QJsonArray{30003, "b"}, QJsonArray{30002, "C"}, QJsonArray{30001, "B"}}
                                       << QList<int>{30003, 30001};
    QTest::newRow("no right answer") << (QJsonArray() << QJsonArray{30002, "C"}) << QList<int>{};
}

void TestQuickTestSupport::praise()
{
    QFETCH(QJsonArray, answers);
    QFETCH(QList<int>, praised);
    QuickTestSupport support(m_sheet.get(), nullptr);
    QVERIFY(post(support, "quick", 0, "A,B,C", "B"));
    const QString id = m_sheet->GetCurrentQuestionId();
    for (const QJsonValue &value : answers)
        m_sheet->OnReceiveQuestionMsg({Answer(id, 10, value.toArray().at(1).toString(), value.toArray().at(0).toInt())});
    QCOMPARE(support.RightUids(), praised);

    // What leaves the client, in order: one thumb-up per right answer, then the chat's line.
    QStringList sequence;
    // Both connections write to one list, which makes the order between the frames and the chat
    // line testable and not just their content.
    connect(m_lesson.client, &TQWebsocketClient::binaryMessage, this, [&sequence](const QByteArray &bytes) {
        sequence << QString::fromUtf8(bytes);
    });
    connect(SqlUtil::Instance(), &SqlUtil::systemTextMsg, this, [&sequence](const MessageRecord &record) {
        sequence << "system: " + record.message;
    });
    m_lesson.server->recorder().clear();
    support.zanToQuickTestRight();
    // The lambdas hold a reference to a local list, while the client and SqlUtil outlive this
    // test, so both connections must end before the function returns.
    disconnect(m_lesson.client, &TQWebsocketClient::binaryMessage, this, nullptr);
    disconnect(SqlUtil::Instance(), &SqlUtil::systemTextMsg, this, nullptr);
    QStringList expected;
    for (int uid : praised) {
        expected << QString("{\"content\":\"1\",\"message_type\":\"good\",\"plan_id\":501,\"type\":100,\"user_from_id\":10001,"
                            "\"user_from_token\":\"6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1\",\"user_to_id\":%1}")
                        .arg(uid);
    }
    // The chat line comes last, and it comes even when nobody was right: the second row expects it
    // alone.
    QCOMPARE(sequence, expected + QStringList{QString::fromUtf8("system: 老师对答对学生点赞")});
    // Sending does not mean arrived. The marker used for waiting has type 1022, so it does not
    // show among the frames of type 100 read next.
    QVERIFY(m_lesson.Settle());
    QCOMPARE(m_lesson.TeacherFrames(100), expected);   // as they reached the server
}

void TestQuickTestSupport::refusedPostKeepsTheOpenQuestion_data()
{
    QTest::addColumn<QString>("when");    // "guard": within a second of the first; "id": while its id is awaited
    QTest::addColumn<QString>("second");  // "quick" or "prepared"
    QTest::newRow("a quick test within the guard") << "guard" << "quick";
    QTest::newRow("a prepared question within the guard") << "guard" << "prepared";
    QTest::newRow("a quick test while the first waits for its id") << "id" << "quick";
}

// A second send the manager refuses leaves the rows, test type and right answer of the open
// question, and the right students are praised.
void TestQuickTestSupport::refusedPostKeepsTheOpenQuestion()
{
    QFETCH(QString, when);
    QFETCH(QString, second);
    QuickTestSupport support(m_sheet.get(), nullptr);
    m_now = m_now.addSecs(5);
    QVERIFY(support.postQuickTest(0, "A,B,C", "B"));
    // In the guard case the first question is already open and the clock has not moved, so the
    // second post falls in the same second. In the other case nothing is waited for, and the
    // second post meets a request still running.
    if (when == QLatin1String("guard"))
        QTRY_VERIFY_WITH_TIMEOUT(m_sheet->IsQuestionPosted(), 10000);   // the clock stays within the guard
    const QStringList rows = support.getCandidates();
    QCOMPARE(rows, (QStringList{QString::fromUtf8("正确答案B"), "A", "C", QString::fromUtf8("未答")}));
    const bool taken = second == QLatin1String("quick") ? support.postQuickTest(1, "", "A") : support.postQuestion(0);
    QVERIFY(!taken);
    // Had the refused true-or-false test been taken over, the rows would now name 对 and 错, and the
    // test type would be 1.
    QCOMPARE(support.getCandidates(), rows);
    QCOMPARE(support.getZanButtonList(), rows.mid(0, 1));
    QCOMPARE(support.TestType(), 0);
    QCOMPARE(support.RightAnswer(), QString("B"));

    // Where the id was still awaited, it arrives now. The answers below then show that the first
    // question works on with B as its right answer.
    QTRY_VERIFY_WITH_TIMEOUT(m_sheet->IsQuestionPosted(), 10000);
    const QString id = m_sheet->GetCurrentQuestionId();
    m_sheet->OnReceiveQuestionMsg({Answer(id, 10, "B", 30001)});
    m_sheet->OnReceiveQuestionMsg({Answer(id, 10, "A", 30002)});
    QCOMPARE(support.RightUids(), QList<int>{30001});
}

QTEST_MAIN(TestQuickTestSupport)
#include "tst_quicktestsupport.moc"
