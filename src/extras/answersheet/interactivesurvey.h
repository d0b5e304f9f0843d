#pragma once
// A floating panel along the bottom of its host for a quick two-answer survey: pick a template,
// post it, watch the answers for 60 seconds, take it back (button or end of the countdown), praise
// the students of one answer, continue. Posting, taking back and the answers go through the
// answer-sheet manager. GUI thread only.

#include <quiz/questionrecords.h>

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class AnswerStatistics;
class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class SheetMode;

class InteractiveSurvey : public QWidget {
    Q_OBJECT
public:
    static constexpr int CountdownSeconds = 60;

    explicit InteractiveSurvey(QWidget *parent);
    ~InteractiveSurvey() override;

    void SetSheetMode(SheetMode *sheetMode);
    bool IsIdle() const { return !m_running; }
    // Tests shorten the countdown tick.
    void SetTickIntervalForTesting(int ms) { m_tickMs = ms; }

    // The option titles of the statistics tree for a template, and the answer words it counts.
    static QStringList OptionTitles(int templateIndex);
    static QStringList AnswerWords(int templateIndex);

Q_SIGNALS:
    void CollapseSurvey();

public Q_SLOTS:
    void Expand();
    void Collapse();
    void on_pushButton_send_clicked();
    void on_pushButton_finish_clicked();
    void on_pushButton_next_survey_clicked();
    void on_pushButton_collapse_clicked();
    void AdjustGeometry();
    void RefreshAnswerInfo();
    void ZanButtonClicked(int index, QString title);
    void RefreshTime();

private:
    void BuildForm();
    int CheckedTemplate() const;
    void OnPosted(bool ok);
    void OnTakenBack(bool ok);

    QPointer<SheetMode> m_sheetMode;
    QList<StudentAnswerInfo> m_answers;
    QTimer m_timer;
    bool m_running = false;
    int m_tickMs = 1000;

    QStackedWidget *stackedWidget = nullptr;
    QWidget *page = nullptr;
    QWidget *page_statistics = nullptr;
    QRadioButton *radioButton_s1 = nullptr;
    QRadioButton *radioButton_s2 = nullptr;
    QRadioButton *radioButton_s3 = nullptr;
    QButtonGroup *buttonGroup = nullptr;
    QPushButton *pushButton_send = nullptr;
    QPushButton *pushButton_finish = nullptr;
    QPushButton *pushButton_next_survey = nullptr;
    QPushButton *pushButton_collapse = nullptr;
    QLabel *label_online = nullptr;
    QLabel *label_timer = nullptr;
    QLabel *label_statistic = nullptr;
    AnswerStatistics *treeWidget = nullptr;
};
