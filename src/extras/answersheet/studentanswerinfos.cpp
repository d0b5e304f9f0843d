/*
 * Turns the answers of a sheet into records, selects from them and writes the result as JSON.
 * LoadAnswers copies the answers first; the searches then return pointers into that copy, which
 * the next LoadAnswers invalidates. Correct and wrong lists depend on the stored correct answer,
 * while the unanswered students are asked from the sheet mode each time.
 */
#include "studentanswerinfos.h"

#include <api/sharedholders.h>
#include <quiz/sheetmode.h>

#include <QDebug>

// Answer entries: status 1 for the first list, -1 for the second; ranks for the first list only.
void AllStudentAnswerInfoJson::BuildAnswerData(const QList<SimpleStudentAnswerInfo *> &first,
                                               const QList<SimpleStudentAnswerInfo *> &second)
{
    AllStudentAnswerInfoJson &record = *this;
    // Both arrays start empty, so building again does not add to an earlier result. Ranks follow
    // the order of the first list, so it must be sorted before the call.
    record.rank = QJsonArray();
    record.answered = QJsonArray();
    auto entry = [&record](const SimpleStudentAnswerInfo *info, int status) {
        // The answer written here is the one stored in this record, not what the student entered.
        return QJsonObject{{"planId", GetCurrentPlanId()}, {"questId", record.id}, {"answer", record.answer},
                           {"userId", info->uid}, {"answerStatus", status}};
    };
    for (const SimpleStudentAnswerInfo *info : first) {
        record.answered.append(entry(info, 1));
        record.rank.append(QJsonObject{{"id", info->uid}, {"name", info->name}, {"duration", info->answerTime}});
    }
    for (const SimpleStudentAnswerInfo *info : second)
        record.answered.append(entry(info, -1));
}

AllStudentAnswerInfo::AllStudentAnswerInfo() = default;

void AllStudentAnswerInfo::LoadAnswers(SheetMode *sheetMode)
{
    // The pointer is kept for RefreshUnanswered, so the object must stay alive. With null, the
    // lists stay empty.
    m_sheetMode = sheetMode;
    m_received.clear();
    m_records.clear();
    if (!sheetMode)
        return;
    for (const StudentAnswerInfo &info : sheetMode->GetStudentAnswers()) {
        m_received << info.GetJson();
        m_records << SimpleStudentAnswerInfo{info.GetName(), info.GetAnswer(), info.GetUid(), info.GetAnswerTime()};
    }
}

// Returns a copy. Without a match it is a default record, found is false and index keeps its old
// value, so check found before using index.
SimpleStudentAnswerInfo AllStudentAnswerInfo::FindByUid(const QString &uid, bool *found, int *index)
{
    SimpleStudentAnswerInfo result;
    if (found)
        *found = false;
    for (int i = 0; i < m_records.size(); ++i) {
        if (m_records.at(i).uid != uid)
            continue;
        result = m_records.at(i);   // the last match wins
        if (found)
            *found = true;
        if (index)
            *index = i;
    }
    return result;
}

// Mode 0 wants the whole answer, mode 1 a part of it, and other modes match nothing. Searching "a"
// finds "A" in both modes but "AC" only in mode 1. An empty search text in mode 1 matches every
// record.
QList<SimpleStudentAnswerInfo *> AllStudentAnswerInfo::FindByAnswer(const QString &answer, int *count, int mode)
{
    QList<SimpleStudentAnswerInfo *> selected;
    for (SimpleStudentAnswerInfo &record : m_records) {
        const bool match = mode == 0   ? record.answer.compare(answer, Qt::CaseInsensitive) == 0
                           : mode == 1 ? record.answer.contains(answer, Qt::CaseInsensitive)
                                       : false;
        if (match)
            selected << &record;
    }
    if (count)
        *count = selected.size();
    return selected;
}

QList<SimpleStudentAnswerInfo *> AllStudentAnswerInfo::GetCorrectStudents()
{
    int count = 0;
    return FindByAnswer(m_correctAnswer, &count, 0);
}

QList<SimpleStudentAnswerInfo *> AllStudentAnswerInfo::GetWrongStudents()
{
    QList<SimpleStudentAnswerInfo *> wrong;
    // The opposite of the mode 0 test, so each record is in exactly one of the correct and wrong
    // lists.
    for (SimpleStudentAnswerInfo &record : m_records)
        if (record.answer.compare(m_correctAnswer, Qt::CaseInsensitive) != 0)
            wrong << &record;
    return wrong;
}

QStringList AllStudentAnswerInfo::NamesOf(const QList<SimpleStudentAnswerInfo *> &list)
{
    QStringList names;
    for (const SimpleStudentAnswerInfo *record : list)
        names << record->name;
    return names;
}

QStringList AllStudentAnswerInfo::FindNamesByAnswer(const QString &answer, int *count, int mode)
{
    return NamesOf(FindByAnswer(answer, count, mode));
}
QStringList AllStudentAnswerInfo::GetCorrectNames() { return NamesOf(GetCorrectStudents()); }
QStringList AllStudentAnswerInfo::GetWrongNames() { return NamesOf(GetWrongStudents()); }

void AllStudentAnswerInfo::RefreshUnanswered()
{
    m_unanswered = m_sheetMode ? m_sheetMode->GetUnansweredStudents() : QJsonArray();
}

QStringList AllStudentAnswerInfo::GetUnansweredNames()
{
    RefreshUnanswered();
    QStringList names;
    // An entry without a name still adds an empty string, so the size equals the number of
    // unanswered students.
    for (const QJsonValue &value : m_unanswered)
        names << value.toObject().value("name").toString();
    return names;
}

// Sorts a copy of the pointer list, fastest first; the records and the given list keep their
// order. Times are compared as numbers, so "9" comes before "12", and a text that is not a number
// counts as 0.
QList<SimpleStudentAnswerInfo *> AllStudentAnswerInfo::SortByStudentTime(const QList<SimpleStudentAnswerInfo *> &list) const
{
    QList<SimpleStudentAnswerInfo *> sorted = list;
    const int n = sorted.size();
    // Neighbour exchange: stable, equal times keep their order.
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j + 1 < n - i; ++j)
            if (sorted.at(j)->answerTime.toInt() > sorted.at(j + 1)->answerTime.toInt())
                sorted.swapItemsAt(j, j + 1);
    for (const SimpleStudentAnswerInfo *record : sorted)
        qDebug() << "answer time" << record->answerTime;
    return sorted;
}
