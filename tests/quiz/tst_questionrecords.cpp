// The answer sheets' records and the type codes of quick tests.

#include <quiz/questionrecords.h>
#include <quiz/sheetmode.h>

#include <QtTest>

namespace {

// Builds a question whose options are present, null or absent. A Null argument is stored as JSON
// null, while an Undefined one leaves its key out, and the rows below depend on that difference.
QJsonObject WithOptions(const QJsonValue &a, const QJsonValue &b, const QJsonValue &c, const QJsonValue &d,
                        const QJsonValue &e)
{
    QJsonObject question{{"plan_exam_id", "7001"}};
    const QJsonValue values[] = {a, b, c, d, e};
    const char *keys[] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; ++i) {
        if (!values[i].isUndefined())
            question.insert(keys[i], values[i]);
    }
    return question;
}

} // namespace

// Qt Test runs a slot once for each row of its _data slot, and once only where there is none, as
// with answerIds, equality and quickTestJson. No fixture is set up, because each test builds its
// records from literals.
class TestQuestionRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void options_data();
    void options();
    void isUsed_data();
    void isUsed();
    void answerIds();
    void equality();
    void choiceOptionCount_data();
    void choiceOptionCount();
    void quickTestJson();
    void resultJson_data();
    void resultJson();
    void typeCodes_data();
    void typeCodes();
};

// In the first row b is null, so the options close up to x and y, while the lines read "A x" and
// "C y": the letter comes from the key and not from the place in the list.
void TestQuestionRecords::options_data()
{
    const QJsonValue null(QJsonValue::Null), missing(QJsonValue::Undefined);
    QTest::addColumn<QJsonObject>("question");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("null options keep the letters of the later ones")
        << WithOptions("x", null, "y", null, null) << QStringList{"x", "y"} << QStringList{"A x", "C y"};
    // Absent d and e still give two empty options and the lines "D " and "E ", where null ones
    // would have been dropped.
    QTest::newRow("missing keys count as empty options")
        << WithOptions("1", "2", "3", missing, missing) << QStringList{"1", "2", "3", "", ""}
        << QStringList{"A 1", "B 2", "C 3", "D ", "E "};
    QTest::newRow("all null") << WithOptions(null, null, null, null, null) << QStringList{} << QStringList{};
    // The number 5 is not null, so option a keeps its place, but it is not text either and reads
    // as an empty string.
    QTest::newRow("a number reads as empty text")
        << WithOptions(5, null, null, null, null) << QStringList{""} << QStringList{"A "};
}

void TestQuestionRecords::options()
{
    QFETCH(QJsonObject, question);
    QFETCH(QStringList, options);
    QFETCH(QStringList, lines);
    QCOMPARE(Question(question).GetOptions(), options);
    QStringList actualLines;
    for (const QJsonValue &line : Question(question).GetOptionLines()) {
        // toString() gives empty text for a value that is no string, so the type is checked first
        // to fail on the cause.
        QVERIFY(line.isString());
        actualLines << line.toString();
    }
    QCOMPARE(actualLines, lines);
}

// The status is compared as trimmed text: " 1" and "1 " count as used, while the number 1 and the
// text "01" do not, although their numeric value is the same.
void TestQuestionRecords::isUsed_data()
{
    QTest::addColumn<QJsonValue>("status");
    QTest::addColumn<bool>("used");
    QTest::newRow("leading blank") << QJsonValue(" 1") << true;
    QTest::newRow("trailing blank") << QJsonValue("1 ") << true;
    QTest::newRow("number 1") << QJsonValue(1) << false;
    QTest::newRow("01") << QJsonValue("01") << false;
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << false;
}

void TestQuestionRecords::isUsed()
{
    QFETCH(QJsonValue, status);
    QFETCH(bool, used);
    QJsonObject question;
    if (!status.isUndefined())
        question.insert("status", status);
    QCOMPARE(Question(question).IsUsed(), used);
}

void TestQuestionRecords::answerIds()
{
    // answer_f_id is filled in so that the empty result for "f" below comes from the letter being
    // refused and not from a missing key.
    const Question question(QJsonObject{{"answer_a_id", "91"}, {"answer_e_id", "95"}, {"answer_f_id", "96"},
                                        {"q_desc_img", "not a url"}});
    QCOMPARE(question.GetAnswerId("a"), QString("91"));
    QCOMPARE(question.GetAnswerId("e"), QString("95"));
    QCOMPARE(question.GetAnswerId("A"), QString());   // case-sensitive
    QCOMPARE(question.GetAnswerId("f"), QString());   // only a to e
    QCOMPARE(question.GetAnswerId(""), QString());
    QCOMPARE(question.GetDescImage(), QString("not a url"));
}

void TestQuestionRecords::equality()
{
    // Equality looks at the id alone: a question with a description equals one built from nothing
    // but the id 7.
    QCOMPARE(Question(QJsonObject{{"plan_exam_id", "7"}, {"q_desc", "x"}}), Question(QString("7")));
    QVERIFY(!(Question(QString("7")) == Question(QString("8"))));
    // An id that is no text reads empty and equals every other such id.
    QCOMPARE(Question(QJsonObject{{"plan_exam_id", 7}}), Question(QJsonObject{}));
    const QList<Question> list{Question(QString("1")), Question(QString("2"))};
    // indexOf() uses the same equality, so a question made from an id alone serves as a search
    // key.
    QCOMPARE(list.indexOf(Question(QString("2"))), 1);
    // The first, third and fourth values differ and the answers are still equal, because the uid
    // 30001 decides. The next check turns this round: only the uid differs, and they are unequal.
    QCOMPARE(StudentAnswerInfo("a", "30001", "A", "3"), StudentAnswerInfo("b", "30001", "B", "9"));
    QVERIFY(!(StudentAnswerInfo("a", "30001", "A", "3") == StudentAnswerInfo("a", "30002", "A", "3")));
    const StudentInfo student("王小明", "30001");
    QCOMPARE(student.GetName(), QString::fromUtf8("王小明"));
    QCOMPARE(student.GetUid(), QString("30001"));
}

// The range runs up to eight options, A to H. Nine gives an empty list and is not cut down to
// eight.
void TestQuestionRecords::choiceOptionCount_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QStringList>("candidates");
    QTest::newRow("0") << 0 << QStringList{};
    QTest::newRow("3") << 3 << QStringList{"A ", "B ", "C "};
    QTest::newRow("8") << 8 << QStringList{"A ", "B ", "C ", "D ", "E ", "F ", "G ", "H "};
    QTest::newRow("9") << 9 << QStringList{};
}

void TestQuestionRecords::choiceOptionCount()
{
    QFETCH(int, n);
    QFETCH(QStringList, candidates);
    QuestionJsonDataInfo info;
    // The old entry shows that the list is replaced: with 0 or 9 options it has to vanish, and
    // with 3 it must not stand in front of "A ".
    info.candidates = QJsonArray{"old"};
    info.SetChoiceOptionCount(n);
    QCOMPARE(info.templateKind, int(TEMPLATE_CHOICE));
    // The phrase id takes the number as given, even for 9, where no candidates are made.
    QCOMPARE(info.phraseId, n);
    QCOMPARE(info.candidates, QJsonArray::fromStringList(candidates));
}

void TestQuestionRecords::quickTestJson()
{
    QuestionJsonDataInfo info;
    info.SetChoiceOptionCount(2);
    info.type = "2";
    info.phraseType = 7;
    info.answerRight = "A,B";
    // A key already in the message has to survive the build, so BuildJson() adds to the object and
    // does not start a new one.
    info.message.insert("kept", true);
    info.BuildJson();
    // The content is itself JSON text inside the message, hence the doubled escapes. The 7 set as
    // phraseType comes out as the outer phrase_id, while the phraseType inside the content is 1.
    // QJsonObject keeps its keys sorted, which makes the exact text comparable.
    QCOMPARE(CompactJsonText(info.message),
             QString("{\"answer_right\":\"A,B\",\"content\":\"{\\\"answer\\\":[\\\"A \\\",\\\"B \\\"],\\\"phraseType\\\":1,\\\"text\\\":\\\"\\\",\\\"type\\\":\\\"2\\\"}\",\"kept\":true,\"phrase_id\":7,\"type\":101,\"uid\":\"3254\"}"));
    const QJsonObject first = info.message;
    // Building a second time must overwrite the same keys and not nest or append anything, so the
    // message stays equal to the first.
    info.BuildJson();
    QCOMPARE(info.message, first);
}

// With nobody in the lists, unanswer and data turn into empty text, while rank stays an empty
// array. Readers of the message meet two forms of "none".
void TestQuestionRecords::resultJson_data()
{
    QTest::addColumn<QJsonArray>("answered");
    QTest::addColumn<QJsonArray>("unanswered");
    QTest::addColumn<QJsonArray>("rank");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QJsonArray() << QJsonArray() << QJsonArray()
                           << QString("{\"content\":\"{\\\"answer\\\":\\\"B\\\",\\\"id\\\":\\\"70001\\\",\\\"rank\\\":[],\\\"unanswer\\\":\\\"\\\"}\",\"data\":\"\"}");
    const QJsonObject one{{"id", "30001"}, {"answer", "B"}};
    const QJsonObject missing{{"id", "30002"}, {"name", "李华"}};
    // Once filled, unanswer is an array inside the content, whereas data carries the answered list
    // as JSON text of its own.
    QTest::newRow("filled")
        << QJsonArray{one} << QJsonArray{missing} << QJsonArray{one}
        << QString::fromUtf8("{\"content\":\"{\\\"answer\\\":\\\"B\\\",\\\"id\\\":\\\"70001\\\",\\\"rank\\\":[{\\\"answer\\\":\\\"B\\\",\\\"id\\\":\\\"30001\\\"}],\\\"unanswer\\\":[{\\\"id\\\":\\\"30002\\\",\\\"name\\\":\\\"李华\\\"}]}\",\"data\":\"[{\\\"answer\\\":\\\"B\\\",\\\"id\\\":\\\"30001\\\"}]\"}");
}

void TestQuestionRecords::resultJson()
{
    QFETCH(QJsonArray, answered);
    QFETCH(QJsonArray, unanswered);
    QFETCH(QJsonArray, rank);
    QFETCH(QString, message);
    AllStudentAnswerInfoJson result;
    result.answered = answered;
    result.unanswered = unanswered;
    result.rank = rank;
    result.id = "70001";
    result.answer = "B";
    result.BuildJson();
    QCOMPARE(AllStudentAnswerInfoJson::ObjectToText(result.message), message);
}

// For choices and prepared questions a comma in the answer decides between one and several: "A"
// gives type 1 and qType 10, "A," already gives 2 and 11. Where a kind has no test type, the type
// is -1.
void TestQuestionRecords::typeCodes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("qType");
    QTest::newRow("choice, two letters") << 1 << "A,B" << 2 << 11;
    QTest::newRow("choice, one letter") << 1 << "A" << 1 << 10;
    QTest::newRow("choice, trailing comma") << 1 << "A," << 2 << 11;
    QTest::newRow("interaction") << 2 << "A" << -1 << 20;
    QTest::newRow("true or false") << 3 << "B" << 3 << 12;
    QTest::newRow("fill in") << 4 << "x,y" << 4 << 13;
    QTest::newRow("prepared, several") << 5 << "A,C" << -1 << 2;
    QTest::newRow("prepared, one") << 5 << "A" << -1 << 1;
    QTest::newRow("other") << 0 << "A" << -1 << -1;
}

void TestQuestionRecords::typeCodes()
{
    QFETCH(int, kind);
    QFETCH(QString, answer);
    QFETCH(int, type);
    QFETCH(int, qType);
    QCOMPARE(SheetMode::GetTypeOfTemplate(TEMPLATE_QUESTION(kind), answer), type);
    // No row expects the 99 back, so the codes come from the kind and the answer.
    QCOMPARE(SheetMode::GetQTypeOfTemplate(TEMPLATE_QUESTION(kind), 99, answer), qType);
}

QTEST_GUILESS_MAIN(TestQuestionRecords)
#include "tst_questionrecords.moc"
