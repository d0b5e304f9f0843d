/*
 * Posts prepared questions and quick tests through the manager and keeps, for each answer row, the
 * names and the count that belong to it. A post that succeeds sets the row captions and the right
 * answer and resets the tally. The manager's post and answer signals then lead to
 * StudentAnswered(), which fetches the answers above the last counted serial, files each with
 * count(), refreshes the pupils without an answer and lets the pass for the test type emit the
 * rows. The captions also name the rows in those signals, so a changed text must change in both
 * places. thumbUp() praises the uids found by the latest pass.
 */
#include "quicktestsupport.h"

#include "sheetmode.h"

#include <api/tqhttpfnc.h>
#include <classroom/sqlutil.h>

#include <QHash>
#include <QMap>
#include <QTime>

#include <map>

namespace {

const QString RightPrefix = QString::fromUtf8("正确答案");
const QString PreparedRightPrefix = QString::fromUtf8("正确答案 ");
const QString NotAnswered = QString::fromUtf8("未答");
const QString True = QString::fromUtf8("对");
const QString False = QString::fromUtf8("错");
const QString WrongAnswers = QString::fromUtf8("答错的人");
const QString NameSeparator = QStringLiteral(",  ");
// Captions for the letter rows; mid(0, n) takes the first n and stops at the end of the list when
// n is larger.
const QStringList Letters = QStringLiteral("A B C D E F G H I J K L M").split(QLatin1Char(' '));
// One letter per entry of Tally::letters: choicePass() walks both with the same index, so they
// must keep the same length.
const QStringList ChoiceLetters = {"A", "B", "C", "D", "E", "F", "G", "H"};

// The values postQuickTest() accepts as `type`. m_testType starts at -1, which is none of them.
enum TestType { Choice = 0, TrueFalse = 1, FillIn = 2 };

// One row's entries in display order (arrival, or uid for the not-answered row) and its text,
// joined again only after a change.
class Row {
public:
    // An existing key has its entry replaced, so the row size counts keys and not calls.
    void add(qint64 key, const QString &entry)
    {
        m_entries[key] = entry;
        m_dirty = true;
    }
    void remove(qint64 key)
    {
        if (m_entries.erase(key))
            m_dirty = true;
    }
    void clear()
    {
        m_entries.clear();
        m_dirty = true;
    }
    int size() const { return int(m_entries.size()); }
    // numbered: every entry is preceded by its running number from 1.
    const QString &text(const QString &separator, bool numbered = false)
    {
        if (!m_dirty)
            return m_text;
        m_text.clear();
        int n = 0;
        for (const auto &entry : m_entries) {
            // n is raised inside the test, so the first entry gets no separator and is already
            // number 1: the entries "、X" and "、Y" with "<br/>" give "1、X<br/>2、Y".
            if (n++)
                m_text += separator;
            if (numbered)
                m_text += QString::number(n);
            m_text += entry.second;
        }
        m_dirty = false;
        return m_text;
    }

private:
    std::map<qint64, QString> m_entries;
    QString m_text;
    bool m_dirty = true;
};

QString Folded(const QString &text) { return QuickTestSupport::ToHalfWidth(text).remove(QLatin1Char(' ')); }

} // namespace

// What the answers counted so far make of the rows. Valid for one post and one set of the
// manager's answers; `serial` is the manager's last answer counted.
struct QuickTestSupport::Tally {
    // False after reset(); makes the next StudentAnswered() start over with the current right
    // answer.
    bool valid = false;
    // The manager's drop counter at the time of counting. A different value means its answers were
    // cleared since, so these rows no longer match them.
    quint64 drops = 0;
    quint64 serial = 0;
    // Source of the row keys. It only grows between resets, so a key is not reused and the rows
    // sort by arrival.
    qint64 arrivals = 0;
    QString foldedRight;
    QHash<int, qint64> keyOfUid;   // who answered, and where their answer sits in the rows
    QMap<int, QString> roster;     // the pupils as last read
    bool rosterRead = false;
    Row right;                     // "name(time)" of the right answers
    // Uids under the same keys as `right`, which gives the praise list the order of the displayed
    // names.
    std::map<qint64, int> rightUids;
    Row letters[8];                // the names of the answers with A to H
    Row wrong;                     // the wrong fill-in answers, without their running number
    Row unanswered;                // by uid

    // Leaves `drops` and `foldedRight` alone: StudentAnswered() sets both as soon as it finds
    // `valid` false. With serial 0 the next fetch returns the manager's stored answers from the
    // start.
    void reset()
    {
        valid = false;
        serial = 0;
        arrivals = 0;
        keyOfUid.clear();
        roster.clear();
        rosterRead = false;
        right.clear();
        rightUids.clear();
        for (Row &row : letters)
            row.clear();
        wrong.clear();
        unanswered.clear();
    }
};

QuickTestSupport::QuickTestSupport(SheetMode *manager, QObject *parent)
    : QObject(parent), m_manager(manager), m_tally(std::make_unique<Tally>())
{
    connectManager();
}

// Defined here because the header only declares Tally, and unique_ptr needs the complete type to
// delete it.
QuickTestSupport::~QuickTestSupport() = default;

void QuickTestSupport::connectManager()
{
    if (!m_manager)
        return;
    // Five signals, three handlers: new answers and UpdateQuickTestInfo share StudentAnswered().
    // Calling it without new answers adds nothing to the tally; it just emits the rows again.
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
        // The full-width forms lie 0xFEE0 above their ASCII partners: U+FF21 minus 0xFEE0 is 0x41,
        // "A". The blank U+3000 is outside that range and needs its own case.
        if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5D)
            c = QChar(c.unicode() - 0xFEE0);
        else if (c.unicode() == 0x3000)
            c = QChar(0x20);
    }
    return result;
}

QString QuickTestSupport::AnswerTimeText(int seconds)
{
    // The seconds are added to midnight and formatted as a clock time: 59 gives "59秒", 75 gives
    // "1分15秒".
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
    // Runs parallel to m_candidates, one flag per row in the same order. After a true/false post
    // it is true, false, false, as the right-answer row comes first.
    QList<bool> visible;
    for (const QString &candidate : m_candidates)
        visible << m_thumbUpRows.contains(candidate);
    return visible;
}

// Posting

void QuickTestSupport::removeSingleRightLetter(const QString &answer)
{
    // With a single right letter, the right-answer row already lists the pupils of that letter, so
    // its own row would show them twice. For "B" out of four options the rows left are the right
    // answer, A, C, D and not answered. An answer of several letters such as "A,C" keeps its
    // letter rows, since pupils may have picked only some of them.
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
    // Without this the answers counted for the previous question would stay in the rows, compared
    // with the old right answer.
    m_tally->reset();
    const QList<Question> questions = m_manager->GetPreparedQuestions();
    // The manager took the post but the list has no such entry: the rows stay empty and emitRow()
    // then sends nothing.
    if (index < 0 || index >= questions.size()) {
        m_rightAnswer.clear();
        return true;
    }
    const Question &question = questions.at(index);
    // Upper case so that removeSingleRightLetter(), which compares with case, finds the letter.
    m_rightAnswer = question.GetAnswer().toUpper();
    m_candidates << PreparedRightPrefix + m_rightAnswer;
    m_candidates << Letters.mid(0, question.GetOptions().size());
    m_candidates << NotAnswered;
    removeSingleRightLetter(m_rightAnswer);
    // first() is the right-answer row; removeSingleRightLetter() removes only captions equal to a
    // bare letter, so it is still in front.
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
        // Options are counted by their commas: "A,B,C,D" has three, so n is 4, the rows are A to D
        // and the template id is 4. An empty string counts as one option.
        const int n = candidates.count(QLatin1Char(',')) + 1;
        rows << RightPrefix + answers << Letters.mid(0, n) << NotAnswered;
        kind = TEMPLATE_CHOICE;
        templateId = n;
        break;
    }
    case TrueFalse:
        // A stands for true and B for false. The right option becomes row 0 and the opposite one
        // row 1, the order trueFalsePass() relies on.
        if (answers.contains(QLatin1Char('A')))
            rows << RightPrefix + True << False << NotAnswered;
        else
            rows << RightPrefix + False << True << NotAnswered;
        kind = TEMPLATE_TRUE_OR_FALSE;
        templateId = 9;
        break;
    case FillIn:
        // fillInPass() addresses these three rows by position, so their order is fixed.
        rows << RightPrefix + answers << WrongAnswers << NotAnswered;
        kind = TEMPLATE_FILL_BLANK;
        templateId = 14;
        break;
    default:
        break;
    }
    // The rows are built in a local list and stored only after this call, so a refusal leaves the
    // open question's state untouched.
    if (!m_manager || !m_manager->PostQuickTest(TEMPLATE_QUESTION(kind), templateId, answers))
        return false;
    m_testType = type;
    // A type outside the enum keeps the previous right answer; its row list is empty as well.
    m_rightAnswer = type == Choice || type == TrueFalse || type == FillIn ? answers : m_rightAnswer;
    m_candidates = rows;
    m_thumbUpRows.clear();
    m_tally->reset();
    if (type == Choice)
        removeSingleRightLetter(answers);
    // first() needs a non-empty list, and an unknown type has no rows.
    if (!m_candidates.isEmpty())
        m_thumbUpRows << m_candidates.first();
    return true;
}

// Routing by the kind of the open question

void QuickTestSupport::HandleQuestionsPosted()
{
    // A survey has the kind TEMPLATE_INTERACTION and matches neither branch, so the page gets no
    // posted signal for it.
    const int kind = m_manager ? m_manager->GetCurrentQuestionKind() : 0;
    if (kind == TEMPLATE_CHOICE || kind == TEMPLATE_TRUE_OR_FALSE || kind == TEMPLATE_FILL_BLANK)
        emit quickTestPosted();
    else if (kind == TEMPLATE_PREPARED)
        emit questionPosted();
    // Runs after the posted signal, so the page hears of the new question before its first rows
    // and counts arrive.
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
    // The full list is kept for emitSummary(), which needs its size; the rows are fed from the new
    // answers alone.
    m_answers = m_manager->GetStudentAnswers();
    Tally &tally = *m_tally;
    // Two things force a recount from the first answer: a reset by a new post, and answers dropped
    // by the manager, which would otherwise leave vanished answers in the rows.
    if (!tally.valid || tally.drops != m_manager->GetAnswerDrops()) {
        tally.reset();
        tally.valid = true;
        tally.drops = m_manager->GetAnswerDrops();
        tally.foldedRight = Folded(m_rightAnswer);
    }
    const QList<StudentAnswerInfo> fresh = m_manager->GetStudentAnswersAfter(tally.serial);
    // Moved on after the fetch; done before it, the new answers would count as already seen.
    tally.serial = m_manager->GetLastAnswerSerial();
    for (const StudentAnswerInfo &info : fresh)
        count(info);
    // Follows the counting so that a rebuilt not-answered row leaves out the pupils who have just
    // answered.
    readRoster();
    m_rightUids.clear();
    for (const auto &entry : tally.rightUids)
        m_rightUids << entry.second;
    switch (m_testType) {
    case FillIn: fillInPass(); break;
    case Choice:
    // -1 is the initial value, held until the first quick test is posted: a prepared question is
    // then shown with letter rows.
    case -1: choicePass(); break;
    case TrueFalse: trueFalsePass(); break;
    default: break;
    }
}

// One answer into the rows; a student's earlier answer leaves them first.
void QuickTestSupport::count(const StudentAnswerInfo &info)
{
    Tally &tally = *m_tally;
    const int uid = info.GetUid().toInt();
    auto earlier = tally.keyOfUid.constFind(uid);
    if (earlier != tally.keyOfUid.constEnd()) {
        const qint64 old = earlier.value();
        tally.right.remove(old);
        tally.rightUids.erase(old);
        tally.wrong.remove(old);
        for (Row &row : tally.letters)
            row.remove(old);
    } else {
        // Pupils without an answer are found by uid: two pupils may share a name.
        tally.unanswered.remove(uid);
    }
    const qint64 key = ++tally.arrivals;
    tally.keyOfUid.insert(uid, key);
    const QString answer = info.GetAnswer();
    const QString name = info.GetName().toHtmlEscaped();
    // Fill-in answers are compared without regard to width, blanks or case, so "ａ b" equals "AB".
    // For the other types the whole text must match, ignoring case only.
    const bool right = m_testType == FillIn ? Folded(answer).compare(tally.foldedRight, Qt::CaseInsensitive) == 0
                                            : answer.compare(m_rightAnswer, Qt::CaseInsensitive) == 0;
    if (right) {
        // Both values go into one arg() call: chained calls would replace a "%2" that happens to
        // stand in a pupil's name.
        tally.right.add(key, QStringLiteral("%1(%2)").arg(name, AnswerTimeText(info.GetAnswerTime().toInt())));
        tally.rightUids[key] = uid;
    } else if (m_testType == FillIn) {
        tally.wrong.add(key, QString::fromUtf8("、%1&nbsp;&nbsp;<font color='#235da6'>答案：%2</font>")
                                 .arg(name, answer.toHtmlEscaped()));
    }
    // Letters inside a fill-in text are no options, so such an answer stays out of the letter
    // rows.
    if (m_testType == FillIn)
        return;
    bool seen[8] = {};
    for (const QChar c : answer) {
        // The distance from "A" is the row index: "c" becomes "C" and gives 2, while a comma gives
        // -21 and is skipped. The answer "A,C" thus puts the name in rows 0 and 2.
        const int letter = c.toUpper().unicode() - 'A';
        if (letter >= 0 && letter < 8)
            seen[letter] = true;
    }
    for (int letter = 0; letter < 8; ++letter) {
        if (seen[letter])
            tally.letters[letter].add(key, name);
    }
}

// The not-answered row follows the roster: it is made again only when the roster changed
// (a late joiner, a pupil removed or renamed).
void QuickTestSupport::readRoster()
{
    Tally &tally = *m_tally;
    QMap<int, QString> roster = m_manager->GetStudentsByName();
    // Equality covers uids and names, so a rename also leads to a rebuild. With an unchanged
    // roster, count() keeps the row right by removing whoever answers.
    if (tally.rosterRead && roster == tally.roster)
        return;
    // `roster` is moved from here; the loop below must read tally.roster.
    tally.roster = std::move(roster);
    tally.rosterRead = true;
    tally.unanswered.clear();
    for (auto it = tally.roster.cbegin(); it != tally.roster.cend(); ++it) {
        if (!tally.keyOfUid.contains(it.key()))
            tally.unanswered.add(it.key(), it.value().toHtmlEscaped());
    }
}

void QuickTestSupport::emitRow(int candidate, const QString &names, int count)
{
    // Before the first post, or after one without rows, m_candidates is empty and at() would be
    // out of range.
    if (candidate < m_candidates.size())
        emit updateQuestionAnswerInfo(m_candidates.at(candidate), names, count);
}

void QuickTestSupport::emitSummary(int right)
{
    const int answered = m_answers.size();
    // With 30 pupils, 25 answers and 18 right, this gives 7 wrong and 5 open. The lower bound of 0
    // matters when pupils who answered are no longer in the roster and the answers outnumber it.
    const int wrong = qMax(0, answered - right);
    const int open = qMax(m_manager->GetStudentCount() - answered, 0);
    emit updateStatisticInfo(QString::fromUtf8("答对：%1 答错：%2 未答：%3").arg(right).arg(wrong).arg(open));
}

void QuickTestSupport::choicePass()
{
    Tally &tally = *m_tally;
    // Sends all eight letters, even those without a row in m_candidates. The right answers have a
    // row of their own besides, so a right pupil is counted there and under the chosen letters.
    for (int letter = 0; letter < 8; ++letter) {
        Row &row = tally.letters[letter];
        emit updateQuestionAnswerInfo(ChoiceLetters.at(letter), row.text(NameSeparator), row.size());
    }
    emit updateQuestionAnswerInfo(NotAnswered, tally.unanswered.text(NameSeparator), tally.unanswered.size());
    emitRow(0, tally.right.text(NameSeparator), tally.right.size());
    emitSummary(tally.right.size());
}

void QuickTestSupport::trueFalsePass()
{
    Tally &tally = *m_tally;
    // The opposite option: with A right, those who chose B (index 1) fill row 1, otherwise those
    // who chose A.
    Row &other = m_rightAnswer.contains(QLatin1Char('A')) ? tally.letters[1] : tally.letters[0];
    emitRow(1, other.text(NameSeparator), other.size());
    emitRow(0, tally.right.text(NameSeparator), tally.right.size());
    emit updateQuestionAnswerInfo(NotAnswered, tally.unanswered.text(NameSeparator), tally.unanswered.size());
    emitSummary(tally.right.size());
}

void QuickTestSupport::fillInPass()
{
    Tally &tally = *m_tally;
    emitRow(0, tally.right.text(NameSeparator), tally.right.size());
    // The entries begin with "、" and carry no number, since a pupil who answers again shifts the
    // ones after it; text() numbers them when joining.
    emitRow(1, tally.wrong.text(QStringLiteral("<br/>"), true), tally.wrong.size());
    emitRow(2, tally.unanswered.text(NameSeparator), tally.unanswered.size());
}

// Praise

void QuickTestSupport::thumbUp()
{
    if (!m_manager)   // a page of an earlier lesson
        return;
    const LessonContext &lesson = m_manager->Lesson();
    // One request per pupil, but a single system message for the class. The message is added even
    // when nobody was right.
    for (int uid : qAsConst(m_rightUids))
        lesson.api->WsUpGood(uid);
    lesson.roster->AddSystemMessage(QString::fromUtf8("老师对答对学生点赞"), true);
}

void QuickTestSupport::zanToQuetionRight() { thumbUp(); }
void QuickTestSupport::zanToQuickTestRight() { thumbUp(); }
