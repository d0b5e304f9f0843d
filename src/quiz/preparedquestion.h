#pragma once
// The prepared-question page of the quick-test panel: the lesson plan's questions as numbered
// buttons and rows; one opened with its text, picture and options (the right ones marked), sent
// as an answer sheet, then published or taken back while the answers and the elapsed time show.
// A published question stays closed for the rest of the lesson. All server and channel work goes
// through the page's support object; the page changes state only when that object reports back.
// GUI thread only.

#include "questionrecords.h"
#include "quicktestsupport.h"
#include "testpage.h"

#include <QList>
#include <QMap>
#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTimer;
class SheetMode;

namespace Ui {
struct PreparedQuestion;
}

class PreparedQuestion : public TestPage {
    Q_OBJECT
public:
    enum Status { List = 0, Detail = 1, Collecting = 2, Published = 3 };

    // manager: the lesson's answer-sheet manager, not owned.
    PreparedQuestion(SheetMode *manager, QWidget *parent);
    ~PreparedQuestion() override;

    QAbstractButton *GetTypeButton() override;
    bool IsBusy() override { return m_status == Collecting; }

    void SetQuestions(QList<Question> questions);
    void ChangeStatus(int status);
    QPushButton *MakeIndexButton(int index);
    QLabel *MakeQuestionRow(QString text, int index);

    int GetStatus() const { return m_status; }
    int CurrentIndex() const { return m_currentIndex; }
    QuickTestSupport &Support() { return m_support; }
    QPushButton *IndexButton(int index) const { return m_indexButtons.value(index); }
    QLabel *QuestionRow(int index) const { return m_questionRows.value(index); }
    // The options of a question as the detail view shows them (rich text).
    static QString OptionsHtml(const Question &question);
    // "m分s秒" of a number of milliseconds; hours are not shown.
    static QString ElapsedText(qint64 elapsedMs);

    // Seam for tests: milliseconds since the epoch.
    void SetClockForTesting(std::function<qint64()> msNow) { m_msNow = std::move(msNow); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

public Q_SLOTS:
    void IndexButtonClicked();
    void ShowQuestionDetail(int idx);
    void ShowQuestionList();
    void on_pushButton_back_clicked();
    void on_pushButton_back_2_clicked();
    void QuestionPosted();
    void QuestionPublished();
    void QuestionTackenbacked();
    void on_pushButton_send_clicked();
    void on_pushButton_publish_clicked();
    void on_pushButton_tackback_clicked();
    void Tick();

private:
    void build(SheetMode *manager);
    qint64 now() const;

    std::unique_ptr<Ui::PreparedQuestion> ui;
    QTimer *m_timer = nullptr;
    qint64 m_startTime = -1;
    int m_status = List;
    QList<Question> m_questions;
    QuickTestSupport m_support;
    int m_currentIndex = -1;
    int m_postedIndex = -1;    // the question last sent; its publish disables it
    QMap<int, QPushButton *> m_indexButtons;
    QMap<int, QLabel *> m_questionRows;
    QPointer<QPushButton> m_typeButton;   // the frame's type bar owns it once added
    std::function<qint64()> m_msNow;
};
