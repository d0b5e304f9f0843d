// The answer-sheet manager's receiving side: the channel's echoes of the teacher's own question
// messages, the students' answers, the elapsed-time clock, the result logs and the statistics.

#include "sheetmode.h"

#include "quizlog.h"

#include <api/sharedholders.h>
#include <api/tqhttpfnc.h>
#include <classroom/messagekeys.h>
#include <classroom/sqlutil.h>

#include <QJsonDocument>
#include <QTime>
#include <QTimer>

// Filters each message of a delivery by plan, kind and sender, then lets it act on the open
// question. Messages act in array order, so an answer placed after the publication of its question
// finds the question closed and is dropped.
void SheetMode::OnReceiveQuestionMsg(QJsonArray jsonArray)
{
    // The statistics are brought up to date once for all the answers of one delivery.
    bool surveyAnswered = false;
    bool quickTestAnswered = false;
    for (const QJsonValue &value : qAsConst(jsonArray)) {
        if (!value.isObject())
            continue;
        const QJsonObject element = value.toObject();
        if (element.value(channelkey::Pid).toInt() != planId)
            continue;
        const int ct = element.value(channelkey::Ct).toInt();
        if (ct != QuestionPosted && ct != AnswerPublished && ct != AnswerTakenBack && ct != StudentAnswer)
            continue;
        // Posts, publications and take-backs act only as the teacher's (or the server's) own:
        // a student's client must not close or log the class's question.
        if (ct != StudentAnswer && !lesson.roster->SenderMayAct(element, ct)) {
            qCInfo(lcQuiz) << "question signal" << ct << "from uid" << element.value(channelkey::Uf).toInt()
                           << "ignored: only the teacher may send it";
            continue;
        }
        const QJsonObject content = QJsonDocument::fromJson(element.value(channelkey::C).toString().toUtf8()).object();
        const QString idText = content.value("id").toString();
        const int id = idText.toInt();
        const int messageQType = content.value("qType").toInt();
        // A closed question holds -1 in both fields, while a missing qType reads as 0, so a
        // message without one cannot match when nothing is open.
        const bool matches = currentQuestion.qType == messageQType && currentQuestion.questionId == id;

        if (ct == QuestionPosted) {
            const int index = preparedQuestions.indexOf(Question(idText));
            // After a reset postedIndex is -1, and so is the index of an unknown question; the
            // test for 0 or more keeps those two from passing as a match.
            if (index >= 0 && index == postedIndex) {
                elapsedTimer->start(ElapsedTickMs);
                emit postQuestionSig(preparedQuestions.at(index));
            }
            if (matches)
                emit postQuestion(id);
        } else if (ct == AnswerPublished) {
            if (!matches)
                continue;
            // Emitted while the answers are still stored, so receivers called directly can read
            // them before the reset below.
            emit publishQuestion(id);
            QPointer<SheetMode> self(this);
            // Prepared questions are logged by option, against the posted entry of the list; quick
            // tests and surveys are logged by answer text.
            if (qtype::IsPrepared(currentQuestion.qType)) {
                Api()->AddQuestionLog(currentQuestion.questionId, GetQuestionLogData(),
                                                      [self](const QJsonObject &, const QString &error) {
                    if (self && !error.isEmpty())
                        self->ShowError(QString::fromUtf8("备课出题统计接口访问失败!"), error);
                });
            } else if (qtype::IsQuickTestOrSurvey(currentQuestion.qType)) {
                Api()->AddAnswerLog(GetAnswerLogData(), [self](const QJsonObject &, const QString &error) {
                    if (self && !error.isEmpty())
                        self->ShowError(QString::fromUtf8("快速出题统计接口访问失败!"), error);
                });
            }
            // Must follow the log calls, whose data is built from the answers, postedIndex and the
            // current question as the requests are made. It also makes a repeated echo fail the
            // match, so nothing is logged twice.
            ResetCurrentQuestion();
        } else if (ct == AnswerTakenBack) {
            if (!matches)
                continue;
            emit takeBackpublishQuestion(id);
            ResetCurrentQuestion();
        } else {   // a student's answer, credited to the sender the channel names
            // Answers are matched by id alone, without qType. The first test drops them while no
            // question is open.
            if (currentQuestion.questionId < 0 || currentQuestion.questionId != id)
                continue;
            // Counted by this machine's clock from the last ResetCurrentQuestion, not from a time
            // the student's client states.
            const qint64 seconds = questionStartTime.secsTo(now());
            const int uid = element.value(channelkey::Uf).toInt();
            QString answer = content.value("answer").toString();
            // If the 256th unit is the first half of a surrogate pair, the cut is made after 255
            // units, since half a pair is no valid character.
            if (answer.size() > MaxAnswerChars)
                answer.truncate(answer.at(MaxAnswerChars - 1).isHighSurrogate() ? MaxAnswerChars - 1 : MaxAnswerChars);
            const StudentAnswerInfo info(GetStudentName(QString::number(uid)), QString::number(uid), answer,
                                         QString::number(seconds));
            // Most answers are a student's first: the list is searched only for a repeated one.
            if (answeredUids.contains(uid)) {
                // Walking backwards keeps the positions still to be visited valid after a removal.
                // Both lists lose the same position, because answerSerials belongs to
                // studentAnswers entry by entry.
                for (int i = studentAnswers.size() - 1; i >= 0; --i) {
                    if (studentAnswers.at(i) == info) {
                        studentAnswers.removeAt(i);
                        answerSerials.removeAt(i);
                    }
                }
            }
            answeredUids.insert(uid);
            studentAnswers.append(info);
            // A replaced answer gets a new serial at the end: when the first of serials 1, 2, 3 is
            // replaced, 2, 3, 4 remain, and a reader that remembered 3 receives just the new one.
            answerSerials.append(++answerSerial);
            surveyTally.Add(uid, info.GetName(), answer);
            const int index = preparedQuestions.indexOf(Question(idText));
            // An answer to the posted prepared question is signalled singly; surveys and quick
            // tests only set a flag here and are signalled once after the loop.
            if (index >= 0 && index == postedIndex)
                emit studentAnswer(info);
            else if (currentQuestion.qType == qtype::Interaction)
                surveyAnswered = true;
            else if (qtype::IsQuickTest(currentQuestion.qType))
                quickTestAnswered = true;
        }
    }
    if (surveyAnswered)
        emit UpdateSurveryInfo();
    if (quickTestAnswered)
        emit UpdateQuickTestInfo();
}

QString SheetMode::ElapsedText(qint64 seconds)
{
    // The remainder keeps the value within one day, and so within int. 75 seconds give "1分15秒";
    // 3725 seconds, an hour, 2 minutes and 5 seconds, give "2分05秒".
    return QTime(0, 0).addSecs(static_cast<int>(seconds % 86400)).toString(QString::fromUtf8("m分ss秒"));
}

void SheetMode::Timeout()
{
    // Computed anew from the start time at each call, so a late or lost tick does not add up to an
    // error.
    emit timeElapsed(QString::fromUtf8("已答题 %1").arg(ElapsedText(questionStartTime.secsTo(now()))));
}

void SheetMode::PostQuestionTimerOut() {}

bool SheetMode::IsRightAnswer(const QString &answer) const
{
    // Compares the whole text without regard to case: "a,b" equals "A,B", but "B,A" does not, as
    // the order of the letters counts.
    return answer.compare(currentQuestion.rightAnswer, Qt::CaseInsensitive) == 0;
}

// No sorting is needed: answers are stored as they arrive, so the first right one ranks first.
QJsonArray SheetMode::GetAnswerRanking() const
{
    QJsonArray ranking;
    for (const StudentAnswerInfo &info : studentAnswers) {
        if (IsRightAnswer(info.GetAnswer()))
            ranking.append(QJsonObject{{"id", info.GetUid()}, {"name", info.GetName()}, {"duration", info.GetAnswerTime()}});
    }
    return ranking;
}

// Both result logs are built from this list. A status of 1 means right and -1 wrong; an answer
// against an empty right answer is also -1 unless it is empty itself.
QJsonArray SheetMode::GetAnsweredStudents() const
{
    QJsonArray answered;
    for (const StudentAnswerInfo &info : studentAnswers) {
        answered.append(QJsonObject{{"id", info.GetUid()},
                                    {"name", info.GetName()},
                                    {"duration", info.GetAnswerTime()},
                                    {"answer", info.GetAnswer()},
                                    {"answerStatus", IsRightAnswer(info.GetAnswer()) ? 1 : -1}});
    }
    return answered;
}

// One entry for each stored answer with status 1 or -1, then one with status 0 for each student
// who gave none. Ids are turned from text into numbers here.
QJsonArray SheetMode::GetAnswerLogData() const
{
    QJsonArray log;
    auto entry = [this](int status, int userId, const QString &answer) {
        return QJsonObject{{"planId", GetCurrentPlanId()},
                           {"questId", currentQuestion.questionId},
                           {"answerStatus", status},
                           {"userId", userId},
                           {"answer", answer}};
    };
    for (const QJsonValue &value : GetAnsweredStudents()) {
        const QJsonObject answered = value.toObject();
        log.append(entry(answered.value("answerStatus").toInt(), answered.value("id").toString().toInt(),
                         answered.value("answer").toString()));
    }
    for (const QJsonValue &value : GetUnansweredStudents()) {
        const QJsonObject unanswered = value.toObject();
        log.append(entry(0, unanswered.value("id").toString().toInt(), unanswered.value("answer").toString()));
    }
    return log;
}

QJsonArray SheetMode::GetQuestionLogData() const
{
    // postedIndex is -1 after a reset, so this has to be called before it; otherwise the log is
    // empty.
    if (postedIndex < 0 || postedIndex >= preparedQuestions.size())
        return QJsonArray();
    // Starts as the whole roster and loses each student who answered; whoever is left is logged as
    // missing.
    QList<int> missing;
    for (const StudentRecord &record : lesson.roster->GetStudents())
        missing << record.uid;
    const Question &question = preparedQuestions.at(postedIndex);
    QJsonArray log;
    for (const QJsonValue &value : GetAnsweredStudents()) {
        const QJsonObject answered = value.toObject();
        // Each text gets its separator only when it already holds something, so a letter without
        // an option id adds nothing to "fk_answers" before the first id and a bare "," after one:
        // the form the server has always received.
        QString options, optionIds;
        for (const QString &part : answered.value("answer").toString().split(QLatin1Char(','))) {
            if (!options.isEmpty())
                options += QLatin1Char(',');
            if (!optionIds.isEmpty())
                optionIds += QLatin1Char(',');
            // Only the first character of each part counts, in lower case: "A,C" gives the options
            // "a,c" and looks up the ids of "a" and "c".
            const QString letter = part.left(1).toLower();
            options += letter;
            optionIds += question.GetAnswerId(letter);
        }
        const int userId = answered.value("id").toString().toInt();
        // The values differ from those of GetAnswerLogData: here 1 is right, 0 wrong and -1 no
        // answer, there 1, -1 and 0. Keep the two apart.
        log.append(QJsonObject{{"user_id", userId},
                               {"options", options},
                               {"fk_answers", optionIds},
                               {"correct", answered.value("answerStatus").toInt() == 1 ? 1 : 0}});
        missing.removeAll(userId);
    }
    for (int userId : qAsConst(missing))
        log.append(QJsonObject{{"user_id", userId}, {"fk_answers", QString()}, {"options", QString()}, {"correct", -1}});
    return log;
}

// Closes the question and starts a fresh answer clock. kind and rightAnswer keep their values, so
// whether a question is open must be read from IsQuestionPosted. Code that opens a question calls
// this first and fills the fields afterwards.
void SheetMode::ResetCurrentQuestion()
{
    DropAnswers();
    questionStartTime = now();
    postedIndex = -1;
    if (elapsedTimer)
        elapsedTimer->stop();
    currentQuestion.qType = -1;
    currentQuestion.questionId = -1;
}

// Judges the given answers by the given right answer, not by the open question's. Both arrays are
// appended to without being cleared, so callers pass empty ones.
void SheetMode::BuildTakebackData(int questId, const QList<StudentAnswerInfo> &infos, const QString &rightAnswer,
                                  QJsonArray &answered, QJsonArray &unanswered) const
{
    QMap<int, QString> pupils = GetStudentsByName();
    for (const StudentAnswerInfo &info : infos) {
        pupils.remove(info.GetUid().toInt());
        // Status 0 stays when there is no right answer to judge by. With "AB" as the right answer,
        // "ab" gives 1 and "A" gives -1.
        int status = 0;
        if (!rightAnswer.isEmpty())
            status = info.GetAnswer().toLower() == rightAnswer.toLower() ? 1 : -1;
        answered.append(QJsonObject{{"planId", planId},
                                    {"questId", questId},
                                    {"userId", info.GetUid()},
                                    {"answer", info.GetAnswer()},
                                    {"answerStatus", status}});
    }
    for (auto it = pupils.cbegin(); it != pupils.cend(); ++it)
        unanswered.append(QJsonObject{{"id", it.key()}, {"name", it.value()}});
}
