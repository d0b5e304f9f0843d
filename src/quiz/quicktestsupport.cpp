#include "quicktestsupport.h"

#include "sheetmode.h"

#include <api/tqhttpfnc.h>
#include <classroom/sqlutil.h>

#include <QMap>
#include <QTime>

namespace {

const QString RightPrefix = QString::fromUtf8("正确答案");
const QString PreparedRightPrefix = QString::fromUtf8("正确答案 ");
const QString NotAnswered = QString::fromUtf8("未答");
const QString True = QString::fromUtf8("对");
const QString False = QString::fromUtf8("错");
const QString WrongAnswers = QString::fromUtf8("答错的人");
const QString NameSeparator = QStringLiteral(",  ");
const QStringList Letters = QStringLiteral("A B C D E F G H I J K L M").split(QLatin1Char(' '));
const QStringList ChoiceLetters = {"A", "B", "C", "D", "E", "F", "G", "H"};

enum TestType { Choice = 0, TrueFalse = 1, FillIn = 2 };

} // namespace

SheetMode *LectureSheetMode();   // the lecture window's current manager

QuickTestSupport::QuickTestSupport(QObject *parent) : QuickTestSupport(LectureSheetMode(), parent) {}

QuickTestSupport::QuickTestSupport(SheetMode *manager, QObject *parent) : QObject(parent), m_manager(manager)
{
    connectManager();
}

void QuickTestSupport::connectManager()
{
    if (!m_manager)
        return;
    connect(m_manager, &SheetMode::postQuestion, this, &QuickTestSupport::HandleQuestionsPosted);
    connect(m_manager, &SheetMode::studentAnswer, this, &QuickTestSupport::StudentAnswered);
    connect(m_manager, &SheetMode::UpdateQuickTestInfo, this, &QuickTestSupport::StudentAnswered);
    connect(m_manager, &SheetMode::publishQuestion, this, &QuickTestSupport::HandleQuestionPublished);
    connect(m_manager, &SheetMode::takeBackpublishQuestion, this, &QuickTestSupport::HandleQuestionTackenBack);
}

QString QuickTestSupport::ToHalfWidth(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5D)
            c = QChar(c.unicode() - 0xFEE0);
        else if (c.unicode() == 0x3000)
            c = QChar(0x20);
    }
    return result;
}

QString QuickTestSupport::AnswerTimeText(int seconds)
{
    return QTime(0, 0).addSecs(seconds).toString(QString::fromUtf8(seconds > 59 ? "m分s秒" : "s秒"));
}

// Forwarding

void QuickTestSupport::takebackAnswerSheet()
{
    if (m_manager)
        m_manager->TakebackAnswer();
}

void QuickTestSupport::takebackQuickTest() { takebackAnswerSheet(); }

void QuickTestSupport::publishAnswer()
{
    if (m_manager)
        m_manager->PublishedAnswer();
}

void QuickTestSupport::publishQuickTestAnswer() { publishAnswer(); }

QList<bool> QuickTestSupport::getZanVisibilityList() const
{
    QList<bool> visible;
    for (const QString &candidate : m_candidates)
        visible << m_thumbUpRows.contains(candidate);
    return visible;
}

// Posting

void QuickTestSupport::removeSingleRightLetter(const QString &answer)
{
    if (answer.trimmed().size() != 1)
        return;
    for (const QString &letter : Letters) {
        if (answer.contains(letter))
            m_candidates.removeAll(letter);
    }
}

// The rows, test type and right answer change only with a post the manager takes: a refused one
// (a post still on its way, or within the guard time) leaves the open question's.
bool QuickTestSupport::postQuestion(int index)
{
    if (!m_manager || !m_manager->PostQuestion(index))
        return false;
    m_candidates.clear();
    m_thumbUpRows.clear();
    const QList<Question> questions = m_manager->GetPreparedQuestions();
    if (index < 0 || index >= questions.size()) {
        m_rightAnswer.clear();
        return true;
    }
    const Question &question = questions.at(index);
    m_rightAnswer = question.GetAnswer().toUpper();
    m_candidates << PreparedRightPrefix + m_rightAnswer;
    m_candidates << Letters.mid(0, question.GetOptions().size());
    m_candidates << NotAnswered;
    removeSingleRightLetter(m_rightAnswer);
    m_thumbUpRows << m_candidates.first();
    return true;
}

bool QuickTestSupport::postQuickTest(int type, QString candidates, QString answers)
{
    QStringList rows;
    int kind = 0;
    int templateId = -1;
    switch (type) {
    case Choice: {
        const int n = candidates.count(QLatin1Char(',')) + 1;
        rows << RightPrefix + answers << Letters.mid(0, n) << NotAnswered;
        kind = TEMPLATE_CHOICE;
        templateId = n;
        break;
    }
    case TrueFalse:
        if (answers.contains(QLatin1Char('A')))
            rows << RightPrefix + True << False << NotAnswered;
        else
            rows << RightPrefix + False << True << NotAnswered;
        kind = TEMPLATE_TRUE_OR_FALSE;
        templateId = 9;
        break;
    case FillIn:
        rows << RightPrefix + answers << WrongAnswers << NotAnswered;
        kind = TEMPLATE_FILL_BLANK;
        templateId = 14;
        break;
    default:
        break;
    }
    if (!m_manager || !m_manager->PostQuickTest(TEMPLATE_QUESTION(kind), templateId, answers))
        return false;
    m_testType = type;
    m_rightAnswer = type == Choice || type == TrueFalse || type == FillIn ? answers : m_rightAnswer;
    m_candidates = rows;
    m_thumbUpRows.clear();
    if (type == Choice)
        removeSingleRightLetter(answers);
    if (!m_candidates.isEmpty())
        m_thumbUpRows << m_candidates.first();
    return true;
}

// Routing by the kind of the open question

void QuickTestSupport::HandleQuestionsPosted()
{
    const int kind = m_manager ? m_manager->GetCurrentQuestionKind() : 0;
    if (kind == TEMPLATE_CHOICE || kind == TEMPLATE_TRUE_OR_FALSE || kind == TEMPLATE_FILL_BLANK)
        emit quickTestPosted();
    else if (kind == TEMPLATE_PREPARED)
        emit questionPosted();
    StudentAnswered();
}

void QuickTestSupport::HandleQuestionPublished()
{
    const int kind = m_manager ? m_manager->GetCurrentQuestionKind() : 0;
    if (kind == TEMPLATE_CHOICE || kind == TEMPLATE_TRUE_OR_FALSE || kind == TEMPLATE_FILL_BLANK)
        emit quickTestPublished();
    else if (kind == TEMPLATE_PREPARED)
        emit answerPublished();
}

void QuickTestSupport::HandleQuestionTackenBack()
{
    const int kind = m_manager ? m_manager->GetCurrentQuestionKind() : 0;
    if (kind == TEMPLATE_CHOICE || kind == TEMPLATE_TRUE_OR_FALSE || kind == TEMPLATE_FILL_BLANK)
        emit quickTestTackened();
    else if (kind == TEMPLATE_PREPARED)
        emit answerSheetTakened();
}

// Statistics

void QuickTestSupport::StudentAnswered()
{
    if (!m_manager)
        return;
    m_answers = m_manager->GetStudentAnswers();
    m_rightUids.clear();
    // Pupils without an answer, found by uid: two pupils may share a name.
    QMap<int, QString> pupils = m_manager->GetStudentsByName();
    for (const StudentAnswerInfo &info : qAsConst(m_answers))
        pupils.remove(info.GetUid().toInt());
    const QStringList unanswered = pupils.values();
    switch (m_testType) {
    case FillIn: fillInPass(unanswered); break;
    case Choice:
    case -1: choicePass(unanswered); break;
    case TrueFalse: trueFalsePass(unanswered); break;
    default: break;
    }
}

void QuickTestSupport::addRight(const StudentAnswerInfo &info, QStringList &rightList)
{
    rightList << QStringLiteral("%1(%2)").arg(info.GetName().toHtmlEscaped(), AnswerTimeText(info.GetAnswerTime().toInt()));
    m_rightUids << info.GetUid().toInt();
}

void QuickTestSupport::emitRow(int candidate, const QStringList &names, const QString &separator)
{
    if (candidate < m_candidates.size())
        emit updateQuestionAnswerInfo(m_candidates.at(candidate), names.join(separator), names.size());
}

void QuickTestSupport::emitSummary(int right)
{
    const int answered = m_answers.size();
    const int wrong = qMax(0, answered - right);
    const int open = qMax(m_manager->GetStudentCount() - answered, 0);
    emit updateStatisticInfo(QString::fromUtf8("答对：%1 答错：%2 未答：%3").arg(right).arg(wrong).arg(open));
}

void QuickTestSupport::choicePass(QStringList unanswered)
{
    QStringList rightList;
    QStringList byLetter[8];   // A to H
    for (const StudentAnswerInfo &info : qAsConst(m_answers)) {
        const QString answer = info.GetAnswer();
        if (answer.compare(m_rightAnswer, Qt::CaseInsensitive) == 0)
            addRight(info, rightList);
        bool seen[8] = {};
        for (const QChar c : answer) {
            const int letter = c.toUpper().unicode() - 'A';
            if (letter >= 0 && letter < 8)
                seen[letter] = true;
        }
        const QString name = info.GetName().toHtmlEscaped();
        for (int letter = 0; letter < 8; ++letter) {
            if (seen[letter])
                byLetter[letter] << name;
        }
    }
    for (int letter = 0; letter < 8; ++letter)
        emit updateQuestionAnswerInfo(ChoiceLetters.at(letter), byLetter[letter].join(NameSeparator), byLetter[letter].size());
    unanswered = EscapedNames(unanswered);
    emit updateQuestionAnswerInfo(NotAnswered, unanswered.join(NameSeparator), unanswered.size());
    emitRow(0, rightList, NameSeparator);
    emitSummary(rightList.size());
}

void QuickTestSupport::trueFalsePass(QStringList unanswered)
{
    QStringList rightList, aNames, bNames;
    for (const StudentAnswerInfo &info : qAsConst(m_answers)) {
        if (info.GetAnswer().compare(m_rightAnswer, Qt::CaseInsensitive) == 0)
            addRight(info, rightList);
        if (info.GetAnswer().contains(QLatin1Char('A'), Qt::CaseInsensitive))
            aNames << info.GetName().toHtmlEscaped();
        if (info.GetAnswer().contains(QLatin1Char('B'), Qt::CaseInsensitive))
            bNames << info.GetName().toHtmlEscaped();
    }
    emitRow(1, m_rightAnswer.contains(QLatin1Char('A')) ? bNames : aNames, NameSeparator);
    emitRow(0, rightList, NameSeparator);
    unanswered = EscapedNames(unanswered);
    emit updateQuestionAnswerInfo(NotAnswered, unanswered.join(NameSeparator), unanswered.size());
    emitSummary(rightList.size());
}

void QuickTestSupport::fillInPass(QStringList unanswered)
{
    auto folded = [](const QString &text) { return ToHalfWidth(text).remove(QLatin1Char(' ')); };
    const QString right = folded(m_rightAnswer);
    QStringList rightList, wrongList;
    for (const StudentAnswerInfo &info : qAsConst(m_answers)) {
        if (folded(info.GetAnswer()).compare(right, Qt::CaseInsensitive) == 0) {
            addRight(info, rightList);
        } else {
            wrongList << QString::fromUtf8("%1、%2&nbsp;&nbsp;<font color='#235da6'>答案：%3</font>")
                             .arg(wrongList.size() + 1)
                             .arg(info.GetName().toHtmlEscaped(), info.GetAnswer().toHtmlEscaped());
        }
    }
    emitRow(0, rightList, NameSeparator);
    emitRow(1, wrongList, QStringLiteral("<br/>"));
    emitRow(2, EscapedNames(unanswered), NameSeparator);
}

// Praise

void QuickTestSupport::thumbUp()
{
    if (!m_manager)   // a page of an earlier lesson
        return;
    for (int uid : qAsConst(m_rightUids))
        TQHttpFnc::Instance()->WsUpGood(uid);
    SqlUtil::Instance()->AddSystemMessage(QString::fromUtf8("老师对答对学生点赞"), true);
}

void QuickTestSupport::zanToQuetionRight() { thumbUp(); }
void QuickTestSupport::zanToQuickTestRight() { thumbUp(); }
