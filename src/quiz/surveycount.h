#pragma once
// The answers to a two-answer survey sorted by answer: a text whose first letter is A or a counts
// for the first answer, B or b for the second; anything else, and no answer, leaves the pupil
// among those without one. Pupils are told apart by uid, as two may share a name.

#include "questionrecords.h"

#include <QList>
#include <QMap>
#include <QStringList>

struct SurveyCount {
    QStringList namesA, namesB;   // in the order the answers arrived; not escaped
    QList<int> uidsA, uidsB;
    QStringList unanswered;       // the pupils without an A or B answer, by ascending uid
};

SurveyCount CountSurveyAnswers(const QList<StudentAnswerInfo> &answers, QMap<int, QString> pupils);
