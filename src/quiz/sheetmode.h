#pragma once
// The answer-sheet manager of one lesson: the plan's prepared questions and the four kinds of
// question templates loaded from the server, the one question open in the class and the answers
// received for it over the lesson's channel, and the teacher's actions on it (post, publish, take
// back). The lecture window owns one per lesson and replaces it at every class set-up; replies
// and channel messages that arrive after that reach nothing. GUI thread only.

#include "questionrecords.h"
#include "surveycount.h"

#include <classroom/lessoncontext.h>

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

class QTimer;
class TQHttpFnc;
class TQWebsocketClient;

// The question open in the class now; open when qType and questionId are both 0 or more.
struct PostedQuestionInfo {
    PostedQuestionInfo(int qType = -1, int questionId = -1) : qType(qType), questionId(questionId) {}
    bool IsValid() const { return qType >= 0 && questionId >= 0; }

    int qType;
    TEMPLATE_QUESTION kind = TEMPLATE_QUESTION(0);   // none before the first post; the pages compare it with 1 to 5
    int questionId;
    QString rightAnswer;
};

class SheetMode : public QObject {
    Q_OBJECT
public:
    static constexpr int PostGuardMs = 1000;   // a second channel message waits this long
    static constexpr int ElapsedTickMs = 1000;
    static constexpr int TakebackPieceSize = 100;
    // The longest answer kept from a student: option letters and short texts fit, a longer text is cut.
    static constexpr int MaxAnswerChars = 256;

    // lesson: the class API and the roster the manager and its pages use. client may be null (then
    // no answers arrive); planId 0 loads no prepared questions. Starts the prepared-question
    // request and the four template requests.
    SheetMode(const LessonContext &lesson, TQWebsocketClient *client, int planId, QObject *parent = nullptr);
    const LessonContext &Lesson() const { return lesson; }
    ~SheetMode() override;

    QList<Question> GetPreparedQuestions() const { return preparedQuestions; }
    QList<StudentAnswerInfo> GetStudentAnswers() const { return studentAnswers; }
    // Every stored answer gets a serial, rising in arrival order; the answers are dropped together
    // (a new question, a reset), and each drop counts. A reader that remembers both can take only
    // what came since: the stored answers with a serial above `after`, in arrival order.
    QList<StudentAnswerInfo> GetStudentAnswersAfter(quint64 after) const;
    quint64 GetLastAnswerSerial() const { return answerSerial; }
    quint64 GetAnswerDrops() const { return answerDrops; }
    // The current survey's answers counted, with the pupils of the roster who gave no A or B answer.
    SurveyCount GetSurveyCount() const { return surveyTally.Count(GetStudentsByName()); }
    QJsonArray GetChoiceTemplates() const { return choiceTemplates; }
    QJsonArray GetInteractiveTemplates() const { return interactiveTemplates; }
    QJsonArray GetTrueOrFalseTemplates() const { return trueOrFalseTemplates; }
    QJsonArray GetFillBlankTemplates() const { return fillBlankTemplates; }
    QString GetLastError() const { return lastError; }
    QString GetCurrentQuestionId() const { return QString::number(currentQuestion.questionId); }
    int GetCurrentQuestionKind() const { return currentQuestion.kind; }
    QString GetCurrentRightAnswer() const { return currentQuestion.rightAnswer; }
    int GetCurrentQType() const { return currentQuestion.qType; }
    bool IsQuestionPosted() const { return currentQuestion.IsValid(); }
    bool IsPublishSucceeded() const { return publishResultCode != 0; }
    int GetPublishDbFlag() const { return publishDbFlag; }

    // Template queries; kinds other than 1 to 4 have no templates.
    QJsonArray GetTemplateAnswer(TEMPLATE_QUESTION type, int phraseId) const;
    QList<int> GetTemplatePhraseIds(int type) const;
    QStringList GetTemplateAnswers(int type) const;
    QStringList GetSurveyCandidatesByType(int index) const;   // empty outside the templates
    int GetSurveyPhraseId(int index) const;                   // -1 outside the templates
    // The interaction template whose answers' labels (each after its letter and blank), joined by
    // "/", make the title ("明白/不明白"), wherever the server lists it; -1 when none does.
    int GetSurveyPhraseIdByTitle(const QString &title) const;
    static int GetTypeOfTemplate(TEMPLATE_QUESTION type, const QString &rightAnswer);
    static int GetQTypeOfTemplate(TEMPLATE_QUESTION type, int phraseId, const QString &rightAnswer);

    // The roster (the classroom's tree model and store).
    int GetStudentCount() const;
    QString GetStudentName(const QString &uid) const;
    QMap<int, QString> GetStudentsByName() const;
    QJsonArray GetUnansweredStudents() const;

    void SetPlanId(int id) { planId = id; }
    void SetWebsocketClient(TQWebsocketClient *client);
    void Reinitialize(int planId, TQWebsocketClient *client);
    void LoadPlanExam();
    void UpdateQuestionTemplate();
    void ResetCurrentQuestion();
    // The posts return whether they were taken (a request or message went out).
    bool PostQuestion(const Question &q);

    // Statistics of the open question's answers.
    QJsonArray GetAnswerRanking() const;
    QJsonArray GetAnsweredStudents() const;
    QJsonArray GetAnswerLogData() const;
    QJsonArray GetQuestionLogData() const;
    void BuildTakebackData(int questId, const QList<StudentAnswerInfo> &infos, const QString &rightAnswer,
                           QJsonArray &answered, QJsonArray &unanswered) const;

    // The "m分ss秒" text of a number of seconds; hours are not shown.
    static QString ElapsedText(qint64 seconds);

    // Seam for tests: the clock of answer times, the elapsed text and the post guard.
    void SetClockForTesting(std::function<QDateTime()> now);

Q_SIGNALS:
    void preparedQuestionChanged(QList<Question> questions);
    void postQuestionSig(Question question);
    void postQuestion(int id);
    void publishQuestion(int id);
    void takeBackpublishQuestion(int id);
    void studentAnswer(StudentAnswerInfo info);
    void UpdateSurveryInfo();
    void UpdateQuickTestInfo();
    void publishedAnswer();
    void timeElapsed(QString lapsed);
    void ChoiceTPLPrepared(QJsonArray arr);
    void InteractiveTPLPrepared(QJsonArray arr);
    void TrueOrFalseTPLPrepared(QJsonArray arr);
    void FillBlankTPLPrepared(QJsonArray arr);

public Q_SLOTS:
    bool PostQuestion(int index);
    void PublishedAnswer();
    void TakebackAnswer();
    void TakebackAnswerSheet(int index);
    // Both return whether a request went out; when none did, func is never called.
    void TakebackSurveySheet(QList<StudentAnswerInfo> infos, QString answer, std::function<void(bool)> func);
    void TakebackQuickTest(AllStudentAnswerInfoJson allStudentAnswerInfoJson);
    void TakebackAnswerSheetById(QList<StudentAnswerInfo> infos, QString answer, QString id,
                                 std::function<void(bool)> func);
    void TakebackAnswerSheetByIdPiece(QList<StudentAnswerInfo> _infos, QString answer, QString id,
                                      std::function<void(bool)> func);
    void PostSurvey(int index, std::function<void(bool)> func);
    void PostQuickTest(QuestionJsonDataInfo questionJsonDataInfo);
    bool PostQuickTest(TEMPLATE_QUESTION type, int phraseId, QString rightAnswer);
    void PostSurvey(int phraseId, QString rightAnswer);
    void PostPublishQuickTest(AllStudentAnswerInfoJson allStudentAnswerInfoJson, std::function<void(bool)> func);
    void UpdataALLInfo();
    void OnReceiveQuestionMsg(QJsonArray jsonArray);
    void Timeout();
    void PostQuestionTimerOut();

private:
    QDateTime now() const { return m_now ? m_now() : QDateTime::currentDateTime(); }
    TQHttpFnc *Api() const { return lesson.api; }
    bool PostGuardActive() const;
    void StartPostGuard();
    bool IsRightAnswer(const QString &answer) const;
    QJsonObject PublishContent() const;
    bool SendTakebackPiece(const QList<StudentAnswerInfo> &infos, const QString &answer, const QString &id,
                           std::function<void(bool)> func);
    void OpenQuickTest(QJsonObject content, int questId, TEMPLATE_QUESTION kind, const QString &rightAnswer);
    void OnSendFailed(const QByteArray &frame);
    void ShowError(const QString &text, const QString &error) const;
    void DropAnswers();
    QJsonArray *TemplatesOf(int type);
    const QJsonArray *TemplatesOf(int type) const;

    const LessonContext lesson;
    QList<Question> preparedQuestions;
    QList<StudentAnswerInfo> studentAnswers;
    QDateTime questionStartTime;
    int postedIndex = -1;
    QTimer *elapsedTimer = nullptr;
    QTimer *postGuardTimer = nullptr;
    bool planExamLoaded = false;
    bool templatesLoaded = false;
    QPointer<TQWebsocketClient> websocketClient;
    int planId = 0;
    QString lastError;
    int publishResultCode = 0;
    int publishDbFlag = 0;
    QJsonArray choiceTemplates;
    QJsonArray interactiveTemplates;
    QJsonArray trueOrFalseTemplates;
    QJsonArray fillBlankTemplates;
    PostedQuestionInfo currentQuestion{-1, -1};

    QSet<int> answeredUids;   // the uids in studentAnswers
    QList<quint64> answerSerials;   // the serial of each entry of studentAnswers
    quint64 answerSerial = 0;       // the last serial given
    quint64 answerDrops = 0;
    SurveyTally surveyTally;  // studentAnswers counted as a survey's
    QDateTime m_guardStart;   // when the last guarded channel message went out
    std::function<QDateTime()> m_now;
};
