#pragma once
// Presents one version record: the running, minimum and newest versions, numbered download links
// and the description, with one button to go on with the installed client. The button is off
// while the running version is below the record's minimum, so then the dialog can only be closed.
// Result 1 after the button, 0 after closing. GUI thread only.

#include "upgrader/tqversioninfo.h"

#include <widgets/tqdialog.h>

class QLabel;
class QPushButton;
class QTextBrowser;
class QObject;

class UpgradePromptDialog : public TQDialog {
    Q_OBJECT
public:
    explicit UpgradePromptDialog(const TQVersionInfo &info, QWidget *parent = nullptr);
    ~UpgradePromptDialog() override;

    // The links label's text: only http and https addresses, escaped, joined with "<br/>".
    static QString LinksHtml(const QList<QUrl> &urls);

public Q_SLOTS:
    void on_pushButton_OK_clicked();

private:
    TQVersionInfo m_info;
    QWidget *m_form;
    QTextBrowser *m_textBrowser_info;
    QLabel *m_label_current_version;
    QLabel *m_label_min_version;
    QLabel *m_label_latease_version;
    QLabel *m_label_links;
    QPushButton *m_pushButton_OK;
};

// Asks the server API for the version record and, unless the client is the newest, shows the
// prompt. True: the client may go on. The waiting object, when given, is handed to deleteLater.
// Blocks in the request's and the dialog's nested loops.
bool CheckVersion(QObject *waiting);
