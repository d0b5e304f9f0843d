#pragma once
// Welcomes the teacher after an upgrade with the release notes of the running version, fetched
// from the update server when the dialog is built. "查看更多>" asks the owner to show its version
// information (ShowVersionInfo), then accepts. GUI thread only.

#include "upgrader/bannerform.h"

#include <QDialog>
#include <QNetworkRequest>

#include <functional>

class BoundedNetworkAccess;
class QNetworkReply;
class QPushButton;
class QTextBrowser;

// What came of one request for release notes.
struct ReleaseNotes {
    enum class Outcome { Notes, Failed, NoNotes };
    Outcome outcome = Outcome::Failed;
    QString text;      // Notes: the HTML of ReleaseNotesHtml; Failed: why, as plain text
    int status = 0;    // NoNotes: the HTTP status that was not 200
};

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
    BoundedNetworkAccess *m_manager;
    QTextBrowser *m_textBrowser;
    QPushButton *m_pushButton_detail;
    ReleaseNotes m_notes;
};

// The notes as the text view shows them: escaped, line breaks (and line-break tags) kept.
QString ReleaseNotesHtml(const QByteArray &body);

// Release notes longer than this are not shown: the transfer ends as soon as the body passes it.
constexpr qint64 MaxReleaseNotesBytes = 256 * 1024;

// The request for the notes at url, to get through a BoundedNetworkAccess: the body unencoded (a
// compressed body is refused), capped at MaxReleaseNotesBytes as it arrives, an overall deadline.
QNetworkRequest ReleaseNotesRequest(const QUrl &url, int deadlineMs);
// Follows a reply to such a request and deletes it at its end. `shown` runs on the GUI thread, and
// only while `context` lives. The body is converted on a worker thread, so neither a huge body
// nor its conversion holds the GUI thread.
void ReadReleaseNotes(QNetworkReply *reply, QObject *context, std::function<void(const ReleaseNotes &)> shown);

// What the course list does 200 ms after it is built: when the install entry says the client was
// just upgraded, shows the finished dialog (its "查看更多>" calls showVersionTab), then writes
// "upgraded" = false. Returns whether the dialog was shown. Blocks in the dialog's modal loop.
bool ShowUpgradeInfoOnce(QWidget *parent, const std::function<void()> &showVersionTab);
