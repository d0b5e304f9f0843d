// The login dialog driven as a teacher would, against the stand-in server: empty fields, wrong
// passwords and the verification code, remembering accounts, auto login, and its look.

#include "signintest.h"

#include <api/tqhttpfnc.h>
#include <frame/signin/rememberedlogins.h>
#include <frame/signin/tqencrypt.h>
#include <frame/signin/tqglobalconfig.h>
#include <frame/signin/tqlogin.h>
#include <frame/signin/tqloginfnc.h>
#include <platform/fonts.h>
#include <shell/errorbox.h>
#include <vorenresources.h>

#include <screencheck.h>
#include <windowwait.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTranslator>
#include <QtTest>

using namespace signintest;

namespace {

// The dialog's controls by their object names.
struct Form {
    // findChild matches both type and object name and returns null if nothing fits, so renaming a
    // control in the dialog leaves a null pointer here, which complete() detects.
    explicit Form(TQLogin &dialog)
        : name(dialog.findChild<QComboBox *>("comboBox_name")),
          password(dialog.findChild<QLineEdit *>("lineEditPass")),
          code(dialog.findChild<QLineEdit *>("lineEdit_verify_code")),
          codeButton(dialog.findChild<QPushButton *>("pushButton_verify_code")),
          login(dialog.findChild<QPushButton *>("pushButtonLogin")),
          forget(dialog.findChild<QPushButton *>("pushButton_forget")),
          close(dialog.findChild<QPushButton *>("btnMenu_Close")),
          remember(dialog.findChild<QCheckBox *>("checkBoxRemember")),
          autoLogin(dialog.findChild<QCheckBox *>("checkBoxRemember_2")),
          information(dialog.findChild<QLabel *>("label_information")),
          loading(dialog.findChild<QLabel *>("label_loading"))
    {
    }
    // Worth checking before the first use, because the helpers below and the tests dereference
    // these pointers directly.
    bool complete() const
    {
        return name && password && code && codeButton && login && forget && close && remember && autoLogin
            && information && loading;
    }
    // Sends real key events to the combo box's line edit, so the dialog reacts to each
    // intermediate text as it would to a person typing. An empty text only clears the field, since
    // there are no keys to send.
    void typeName(const QString &text)
    {
        name->lineEdit()->clear();
        QTest::keyClicks(name->lineEdit(), text);
    }
    void typePassword(const QString &text)
    {
        password->clear();
        QTest::keyClicks(password, text);
    }
    // The code in force is read from a property of the button, as the picture on it cannot be
    // compared. The property name has to match the dialog's spelling exactly; with another one
    // property() yields an invalid value and this returns an empty string.
    QString codeInForce() const { return codeButton->property("VerficationCode").toString(); }

    // Borrowed pointers: the dialog owns the controls, so a Form must not be used after its dialog
    // is gone.
    QComboBox *name;
    QLineEdit *password;
    QLineEdit *code;
    QPushButton *codeButton;
    QPushButton *login;
    QPushButton *forget;
    QPushButton *close;
    QCheckBox *remember;
    QCheckBox *autoLogin;
    QLabel *information;
    QLabel *loading;
};

// Shown in Chinese even when no translator is installed, while the dialog's own messages are then
// in English.
const QString WrongPassword = QString::fromUtf8("用户名或密码错误");

} // namespace

// Takes the place of the browser: QDesktopServices calls the slot by its name with the address, so
// open has to stay a slot that takes one QUrl.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl &url) { urls << url; }
};

// Tests follow one pattern: init() gives a clean state and a new server, remember() and
// WriteLoginOption prepare the settings, and a TQLogin is then built, wrapped in a Form and
// operated with mouse and key events. Results are read from the dialog, the server's request
// count, the settings and the password store. Settings and failure count outlive a dialog, so what
// a test prepares has to be in place before its dialog is built.
class TestLogin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void emptyFieldsSendNothing();
    void wrongPasswordsBringTheCodeOnTheFourthFailure();
    void successfulLoginRemembersTheAccount_data();
    void successfulLoginRemembersTheAccount();
    void nonTeacherAccountIsRefused();
    void unstoredSignInStaysInTheDialog();
    void choosingAnAccountFillsItsPassword();
    void optionsAreStoredOnEveryChange();
    void autoLoginSignsInWithoutAClick();
    void autoLoginWithoutPasswordSendsNothing();
    void autoLoginWithAGivenName_data();
    void autoLoginWithAGivenName();
    void withoutSecretStoreNothingIsRemembered();
    void forgotOpensTheRecoveryPage();
    void closeButtonRejects();
    void failedSignInLeavesTheFocusOnThePassword_data();
    void failedSignInLeavesTheFocusOnThePassword();
    void aKnownNameOpensOnThePassword_data();
    void aKnownNameOpensOnThePassword();
    void screenshots();
    void readsWhole_data();
    void readsWhole();

private:
    void remember(const QList<QPair<QString, QString>> &accounts);   // name, password ("" = none)
    // Reads the records anew on each call, so a QTRY macro can poll it until the dialog has
    // written them.
    QList<LoginInfo> remembered() { return ReadLoginInfos(TQGlobalConfig::Instance()); }

    testsupport::TempProfile m_profile;
    ServerAndIni m_env;
    // Not owned: init() hands the store over to the configuration and keeps this pointer for
    // looking inside. It is replaced before each test.
    FakePasswordStore *m_store = nullptr;
};

// Runs once, before the first init(), so the temporary profile is in force when these tests first
// ask for the global configuration.
void TestLogin::initTestCase()
{
    QVERIFY(m_profile.isValid());
    m_profile.applyToThisProcess();
}

// Qt Test calls this before every test and also before every data row, so rows cannot influence
// each other through remembered accounts, options, failures or files.
void TestLogin::init()
{
    TQGlobalConfig *config = TQGlobalConfig::Instance();
    // Drops the whole group, including the autoLogin and remenberPwd options that a previous test
    // may have left at 2; sync() writes the removal out at once.
    config->remove("logins");
    config->sync();
    auto store = std::make_unique<FakePasswordStore>();
    // The raw pointer has to be taken before the move, which leaves the unique_ptr empty.
    m_store = store.get();
    config->SetPasswordStore(std::move(store));
    // The failure count is shared by all dialogs of the process. Without the reset, failures of an
    // earlier test would bring up the verification code too soon.
    TQLogin::ResetFailedLoginCount();
    QVERIFY(QDir().mkpath(m_profile.appConfigPath("basic")));
    // A sign-in that succeeded earlier may have left this file, and nonTeacherAccountIsRefused
    // checks that it does not exist. QFile::remove does not delete a folder, so
    // unstoredSignInStaysInTheDialog clears away its own.
    QFile::remove(m_profile.appConfigPath("basic/service.json"));
    QVERIFY(m_env.start());
}

// Also runs after a failed test. The HTTP side is released first, and only then do the settings
// file and the server go.
void TestLogin::cleanup()
{
    TQHttpFnc::Release();
    m_env.ini.reset();
    m_env.server.reset();
}

// Keeps the given order, which matters because a dialog opened without a name selects the first
// account. Each password is scrambled with its own account name. An empty one is stored as an
// empty string, since scrambling it would still give text: for "bob" the result is "dHFib2I=", the
// Base64 of "tqbob", which would no longer read as having no password.
void TestLogin::remember(const QList<QPair<QString, QString>> &accounts)
{
    QList<LoginInfo> infos;
    for (const auto &account : accounts)
        infos << LoginInfo{QString(), account.first,
                           account.second.isEmpty() ? QString() : TQEncrypt::Encrypt(account.second, account.first)};
    WriteLoginInfos(TQGlobalConfig::Instance(), infos);
}

// Tries all three incomplete forms in turn: both fields empty, only the name filled in, only the
// password filled in.
void TestLogin::emptyFieldsSendNothing()
{
    // The braces are needed: with round brackets this line would declare a function instead of
    // creating a dialog.
    TQLogin dialog{QString()};
    Form form(dialog);
    QVERIFY(form.complete());
    dialog.show();
    QVERIFY(testsupport::WaitForExposed(&dialog));
    QCOMPARE(dialog.size(), QSize(600, 580));
    QCOMPARE(form.name->count(), 0);
    QCOMPARE(form.password->text(), QString());
    QVERIFY(form.code->isHidden());
    QVERIFY(form.codeButton->isHidden());
    QVERIFY(form.loading->isHidden());

    QTest::mouseClick(form.login, Qt::LeftButton);
    QCOMPARE(form.information->text(), QString("Please complete username and password"));
    form.typeName(DemoName);
    // Return in the password field has to submit the form just as the button does.
    QTest::keyClick(form.password, Qt::Key_Return);
    QCOMPARE(form.information->text(), QString("Please complete username and password"));
    form.typeName(QString());
    form.typePassword(DemoPassword);
    QTest::mouseClick(form.login, Qt::LeftButton);
    QCOMPARE(form.information->text(), QString("Please complete username and password"));
    // Lets the event loop run, so that a request sent by mistake has time to reach the server.
    // Counting at once could give 0 simply because nothing had been delivered yet.
    QTest::qWait(100);
    QCOMPARE(m_env.loginRequests(), 0);
    QVERIFY(dialog.isVisible());
}

// Follows the request count through the whole course: 1 to 4 for the refused passwords, still 4
// after a wrong code, 5 for the right code with a wrong password, and 6 for the sign-in that
// succeeds.
void TestLogin::wrongPasswordsBringTheCodeOnTheFourthFailure()
{
    TQLogin dialog{QString()};
    // Shortens the pause between a good reply and the closing of the dialog, which is otherwise
    // about a second.
    dialog.SetAcceptDelayMs(10);
    Form form(dialog);
    dialog.show();
    QVERIFY(testsupport::WaitForExposed(&dialog));
    form.typeName(DemoName);

    for (int attempt = 1; attempt <= 4; ++attempt) {
        form.typePassword("wrong");
        // The second attempt goes through the Return key, so both ways of submitting are seen to
        // count as failures.
        if (attempt == 2)
            QTest::keyClick(form.password, Qt::Key_Return);
        else
            QTest::mouseClick(form.login, Qt::LeftButton);
        // Pending: input disabled, animation shown.
        QVERIFY(!form.login->isEnabled());
        // The click returns before the reply is handled, so the waiting state can be checked here
        // without a race; the event loop only turns in the QTRY_VERIFY below.
        QVERIFY(!form.name->isEnabled());
        QVERIFY(!form.password->isEnabled());
        QVERIFY(form.loading->isVisible());
        // The button coming back on is the sign that the reply has been dealt with, so the checks
        // after it can be immediate.
        QTRY_VERIFY(form.login->isEnabled());
        QVERIFY(form.name->isEnabled());
        QVERIFY(form.password->isEnabled());
        QVERIFY(form.loading->isHidden());
        QCOMPARE(form.information->text(), WrongPassword);
        QCOMPARE(m_env.loginRequests(), attempt);
        // Holds in both directions: the code must stay hidden for failures 1 to 3 and appear with
        // the fourth.
        QCOMPARE(form.codeButton->isVisible(), attempt == 4);
        QCOMPARE(form.code->isVisible(), attempt == 4);
    }
    const QString firstCode = form.codeInForce();
    QCOMPARE(firstCode.size(), 5);
    QVERIFY(!form.codeButton->icon().isNull());

    // A wrong code draws a new one and sends nothing.
    QTest::keyClicks(form.code, "#####");
    form.typePassword(DemoPassword);
    QTest::mouseClick(form.login, Qt::LeftButton);
    QCOMPARE(form.information->text(), QString("Verfication code error"));
    QVERIFY(form.codeInForce() != firstCode);
    // The code is compared inside the dialog, so no reply is awaited and the input stays usable.
    QVERIFY(form.login->isEnabled());
    QTest::qWait(100);
    QCOMPARE(m_env.loginRequests(), 4);

    // The right code with a wrong password: one more failure, and again a new code.
    const QString secondCode = form.codeInForce();
    // setText replaces whatever the field still holds, where typed keys would be added to it.
    form.code->setText(secondCode);
    form.typePassword("wrong");
    QTest::mouseClick(form.login, Qt::LeftButton);
    QTRY_VERIFY(form.login->isEnabled());
    QCOMPARE(m_env.loginRequests(), 5);
    QCOMPARE(form.information->text(), WrongPassword);
    QVERIFY(form.codeInForce() != secondCode);

    // The code in lower case is accepted for an upper-case code; the sign-in goes through.
    form.code->setText(form.codeInForce().toLower());
    form.typePassword(DemoPassword);
    QTest::mouseClick(form.login, Qt::LeftButton);
    QTRY_VERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(m_env.loginRequests(), 6);

    // A success resets the count: the next failure in a new dialog shows no code.
    TQLogin next{QString()};
    Form nextForm(next);
    next.show();
    QVERIFY(testsupport::WaitForExposed(&next));
    nextForm.typeName(DemoName);
    nextForm.typePassword("wrong");
    QTest::mouseClick(nextForm.login, Qt::LeftButton);
    QTRY_VERIFY(nextForm.login->isEnabled());
    // Without the reset this would be the sixth refused password, well past the fourth, at which
    // the code appears.
    QVERIFY(nextForm.codeButton->isHidden());
}

void TestLogin::successfulLoginRemembersTheAccount_data()
{
    QTest::addColumn<bool>("rememberPassword");
    QTest::newRow("remember on") << true;
    QTest::newRow("remember off") << false;
}

// Signs in with the second of two remembered accounts and a new password. The account has to move
// to the front, the other one has to keep its password, and the check box decides whether the new
// password is stored.
void TestLogin::successfulLoginRemembersTheAccount()
{
    QFETCH(bool, rememberPassword);
    // DemoName stands second and has an outdated password, so both the move to the front and the
    // replacement become visible.
    remember({{"13800000007", "other-pass"}, {DemoName, "stale"}});
    TQLogin dialog{QString()};
    Form form(dialog);
    dialog.show();
    QVERIFY(testsupport::WaitForExposed(&dialog));
    QCOMPARE(form.name->count(), 2);
    QCOMPARE(form.name->currentText(), QString("13800000007"));
    QCOMPARE(form.password->text(), QString("other-pass"));

    form.remember->setChecked(rememberPassword);
    form.name->setCurrentIndex(1);
    QCOMPARE(form.password->text(), QString("stale"));
    form.typePassword(DemoPassword);
    QTest::mouseClick(form.login, Qt::LeftButton);

    // Signed in: the record is written at once, the dialog closes a moment later, input stays off.
    QTRY_COMPARE(remembered().value(0).userName, DemoName);
    // The pause before closing is left at its normal length here, which gives time to see the
    // dialog still open after the record is written.
    QVERIFY(dialog.isVisible());
    QVERIFY(!form.login->isEnabled());
    QVERIFY(form.loading->isHidden());
    QTRY_VERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.GetUserName(), DemoName);

    const QList<LoginInfo> infos = remembered();
    QCOMPARE(infos.size(), 2);
    QCOMPARE(infos[0].userName, DemoName);
    QCOMPARE(infos[1].userName, QString("13800000007"));
    // The store holds the password in its original form, although remember() passed it on
    // scrambled.
    QCOMPARE(m_store->entries.value("13800000007"), QString("other-pass"));
    // With the box off there must be no entry at the end, not even the "stale" one the account
    // began with.
    QCOMPARE(m_store->entries.contains(DemoName), rememberPassword);
    if (rememberPassword)
        QCOMPARE(m_store->entries.value(DemoName), DemoPassword);
    QVERIFY(!testsupport::readFile(TQGlobalConfig::Instance()->fileName()).contains(DemoPassword.toUtf8()));
    QCOMPARE(m_env.ini->get("UserData", "token"), DemoToken);
}

// A refused account must leave no trace: no remembered name, no stored password, no token and no
// service.json.
void TestLogin::nonTeacherAccountIsRefused()
{
    TQLogin dialog{QString()};
    Form form(dialog);
    dialog.show();
    QVERIFY(testsupport::WaitForExposed(&dialog));
    // With the box ticked, the empty store below is due to the refusal and not to the option.
    form.remember->setChecked(true);
    form.typeName(StudentName);
    form.typePassword(StudentPassword);
    QTest::mouseClick(form.login, Qt::LeftButton);
    QTRY_VERIFY(form.login->isEnabled());
    QCOMPARE(form.information->text(), QString("Please use teacheraccount to Login"));
    QVERIFY(dialog.isVisible());
    QVERIFY(remembered().isEmpty());
    QVERIFY(m_store->entries.isEmpty());
    QVERIFY(!m_env.ini->has("UserData", "token"));
    QVERIFY(!QFile::exists(m_profile.appConfigPath("basic/service.json")));
}

void TestLogin::unstoredSignInStaysInTheDialog()
{
    // The server accepts the account, but service.json cannot be written (a folder in its place):
    // the dialog names the file in the way.
    QVERIFY(QDir().mkpath(m_profile.appConfigPath("basic/service.json")));
    TQLogin dialog{QString()};
    Form form(dialog);
    dialog.SetAcceptDelayMs(10);
    dialog.show();
    QVERIFY(testsupport::WaitForExposed(&dialog));
    // Set up before the click, so an acceptance at any later moment is recorded.
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    form.typeName(DemoName);
    form.typePassword(DemoPassword);
    QTest::mouseClick(form.login, Qt::LeftButton);
    QTRY_VERIFY(form.login->isEnabled());
    QCOMPARE(m_env.loginRequests(), 1);
    // The text is built from the path as encoded bytes, so the expected one goes through
    // QFile::encodeName as well.
    QCOMPARE(form.information->text(),
             ConfigFileErrorText(QFile::encodeName(m_profile.appConfigPath("basic/service.json")).constData()));
    QVERIFY(!accepted.wait(300));   // a good sign-in would be accepted 10 ms after its reply
    QVERIFY(dialog.isVisible());
    QVERIFY(remembered().isEmpty());
    // The folder has to go, because init() only removes a file of this name and later sign-ins
    // need to write there.
    QVERIFY(QDir().rmdir(m_profile.appConfigPath("basic/service.json")));
}

// The password field follows the name, whether it is picked from the list or typed. Only an exact
// match counts, including upper and lower case.
void TestLogin::choosingAnAccountFillsItsPassword()
{
    remember({{"alpha", "a-pass"}, {"beta", "b-pass"}, {"gamma", ""}});
    TQLogin dialog{QString()};
    Form form(dialog);
    dialog.show();
    QVERIFY(testsupport::WaitForExposed(&dialog));
    QCOMPARE(form.password->text(), QString("a-pass"));
    form.name->setCurrentIndex(1);
    QCOMPARE(form.password->text(), QString("b-pass"));
    form.name->setCurrentIndex(2);
    // "gamma" has no password, so the field must be emptied and not keep "b-pass" from the choice
    // before.
    QCOMPARE(form.password->text(), QString());
    // Typing a remembered name brings its password; another spelling clears it.
    form.typeName("alpha");
    QCOMPARE(form.password->text(), QString("a-pass"));
    form.typeName("Alpha");
    QCOMPARE(form.password->text(), QString());
    // The beginning of a name is not yet a match. The password arrives with the last letter, when
    // the text is exactly "beta".
    form.typeName("bet");
    QCOMPARE(form.password->text(), QString());
    QTest::keyClicks(form.name->lineEdit(), "a");
    QCOMPARE(form.password->text(), QString("b-pass"));
}

void TestLogin::optionsAreStoredOnEveryChange()
{
    TQLogin dialog{QString()};
    Form form(dialog);
    dialog.show();
    QVERIFY(testsupport::WaitForExposed(&dialog));
    QVERIFY(!form.remember->isChecked());
    QVERIFY(!form.autoLogin->isChecked());
    TQGlobalConfig *config = TQGlobalConfig::Instance();
    form.remember->click();
    // The stored number is the Qt::CheckState of the box: 2 for checked, 0 for unchecked. The key
    // is spelt this way in the settings and has to be kept so.
    QCOMPARE(ReadLoginOption(config, "remenberPwd"), 2);
    form.autoLogin->click();
    QCOMPARE(ReadLoginOption(config, "autoLogin"), 2);
    form.remember->click();
    QCOMPARE(ReadLoginOption(config, "remenberPwd"), 0);
    QSettings file(config->fileName(), QSettings::IniFormat);
    // Unticking the password box leaves the auto-login option at 2: the two are stored
    // independently. Reading by full path also fixes the group name "logins".
    QCOMPARE(file.value("logins/autoLogin").toInt(), 2);
    QCOMPARE(file.value("logins/remenberPwd").toInt(), 0);
}

void TestLogin::autoLoginSignsInWithoutAClick()
{
    // No name is given to the dialog, so the first account is the one that signs in.
    remember({{DemoName, DemoPassword}, {"second", "x"}});
    WriteLoginOption(TQGlobalConfig::Instance(), "autoLogin", 2);
    WriteLoginOption(TQGlobalConfig::Instance(), "remenberPwd", 2);
    TQLogin dialog{QString()};
    Form form(dialog);
    // Both boxes already show the stored options before the dialog is first displayed.
    QVERIFY(form.autoLogin->isChecked());
    QVERIFY(form.remember->isChecked());
    QElapsedTimer clock;
    QTimer::singleShot(10000, &dialog, &QDialog::reject);   // a hung sign-in fails the test
    // Stays at -1 if no request ever reaches the server, which the check after exec() then
    // reports.
    qint64 replyAtMs = -1;
    // Notes the moment the server records the request, the starting point for measuring the pause
    // before closing. The dialog is the context object, so the connection ends with it.
    connect(&m_env.server->recorder(), &standin::Recorder::requestRecorded, &dialog, [&] { replyAtMs = clock.elapsed(); });
    // Must come before exec(), since the handler above reads the clock while the dialog is
    // running.
    clock.start();
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(replyAtMs >= 0);
    // The limit of 900 ms leaves some room for timing: a request recorded at 40 ms and a dialog
    // closed at 1050 ms give 1010 ms, which passes.
    QVERIFY2(clock.elapsed() - replyAtMs >= 900, "the dialog closes about a second after the reply");
    QCOMPARE(m_env.loginRequests(), 1);
    QCOMPARE(dialog.GetUserName(), DemoName);
    QCOMPARE(m_store->entries.value(DemoName), DemoPassword);
}

// Auto login with a missing password ends like a click on an incomplete form: the message is there
// as soon as the dialog is shown, and the input stays usable.
void TestLogin::autoLoginWithoutPasswordSendsNothing()
{
    remember({{DemoName, ""}});
    WriteLoginOption(TQGlobalConfig::Instance(), "autoLogin", 2);
    TQLogin dialog{QString()};
    Form form(dialog);
    dialog.show();
    QVERIFY(testsupport::WaitForExposed(&dialog));
    QCOMPARE(form.information->text(), QString("Please complete username and password"));
    QVERIFY(form.login->isEnabled());
    QTest::qWait(200);
    QCOMPARE(m_env.loginRequests(), 0);
    QVERIFY(dialog.isVisible());
}

void TestLogin::autoLoginWithAGivenName_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("signsIn");
    QTest::newRow("remembered with its password") << DemoName << true;
    QTest::newRow("not remembered") << "13800000099" << false;
    QTest::newRow("remembered without a password") << StudentName << false;
}

// A name given to the constructor takes precedence over the remembered order. It signs in only
// with its own remembered password; otherwise the dialog waits for input.
void TestLogin::autoLoginWithAGivenName()
{
    QFETCH(QString, given);
    QFETCH(bool, signsIn);
    // The first remembered account has a password: it must not sign in in place of the given name.
    remember({{"13800000007", "other-pass"}, {DemoName, DemoPassword}, {StudentName, ""}});
    WriteLoginOption(TQGlobalConfig::Instance(), "autoLogin", 2);
    TQLogin dialog(given);
    dialog.SetAcceptDelayMs(10);
    Form form(dialog);
    dialog.show();
    QVERIFY(testsupport::WaitForExposed(&dialog));
    QCOMPARE(dialog.GetUserName(), given);
    if (signsIn) {
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(m_env.loginRequests(), 1);
        // A successful sign-in moves the account from second place to the front.
        QCOMPARE(remembered().value(0).userName, DemoName);
        QCOMPARE(dialog.GetUserName(), DemoName);
        QCOMPARE(m_env.ini->get("UserData", "name"), DemoName);
    } else {
        // The field must be empty and not show "other-pass", which belongs to the first remembered
        // account.
        QCOMPARE(form.password->text(), QString());
        QCOMPARE(form.information->text(), QString("Please complete username and password"));
        QTest::qWait(200);
        QCOMPARE(m_env.loginRequests(), 0);
        QVERIFY(dialog.isVisible());
        // Without a sign-in the order of the remembered accounts does not change.
        QCOMPARE(remembered().value(0).userName, QString("13800000007"));
    }
}

// When the password store cannot be used, signing in still works and the account name is still
// remembered, but without its password.
void TestLogin::withoutSecretStoreNothingIsRemembered()
{
    remember({{DemoName, ""}});
    WriteLoginOption(TQGlobalConfig::Instance(), "remenberPwd", 2);
    // Switched off only after remember() has written the account, and before the dialog is built.
    m_store->available = false;
    TQLogin dialog{QString()};
    dialog.SetAcceptDelayMs(10);
    Form form(dialog);
    dialog.show();
    QVERIFY(testsupport::WaitForExposed(&dialog));
    // The box is off and locked although the stored option is 2.
    QVERIFY(!form.remember->isEnabled());
    QVERIFY(!form.remember->isChecked());
    QCOMPARE(form.information->text(), QString("Passwords cannot be remembered on this computer"));
    QVERIFY(!form.remember->toolTip().isEmpty());

    form.typePassword(DemoPassword);
    QTest::mouseClick(form.login, Qt::LeftButton);
    QTRY_VERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const QList<LoginInfo> infos = remembered();
    QCOMPARE(infos.size(), 1);
    QCOMPARE(infos[0].password, QString());
    QVERIFY(m_store->entries.isEmpty());
    // The teacher's choice is kept for a session that has a store.
    QCOMPARE(ReadLoginOption(TQGlobalConfig::Instance(), "remenberPwd"), 2);
}

void TestLogin::forgotOpensTheRecoveryPage()
{
    UrlCatcher catcher;
    // From here on, https addresses opened through QDesktopServices go to the catcher and not to a
    // browser.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    TQLogin dialog{QString()};
    Form form(dialog);
    dialog.show();
    QVERIFY(testsupport::WaitForExposed(&dialog));
    QTest::mouseClick(form.forget, Qt::LeftButton);
    // Taken back before the checks, because a failing QCOMPARE leaves the function at once and
    // would leave the handler pointing to a destroyed catcher.
    QDesktopServices::unsetUrlHandler("https");
    QCOMPARE(catcher.urls.size(), 1);
    QCOMPARE(catcher.urls[0], QUrl("https://" + m_env.server->hostUrl() + "/index.main.forget1"));
}

void TestLogin::closeButtonRejects()
{
    TQLogin dialog{QString()};
    Form form(dialog);
    // exec() blocks until the dialog closes, so the click is queued beforehand and delivered once
    // its event loop runs.
    QTimer::singleShot(0, form.close, [&form] { QTest::mouseClick(form.close, Qt::LeftButton); });
    QTimer::singleShot(10000, &dialog, &QDialog::accept);   // a close that fails shows as accepted
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
}

void TestLogin::failedSignInLeavesTheFocusOnThePassword_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<bool>("byReturn");
    QTest::newRow("first failure, clicked") << 1 << false;
    QTest::newRow("first failure, Return") << 1 << true;
    QTest::newRow("fourth failure, the code shown") << 4 << false;
}

// After a refused sign-in the password field has the focus with its text selected: what the
// teacher types next replaces the password that failed (the disabled fields had handed the focus
// on to the auto-login box while the reply was awaited).
void TestLogin::failedSignInLeavesTheFocusOnThePassword()
{
    QFETCH(int, failures);
    QFETCH(bool, byReturn);
    TQLogin dialog{QString()};
    dialog.SetAcceptDelayMs(10);
    Form form(dialog);
    dialog.show();
    QVERIFY(testsupport::WaitForExposed(&dialog));
    form.typeName(DemoName);
    for (int attempt = 1; attempt <= failures; ++attempt) {
        form.typePassword("wrong");
        if (byReturn)
            QTest::keyClick(form.password, Qt::Key_Return);
        else
            QTest::mouseClick(form.login, Qt::LeftButton);
        // Disabling the field is what takes the focus away from it, so this confirms that the
        // situation under test really occurs.
        QVERIFY(!form.password->isEnabled());
        QTRY_VERIFY(form.login->isEnabled());
        QCOMPARE(form.information->text(), WrongPassword);
    }
    QCOMPARE(form.code->isVisible(), failures == 4);
    // Asks the dialog, not the application: this gives the focused child even if the window is not
    // the active one.
    QWidget *focus = dialog.focusWidget();
    QVERIFY2(focus == form.password, focus ? qPrintable(focus->objectName()) : "no focus");
    QCOMPARE(form.password->selectedText(), QString("wrong"));
    // Typed where the focus is, the new password takes the old one's place.
    QTest::keyClicks(focus, DemoPassword);
    QCOMPARE(form.password->text(), QString(DemoPassword));
    if (failures == 4)
        return;   // the code is asked for now; its own case signs in with it
    QTest::keyClick(focus, Qt::Key_Return);
    QTRY_VERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // One more than the refused attempts: a single failure and the good sign-in make 2.
    QCOMPARE(m_env.loginRequests(), failures + 1);
}

void TestLogin::aKnownNameOpensOnThePassword_data()
{
    QTest::addColumn<bool>("remembered");
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("onPassword");
    QTest::newRow("a remembered name") << true << QString() << true;
    QTest::newRow("a given name") << false << QString(StudentName) << true;
    QTest::newRow("no name") << false << QString() << false;
}

// With the name in its field when the dialog opens, what the teacher types goes to the password,
// not after the name again ("demodemo").
void TestLogin::aKnownNameOpensOnThePassword()
{
    QFETCH(bool, remembered);
    QFETCH(QString, given);
    QFETCH(bool, onPassword);
    if (remembered)
        remember({{DemoName, DemoPassword}});
    // With auto login on, the remembered row would sign in by itself and the request count at the
    // end would not be 0.
    WriteLoginOption(TQGlobalConfig::Instance(), "autoLogin", 0);
    TQLogin dialog(given);
    Form form(dialog);
    dialog.show();
    QVERIFY(testsupport::WaitForExposed(&dialog));
    dialog.activateWindow();   // as the desktop does with a window it opens
    // QApplication::focusWidget() only returns a widget of the active window, so the activation
    // has to be awaited first.
    QTRY_VERIFY(dialog.isActiveWindow());
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QCOMPARE(focus == form.password, onPassword);
    QTest::keyClicks(focus, "typed");
    const QString name = remembered ? QString(DemoName) : given;
    // Without a known name the focus is in the name field and the typed text becomes the name: an
    // empty name plus "typed".
    QCOMPARE(form.name->currentText(), onPassword ? name : name + "typed");
    // (a remembered password may be replaced by what is typed, or have it added)
    QCOMPARE(form.password->text().endsWith("typed"), onPassword);
    QCOMPARE(m_env.loginRequests(), 0);
}

void TestLogin::screenshots()
{
    remember({{DemoName, DemoPassword}});
    WriteLoginOption(TQGlobalConfig::Instance(), "remenberPwd", 2);
    {
        // Lives in a block of its own, so this English dialog is destroyed before the translator
        // is installed.
        TQLogin dialog{QString()};
        dialog.move(100, 100);
        dialog.show();
        QVERIFY(testsupport::WaitForExposed(&dialog));
        QTest::qWait(200);
        QVERIFY(!testsupport::takeScreenshot("login_dialog").isEmpty());
    }
    QTranslator translator;
    QVERIFY(translator.load(":/translate/translate/TQTranslate_zh_CN.qm"));
    // Installed before the next dialogs are created, so that they build their texts in Chinese.
    QCoreApplication::installTranslator(&translator);
    // Each round opens a new dialog and fails once. The failure count carries over between
    // dialogs, so the fourth one shows the code and is the one captured. The name needs no typing,
    // as it comes from the remembered account.
    for (int i = 0; i < 4; ++i) {
        TQLogin dialog{QString()};
        Form form(dialog);
        dialog.show();
        QVERIFY(testsupport::WaitForExposed(&dialog));
        form.typePassword("wrong");
        QTest::mouseClick(form.login, Qt::LeftButton);
        QTRY_VERIFY(form.login->isEnabled());
        if (i < 3)
            continue;
        QCOMPARE(form.login->text(), QString::fromUtf8("登录"));
        QCOMPARE(form.remember->text(), QString::fromUtf8("记住密码"));
        dialog.move(100, 100);
        QTest::qWait(200);
        QVERIFY(!testsupport::takeScreenshot("login_dialog_code_zh_CN").isEmpty());
    }
    QCoreApplication::removeTranslator(&translator);
}

// The dialog as it first shows, and with the verification code and an error text after four
// failed attempts, in English and in Chinese: each text has its room and every picture loads.
void TestLogin::readsWhole_data()
{
    screencheck::addLanguageRows();
}
void TestLogin::readsWhole()
{
    QFETCH(QString, language);
    // Created before the dialog and kept until the end of the test, so the dialog is built and
    // checked in this language.
    const screencheck::Language translation(language);
    QVERIFY(translation.loaded());
    remember({{DemoName, DemoPassword}});
    // Starts before the dialog is built, so that pictures loaded during construction are covered
    // too.
    screencheck::PictureWarnings warnings;
    TQLogin dialog{QString()};
    Form form(dialog);
    QVERIFY(form.complete());
    dialog.show();
    QVERIFY(testsupport::WaitForExposed(&dialog));
    // Findings from both states are gathered and reported together at the end, so one run shows
    // every problem and not just the first.
    QStringList findings;
    for (const QString &finding : screencheck::checkAndKeep(&dialog, "login-" + language, warnings))
        findings << "first: " + finding;
    // No code has to be entered in this loop, because it only appears after the last of the four
    // attempts.
    for (int attempt = 1; attempt <= 4; ++attempt) {
        form.typePassword("wrong");
        QTest::mouseClick(form.login, Qt::LeftButton);
        QTRY_VERIFY(form.login->isEnabled());
    }
    QVERIFY(form.codeButton->isVisible());
    QVERIFY(!form.information->text().isEmpty());
    for (const QString &finding : screencheck::checkAndKeep(&dialog, "login-code-" + language, warnings))
        findings << "with code: " + finding;
    QVERIFY2(findings.isEmpty(), qPrintable(findings.join('\n')));
}

// Written out in place of QTEST_MAIN, because the resources and font substitutions have to be set
// up after the application object exists and before the first dialog is built.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    InitVorenResources();
    InstallFontSubstitutions();
    TestLogin test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tqlogin.moc"
