#pragma once
// The login dialog: remembered accounts in an editable list, a remembered password, sign-in on
// its own at start ("auto login"), a verification code after repeated failures, and the account
// remembered after a successful sign-in. Run with exec(): accepted means signed in. GUI thread only.

#include "frame/signin/rememberedlogins.h"

#include <widgets/tqdropshadowwidget.h>

#include <QList>
#include <QString>

class QMovie;
class TQGlobalConfig;
class TQLoginFnc;
class Ui_TQLogin;

class TQLogin : public TQDropShadowWidget {
    Q_OBJECT
public:
    // A non-empty userName is put into the name field; with auto login on, only a remembered
    // account of that name with a remembered password signs in by itself.
    explicit TQLogin(const QString &userName, QWidget *parent = nullptr);
    ~TQLogin() override;

    QString GetUserName() const;   // the name field's text

    // Seams for tests: the pause between a successful reply and the dialog's accept (1000 ms),
    // and the process-wide count of failed replies that brings up the verification code.
    void SetAcceptDelayMs(int ms) { m_acceptDelayMs = ms; }
    static void ResetFailedLoginCount();

private Q_SLOTS:
    void on_btnMenu_Close_clicked();
    void on_pushButtonLogin_clicked();
    void on_checkBoxRemember_stateChanged(int state);
    void on_checkBoxRemember_2_stateChanged(int state);
    void on_comboBox_name_currentIndexChanged(int index);
    void on_pushButton_forget_clicked();
    void ClearPassword();
    void UpdateVerifyCode();

private:
    void on_accepted();   // not a by-name slot: it is connected to accepted() explicitly
    void OnLoginReply(bool ok, const QString &error, const QString &name, const QString &password);
    void SetInputEnabled(bool enabled);
    bool CanRememberPasswords() const { return m_canRemember; }

    Ui_TQLogin *ui;
    QMovie *m_movie = nullptr;
    TQLoginFnc *m_loginFnc;
    TQGlobalConfig *m_config;
    QList<LoginInfo> m_loginInfos;
    bool m_canRemember = false;
    int m_acceptDelayMs = 1000;
};
