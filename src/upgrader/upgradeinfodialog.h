#pragma once
// The forced upgrade: the new version and its release notes, with an upgrade button that counts
// down eight seconds and then chooses the upgrade by itself. Accepted: upgrade; Rejected: closed.
// GUI thread only.

#include "upgrader/bannerform.h"

#include <QDialog>

class QPushButton;
class QTextBrowser;
class QTimer;

class UpgradeInfoDialog : public QDialog {
    Q_OBJECT
public:
    explicit UpgradeInfoDialog(QWidget *parent = nullptr);

    void SetVersion(const QString &version);
    // HTML; nothing it refers to is fetched. Only its first MaxShownDescription characters are
    // laid out: a huge one from the server would hold the GUI thread for seconds.
    void SetDescription(const QString &description);
    static constexpr int MaxShownDescription = 64 * 1024;
    static QString ShownDescription(const QString &description);

    // One second normally; VOREN_TEST_UPGRADE_TICK_MS shortens it for the test suite.
    static int TickIntervalMs();

public Q_SLOTS:
    void on_pushButton_upgrade_clicked();
    void Tick();

private:
    BannerForm m_form;
    QTextBrowser *m_textBrowser;
    QPushButton *m_pushButton_upgrade;
    quint8 m_countdown = 8;
    QTimer *m_timer;
};
