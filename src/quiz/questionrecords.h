#pragma once
// The answer sheets' value records: a prepared question of the lesson plan, one student's answer,
// a student's name and id, the parts of a quick test and the result of one, the template kinds and
// the question-kind codes. Plain values, GUI thread.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

struct SimpleStudentAnswerInfo;

// Kinds of question templates and of posted questions.
enum TEMPLATE_QUESTION {
    TEMPLATE_CHOICE = 1,
    TEMPLATE_INTERACTION = 2,   // the survey
    TEMPLATE_TRUE_OR_FALSE = 3,
    TEMPLATE_FILL_BLANK = 4,
    TEMPLATE_PREPARED = 5,      // a prepared question of the lesson plan
};

// Question-kind codes ("qType") come in ranges: 1-9 prepared, 10-19 quick test, 20-29 survey.
namespace qtype {
constexpr int SingleChoice = 1;
constexpr int MultipleChoice = 2;
constexpr int QuickSingleChoice = 10;
constexpr int QuickMultipleChoice = 11;
constexpr int QuickTrueOrFalse = 12;
constexpr int QuickFillBlank = 13;
constexpr int Interaction = 20;
inline bool IsPrepared(int code) { return code >= 1 && code <= 9; }
inline bool IsQuickTest(int code) { return code >= 10 && code <= 19; }
inline bool IsQuickTestOrSurvey(int code) { return code >= 10 && code <= 29; }
} // namespace qtype

// Compact JSON text (no blanks, no line breaks), as UTF-8.
QString CompactJsonText(const QJsonObject &object);
QString CompactJsonText(const QJsonArray &array);

// One prepared question as the server delivers it; every key reads as text (empty when missing
// or not a string).
class Question {
public:
    Question() = default;
    Question(const QJsonObject &object) : m_json(object) {}   // NOLINT: made from any object
    explicit Question(const QString &planExamId);

    QString GetPlanExamId() const;
    QString GetDesc() const;
    QString GetDescImage() const;
    QStringList GetOptions() const;      // "a" to "e"; a JSON null option does not exist
    QJsonArray GetOptionLines() const;   // "A text", "C text"... with the option's own letter
    QString GetAnswer() const;
    QString GetAnswerId(const QString &option) const;   // "a" -> "answer_a_id"; case-sensitive
    QString GetType() const;
    bool IsUsed() const;                 // "status", trimmed, is "1"
    QJsonObject GetJson() const { return m_json; }

    bool operator==(const Question &other) const { return GetPlanExamId() == other.GetPlanExamId(); }

private:
    QString text(const char *key) const;
    QJsonObject m_json;
};

class StudentAnswerInfo {
public:
    StudentAnswerInfo() = default;
    StudentAnswerInfo(const QJsonObject &object) : m_json(object) {}   // NOLINT
    StudentAnswerInfo(const QString &name, const QString &uid, const QString &answer, const QString &answerTime);

    QString GetName() const;
    QString GetUid() const;
    QString GetAnswer() const;
    QString GetAnswerTime() const;   // whole seconds from the post to the answer, decimal text
    QJsonObject GetJson() const { return m_json; }

    bool operator==(const StudentAnswerInfo &other) const { return GetUid() == other.GetUid(); }

private:
    QJsonObject m_json;
};

class StudentInfo {
public:
    StudentInfo() = default;
    StudentInfo(const QJsonObject &object) : m_json(object) {}   // NOLINT
    StudentInfo(const QString &name, const QString &uid);

    QString GetName() const;
    QString GetUid() const;

private:
    QJsonObject m_json;
};

// The parts of one quick test. BuildJson fills message and content from the other fields; the
// message keeps a fixed "uid" of its own that no request or frame carries.
struct QuestionJsonDataInfo {
    QJsonObject message;
    QJsonObject content;
    QJsonArray candidates;   // option labels such as "A "
    QString answerRight;
    QString type;            // the type code as decimal text
    int phraseType = 0;
    int qType = 0;
    int templateKind = 0;    // a TEMPLATE_QUESTION value
    int phraseId = 0;        // for a choice test the number of options

    void SetChoiceOptionCount(int n);
    void BuildJson();
};

// The result of one quick test: the answered students travel as text inside the message, the
// unanswered ones as an array inside the content text.
struct AllStudentAnswerInfoJson {
    QJsonObject message;
    QJsonArray answered;
    QJsonObject content;
    QJsonArray unanswered;
    QJsonArray rank;
    QString id;
    QString answer;

    void BuildJson();
    // The answer entries and the rank of a quick test (defined with the student answer collection).
    void BuildAnswerData(const QList<SimpleStudentAnswerInfo *> &first,
                         const QList<SimpleStudentAnswerInfo *> &second);
    void SetUnanswered(const QJsonArray &array) { unanswered = array; }
    static QString ArrayToText(const QJsonArray &array) { return CompactJsonText(array); }
    static QString ObjectToText(const QJsonObject &object) { return CompactJsonText(object); }
};

// Names and answers of students, escaped for the rich text of the statistic rows.
QStringList EscapedNames(const QStringList &names);

Q_DECLARE_METATYPE(Question)
Q_DECLARE_METATYPE(StudentAnswerInfo)
Q_DECLARE_METATYPE(StudentInfo)
Q_DECLARE_METATYPE(QuestionJsonDataInfo)
Q_DECLARE_METATYPE(AllStudentAnswerInfoJson)
