#pragma once
// The optional upgrade: the new version with an upgrade button that counts down eight seconds and
// then chooses the upgrade by itself, and "下次升级" to go on without it. Its close button also
// asks the application to quit. Accepted: upgrade; Rejected: not now. GUI thread only.

#include "upgrader/bannerform.h"

#include <QDialog>

class QPushButton;
class QTimer;

class UpgradeSelectDialog : public QDialog {
    Q_OBJECT
public:
    explicit UpgradeSelectDialog(QWidget *parent = nullptr);

    void SetVersion(const QString &version);
    // The close button was used: it asks the application to quit as well as rejecting.
    bool QuitRequested() const { return m_quitRequested; }

public Q_SLOTS:
    void on_pushButton_upgrade_clicked();
    void on_pushButton_ignore_clicked();
    void Tick();
    void on_pushButton_close_clicked();

private:
    BannerForm m_form;
    QPushButton *m_pushButton_upgrade;
    QPushButton *m_pushButton_ignore;
    quint8 m_countdown = 8;
    bool m_quitRequested = false;
    QTimer *m_timer;
};
