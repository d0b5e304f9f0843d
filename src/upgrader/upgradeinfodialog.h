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
    void SetDescription(const QString &description);   // HTML; nothing it refers to is fetched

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
