/*
 * Sorts survey answers into two groups and finds the rest by subtraction: Add files one answer at
 * a time, and Count strikes the filed uids from the pupils it is given, leaving the unanswered.
 */
#include "surveycount.h"

SurveyCount CountSurveyAnswers(const QList<StudentAnswerInfo> &answers, QMap<int, QString> pupils)
{
    SurveyTally tally;
    for (const StudentAnswerInfo &info : answers)
        tally.Add(info.GetUid().toInt(), info.GetName(), info.GetAnswer());
    return tally.Count(std::move(pupils));
}

void SurveyTally::Clear()
{
    m_count = SurveyCount();
    m_counted.clear();
}

void SurveyTally::Add(int uid, const QString &name, const QString &answer)
{
    // The earlier answer goes out first, so A followed by C leaves the pupil unanswered. Names and
    // uids share their index, so both are removed at the same place.
    if (m_counted.remove(uid)) {
        for (auto [uids, names] : {std::make_pair(&m_count.uidsA, &m_count.namesA),
                                   std::make_pair(&m_count.uidsB, &m_count.namesB)}) {
            const int at = uids->indexOf(uid);
            if (at >= 0) {
                uids->removeAt(at);
                names->removeAt(at);
            }
        }
    }
    // An empty answer gives a null QChar, which matches neither letter.
    const QChar first = answer.isEmpty() ? QChar() : answer.at(0).toUpper();
    if (first == QLatin1Char('A')) {
        m_count.namesA << name;
        m_count.uidsA << uid;
    } else if (first == QLatin1Char('B')) {
        m_count.namesB << name;
        m_count.uidsB << uid;
    } else {
        return;
    }
    m_counted.insert(uid);
}

SurveyCount SurveyTally::Count(QMap<int, QString> pupils) const
{
    SurveyCount count = m_count;
    for (int uid : m_counted)
        pupils.remove(uid);
    count.unanswered = pupils.values();
    return count;
}
