#pragma once
// A snapshot of the answers the answer-sheet manager received: lookups by student and by answer,
// the split into correct and other answers, names, and the order by answer time. GUI thread.

#include <quiz/questionrecords.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>

class SheetMode;

struct SimpleStudentAnswerInfo {
    QString name;
    QString answer;
    QString uid;
    QString answerTime;
};

// The records a quick test's publication is built from; nothing fills it.
class SendAnswerInfoJson : public QObject {
public:
    QuestionJsonDataInfo question;
    QJsonObject object;
    AllStudentAnswerInfoJson answers;
};

class AllStudentAnswerInfo : public QObject {
    Q_OBJECT
public:
    AllStudentAnswerInfo();

    // A null manager leaves the snapshot empty.
    void LoadAnswers(SheetMode *sheetMode);
    SheetMode *GetSheetMode() const { return m_sheetMode; }
    void SetCorrectAnswer(const QString &answer) { m_correctAnswer = answer; }

    SimpleStudentAnswerInfo FindByUid(const QString &uid, bool *found, int *index);
    QList<SimpleStudentAnswerInfo *> FindByAnswer(const QString &answer, int *count, int mode);
    QList<SimpleStudentAnswerInfo *> GetCorrectStudents();
    QList<SimpleStudentAnswerInfo *> GetWrongStudents();
    QStringList FindNamesByAnswer(const QString &answer, int *count, int mode);
    QStringList GetCorrectNames();
    QStringList GetWrongNames();
    QStringList GetUnansweredNames();
    void RefreshUnanswered();
    QJsonArray GetUnanswered() const { return m_unanswered; }
    QList<SimpleStudentAnswerInfo *> SortByStudentTime(const QList<SimpleStudentAnswerInfo *> &list) const;

public Q_SLOTS:
    void RefreshStudentsAnswerInfos() {}

private:
    static QStringList NamesOf(const QList<SimpleStudentAnswerInfo *> &list);

    QString m_correctAnswer;
    QList<SimpleStudentAnswerInfo> m_records;
    QList<QJsonObject> m_received;
    QJsonArray m_unanswered;
    SheetMode *m_sheetMode = nullptr;
};
