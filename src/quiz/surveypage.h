#pragma once
// The survey page, the only page of the survey panel: the teacher picks one of the three fixed
// two-answer surveys and sends it; answers are counted per answer with the students' names for
// at most 60 seconds, then the survey is taken back (by the teacher or by the countdown) and the
// students of either answer may be praised. GUI thread only.

#include "surveynetworkapi.h"
#include "testpage.h"

#include <QPointer>

#include <memory>

class QPushButton;
class QTimer;
class SheetMode;

namespace Ui {
struct SurveyPage;
}

class SurveyPage : public TestPage {
    Q_OBJECT
public:
    enum Status { Choosing = 0, Running = 1, Finished = 2 };
    static constexpr int CountdownSeconds = 60;

    // manager: the lesson's answer-sheet manager, not owned.
    SurveyPage(SheetMode *manager, QWidget *parent);
    ~SurveyPage() override;

    QAbstractButton *GetTypeButton() override;
    bool IsBusy() override { return m_status == Running; }

    int GetStatus() const { return m_status; }
    int Countdown() const { return m_countdown; }
    SurveyNetworkAPI &Api() { return m_api; }
    QTimer *Timer() const { return m_timer; }

public Q_SLOTS:
    void on_pushButton_finish_clicked();
    void on_pushButton_next_clicked();
    void on_pushButton_send_clicked();
    void QuestionPosted();
    void QuestionTacked();
    void UpdateOnlineInfo(QString info);
    void UpdateStaticsticInfo(QString info);
    void UpdateAnswerInfo(QString option, QString names, int count);
    void ChangeStatus(int status);
    void Zan(QString text);
    void Tick();

private:
    void build();

    std::unique_ptr<Ui::SurveyPage> ui;
    int m_status = Choosing;
    SurveyNetworkAPI m_api;
    QTimer *m_timer;
    int m_countdown = CountdownSeconds;
    QPointer<QPushButton> m_typeButton;   // the frame's type bar owns it once added
};
