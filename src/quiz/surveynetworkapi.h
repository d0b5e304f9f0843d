#pragma once
// The logic behind the survey page: posts one of the three fixed two-answer surveys through the
// lesson's answer-sheet manager and takes it back, turns the manager's answers into names and
// counts per answer with the online and statistics summaries, and praises the students of one
// answer. Its operations are also invokable by name. Holds the manager it was made with through a
// guarded pointer: once that manager is gone, the object does nothing. GUI thread only.

#include "questionrecords.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class SheetMode;

class SurveyNetworkAPI : public QObject {
    Q_OBJECT
public:
    static const QStringList Titles;
    static const QList<QStringList> Candidates;   // per survey: answer A, answer B, "未答"

    // Takes the lecture window's current manager.
    // manager: the lesson's answer-sheet manager, not owned.
    SurveyNetworkAPI(SheetMode *manager, QObject *parent);

    QList<int> UidsOfA() const { return m_uidsA; }
    QList<int> UidsOfB() const { return m_uidsB; }
    int SurveyIndex() const { return m_surveyIndex; }

Q_SIGNALS:
    void surveyPosted();
    void surveyTakenback();
    void updateSurveyItems(QStringList items);
    void updateOnlineInfo(QString info);
    void updateStaticsticInfo(QString info);
    void updateAnswerInfo(QString option, QString names, int count);

public Q_SLOTS:
    void HandleInteractiveTPL(QJsonArray arr);
    void RefreshAnswerInfo();
    void HandleSurveyPosted();

public:
    Q_INVOKABLE void postSurvey(int index);
    Q_INVOKABLE void takeBackSurvey();
    Q_INVOKABLE QStringList getCandidates() const;
    Q_INVOKABLE QStringList getZanButtonCandidates() const;
    Q_INVOKABLE void thumbUp(int index);

private:
    void connectManager();

    QPointer<SheetMode> m_manager;
    int m_surveyIndex = -1;
    QList<StudentAnswerInfo> m_answers;
    QList<int> m_uidsA;
    QList<int> m_uidsB;
};
