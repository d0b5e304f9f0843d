/*
 * Turns a survey index into a posted question, and the manager's answers into display signals.
 * postSurvey stores the index, which getCandidates and RefreshAnswerInfo then read. The manager's
 * signals drive the rest: a posted survey or new answer data leads to a refresh, which also stores
 * the uids that thumbUp later praises. The result of a take-back comes through a callback, and
 * surveyTakenback is sent only when it succeeded.
 */
#include "surveynetworkapi.h"

#include "quizlog.h"
#include "sheetmode.h"
#include "surveycount.h"

#include <api/tqhttpfnc.h>
#include <classroom/sqlutil.h>
#include <widgets/tqmessagebox.h>

namespace {

const QString NameSeparator = QStringLiteral(",  ");
const char *const TakebackBusy = "TakebackSurveyRequest";

} // namespace

// Indexed by survey, in the same order as Candidates. postSurvey looks the template up by these
// exact texts, so they have to match the titles the server uses.
const QStringList SurveyNetworkAPI::Titles = {QString::fromUtf8("需要/不需要"), QString::fromUtf8("明白/不明白"),
                                              QString::fromUtf8("可以/不可以")};
const QList<QStringList> SurveyNetworkAPI::Candidates = {
    {QString::fromUtf8("需要"), QString::fromUtf8("不需要"), QString::fromUtf8("未答")},
    {QString::fromUtf8("明白"), QString::fromUtf8("不明白"), QString::fromUtf8("未答")},
    {QString::fromUtf8("可以"), QString::fromUtf8("不可以"), QString::fromUtf8("未答")}};

SurveyNetworkAPI::SurveyNetworkAPI(SheetMode *manager, QObject *parent) : QObject(parent), m_manager(manager)
{
    connectManager();
}

void SurveyNetworkAPI::connectManager()
{
    if (!m_manager)
        return;
    connect(m_manager, &SheetMode::postQuestion, this, &SurveyNetworkAPI::HandleSurveyPosted);
    connect(m_manager, &SheetMode::InteractiveTPLPrepared, this, &SurveyNetworkAPI::HandleInteractiveTPL);
    connect(m_manager, &SheetMode::UpdateSurveryInfo, this, &SurveyNetworkAPI::RefreshAnswerInfo, Qt::UniqueConnection);
}

void SurveyNetworkAPI::postSurvey(int index)
{
    // Set before the checks, so getCandidates answers for this index even when nothing gets
    // posted.
    m_surveyIndex = index;
    if (!m_manager)
        return;
    // The template is found by its title, not by its place in the server's list: a server that
    // lists them in another order must not send the class a question the teacher did not pick.
    const QString title = Titles.value(index);
    if (title.isEmpty()) {
        qCWarning(lcQuiz) << "no survey" << index << "to post; ignored";
        return;
    }
    const int phraseId = m_manager->GetSurveyPhraseIdByTitle(title);
    if (phraseId < 0) {
        const int arrived = m_manager->GetTemplatePhraseIds(TEMPLATE_INTERACTION).size();
        qCWarning(lcQuiz) << "survey" << index << "has no template of its title;" << arrived << "arrived";
        const QString reason =
            arrived == 0 ? tr("The survey templates are missing; they are being loaded again.")
                         : tr("The server offers no survey \"%1\"; nothing was sent to the students. The survey "
                              "templates are being loaded again.")
                               .arg(title);
        // A local guarded copy: the manager, or this object, may be gone by the time the message
        // box returns, so no member is read afterwards.
        QPointer<SheetMode> manager = m_manager;
        TQMessageBox::critical(nullptr, QString::fromUtf8("错误"),
                               QString::fromUtf8("互动问答模板获取失败!") + QLatin1Char('\n') + reason, TQMessageBox::Ok);
        if (manager)
            manager->UpdateQuestionTemplate();
        return;
    }
    m_manager->PostSurvey(phraseId, QString());
}

void SurveyNetworkAPI::HandleSurveyPosted()
{
    // Other kinds of question are filtered out here. surveyPosted goes out before the first
    // figures.
    if (!m_manager || m_manager->GetCurrentQuestionKind() != TEMPLATE_INTERACTION)
        return;
    emit surveyPosted();
    RefreshAnswerInfo();
}

// The arrival of the templates is only the trigger; the array is not read, and the fixed Titles go
// out.
void SurveyNetworkAPI::HandleInteractiveTPL(QJsonArray) { emit updateSurveyItems(Titles); }

void SurveyNetworkAPI::RefreshAnswerInfo()
{
    if (m_surveyIndex < 0 || !m_manager)
        return;
    m_answers = m_manager->GetStudentAnswers();
    const int total = m_manager->GetStudentCount();
    const SurveyCount count = m_manager->GetSurveyCount();
    // Kept for thumbUp, which praises the pupils of the latest refresh.
    m_uidsA = count.uidsA;
    m_uidsB = count.uidsB;
    // Escaped before joining because the statistics row shows them as rich text.
    const QStringList namesA = EscapedNames(count.namesA);
    const QStringList namesB = EscapedNames(count.namesB);
    const QStringList rest = EscapedNames(count.unanswered);
    const QStringList labels = getCandidates();
    if (labels.size() < 3)
        return;
    emit updateAnswerInfo(labels.at(0), namesA.join(NameSeparator), namesA.size());
    emit updateAnswerInfo(labels.at(1), namesB.join(NameSeparator), namesB.size());
    emit updateAnswerInfo(labels.at(2), rest.join(NameSeparator), rest.size());
    const int offline = m_manager->Lesson().roster->GetOfflineCount();
    // With 30 students of whom 4 are offline this gives 26 online and 4 offline.
    emit updateOnlineInfo(QString::fromUtf8("在线: %1  离线: %2   ").arg(total - offline).arg(offline));
    emit updateStaticsticInfo(tr("  %1: %2   %3: %4   %5: %6")
                                  .arg(labels.at(0))
                                  .arg(namesA.size())
                                  .arg(labels.at(1))
                                  .arg(namesB.size())
                                  .arg(labels.at(2))
                                  .arg(rest.size()));
}

void SurveyNetworkAPI::takeBackSurvey()
{
    // BeginRequest comes last in the test since it takes the slot; when it refuses, no second
    // take-back is sent.
    if (!m_manager || !m_manager->Lesson().api->BeginRequest(QLatin1String(TakebackBusy)))
        return;
    QPointer<SurveyNetworkAPI> self(this);
    TQHttpFnc *api = m_manager->Lesson().api;   // the reply gives the slot back even when the page has gone
    m_manager->TakebackSurveySheet(m_manager->GetStudentAnswers(), QString(), [api, self](bool ok) {
        // Given back whether or not the take-back worked; otherwise later calls would be refused.
        api->EndRequest(QLatin1String(TakebackBusy));
        if (self && ok)
            emit self->surveyTakenback();
    });
}

QStringList SurveyNetworkAPI::getCandidates() const
{
    return m_surveyIndex >= 0 && m_surveyIndex < Candidates.size() ? Candidates.at(m_surveyIndex) : QStringList();
}

// Leaves out 未答, which cannot be praised; an empty list stays empty.
QStringList SurveyNetworkAPI::getZanButtonCandidates() const { return getCandidates().mid(0, 2); }

void SurveyNetworkAPI::thumbUp(int index)
{
    // Only answers A and B can be praised; 2 (未答) and the -1 of a failed indexOf end here.
    if (!m_manager || (index != 0 && index != 1))
        return;
    const LessonContext &lesson = m_manager->Lesson();
    for (int uid : index == 0 ? m_uidsA : m_uidsB)
        lesson.api->WsUpGood(uid);
    lesson.roster->AddSystemMessage(QString::fromUtf8("老师对答对学生点赞"), true);
}
