#pragma once
// The quick-test page of the quick-test panel: the teacher picks a choice (A to H), true-false or
// fill-in sheet, marks the right answer and sends it; then watches the answers per option with the
// elapsed time, publishes or forces an end, and starts the next one. The page does no server work
// itself: its support object does, and the page changes state only when that object reports back.
// GUI thread only.

#include "quicktestsupport.h"
#include "testpage.h"

#include <QPointer>

#include <QList>

#include <memory>

class QPushButton;
class RemoveableCheckBox;
class TimeCounter;
class SheetMode;

namespace Ui {
struct QuickTest;
}

class QuickTest : public TestPage {
    Q_OBJECT
public:
    enum Status { Composing = 0, Collecting = 1, Published = 2 };
    static constexpr int BlankLimit = 12;   // UTF-16 units a fill-in answer may hold

    // manager: the lesson's answer-sheet manager, not owned.
    QuickTest(SheetMode *manager, QWidget *parent);
    ~QuickTest() override;

    QAbstractButton *GetTypeButton() override;
    bool IsBusy() override { return m_status == Collecting; }

    int GetStatus() const { return m_status; }
    QuickTestSupport &Support() { return m_support; }
    TimeCounter *Counter() const { return m_timer; }
    QList<RemoveableCheckBox *> Options() const { return m_options; }
    QPushButton *AddOptionButton() const { return m_addOption; }

    // The first `limit` UTF-16 units of text, one less where the cut would split a surrogate pair.
    static QString CutBlank(const QString &text, int limit = BlankLimit);

public Q_SLOTS:
    void AddSelectionOptionCheckBox(QString option, bool visible);
    void ShowSelectionOptionCheckBox();
    void CheckSelectionOptionButton();
    void QuickTestTypeSelect();
    void CheckSendable();
    void on_lineEdit_blank_textChanged(const QString &text);
    void on_pushButton_send_clicked();
    void QuestionPosted();
    void QuestionTackback();
    void QuestionPublished();
    void ChangeStatus(int status);
    void on_pushButton_publish_clicked();
    void on_pushButton_force_completed_clicked();
    void on_pushButton_next_clicked();
    void UpdateTimeTag(QString tags);

private:
    void build();

    std::unique_ptr<Ui::QuickTest> ui;
    QList<RemoveableCheckBox *> m_options;
    QPushButton *m_addOption = nullptr;
    TimeCounter *m_timer;
    int m_status = Composing;
    QuickTestSupport m_support;
    QPointer<QPushButton> m_typeButton;   // the frame's type bar owns it once added
};
