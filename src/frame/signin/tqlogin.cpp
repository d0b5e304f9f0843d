#include "frame/signin/tqlogin.h"

#include "frame/signin/passwordstore.h"
#include "frame/signin/signinlog.h"
#include "frame/signin/tqdecrypt.h"
#include "frame/signin/tqencrypt.h"
#include "frame/signin/tqglobalconfig.h"
#include "frame/signin/tqloginfnc.h"

#include "ui_tqlogin.h"

#include <api/sharedholders.h>
#include <api/tqglobalvalue.h>
#include <widgets/stylesheet.h>
#include <widgets/tqlogolineedit.h>

#include <QDesktopServices>
#include <QIcon>
#include <QMovie>
#include <QTimer>
#include <QUrl>

namespace {

// Failed login replies since the last successful one, in this process.
int failedLogins = 0;

const QString RememberKey = QStringLiteral("remenberPwd");
const QString AutoLoginKey = QStringLiteral("autoLogin");

} // namespace

void TQLogin::ResetFailedLoginCount() { failedLogins = 0; }

TQLogin::TQLogin(const QString &userName, QWidget *parent)
    : TQDropShadowWidget(parent), ui(new Ui_TQLogin), m_loginFnc(new TQLoginFnc(this)),
      m_config(TQGlobalConfig::Instance())
{
    ui->setupUi(this);
    LoadStyleSheet(this);

    connect(ui->lineEditPass, &QLineEdit::returnPressed, this, &TQLogin::on_pushButtonLogin_clicked);
    connect(ui->comboBox_name, &QComboBox::currentTextChanged, this, &TQLogin::ClearPassword);
    connect(this, &QDialog::accepted, this, &TQLogin::on_accepted);
    connect(ui->pushButton_verify_code, &QPushButton::clicked, this, &TQLogin::UpdateVerifyCode);

    auto *nameEdit = new TQLogoLineEdit(ui->comboBox_name);
    nameEdit->setPlaceholderText(tr("Telephone"));
    ui->comboBox_name->setLineEdit(nameEdit);
    nameEdit->SetLogo(QPixmap(QStringLiteral(":/login/user-icon.png")));
    ui->lineEditPass->SetLogo(QPixmap(QStringLiteral(":/login/pwd-icon.png")));
    ui->label_loading->hide();
    ui->lineEdit_verify_code->hide();
    ui->pushButton_verify_code->hide();

    m_canRemember = m_config->passwords()->isAvailable();
    m_loginInfos = ReadLoginInfos(m_config);
    for (const LoginInfo &info : qAsConst(m_loginInfos))
        ui->comboBox_name->addItem(QIcon(info.iconPath), info.userName, info.password);
    ui->lineEditPass->setText(TQDecrypt::Decrypt(ui->comboBox_name->currentData().toString(),
                                                 ui->comboBox_name->currentText()));

    if (m_canRemember) {
        ui->checkBoxRemember->setCheckState(Qt::CheckState(ReadLoginOption(m_config, RememberKey)));
    } else {
        // Without a secret store nothing is remembered; the stored option is left as it is.
        ui->checkBoxRemember->setEnabled(false);
        ui->checkBoxRemember->setToolTip(tr("No password store is available on this computer"));
        ui->label_information->setText(tr("Passwords cannot be remembered on this computer"));
    }
    ui->checkBoxRemember_2->setCheckState(Qt::CheckState(ReadLoginOption(m_config, AutoLoginKey)));

    // The given name goes in first, so auto login can only sign in that account (and only when it
    // is remembered with its password), never the first remembered one in its place.
    if (!userName.isEmpty())
        ui->comboBox_name->setEditText(userName);
    // A name already in its field is not typed again: the password is what comes next.
    if (!ui->comboBox_name->currentText().isEmpty())
        ui->lineEditPass->setFocus();
    if (ui->checkBoxRemember_2->isChecked())
        on_pushButtonLogin_clicked();
}

TQLogin::~TQLogin() { delete ui; }

QString TQLogin::GetUserName() const { return ui->comboBox_name->currentText(); }

void TQLogin::SetInputEnabled(bool enabled)
{
    ui->pushButtonLogin->setEnabled(enabled);
    ui->comboBox_name->setEnabled(enabled);
    ui->lineEditPass->setEnabled(enabled);
}

void TQLogin::on_btnMenu_Close_clicked() { close(); }

void TQLogin::on_pushButtonLogin_clicked()
{
    const QString name = ui->comboBox_name->currentText();
    const QString password = ui->lineEditPass->text();
    if (name.isEmpty() || password.isEmpty()) {
        ui->label_information->setText(tr("Please complete username and password"));
        return;
    }
    // The code only slows down a person at the keyboard; guessing has to be limited by the server.
    if (ui->pushButton_verify_code->isVisible()) {
        const QString typed = ui->lineEdit_verify_code->text().toLower();
        const QString code = ui->pushButton_verify_code->property("VerficationCode").toString().toLower();
        if (typed != code) {
            UpdateVerifyCode();
            ui->label_information->setText(tr("Verfication code error"));
            return;
        }
    }
    SetInputEnabled(false);
    ui->label_information->clear();

    m_movie = new QMovie(QStringLiteral(":/login/loading.gif"), QByteArray("GIF"), this);
    ui->label_loading->setMovie(m_movie);
    ui->label_loading->show();
    m_movie->start();

    m_loginFnc->LoginRequest(name, password, [this, name, password](bool ok, const QString &error) {
        OnLoginReply(ok, error, name, password);
    });
}

void TQLogin::OnLoginReply(bool ok, const QString &error, const QString &name, const QString &password)
{
    if (ok) {
        failedLogins = 0;
        // The record names the account that was sent and signed in.
        LoginInfo info;
        info.userName = name;
        if (m_canRemember && ui->checkBoxRemember->isChecked())
            info.password = TQEncrypt::Encrypt(password, name);
        m_loginInfos.removeAll(info);
        m_loginInfos.prepend(info);
        WriteLoginInfos(m_config, m_loginInfos);
        QTimer::singleShot(m_acceptDelayMs, this, &QDialog::accept);
    } else {
        ++failedLogins;
        if (failedLogins > 3) {
            UpdateVerifyCode();
            ui->lineEdit_verify_code->show();
            ui->pushButton_verify_code->show();
        }
        SetInputEnabled(true);
        ui->label_information->setText(error);
        // The disabled fields handed the focus on while the reply was awaited; a retry starts by
        // typing the password again, over the one that failed.
        ui->lineEditPass->setFocus(Qt::OtherFocusReason);
        ui->lineEditPass->selectAll();
    }
    if (m_movie)
        m_movie->stop();
    ui->label_loading->hide();
}

void TQLogin::UpdateVerifyCode()
{
    const QString code = GetRandomCode(5);
    ui->pushButton_verify_code->setProperty("VerficationCode", code);
    ui->pushButton_verify_code->setIcon(QIcon(MakeVerifyCodePixmap(code, ui->pushButton_verify_code->iconSize())));
}

void TQLogin::on_comboBox_name_currentIndexChanged(int index)
{
    Q_UNUSED(index)
    ui->lineEditPass->setText(TQDecrypt::Decrypt(ui->comboBox_name->currentData().toString(),
                                                 ui->comboBox_name->currentText()));
}

void TQLogin::ClearPassword()
{
    ui->lineEditPass->clear();
    // A typed name that is remembered gets that account's password.
    const QString name = ui->comboBox_name->currentText();
    const int index = ui->comboBox_name->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        ui->lineEditPass->setText(TQDecrypt::Decrypt(ui->comboBox_name->itemData(index).toString(), name));
}

void TQLogin::on_checkBoxRemember_stateChanged(int state) { WriteLoginOption(m_config, RememberKey, state); }

void TQLogin::on_checkBoxRemember_2_stateChanged(int state) { WriteLoginOption(m_config, AutoLoginKey, state); }

void TQLogin::on_pushButton_forget_clicked()
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setAuthority(TQGlobalValue::GetHostUrl());
    url.setPath(QStringLiteral("/index.main.forget1"));
    if (!QDesktopServices::openUrl(url))
        qCWarning(lcSignin) << "could not open the password recovery page";
}

void TQLogin::on_accepted()
{
    if (m_movie)
        m_movie->stop();
}
