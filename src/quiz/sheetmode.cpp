// The answer-sheet manager itself: construction, the prepared questions and the templates from
// the server, the template and roster queries.

#include "sheetmode.h"

#include "quizlog.h"

#include <api/tqhttpfnc.h>
#include <classroom/sqltreemodel.h>
#include <classroom/tqwebsocketclient.h>
#include <widgets/tqmessagebox.h>

#include <QJsonDocument>
#include <QTimer>

namespace {

// The records travel through queued connections too.
const bool MetaTypesRegistered = [] {
    qRegisterMetaType<Question>("Question");
    qRegisterMetaType<StudentAnswerInfo>("StudentAnswerInfo");
    qRegisterMetaType<StudentInfo>("StudentInfo");
    // The value carries no information: it exists so that the initialiser runs once, with the
    // file's other static objects.
    return true;
}();

// One kind of template to fetch, with the UTF-8 text shown to the user when that fails and the
// label that precedes its data in the log.
struct TemplateKind {
    int type;
    const char *failure;
    const char *logLabel;
};

// TEMPLATE_PREPARED is absent, as those questions come with the plan's exam. A kind added here
// also needs a case in TemplatesOf(), whose result is dereferenced unchecked for these entries,
// and one in the reply's switch, where the default stands for fill-in.
const TemplateKind TemplateKinds[] = {
    {TEMPLATE_CHOICE, "选择题模板获取失败!", "array_template_choose:"},
    {TEMPLATE_INTERACTION, "互动问答模板获取失败!", "array_template_interaction:"},
    {TEMPLATE_TRUE_OR_FALSE, "判断题模板获取失败!", "array_template_TFNG:"},
    {TEMPLATE_FILL_BLANK, "填空题模板获取失败!", "array_template_fill:"},
};

// Counts comma-separated parts: "A,C" has two and is true, "B" has one. An empty answer splits
// into one empty part and is false.
bool SeveralOptions(const QString &rightAnswer) { return rightAnswer.split(QLatin1Char(',')).size() >= 2; }

} // namespace

SheetMode::SheetMode(const LessonContext &lesson, TQWebsocketClient *client, int planId, QObject *parent)
    : QObject(parent), lesson(lesson)
{
    Q_UNUSED(MetaTypesRegistered);
    // The plan id has to be set before UpdataALLInfo(), which requests the exam for it.
    SetPlanId(planId);
    SetWebsocketClient(client);
    UpdataALLInfo();
    elapsedTimer = new QTimer(this);
    postGuardTimer = new QTimer(this);
    postGuardTimer->setSingleShot(true);
    connect(elapsedTimer, &QTimer::timeout, this, &SheetMode::Timeout);
    connect(postGuardTimer, &QTimer::timeout, this, &SheetMode::PostQuestionTimerOut);
}

SheetMode::~SheetMode() = default;

void SheetMode::SetClockForTesting(std::function<QDateTime()> clock) { m_now = std::move(clock); }

void SheetMode::SetWebsocketClient(TQWebsocketClient *client)
{
    // Cuts all signals of a replaced client from this object; otherwise messages from the old
    // connection would still be handled here.
    if (websocketClient && client != websocketClient)
        disconnect(websocketClient, nullptr, this, nullptr);
    if (client) {
        websocketClient = client;
        // The unique connection matters when Reinitialize() passes the client already in use: a
        // second connection would handle each message twice.
        connect(client, &TQWebsocketClient::receiveQuestionMsg, this, &SheetMode::OnReceiveQuestionMsg,
                Qt::UniqueConnection);
        // Queued: a frame the worker could not send is reported from inside the client's handler.
        connect(client, &TQWebsocketClient::sendFailed, this, &SheetMode::OnSendFailed,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    } else if (!websocketClient) {
        lastError = QStringLiteral("websocket Client is NULL!");
    }
}

// Turns this object to another plan without making a new one, in the constructor's order: plan,
// client, then the data that depend on them.
void SheetMode::Reinitialize(int id, TQWebsocketClient *client)
{
    SetPlanId(id);
    SetWebsocketClient(client);
    UpdataALLInfo();
}

void SheetMode::UpdataALLInfo()
{
    LoadPlanExam();
    UpdateQuestionTemplate();
    DropAnswers();
}

// studentAnswers and answerSerials run in parallel, one serial per answer, and must be emptied
// together or GetStudentAnswersAfter() would cut at the wrong place.
void SheetMode::DropAnswers()
{
    studentAnswers.clear();
    answerSerials.clear();
    answeredUids.clear();
    surveyTally.Clear();
    // Tells readers who count answer by answer, such as QuickTestSupport, that what they have
    // counted is void.
    ++answerDrops;
}

// Relies on serials that rise along the list. It searches from the end, so the cost follows the
// number of new answers: with serials 4, 5, 7 and `after` 5, `first` goes from 3 to 2 and only the
// answer with serial 7 is returned. Nothing newer gives an empty list.
QList<StudentAnswerInfo> SheetMode::GetStudentAnswersAfter(quint64 after) const
{
    int first = answerSerials.size();
    while (first > 0 && answerSerials.at(first - 1) > after)
        --first;
    return studentAnswers.mid(first);
}

void SheetMode::LoadPlanExam()
{
    // Emptied before the request goes out, so the previous plan's questions cannot be picked while
    // the reply is awaited or after it failed.
    preparedQuestions.clear();
    if (planId == 0) {
        lastError = QStringLiteral("playId is NULL!");
        return;
    }
    // The reply may come after this manager is destroyed; the guarded pointer is then null and the
    // callback ends at once.
    QPointer<SheetMode> self(this);
    Api()->GetPlanExam(planId, [self](const QJsonObject &reply, const QString &error) {
        if (!self)
            return;
        const QJsonArray array = TQHttpFnc::GetResultArray(reply);
        if (!error.isEmpty()) {
            self->lastError = error;
            self->planExamLoaded = false;
            return;
        }
        for (const QJsonValue &value : array) {
            // Entries that are no objects are skipped, so a position in preparedQuestions can
            // differ from the one in the reply. postQuestion() takes the position in this list.
            if (value.isObject())
                self->preparedQuestions.append(Question(value.toObject()));
        }
        self->planExamLoaded = true;
        emit self->preparedQuestionChanged(self->preparedQuestions);
    });
}

// Sends one request per kind. The replies are independent and may arrive in any order, so each
// callback carries its own copy of `kind`.
void SheetMode::UpdateQuestionTemplate()
{
    for (const TemplateKind &kind : TemplateKinds) {
        QPointer<SheetMode> self(this);
        Api()->GetQuestionType(kind.type, [self, kind](const QJsonObject &reply, const QString &error) {
            if (!self)
                return;
            if (!error.isEmpty()) {
                self->templatesLoaded = false;
                self->ShowError(QString::fromUtf8(kind.failure), error);
                return;
            }
            self->templatesLoaded = true;
            // A missing "result" or "data" yields an empty array, which then replaces the
            // templates held so far.
            const QJsonArray array = reply.value("result").toObject().value("data").toArray();
            *self->TemplatesOf(kind.type) = array;
            qCDebug(lcQuiz).noquote() << kind.logLabel << CompactJsonText(array);
            switch (kind.type) {
            case TEMPLATE_CHOICE: emit self->ChoiceTPLPrepared(array); break;
            case TEMPLATE_INTERACTION: emit self->InteractiveTPLPrepared(array); break;
            case TEMPLATE_TRUE_OR_FALSE: emit self->TrueOrFalseTPLPrepared(array); break;
            default: emit self->FillBlankTPLPrepared(array); break;
            }
        });
    }
}

void SheetMode::ShowError(const QString &text, const QString &error) const
{
    // The server's error goes on a second line; without one the text stands alone.
    const QString body = error.isEmpty() ? text : text + QLatin1Char('\n') + error;
    TQMessageBox::critical(nullptr, QString::fromUtf8("错误"), body, TQMessageBox::Ok);
}

QJsonArray *SheetMode::TemplatesOf(int type)
{
    // Shares the switch of the const overload. The cast takes back only the const added for that
    // call: this object is not const here, so the array may be written.
    return const_cast<QJsonArray *>(static_cast<const SheetMode *>(this)->TemplatesOf(type));
}

// Null for a kind without templates, TEMPLATE_PREPARED among them; the query methods answer that
// with an empty result.
const QJsonArray *SheetMode::TemplatesOf(int type) const
{
    switch (type) {
    case TEMPLATE_CHOICE: return &choiceTemplates;
    case TEMPLATE_INTERACTION: return &interactiveTemplates;
    case TEMPLATE_TRUE_OR_FALSE: return &trueOrFalseTemplates;
    case TEMPLATE_FILL_BLANK: return &fillBlankTemplates;
    default: return nullptr;
    }
}

// Returns the answer options of the first template with this phrase id. An empty array means an
// unknown kind, no such id, or an answer text that is no JSON array.
QJsonArray SheetMode::GetTemplateAnswer(TEMPLATE_QUESTION type, int phraseId) const
{
    const QJsonArray *templates = TemplatesOf(type);
    if (!templates)
        return QJsonArray();
    for (const QJsonValue &value : *templates) {
        const QJsonObject entry = value.toObject();
        // The id is read as a string; a missing or non-string value counts as 0.
        if (entry.value("phraseId").toString().toInt() != phraseId)
            continue;
        // "answer" is a string that itself contains JSON, hence the second parse.
        const QJsonArray answer = QJsonDocument::fromJson(entry.value("answer").toString().toUtf8()).array();
        qCDebug(lcQuiz).noquote() << "template answer:" << CompactJsonText(answer);
        return answer;
    }
    return QJsonArray();
}

// Adds one id per template, 0 when it is missing, so that positions agree with
// GetTemplateAnswers(). The survey queries use one index for both lists.
QList<int> SheetMode::GetTemplatePhraseIds(int type) const
{
    QList<int> ids;
    if (const QJsonArray *templates = TemplatesOf(type)) {
        for (const QJsonValue &value : *templates)
            ids << value.toObject().value("phraseId").toString().toInt();
    }
    return ids;
}

QStringList SheetMode::GetTemplateAnswers(int type) const
{
    QStringList answers;
    if (const QJsonArray *templates = TemplatesOf(type)) {
        for (const QJsonValue &value : *templates)
            answers << value.toObject().value("answer").toString();
    }
    return answers;
}

// `index` is the position among the interaction templates, the same one GetSurveyPhraseId() takes.
QStringList SheetMode::GetSurveyCandidatesByType(int index) const
{
    const QStringList answers = GetTemplateAnswers(TEMPLATE_INTERACTION);
    if (index < 0 || index >= answers.size())
        return QStringList();
    const QJsonArray array = QJsonDocument::fromJson(answers.at(index).toUtf8()).array();
    qCDebug(lcQuiz).noquote() << "survey answer:" << CompactJsonText(array);
    QStringList candidates;
    for (const QJsonValue &value : array) {
        const QString text = value.toString();
        // Keeps the part before the first blank: "A yes" gives "A". A text without a blank is kept
        // whole.
        const QString first = text.split(QLatin1Char(' ')).first();
        qCDebug(lcQuiz).noquote() << "survey candidate:" << text << first;
        candidates << first;
    }
    return candidates;
}

int SheetMode::GetSurveyPhraseId(int index) const
{
    const QList<int> ids = GetTemplatePhraseIds(TEMPLATE_INTERACTION);
    return index >= 0 && index < ids.size() ? ids.at(index) : -1;
}

// Finds a survey by the labels of its options, the part after the first blank that
// GetSurveyCandidatesByType() drops. The options "A yes" and "B no" make the title "yes/no". The
// first match wins, and -1 means none.
int SheetMode::GetSurveyPhraseIdByTitle(const QString &title) const
{
    for (const QJsonValue &value : interactiveTemplates) {
        const QJsonObject entry = value.toObject();
        QStringList labels;
        for (const QJsonValue &answer : QJsonDocument::fromJson(entry.value("answer").toString().toUtf8()).array()) {
            const QString text = answer.toString().trimmed();
            const int blank = text.indexOf(QLatin1Char(' '));
            // An option without a blank adds an empty label, so the number of slashes still
            // follows the number of options.
            labels << (blank < 0 ? QString() : text.mid(blank + 1).trimmed());
        }
        if (labels.join(QLatin1Char('/')) == title)
            return entry.value("phraseId").toString().toInt();
    }
    return -1;
}

// For choices the right answer decides: "A,C" gives 2, "B" gives 1. Surveys and prepared questions
// have no number here and give -1.
int SheetMode::GetTypeOfTemplate(TEMPLATE_QUESTION type, const QString &rightAnswer)
{
    switch (type) {
    case TEMPLATE_CHOICE: return SeveralOptions(rightAnswer) ? 2 : 1;
    case TEMPLATE_TRUE_OR_FALSE: return 3;
    case TEMPLATE_FILL_BLANK: return 4;
    default: return -1;
    }
}

// Unlike GetTypeOfTemplate(), this covers surveys and prepared questions, and it separates a
// prepared choice from a quick one. The comma rule for several right options is the same.
int SheetMode::GetQTypeOfTemplate(TEMPLATE_QUESTION type, int phraseId, const QString &rightAnswer)
{
    Q_UNUSED(phraseId);
    switch (type) {
    case TEMPLATE_CHOICE: return SeveralOptions(rightAnswer) ? qtype::QuickMultipleChoice : qtype::QuickSingleChoice;
    case TEMPLATE_INTERACTION: return qtype::Interaction;
    case TEMPLATE_TRUE_OR_FALSE: return qtype::QuickTrueOrFalse;
    case TEMPLATE_FILL_BLANK: return qtype::QuickFillBlank;
    case TEMPLATE_PREPARED: return SeveralOptions(rightAnswer) ? qtype::MultipleChoice : qtype::SingleChoice;
    default: return -1;
    }
}

int SheetMode::GetStudentCount() const { return lesson.students->GetStudentCount(); }
// A uid text that is no number is looked up as 0.
QString SheetMode::GetStudentName(const QString &uid) const { return lesson.students->GetStudentName(uid.toInt()); }
QMap<int, QString> SheetMode::GetStudentsByName() const { return lesson.students->GetStudentsByName(); }

// Starts from the whole roster and strikes out everyone with an answer; an answer from a pupil no
// longer in the roster removes nothing. With pupils 3, 7 and 9 and an answer from 7, the result
// holds 3 and 9, in uid order.
QJsonArray SheetMode::GetUnansweredStudents() const
{
    QMap<int, QString> pupils = GetStudentsByName();
    for (const StudentAnswerInfo &info : studentAnswers)
        pupils.remove(info.GetUid().toInt());
    QJsonArray unanswered;
    for (auto it = pupils.cbegin(); it != pupils.cend(); ++it) {
        // The id is written as text, and the answer fields are present but blank, so readers find
        // the same keys in each entry.
        unanswered.append(QJsonObject{{"id", QString::number(it.key())},
                                      {"name", it.value()},
                                      {"duration", QString()},
                                      {"answer", QString()},
                                      {"answerStatus", 0}});
    }
    return unanswered;
}
