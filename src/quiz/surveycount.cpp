#include "surveycount.h"

SurveyCount CountSurveyAnswers(const QList<StudentAnswerInfo> &answers, QMap<int, QString> pupils)
{
    SurveyCount count;
    for (const StudentAnswerInfo &info : answers) {
        const QString answer = info.GetAnswer();
        const QChar first = answer.isEmpty() ? QChar() : answer.at(0).toUpper();
        const int uid = info.GetUid().toInt();
        if (first == QLatin1Char('A')) {
            count.namesA << info.GetName();
            count.uidsA << uid;
        } else if (first == QLatin1Char('B')) {
            count.namesB << info.GetName();
            count.uidsB << uid;
        } else {
            continue;
        }
        pupils.remove(uid);
    }
    count.unanswered = pupils.values();
    return count;
}
