#pragma once
// The answers to a two-answer survey sorted by answer: a text whose first letter is A or a counts
// for the first answer, B or b for the second; anything else, and no answer, leaves the pupil
// among those without one. Pupils are told apart by uid, as two may share a name.

#include "questionrecords.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>

struct SurveyCount {
    QStringList namesA, namesB;   // in the order the answers arrived; not escaped
    QList<int> uidsA, uidsB;
    QStringList unanswered;       // the pupils without an A or B answer, by ascending uid
};

SurveyCount CountSurveyAnswers(const QList<StudentAnswerInfo> &answers, QMap<int, QString> pupils);

// The same count kept answer by answer as they arrive, so that each answer is read once however
// often the count is shown. A pupil's new answer replaces the earlier one, which then counts no more.
class SurveyTally {
public:
    void Clear();
    void Add(int uid, const QString &name, const QString &answer);
    // The count, with those of these pupils who gave no A or B answer as the unanswered.
    SurveyCount Count(QMap<int, QString> pupils) const;

private:
    SurveyCount m_count;    // names and uids only
    QSet<int> m_counted;    // the uids in uidsA and uidsB
};
