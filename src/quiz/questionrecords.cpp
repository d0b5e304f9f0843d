/*
 * Wraps JSON objects as small records and builds the message objects for questions and answers.
 * The readers look a value up in the stored object on each call and give an empty string where
 * there is none. The two BuildJson methods go the other way: they copy the fields into a content
 * object, turn it into text and put that text into the outer message, so the fields must be set
 * before the call.
 */
#include "questionrecords.h"

#include <QJsonDocument>

namespace {

// This table and the next run in parallel: entry i of one is the JSON key, entry i of the other
// the letter shown for it.
const char *const OptionKeys[] = {"a", "b", "c", "d", "e"};
const char *const OptionLetters[] = {"A", "B", "C", "D", "E"};

} // namespace

QString CompactJsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString CompactJsonText(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Question

Question::Question(const QString &planExamId) : m_json{{"plan_exam_id", planExamId}} {}

// toString() gives an empty string for a missing key and for a value that is not a string, so
// callers cannot tell these from an empty text.
QString Question::text(const char *key) const { return m_json.value(QLatin1String(key)).toString(); }

QString Question::GetPlanExamId() const { return text("plan_exam_id"); }
QString Question::GetDesc() const { return text("q_desc"); }
QString Question::GetDescImage() const { return text("q_desc_img"); }
QString Question::GetAnswer() const { return text("answer"); }
QString Question::GetType() const { return text("type"); }
// Only the string "1" counts as used, with blanks around it allowed; a missing status means
// unused.
bool Question::IsUsed() const { return text("status").trimmed() == QLatin1String("1"); }

QStringList Question::GetOptions() const
{
    QStringList options;
    for (const char *key : OptionKeys) {
        // A missing key is not null: it counts as an option with an empty text.
        const QJsonValue value = m_json.value(QLatin1String(key));
        if (!value.isNull())
            options << value.toString();
    }
    return options;
}

// The letter comes from the key and not from the position in the result: with a null "b" the lines
// begin with A, C, D and E.
QJsonArray Question::GetOptionLines() const
{
    QJsonArray lines;
    for (int i = 0; i < 5; ++i) {
        const QJsonValue value = m_json.value(QLatin1String(OptionKeys[i]));
        if (!value.isNull())
            lines.append(QLatin1String(OptionLetters[i]) + QLatin1Char(' ') + value.toString());
    }
    return lines;
}

QString Question::GetAnswerId(const QString &option) const
{
    for (const char *key : OptionKeys) {
        // The match is exact, so only lower-case "a" to "e" are accepted: "b" reads "answer_b_id",
        // while "B" gives an empty string.
        if (option == QLatin1String(key))
            return m_json.value(QStringLiteral("answer_%1_id").arg(option)).toString();
    }
    return QString();
}

// StudentAnswerInfo

StudentAnswerInfo::StudentAnswerInfo(const QString &name, const QString &uid, const QString &answer,
                                     const QString &answerTime)
    : m_json{{"name", name}, {"uid", uid}, {"answer", answer}, {"answerTime", answerTime}}
{
}

QString StudentAnswerInfo::GetName() const { return m_json.value(QLatin1String("name")).toString(); }
QString StudentAnswerInfo::GetUid() const { return m_json.value(QLatin1String("uid")).toString(); }
QString StudentAnswerInfo::GetAnswer() const { return m_json.value(QLatin1String("answer")).toString(); }
QString StudentAnswerInfo::GetAnswerTime() const { return m_json.value(QLatin1String("answerTime")).toString(); }

// StudentInfo

StudentInfo::StudentInfo(const QString &name, const QString &uid) : m_json{{"uid", uid}, {"name", name}} {}

QString StudentInfo::GetName() const { return m_json.value(QLatin1String("name")).toString(); }
QString StudentInfo::GetUid() const { return m_json.value(QLatin1String("uid")).toString(); }

// QuestionJsonDataInfo

void QuestionJsonDataInfo::SetChoiceOptionCount(int n)
{
    templateKind = TEMPLATE_CHOICE;
    phraseId = n;
    // Starts from an empty array, so a second call replaces the earlier labels instead of adding
    // to them.
    candidates = QJsonArray();
    static const char *const Labels[] = {"A ", "B ", "C ", "D ", "E ", "F ", "G ", "H "};
    // A count of 3 gives "A ", "B " and "C ". A count outside 1 to 8 leaves the list empty, though
    // phraseId still takes the number.
    if (n >= 1 && n <= 8) {
        for (int i = 0; i < n; ++i)
            candidates.append(QLatin1String(Labels[i]));
    }
}

void QuestionJsonDataInfo::BuildJson()
{
    message.insert("type", 101);
    message.insert("uid", QStringLiteral("3254"));
    content.insert("answer", candidates);
    content.insert("text", QString());
    content.insert("type", type);
    content.insert("phraseType", 1);
    // The content goes in as a string of JSON, not as a nested object, so it must be complete by
    // this line; later inserts would not reach the message.
    message.insert("content", CompactJsonText(content));
    message.insert("phrase_id", phraseType);
    message.insert("answer_right", answerRight);
}

// AllStudentAnswerInfoJson

void AllStudentAnswerInfoJson::BuildJson()
{
    // With no answers the value is an empty string and not the text "[]".
    message.insert("data", answered.isEmpty() ? QString() : CompactJsonText(answered));
    content.insert("answer", answer);
    content.insert("id", id);
    // The same rule for the students without an answer, except that a filled list goes in as a
    // real array and only becomes text together with the content below.
    if (unanswered.isEmpty())
        content.insert("unanswer", QString());
    else
        content.insert("unanswer", unanswered);
    content.insert("rank", rank);
    message.insert("content", CompactJsonText(content));
}

// Returns the names in the same order and number, ready to be placed in rich text.
QStringList EscapedNames(const QStringList &names)
{
    QStringList escaped;
    for (const QString &name : names)
        escaped << name.toHtmlEscaped();
    return escaped;
}
