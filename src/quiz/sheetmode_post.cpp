// The answer-sheet manager's outgoing actions: posting prepared questions, quick tests and
// surveys, publishing the right answer and taking answer sheets back, over the lesson's channel
// and through the server.

#include "sheetmode.h"

#include "quizlog.h"

#include <api/tqhttpfnc.h>
#include <classroom/messagekeys.h>
#include <widgets/tqmessagebox.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTimer>

namespace {

// These names pair BeginRequest with EndRequest. A caller that got true from BeginRequest has to
// end the same tag on each way out, or later requests of that kind would stay refused.
const char *const TakebackByIdTag = "TakebackAnswerSheetById";
const char *const TakebackPieceTag = "TakebackAnswerSheetByIdPiece";
const char *const PostSurveyTag = "PostSurvey";
const char *const PostQuickTestTag = "PostQuickTest";
const char *const PublishQuickTestTag = "PublishAnswerQuickTest";

// The labels carry their option letter in front, since they go out as the answer list just as they
// stand.
struct FixedSurvey {
    int phraseId;
    const char *yes;
    const char *no;
};
// The position in this table is the index that PostSurvey(int, func) takes, so reordering the rows
// changes which survey a caller sends: index 1 sends phrase 10 with "A需要" and "B不需要".
const FixedSurvey FixedSurveys[] = {{9, "A可以", "B不可以"}, {10, "A需要", "B不需要"}, {11, "A明白", "B不明白"}};

QString UnsentText()
{
    return QCoreApplication::translate("SheetMode", "题目没有发送出去，请检查网络连接后重新出题。");
}

// Publishing or taking back: the question stays open until the channel carries it.
QString UnsentActionText()
{
    return QCoreApplication::translate("SheetMode", "操作没有发送出去，请检查网络连接后重试。");
}

} // namespace

// True while the last guarded message is less than PostGuardMs old: 999 ms after it a new one is
// still refused, at 1000 ms it may go.
bool SheetMode::PostGuardActive() const
{
    if (!m_guardStart.isValid())
        return false;
    const qint64 since = m_guardStart.msecsTo(now());
    // A negative difference means the clock was set back after the last message. It counts as no
    // guard, so a clock change cannot lock the teacher out until the old time comes round again.
    return since >= 0 && since < PostGuardMs;
}

// Called only after a message was accepted for sending, so a failed send can be repeated at once.
// PostGuardActive goes by m_guardStart and not by the timer, which lets a test clock drive it.
void SheetMode::StartPostGuard()
{
    m_guardStart = now();
    postGuardTimer->start(PostGuardMs);
}

// Prepared questions

bool SheetMode::PostQuestion(int index)
{
    if (index >= 0 && index < preparedQuestions.size())
        return PostQuestion(preparedQuestions.at(index));
    // A bad index only leaves its text in lastError and shows no box; the caller sees false.
    lastError = QStringLiteral("index <0 or index > maxSize!");
    return false;
}

bool SheetMode::PostQuestion(const Question &q)
{
    if (PostGuardActive())
        return false;
    // Without the plan's list the question cannot be checked, so this call only starts the loading
    // and is refused. Nothing is queued: the post has to be made again once the list is there.
    if (!planExamLoaded) {
        LoadPlanExam();
        return false;
    }
    // This check also guarantees that indexOf below finds an entry, so postedIndex is a real
    // position after it.
    if (!preparedQuestions.contains(q)) {
        lastError = QStringLiteral("question is not in question list!");
        return false;
    }
    const Question question = q;   // q may live in the list that the reset below leaves alone
    // The reset has to come before the fields are filled, because it clears qType, questionId and
    // postedIndex along with the former answers, and restarts the clock for answer times.
    ResetCurrentQuestion();
    QJsonObject content{{"id", question.GetPlanExamId()}};
    const int type = question.GetType().toInt();
    content.insert("type", type);
    // Only the two choice types open the question for answers. For other types qType and
    // questionId stay -1, so IsQuestionPosted is false and arriving answers are dropped, while
    // postedIndex still lets the echo start the elapsed clock.
    if (type == qtype::SingleChoice || type == qtype::MultipleChoice) {
        currentQuestion.qType = type;
        currentQuestion.questionId = question.GetPlanExamId().toInt();
        currentQuestion.rightAnswer = question.GetAnswer();
        content.insert("qType", type);
    }
    currentQuestion.kind = TEMPLATE_PREPARED;
    if (!question.GetDesc().isEmpty())
        content.insert("text", question.GetDesc());
    else
        content.insert("img", question.GetDescImage());
    content.insert("answer", question.GetOptionLines());
    // The receiving side knows the echo of this post by postedIndex; without it neither the
    // elapsed timer nor postQuestionSig would start.
    postedIndex = preparedQuestions.indexOf(question);
    if (!Api()->WsPostQuestion(CompactJsonText(content))) {
        // Nothing went out: the class must not wait for an echo that never comes.
        ResetCurrentQuestion();
        ShowError(UnsentText(), QString());
        return false;
    }
    StartPostGuard();
    return true;
}

// The shared body of publishing and taking back. The id goes out as text because
// OnReceiveQuestionMsg and OnSendFailed read it back with toString, and a JSON number would come
// out empty there.
QJsonObject SheetMode::PublishContent() const
{
    return {{"id", QString::number(currentQuestion.questionId)},
            {"answer", currentQuestion.rightAnswer},
            {"qType", currentQuestion.qType},
            {"rank", GetAnswerRanking()},
            {"unanswer", GetUnansweredStudents()}};
}

// Sending does not close the question. The answers stay until the channel echoes the message, when
// OnReceiveQuestionMsg logs them and resets; a reset here would leave nothing to log.
void SheetMode::PublishedAnswer()
{
    if (PostGuardActive() || !IsQuestionPosted())
        return;
    if (Api()->WsPublishedAnswer(CompactJsonText(PublishContent())))
        StartPostGuard();
    else
        ShowError(UnsentActionText(), QString());
}

void SheetMode::TakebackAnswer()
{
    if (PostGuardActive())
        return;
    // Tested after the guard, so a quick second click is ignored silently instead of raising this
    // box.
    if (!IsQuestionPosted()) {
        TQMessageBox::critical(nullptr, tr("错误"), tr("当前题目信息已经被清除！"), TQMessageBox::Ok);
        return;
    }
    if (Api()->WsTakebackAnswer(CompactJsonText(PublishContent())))
        StartPostGuard();
    else
        ShowError(UnsentActionText(), QString());
}

void SheetMode::TakebackAnswerSheet(int index)
{
    if (PostGuardActive() || index < 0 || index >= preparedQuestions.size())
        return;
    const Question &question = preparedQuestions.at(index);
    const QJsonObject content{{"id", question.GetPlanExamId()},
                              {"answer", question.GetAnswer()},
                              {"rank", GetAnswerRanking()},
                              {"unanswer", GetUnansweredStudents()}};
    if (Api()->WsTakebackAnswer(CompactJsonText(content)))
        StartPostGuard();
}

void SheetMode::TakebackQuickTest(AllStudentAnswerInfoJson allStudentAnswerInfoJson)
{
    if (PostGuardActive())
        return;
    AllStudentAnswerInfoJson record = allStudentAnswerInfoJson;
    // message is read only after BuildJson has run on the record; keep that order.
    record.BuildJson();
    if (Api()->WsTakebackQuickTest(record.message.value("content").toString()))
        StartPostGuard();
}

// Taking back through the server

void SheetMode::TakebackSurveySheet(QList<StudentAnswerInfo> infos, QString answer, std::function<void(bool)> func)
{
    // The id is taken once, here, and handed from piece to piece. The first successful piece
    // resets the current question, after which GetCurrentQuestionId would give "-1".
    TakebackAnswerSheetByIdPiece(infos, answer, GetCurrentQuestionId(), std::move(func));
}

void SheetMode::TakebackAnswerSheetByIdPiece(QList<StudentAnswerInfo> _infos, QString answer, QString id,
                                             std::function<void(bool)> func)
{
    // Sends the answers in pieces, each one started by the success of the one before: 250 answers
    // go as 100, 100 and 50, and func hears true once, after the third. An empty list still sends
    // one request with no answers.
    const int n = qMin(_infos.size(), TakebackPieceSize);
    const QList<StudentAnswerInfo> piece = _infos.mid(0, n);
    const QList<StudentAnswerInfo> rest = _infos.mid(n);
    // Every way out answers the caller: it may hold a busy name of its own until then.
    if (!Api()->BeginRequest(TakebackPieceTag)) {
        if (func)
            func(false);
        return;
    }
    // The reply may come after the manager is gone, so the callback reaches it through a guarded
    // pointer, while api is held apart to release the tag in any case.
    QPointer<SheetMode> self(this);
    const bool sent = SendTakebackPiece(piece, answer, id, [api = Api(), self, rest, answer, id, func](bool ok) {
        // The tag is released before the next piece starts, because the call below begins the same
        // tag again and would otherwise be refused. SendTakebackPiece uses a second tag, since
        // this one is still held while it runs.
        api->EndRequest(TakebackPieceTag);
        // A failed piece ends the take-back: the caller learns of it and the rest stays unsent.
        if (!self || !ok || rest.isEmpty()) {
            if (func)
                func(ok && rest.isEmpty());
            return;
        }
        self->TakebackAnswerSheetByIdPiece(rest, answer, id, func);
    });
    // False means the inner callback will not run, so the tag is released and func answered here;
    // the two ways never both happen, and func is called once.
    if (!sent) {
        Api()->EndRequest(TakebackPieceTag);
        if (func)
            func(false);
    }
}

void SheetMode::TakebackAnswerSheetById(QList<StudentAnswerInfo> infos, QString answer, QString id,
                                        std::function<void(bool)> func)
{
    // When the request went out, its reply calls func; only a refused one is answered here.
    if (!SendTakebackPiece(infos, answer, id, func) && func)
        func(false);
}

bool SheetMode::SendTakebackPiece(const QList<StudentAnswerInfo> &infos, const QString &answer, const QString &id,
                                  std::function<void(bool)> func)
{
    QJsonArray answered, unanswered;
    BuildTakebackData(id.toInt(), infos, answer, answered, unanswered);
    const QJsonObject content{{"id", id}, {"answer", QString()}, {"rank", QString()}, {"unanswer", QJsonArray()}};
    if (!Api()->BeginRequest(TakebackByIdTag))
        return false;
    QPointer<SheetMode> self(this);
    Api()->PublishTakeback(planId, CompactJsonText(answered), CompactJsonText(content),
                           [api = Api(), self, func](const QJsonObject &, const QString &error) {
        // Released before func runs, because func may send the next piece under this same tag.
        api->EndRequest(TakebackByIdTag);
        const bool ok = error.isEmpty();
        // On failure the question and its answers are kept, so the take-back can be tried again.
        // On success the reset comes before func, which then finds the question closed.
        if (self && !ok)
            self->ShowError(QString::fromUtf8("收回答题卡接口访问失败!"), error);
        else if (self)
            self->ResetCurrentQuestion();
        // Told even when this manager is gone (the next lesson replaced it).
        if (func)
            func(ok);
    });
    return true;
}

// Surveys and quick tests

void SheetMode::PostSurvey(int index, std::function<void(bool)> func)
{
    // Valid indexes are 0 to 2, the rows of FixedSurveys. This way of posting goes through the
    // server alone: it sends no channel message and neither tests nor starts the post guard.
    if (index < 0 || index >= int(sizeof FixedSurveys / sizeof FixedSurveys[0]))
        return;
    const FixedSurvey &survey = FixedSurveys[index];
    const QJsonObject content{{"id", QString()},
                              {"text", QString()},
                              {"type", 1},
                              {"phraseType", 2},
                              {"answer", QJsonArray{QString::fromUtf8(survey.yes), QString::fromUtf8(survey.no)}}};
    if (!Api()->BeginRequest(PostSurveyTag))
        return;
    QPointer<SheetMode> self(this);
    Api()->SendSurvey(planId, survey.phraseId, CompactJsonText(content),
                      [api = Api(), self, func](const QJsonObject &reply, const QString &error) {
        api->EndRequest(PostSurveyTag);
        if (!self)
            return;
        if (!error.isEmpty()) {
            self->ShowError(QString::fromUtf8("发放互动问答接口访问失败!"), error);
            // self is tested again because the manager may have gone while ShowError ran.
            if (self && func)
                func(false);
            return;
        }
        // The former question and its answers are dropped only once the server has accepted the
        // survey; a failed request leaves them as they were.
        self->ResetCurrentQuestion();
        self->currentQuestion.questionId = TQHttpFnc::GetResultObject(reply).value("questId").toString().toInt();
        self->currentQuestion.qType = qtype::Interaction;
        self->currentQuestion.kind = TEMPLATE_INTERACTION;
        if (func)
            func(true);
    });
}

void SheetMode::PostSurvey(int phraseId, QString rightAnswer)
{
    PostQuickTest(TEMPLATE_INTERACTION, phraseId, rightAnswer);
}

// Posts in two steps: the server first gives a question id, then OpenQuickTest sends the question
// to the class. True means only that the id was requested; the question is not open yet.
bool SheetMode::PostQuickTest(TEMPLATE_QUESTION type, int phraseId, QString rightAnswer)
{
    if (PostGuardActive())
        return false;
    // The answer list below comes from the templates, so without them this call only starts their
    // loading, and the caller has to post again.
    if (!templatesLoaded) {
        UpdateQuestionTemplate();
        return false;
    }
    // The tag comes before any change: a refused second post leaves the pending test as it is.
    if (!Api()->BeginRequest(PostQuickTestTag))
        return false;
    ResetCurrentQuestion();
    // The content is complete except for its id, which OpenQuickTest adds. It is built now and
    // carried by the callback, so templates reloaded in the meantime do not alter this post.
    const QJsonObject content{{"type", GetTypeOfTemplate(type, rightAnswer)},
                              {"qType", GetQTypeOfTemplate(type, phraseId, rightAnswer)},
                              {"phraseType", type == TEMPLATE_INTERACTION ? 2 : 1},
                              {"answer", GetTemplateAnswer(type, phraseId)},
                              {"text", QString()}};
    currentQuestion.rightAnswer = rightAnswer;
    QPointer<SheetMode> self(this);
    Api()->GetQuestionId(phraseId, rightAnswer,
                         [api = Api(), self, content, type, rightAnswer](const QJsonObject &reply, const QString &error) {
        api->EndRequest(PostQuickTestTag);
        if (!self)
            return;
        // The reset above already closed the former question, so after an error the class has none
        // open.
        if (!error.isEmpty()) {
            self->ShowError(QString::fromUtf8("获取题目id失败!"), error);
            return;
        }
        self->OpenQuickTest(content, TQHttpFnc::GetResultObject(reply).value("questId").toInt(), type, rightAnswer);
    });
    return true;
}

// The same two steps for a question whose types and right answer come ready in a record; only the
// answer list is looked up, by the record's templateKind and phraseId.
void SheetMode::PostQuickTest(QuestionJsonDataInfo questionJsonDataInfo)
{
    if (PostGuardActive())
        return;
    if (!templatesLoaded) {
        UpdateQuestionTemplate();
        return;
    }
    const QuestionJsonDataInfo &record = questionJsonDataInfo;
    ResetCurrentQuestion();
    const QJsonObject content{{"type", record.type.toInt()},
                              {"qType", record.qType},
                              {"text", QString()},
                              {"phraseType", record.phraseType},
                              {"answer", GetTemplateAnswer(TEMPLATE_QUESTION(record.templateKind), record.phraseId)}};
    const auto kind = TEMPLATE_QUESTION(record.templateKind);
    const QString rightAnswer = record.answerRight;
    QPointer<SheetMode> self(this);
    Api()->GetQuestionId(record.phraseId, rightAnswer, [self, content, kind, rightAnswer](const QJsonObject &reply,
                                                                                         const QString &error) {
        if (!self)
            return;
        if (!error.isEmpty()) {
            self->ShowError(QString::fromUtf8("获取题目id失败!"), error);
            return;
        }
        self->OpenQuickTest(content, TQHttpFnc::GetResultObject(reply).value("questId").toInt(), kind, rightAnswer);
    });
}

void SheetMode::OpenQuickTest(QJsonObject content, int questId, TEMPLATE_QUESTION kind, const QString &rightAnswer)
{
    // Written as text, like the ids of prepared questions, because the receiving side reads it
    // with toString before turning it into a number.
    content.insert("id", QString::number(questId));
    qCDebug(lcQuiz).noquote() << QString::fromUtf8("快速出题content:") << CompactJsonText(content);
    // A failed send leaves the question closed, since the caller has reset it and nothing is
    // filled in yet.
    if (!Api()->WsPostQuestion(CompactJsonText(content))) {
        ShowError(UnsentText(), QString());
        return;
    }
    // Opened only once sent, with the right answer of this very request.
    currentQuestion.qType = content.value("qType").toInt();
    currentQuestion.questionId = questId;
    currentQuestion.kind = kind;
    currentQuestion.rightAnswer = rightAnswer;
    // The guard starts here and not with the id request, because only now has a channel message
    // gone out.
    StartPostGuard();
}

void SheetMode::PostPublishQuickTest(AllStudentAnswerInfoJson allStudentAnswerInfoJson, std::function<void(bool)> func)
{
    AllStudentAnswerInfoJson record = allStudentAnswerInfoJson;
    record.BuildJson();
    if (!Api()->BeginRequest(PublishQuickTestTag))
        return;
    QPointer<SheetMode> self(this);
    Api()->PublishAnswer(record.message, planId,
                         [api = Api(), self, func](const QJsonObject &reply, const QString &error) {
        api->EndRequest(PublishQuickTestTag);
        if (!self)
            return;
        if (!error.isEmpty()) {
            if (func)
                func(false);
            return;
        }
        const QJsonObject result = TQHttpFnc::GetResultObject(reply);
        self->publishDbFlag = result.value("dbFlag").toInt();
        const QJsonValue info = result.value("info");
        // info comes either as an object or as JSON text. The object form gives 1 or 0 from its
        // result. Text is no object, so it gives 0 here and is then parsed for its code: a code of
        // 5 ends as 5. IsPublishSucceeded takes any value but 0 as success.
        self->publishResultCode = info.toObject().value("result").toBool() ? 1 : 0;
        QJsonParseError parseError;
        const QJsonDocument infoText = QJsonDocument::fromJson(info.toString().toUtf8(), &parseError);
        if (parseError.error == QJsonParseError::NoError && infoText.isObject())
            self->publishResultCode = infoText.object().value("code").toInt();
        // True says that the server replied without an error, not that the publication succeeded;
        // both results are stored before the call so that func can read them.
        if (func)
            func(true);
    });
}

// A class message the channel could not send. A post that did not go out closes its question
// again, so the class can still end; publications and take-backs may simply be tried again.
void SheetMode::OnSendFailed(const QByteArray &frame)
{
    // The frame is JSON whose "content" is again JSON held as text, hence the second parse below.
    const QJsonObject message = QJsonDocument::fromJson(frame).object();
    const int type = message.value("type").toInt();
    if (!IsQuestionPosted())
        return;
    const QJsonObject content = QJsonDocument::fromJson(message.value("content").toString().toUtf8()).object();
    if (type == AnswerPublished || type == AnswerTakenBack) {
        // The question stays open: the teacher tries again once the channel is back.
        if (content.value("id").toString() == GetCurrentQuestionId())
            ShowError(UnsentActionText(), QString());
        return;
    }
    if (type != QuestionPosted)
        return;
    // Both id and qType must be those of the open question, so a late failure of an earlier post
    // cannot close the one that followed it.
    if (content.value("id").toString() != GetCurrentQuestionId() || content.value("qType").toInt() != currentQuestion.qType)
        return;
    // Logged before the reset, which sets questionId to -1.
    qCWarning(lcQuiz) << "question" << currentQuestion.questionId << "was not sent; closed again";
    ResetCurrentQuestion();
    ShowError(UnsentText(), QString());
}
