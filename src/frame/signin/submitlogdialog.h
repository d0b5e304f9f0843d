#pragma once
// Lets the teacher report a problem: a contact, a short description and a picture verification
// code, then Send, which hands two composed lines to the report step. GUI thread only.

#include <widgets/tqdialog.h>

#include <QStringList>

#include <functional>

class Ui_SubmitLogDialog;

class SubmitLogDialog : public TQDialog {
    Q_OBJECT
public:
    // Hands the lines on; true only when a report actually went out.
    using ReportSender = std::function<bool(const QStringList &lines, bool automatic)>;

    explicit SubmitLogDialog(QWidget *parent = nullptr);
    ~SubmitLogDialog() override;

    // Replaces the report step for every dialog made afterwards; an empty one restores the
    // default, the shell's report step, which sends nothing in this build.
    static void SetReportSender(ReportSender sender);
    // The code the picture shows (for tests; the teacher reads it off the picture).
    QString VerficationCode() const { return m_code; }

private Q_SLOTS:
    void on_pushButton_submit_clicked();
    void on_pushButton_code_clicked();
    void ChangeVerficationCode();

private:
    Ui_SubmitLogDialog *m_form;
    QString m_code;
};
