#pragma once
// Welcomes the teacher after an upgrade with the release notes of the running version, fetched
// from the update server when the dialog is built. "查看更多>" asks the owner to show its version
// information (ShowVersionInfo), then accepts. GUI thread only.

#include "upgrader/bannerform.h"

#include <QDialog>

class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QTextBrowser;
class QTimer;

class FinishDialog : public QDialog {
    Q_OBJECT
public:
    explicit FinishDialog(QWidget *parent = nullptr);

    static constexpr int NotesDeadlineMs = 30000;

Q_SIGNALS:
    void ShowVersionInfo();

public Q_SLOTS:
    void on_pushButton_detail_clicked();
    void GetVersionInfo();
    void GetVersionInfoError();

private:
    BannerForm m_form;
    QNetworkAccessManager *m_manager;
    QTextBrowser *m_textBrowser;
    QPushButton *m_pushButton_detail;
    QTimer *m_deadline;
};

// The notes as the text view shows them: escaped, line breaks (and line-break tags) kept.
QString ReleaseNotesHtml(const QByteArray &body);

// What the course list does 200 ms after it is built: when the install entry says the client was
// just upgraded, shows the finished dialog (its "查看更多>" calls showVersionTab), then writes
// "upgraded" = false. Returns whether the dialog was shown. Blocks in the dialog's modal loop.
bool ShowUpgradeInfoOnce(QWidget *parent, const std::function<void()> &showVersionTab);
