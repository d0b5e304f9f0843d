// The submit-log dialog: its verification code, the two lines it hands on, and the plain notice
// when there is no report service.

#include <frame/signin/submitlogdialog.h>
#include <platform/fonts.h>
#include <testsupport.h>
#include <windowwait.h>
#include <vorenresources.h>

#include <widgets/tqmessagebox.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

namespace {

struct Sent {
    int calls = 0;
    QStringList lines;
    // Starts as true, so the false expected later can only come from a real call of the sender.
    bool automatic = true;
};

// Answers the next box that comes up modally over the dialog: keeps its texts, presses OK.
class BoxAnswerer : public QObject {
public:
    // Must be created before the click that opens the box. That click does not return while the
    // box runs its own event loop, and the timer fires inside that loop to press the button.
    explicit BoxAnswerer(QWidget *dialog) : m_dialog(dialog)
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *box = QApplication::activeModalWidget();
            // The dialog may itself be the active modal widget, and it must not be taken for the
            // box.
            if (!box || box == m_dialog)
                return;
            for (const QLabel *label : box->findChildren<QLabel *>())
                if (!label->text().isEmpty())
                    texts << label->text();
            // Counted before the click, which closes the box, so one box counts once. A box
            // without that button would stay open and be counted again on each tick, and the
            // checks for exactly one would fail.
            ++boxes;
            if (auto *ok = box->findChild<QPushButton *>("pushButton_OK"))
                ok->click();
        });
        m_timer.start();
    }
    QStringList texts;
    int boxes = 0;

private:
    QWidget *m_dialog;
    QTimer m_timer;
};

} // namespace

// Each case gets a new dialog and an empty record from init(), so neither a code nor a sent report
// carries over.
class TestSubmitLogDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void titles();
    void codeCheck_data();
    void codeCheck();
    void codeButtonDrawsANewCode();
    void linesAreHandedOnInOrder();
    void withoutReportServiceTheTeacherIsTold();
    void screenshot();

private:
    std::unique_ptr<SubmitLogDialog> m_dialog;
    Sent m_sent;
    QLineEdit *m_contact = nullptr;
    QTextEdit *m_brief = nullptr;
    QLineEdit *m_code = nullptr;
    QPushButton *m_codeButton = nullptr;
    QPushButton *m_submit = nullptr;
};

void TestSubmitLogDialog::init()
{
    m_sent = Sent();
    // The sender is set on the class and not on one dialog, and it captures this test object, so
    // cleanup() has to take it out again. Returning true tells the dialog that the report went
    // out.
    SubmitLogDialog::SetReportSender([this](const QStringList &lines, bool automatic) {
        ++m_sent.calls;
        m_sent.lines = lines;
        m_sent.automatic = automatic;
        return true;
    });
    m_dialog = std::make_unique<SubmitLogDialog>();
    m_contact = m_dialog->findChild<QLineEdit *>("lineEdit_contact");
    m_brief = m_dialog->findChild<QTextEdit *>("textEdit_brief");
    m_code = m_dialog->findChild<QLineEdit *>("lineEdit_code");
    m_codeButton = m_dialog->findChild<QPushButton *>("pushButton_code");
    m_submit = m_dialog->findChild<QPushButton *>("pushButton_submit");
    // A failure in init() makes Qt Test skip the case, so the cases use these pointers without
    // checking them again.
    QVERIFY(m_contact && m_brief && m_code && m_codeButton && m_submit);
    m_dialog->show();
    QVERIFY(testsupport::WaitForExposed(m_dialog.get()));
}

void TestSubmitLogDialog::cleanup()
{
    // The dialog goes first, so it never lives on without the sender it was tested with.
    m_dialog.reset();
    SubmitLogDialog::SetReportSender(nullptr);
}

void TestSubmitLogDialog::titles()
{
    QCOMPARE(m_dialog->windowTitle(), QString::fromUtf8("提交运新日志"));
    QCOMPARE(m_dialog->findChild<QLabel *>("label_Title")->text(), QString("Submit log"));
    QCOMPARE(m_codeButton->size(), QSize(150, 30));
    QCOMPARE(m_codeButton->iconSize(), QSize(150, 30));
    QCOMPARE(m_dialog->VerficationCode().size(), 5);
    QVERIFY(!m_codeButton->icon().isNull());
    QCOMPARE(m_submit->text(), QString("Send"));
}

void TestSubmitLogDialog::codeCheck_data()
{
    QTest::addColumn<QString>("typed");   // %1 stands for the code in force
    QTest::addColumn<bool>("accepted");
    QTest::newRow("exact") << "%1" << true;
    QTest::newRow("surrounding spaces") << "  %1 \t" << true;
    // The code is not known until the dialog exists, so this row and the "-chop" row hold markers
    // that codeCheck() turns into real input.
    QTest::newRow("other case") << "%1-lower" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("one character short") << "%1-chop" << false;
}

void TestSubmitLogDialog::codeCheck()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    const QString code = m_dialog->VerficationCode();
    // Both markers contain "%1" themselves, so they have to be tested before the general case,
    // which would turn this one into the code followed by "-lower".
    if (typed == "%1-lower") {
        // Codes hold upper-case letters and digits; make sure the case really differs.
        QString other = code.toLower();
        // A code of digits only has no lower-case form. For "12345" the last character is replaced
        // and "1234a" is typed, which is still a wrong code.
        if (other == code)
            other = code.left(4) + (code.at(4) == 'A' ? "b" : "a");
        typed = other;
    } else if (typed == "%1-chop") {
        // Four of the five characters, so a check that accepted a mere prefix would be caught.
        typed = code.left(4);
    } else if (typed.contains("%1")) {
        typed = typed.arg(code);
    }
    m_contact->setText("13800010001");
    m_brief->setPlainText("it froze");
    QTest::keyClicks(m_code, typed);

    BoxAnswerer answerer(m_dialog.get());
    QTest::mouseClick(m_submit, Qt::LeftButton);
    if (accepted) {
        // By the time mouseClick() returns the whole submission is over, so the results can be
        // checked without waiting.
        QCOMPARE(m_sent.calls, 1);
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
        QCOMPARE(answerer.boxes, 0);
        return;
    }
    QCOMPARE(answerer.boxes, 1);
    QVERIFY(answerer.texts.contains("Error"));
    QVERIFY(answerer.texts.contains("VerifiedCodeError"));
    QCOMPARE(m_sent.calls, 0);
    QVERIFY(m_dialog->isVisible());
    // Nothing changes after a refusal: fields, code and picture.
    QCOMPARE(m_dialog->VerficationCode(), code);
    QCOMPARE(m_code->text(), typed);
    QCOMPARE(m_contact->text(), QString("13800010001"));
    QCOMPARE(m_brief->toPlainText(), QString("it froze"));
}

void TestSubmitLogDialog::codeButtonDrawsANewCode()
{
    const QString code = m_dialog->VerficationCode();
    // Taken before the click and at the full icon size, so the comparison below covers the whole
    // picture.
    const QImage picture = m_codeButton->icon().pixmap(150, 30).toImage();
    QTest::mouseClick(m_codeButton, Qt::LeftButton);
    QVERIFY(m_dialog->VerficationCode() != code);
    QVERIFY(m_codeButton->icon().pixmap(150, 30).toImage() != picture);
    // The old code no longer passes.
    QTest::keyClicks(m_code, code);
    BoxAnswerer answerer(m_dialog.get());
    QTest::mouseClick(m_submit, Qt::LeftButton);
    // One box and no report: the old code is refused in the same way as a mistyped one.
    QCOMPARE(answerer.boxes, 1);
    QCOMPARE(m_sent.calls, 0);
}

void TestSubmitLogDialog::linesAreHandedOnInOrder()
{
    QTest::keyClicks(m_contact, "teacher@example.org");
    m_brief->setPlainText("first line\nsecond <line> & more");
    // The right code is set, so no box is expected and no answerer is made to close one.
    m_code->setText(m_dialog->VerficationCode());
    QTest::mouseClick(m_submit, Qt::LeftButton);
    QCOMPARE(m_sent.calls, 1);
    QCOMPARE(m_sent.automatic, false);
    QCOMPARE(m_sent.lines.size(), 2);
    QCOMPARE(m_sent.lines[0], QString::fromUtf8("用户联系方式：teacher@example.org"));
    QVERIFY(m_sent.lines[1].startsWith(QString::fromUtf8("描述：<!DOCTYPE HTML")));
    // The description travels as the HTML of the text field and not as plain text, which is why
    // typed signs such as < and & arrive escaped.
    QCOMPARE(m_sent.lines[1], QString::fromUtf8("描述：") + m_brief->toHtml());
    QVERIFY(m_sent.lines[1].contains("second &lt;line&gt; &amp; more"));
    // Exactly one closing tag shows that the line holds a single HTML document.
    QCOMPARE(m_sent.lines[1].count("</html>"), 1);
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
}

void TestSubmitLogDialog::withoutReportServiceTheTeacherIsTold()
{
    // Also destroys the fields that m_contact and the other pointers refer to, so from here on the
    // case finds its widgets in its own dialog.
    m_dialog.reset();
    SubmitLogDialog::SetReportSender(nullptr);   // the build's own report step
    SubmitLogDialog dialog;
    dialog.show();
    QVERIFY(testsupport::WaitForExposed(&dialog));
    // With the right code typed, the box that follows can only be about the missing report
    // service.
    dialog.findChild<QLineEdit *>("lineEdit_code")->setText(dialog.VerficationCode());
    BoxAnswerer answerer(&dialog);
    QTest::mouseClick(dialog.findChild<QPushButton *>("pushButton_submit"), Qt::LeftButton);
    QCOMPARE(answerer.boxes, 1);
    QVERIFY(answerer.texts.contains("Problem reports cannot be sent from this version of the client. "
                                    "Please describe the problem to your support contact directly."));
    // Unlike a wrong code, which leaves the dialog open for another try, this closes it, and with
    // Rejected because nothing was sent.
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void TestSubmitLogDialog::screenshot()
{
    m_dialog->move(100, 100);
    m_contact->setText("13800010001");
    m_brief->setPlainText("The camera picture froze after the break.");
    // Gives the window time to move and repaint before the picture is taken.
    QTest::qWait(200);
    QVERIFY(!testsupport::takeScreenshot("submit_log_dialog").isEmpty());
}

// A main of its own, so that resources and fonts are set up after the application object exists
// and before init() builds the first dialog.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    InitVorenResources();
    InstallFontSubstitutions();
    TestSubmitLogDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_submitlogdialog.moc"
