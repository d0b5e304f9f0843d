/*
 * Serves a list of options, and the names of the students who chose each, to a view by role.
 * Setting the candidates resets the rows and then pulls a count from the manager; after bindModel
 * the manager's update signal triggers the same refresh. Each refresh also keeps a copy of the
 * answers, which thumbUp goes through later.
 */
#include "answerstatisticmodel.h"

#include "sheetmode.h"
#include "surveycount.h"

#include <classroom/sqltreemodel.h>
#include <classroom/sqlutil.h>

namespace {

const QString NotAnswered = QString::fromUtf8("未答");

} // namespace

AnswerStatisticModel::AnswerStatisticModel(SheetMode *manager, QObject *parent)
    : QAbstractListModel(parent), m_manager(manager)
{
}

int AnswerStatisticModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : candidates.size();
}

QVariant AnswerStatisticModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= candidates.size())
        return QVariant();
    const QString &option = candidates.at(index.row());
    switch (role) {
    case OptionRole: return option;
    case CountRole: return optionUsers.value(option).size();
    case UsernamesRole: return optionUsers.value(option).join(QString::fromUtf8("、"));
    // The last row holds those who gave no answer, so it offers no zan.
    case ZanRole: return zanVisible && index.row() != candidates.size() - 1;
    default: return QVariant();
    }
}

QHash<int, QByteArray> AnswerStatisticModel::roleNames() const
{
    return {{OptionRole, "option"}, {CountRole, "count"}, {UsernamesRole, "usernames"}, {ZanRole, "zan"}};
}

void AnswerStatisticModel::setTypeIndex(int index)
{
    SetCandidates(m_manager ? m_manager->GetSurveyCandidatesByType(index) : QStringList());
}

void AnswerStatisticModel::SetCandidates(QStringList list)
{
    beginResetModel();
    // Two options give three rows, enough for a refresh; an empty list leaves only the "未答" row
    // with a count of 0. The refresh follows endResetModel because it emits dataChanged for the
    // new rows.
    candidates = list << NotAnswered;
    optionUsers.clear();
    endResetModel();
    RefreshAnswerInfo();
}

// Rows 0 and 1 are the two answers and row 2 the rest; with fewer rows there is nothing to sort.
void AnswerStatisticModel::RefreshAnswerInfo()
{
    if (!m_manager || candidates.size() < 3)
        return;
    answers = m_manager->GetStudentAnswers();
    const int total = m_manager->GetStudentCount();
    const SurveyCount count = m_manager->GetSurveyCount();
    const QStringList &a = count.namesA, &b = count.namesB, &rest = count.unanswered;
    store(candidates.at(0), a);
    store(candidates.at(1), b);
    store(candidates.at(2), rest);
    // With 30 students and 4 offline, the text shows 26 online.
    const int offline = m_manager->Lesson().roster->GetOfflineCount();
    emit updateOnlineInfo(tr("Online: %1  Offline: %2   ").arg(total - offline).arg(offline));
    emit updateStaticsticInfo(tr("  %1: %2      %3: %4    %5: %6")
                                  .arg(candidates.at(0))
                                  .arg(a.size())
                                  .arg(candidates.at(1))
                                  .arg(b.size())
                                  .arg(candidates.at(2))
                                  .arg(rest.size()));
}

void AnswerStatisticModel::store(const QString &option, const QStringList &names)
{
    optionUsers[option] = names;
    const int row = candidates.indexOf(option);
    if (row >= 0)
        emit dataChanged(index(row), index(row), {CountRole, UsernamesRole});
}

void AnswerStatisticModel::thumbUp(int index)
{
    // Row 0 stands for A, row 1 for B. Only an answer's first letter counts, in either case: "b"
    // matches index 1. The answers are those of the last refresh.
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    if (!m_manager || index < 0 || index >= letters.size())
        return;
    for (const StudentAnswerInfo &info : qAsConst(answers)) {
        const QString answer = info.GetAnswer();
        if (!answer.isEmpty() && answer.at(0).toUpper() == letters.at(index))
            m_manager->Lesson().students->ThumbUp(info.GetUid().toInt(), true);
    }
}

void AnswerStatisticModel::bindModel()
{
    // UniqueConnection keeps repeated binding from running the refresh several times per update.
    if (m_manager)
        connect(m_manager, &SheetMode::UpdateSurveryInfo, this, &AnswerStatisticModel::RefreshAnswerInfo,
                Qt::UniqueConnection);
    // Binding hides the zan again until setZanButtonVisible shows it.
    zanVisible = false;
    allRowsChanged();
}

void AnswerStatisticModel::setZanButtonVisible(bool visible)
{
    zanVisible = visible;
    allRowsChanged();
}

void AnswerStatisticModel::allRowsChanged()
{
    // Without rows, index(0) would be invalid, and dataChanged needs valid indexes.
    if (!candidates.isEmpty())
        emit dataChanged(index(0), index(candidates.size() - 1), {CountRole, UsernamesRole, ZanRole});
}
