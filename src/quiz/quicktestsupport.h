#pragma once
// The go-between of a quiz page and the lesson's answer-sheet manager: forwards the page's post,
// publish and take-back actions, prepares the rows of the page's statistics, turns the answers
// into one name list and count per row (kept up to date answer by answer, so a pass costs what
// the new answers and the row texts cost, not a walk over every answer again), tells the page of the kind of the open question when it
// was posted, published or taken back, and praises the right answers. GUI thread only.

#include "questionrecords.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class SheetMode;

class QuickTestSupport : public QObject {
    Q_OBJECT
public:
    // Takes the lecture window's current manager; construct it after the lesson's set-up.
    // manager: the lesson's answer-sheet manager, not owned.
    QuickTestSupport(SheetMode *manager, QObject *parent);
    ~QuickTestSupport() override;

    // Full-width ASCII forms (U+FF01 to U+FF5D) and the ideographic blank become ASCII.
    static QString ToHalfWidth(const QString &text);
    // "m分s秒" above 59 seconds, else "s秒"; hours are not shown.
    static QString AnswerTimeText(int seconds);

    QString RightAnswer() const { return m_rightAnswer; }
    int TestType() const { return m_testType; }
    QList<int> RightUids() const { return m_rightUids; }

Q_SIGNALS:
    void questionPosted();
    void answerSheetTakened();
    void answerPublished();
    void quickTestPosted();
    void quickTestTackened();
    void quickTestPublished();
    // `names` is rich text: every name and answer in it is escaped.
    void updateQuestionAnswerInfo(QString option, QString names, int count);
    void updateStatisticInfo(QString info);

public Q_SLOTS:
    void zanToQuetionRight();
    void zanToQuickTestRight();
    void StudentAnswered();
    void HandleQuestionsPosted();
    void HandleQuestionPublished();
    void HandleQuestionTackenBack();

public:
    // Both return whether the manager took the post.
    Q_INVOKABLE bool postQuestion(int index);
    Q_INVOKABLE void takebackAnswerSheet();
    Q_INVOKABLE void publishAnswer();
    // candidates: the offered options, comma-separated; answers: the right answer(s).
    Q_INVOKABLE bool postQuickTest(int type, QString candidates, QString answers);
    Q_INVOKABLE void takebackQuickTest();
    Q_INVOKABLE void publishQuickTestAnswer();
    Q_INVOKABLE QStringList getCandidates() const { return m_candidates; }
    Q_INVOKABLE QStringList getZanButtonList() const { return m_thumbUpRows; }
    Q_INVOKABLE QList<bool> getZanVisibilityList() const;

private:
    void connectManager();
    void removeSingleRightLetter(const QString &answer);
    struct Tally;
    void count(const StudentAnswerInfo &info);
    void readRoster();
    void choicePass();
    void trueFalsePass();
    void fillInPass();
    void emitRow(int candidate, const QString &names, int count);
    void emitSummary(int right);
    void thumbUp();

    QPointer<SheetMode> m_manager;
    QString m_rightAnswer;
    QList<StudentAnswerInfo> m_answers;
    QStringList m_candidates;
    QStringList m_thumbUpRows;
    int m_testType = -1;
    QList<int> m_rightUids;
    std::unique_ptr<Tally> m_tally;   // the rows as the answers so far make them
};
