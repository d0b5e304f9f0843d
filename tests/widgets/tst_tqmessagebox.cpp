// Message and confirmation boxes: results, button rows, logging, links, look and the
// translation context. Boxes are answered by a timer as soon as they show.
#include <widgets/tqmessagebox.h>

#include "widgettest.h"

#include <screencheck.h>
#include <windowwait.h>

#include <widgets/tqconfirmdialog.h>
#include <widgets/tqdialogform.h>

#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include <functional>

namespace {

using Box = TQMessageBox;
using Show = std::function<Box::TQStandarBtn(const QString &, const QString &, Box::TQStandarBtns)>;

// Turns a row's name into a call of the matching static function. Parent (none) and default button
// (Ok) are fixed, so rows vary only the texts and the button set. A name that matches none of the
// three tests falls through to question.
Show showFunction(const QString &name)
{
    if (name == "warning")
        return [](const QString &t, const QString &x, Box::TQStandarBtns b) { return Box::warning(nullptr, t, x, b, Box::Ok); };
    if (name == "critical")
        return [](const QString &t, const QString &x, Box::TQStandarBtns b) { return Box::critical(nullptr, t, x, b, Box::Ok); };
    if (name == "information")
        return [](const QString &t, const QString &x, Box::TQStandarBtns b) { return Box::information(nullptr, t, x, b, Box::Ok); };
    return [](const QString &t, const QString &x, Box::TQStandarBtns b) { return Box::question(nullptr, t, x, b, Box::Ok); };
}


// Finds the first horizontal layout nested directly in the layout of widget_Container; items that
// are widgets or spacers give a null layout() and are passed over. Returns null when there is
// none. The box must have a widget_Container with a layout, since both are used unchecked.
QHBoxLayout *buttonRow(QWidget *box)
{
    QLayout *content = box->findChild<QWidget *>("widget_Container")->layout();
    for (int i = 0; i < content->count(); ++i)
        if (auto *row = qobject_cast<QHBoxLayout *>(content->itemAt(i)->layout()))
            return row;
    return nullptr;
}

// The row as "s" for a stretch and "OK" / "Cancel" for the buttons, left to right.
QString describeRow(QHBoxLayout *row)
{
    QStringList items;
    // A null row skips the loop and gives an empty string, the same as a row without items.
    for (int i = 0; row && i < row->count(); ++i) {
        QLayoutItem *item = row->itemAt(i);
        if (item->spacerItem())
            items << "s";
        else if (item->widget() && item->widget()->objectName() == "pushButton_OK")
            items << "OK";
        else if (item->widget() && item->widget()->objectName() == "pushButton_Cancel")
            items << "Cancel";
        else
            items << "?";
    }
    return items.join(',');
}

// Answers a box the way a user would. The button an action names must exist in the box, so
// "cancel" only suits boxes that offer Cancel. Any other word, such as "escape", presses the
// Escape key.
void act(QWidget *box, const QString &action)
{
    if (action == "ok")
        QTest::mouseClick(box->findChild<QPushButton *>("pushButton_OK"), Qt::LeftButton);
    else if (action == "cancel")
        QTest::mouseClick(box->findChild<QPushButton *>("pushButton_Cancel"), Qt::LeftButton);
    else if (action == "close")
        QTest::mouseClick(box->findChild<QPushButton *>("btnMenu_Close"), Qt::LeftButton);
    else
        QTest::keyClick(box, Qt::Key_Escape);
}

// The text label is taken by position, as the first item of the container's layout. Returns null
// if that item is not a QLabel.
QLabel *contentLabel(QWidget *box)
{
    QLayout *content = box->findChild<QWidget *>("widget_Container")->layout();
    return qobject_cast<QLabel *>(content->itemAt(0)->widget());
}

// Answers for two source texts in the TQDialog context only. For everything else it returns a null
// string, which tells Qt that this translator has no entry, so a button looked up under another
// context would not turn Chinese.
class ChineseButtons : public QTranslator {
public:
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (qstrcmp(context, "TQDialog") != 0)
            return QString();
        if (qstrcmp(source, "Ensure") == 0)
            return QString::fromUtf8("确认");
        if (qstrcmp(source, "Cancel") == 0)
            return QString::fromUtf8("取消");
        return QString();
    }
    // A QTranslator without a loaded file reports itself empty. This one translates in code, so it
    // has to say that it holds translations.
    bool isEmpty() const override { return false; }
};

} // namespace

// Records the URLs handed to QDesktopServices in the order they arrive. The handler is registered
// by the slot's name as a string, so renaming open() means changing initTestCase() too, and the
// slot needs Q_OBJECT to be found.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};

// Qt Test runs the private slots, feeding those with a _data partner one row at a time. The static
// box functions block until answered, so a test first schedules a callback with WhenModalShows,
// then makes the call. The callback copies what it needs from the box and answers it; the
// comparisons follow once the call has returned.
class TestTQMessageBox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void results_data();
    void results();
    void buttonRows_data();
    void buttonRows();
    void nonBlockingBox();
    void logging_data();
    void logging();
    void links_data();
    void links();
    void webLinksOnly_data();
    void webLinksOnly();
    void look();
    void confirmDialog_data();
    void confirmDialog();
    void translatedInDialogContext();
    void readsWhole_data();
    void readsWhole();
    void longTextsWrapWithinTheScreen_data();
    void longTextsWrapWithinTheScreen();

private:
    // Shared by the link tests, which clear its list before they count. It stays registered as the
    // URL handler from initTestCase() to cleanupTestCase().
    LinkCatcher m_links;
};

void TestTQMessageBox::initTestCase()
{
    // Every scheme a text could name is caught here, so nothing reaches a real browser.
    for (const char *scheme : {"http", "https", "file", "ftp", "mailto", "javascript", "data"})
        QDesktopServices::setUrlHandler(scheme, &m_links, "open");
}

void TestTQMessageBox::cleanupTestCase()
{
    // Must name the same schemes as initTestCase(), or a handler stays registered after the tests.
    for (const char *scheme : {"http", "https", "file", "ftp", "mailto", "javascript", "data"})
        QDesktopServices::unsetUrlHandler(scheme);
}

void TestTQMessageBox::results_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expected");
    // Held as int so that the table columns work without making the box's flag type known to the
    // meta-type system; results() converts them back.
    const int ok = Box::Ok, cancel = Box::Cancel, both = Box::Ok | Box::Cancel;
    for (const char *f : {"warning", "critical", "information", "question"}) {
        QTest::addRow("%s, OK pressed", f) << f << both << "ok" << ok;
        QTest::addRow("%s, Cancel pressed", f) << f << both << "cancel" << cancel;
        // Closing gives Cancel even though the box offers only Ok, so callers can treat everything
        // but Ok as a refusal.
        QTest::addRow("%s, closed", f) << f << ok << "close" << cancel;
        QTest::addRow("%s, Escape", f) << f << ok << "escape" << cancel;
    }
    // With no buttons at all, the close button and Escape are still ways out, and both report
    // Cancel.
    QTest::newRow("no buttons, closed") << "information" << 0 << "close" << cancel;
    QTest::newRow("no buttons, Escape") << "warning" << 0 << "escape" << cancel;
    // showFunction() still passes Ok as the default here, a button this box does not have;
    // pressing Cancel must return Cancel all the same.
    QTest::newRow("Cancel only, pressed") << "question" << cancel << "cancel" << cancel;
}

void TestTQMessageBox::results()
{
    QFETCH(QString, function);
    QFETCH(int, buttons);
    QFETCH(QString, action);
    QFETCH(int, expected);
    // Has to come before the blocking call below, which would otherwise wait for an answer that
    // nobody gives.
    testsupport::WhenModalShows(this, [action](QWidget *box) { act(box, action); });
    const Box::TQStandarBtn result = showFunction(function)("Title", "Text", Box::TQStandarBtns(buttons));
    QCOMPARE(int(result), expected);
    // The box must be gone by the time the function returns, leaving no modal widget to block the
    // rest of the client.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestTQMessageBox::buttonRows_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QString>("row");
    QTest::newRow("Ok: at the right end") << "warning" << int(Box::Ok) << "s,OK";
    QTest::newRow("Cancel: centred") << "information" << int(Box::Cancel) << "s,Cancel,s";
    // Five items, joined in layout order: a stretch before, between and after the two buttons.
    QTest::newRow("both: spread") << "question" << int(Box::Ok | Box::Cancel) << "s,OK,s,Cancel,s";
    QTest::newRow("none") << "critical" << 0 << "";
    // Adding 0x800 to Ok must give the same row as Ok alone.
    QTest::newRow("other bits ignored") << "information" << (int(Box::Ok) | 0x800) << "s,OK";
}

void TestTQMessageBox::buttonRows()
{
    QFETCH(QString, function);
    QFETCH(int, buttons);
    QFETCH(QString, row);
    QString seen;
    QMargins contentMargins, rowMargins;
    QString title, text;
    // Only collects values, and the checks wait until the call returns. A failing QCOMPARE in here
    // would return from the lambda before act() and leave the box open, blocking the test. The
    // margins are read through r directly, so the row layout must exist even in the "none" case.
    testsupport::WhenModalShows(this, [&](QWidget *box) {
        QHBoxLayout *r = buttonRow(box);
        seen = describeRow(r);
        rowMargins = r->contentsMargins();
        contentMargins = box->findChild<QWidget *>("widget_Container")->layout()->contentsMargins();
        title = box->findChild<QLabel *>("label_Title")->text();
        text = contentLabel(box)->text();
        // Used because the close button is there for every button set, including none.
        act(box, "close");
    });
    showFunction(function)("A title", "A text", Box::TQStandarBtns(buttons));
    QCOMPARE(seen, row);
    QCOMPARE(title, QStringLiteral("A title"));
    QCOMPARE(text, QStringLiteral("A text"));
    // Left, top, right and bottom; the margins are the same for all four functions and every
    // button set in the table.
    QCOMPARE(contentMargins, QMargins(5, 25, 5, 2));
    QCOMPARE(rowMargins, QMargins(5, 2, 5, 20));
}

void TestTQMessageBox::nonBlockingBox()
{
    // Each pass waits for its box to be deleted, so the second search cannot find the box of the
    // first.
    for (bool modal : {false, true}) {
        QElapsedTimer clock;
        clock.start();
        Box::showNonBlocking(nullptr, "Saved", "Done", modal);
        QVERIFY(clock.elapsed() < 30000);   // returned without waiting for an answer (none comes)
        QPointer<QWidget> box;
        // The call is not used for a return value, so the box is looked up among the top-level
        // windows. The order of the conditions matters: contentLabel() dereferences
        // widget_Container, so it may only run on windows already known to have a label_Title.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->findChild<QLabel *>("label_Title") && contentLabel(w)->text() == "Done")
                box = w;
        QVERIFY(box);
        QCOMPARE(box->isModal(), modal);
        QCOMPARE(box->findChild<QLabel *>("label_Title")->text(), QStringLiteral("Saved"));
        // The single OK is centred here, unlike the "s,OK" row that warning gives for Ok alone.
        QCOMPARE(describeRow(buttonRow(box)), QStringLiteral("s,OK,s"));
        QTest::mouseClick(box->findChild<QPushButton *>("pushButton_OK"), Qt::LeftButton);
        // QTRY_VERIFY keeps the event loop running, which a deferred deletion needs, until the
        // QPointer turns null.
        QTRY_VERIFY(!box);   // deleted on close
    }
}

void TestTQMessageBox::logging_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<bool>("logged");
    QTest::newRow("warning") << "warning" << true;
    QTest::newRow("critical") << "critical" << true;
    QTest::newRow("information") << "information" << false;
    QTest::newRow("question") << "question" << false;
}

void TestTQMessageBox::logging()
{
    QFETCH(QString, function);
    QFETCH(bool, logged);
    // Installed before the box is shown and alive until the messages are read, because it collects
    // only while it exists.
    widgettest::MessageCatcher catcher;
    testsupport::WhenModalShows(this, [](QWidget *box) { act(box, "ok"); });
    showFunction(function)("Upload", "Server said \"no\"", Box::Ok);
    QStringList warnings;
    // Qt's own warnings, in categories starting with "qt.", can come from the platform and are
    // left out, so only the client's warnings count.
    for (const auto &m : catcher.messages)
        if (m.type == QtWarningMsg && !m.category.startsWith("qt."))
            warnings << m.text;
    // The expected line has title and text in quotes, with inner quotes escaped as QDebug does for
    // a QString: Server said "no" is logged as "Server said \"no\"". The exact list comparison
    // also fails if the message is logged twice.
    if (logged)
        QCOMPARE(warnings, QStringList{"\"Upload\" message: \"Server said \\\"no\\\"\""});
    else
        QCOMPARE(warnings, QStringList());
}

void TestTQMessageBox::links_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<bool>("opens");
    QTest::newRow("warning") << "warning" << true;
    QTest::newRow("critical") << "critical" << true;
    QTest::newRow("information") << "information" << false;
    QTest::newRow("question") << "question" << false;
}

void TestTQMessageBox::links()
{
    QFETCH(QString, function);
    QFETCH(bool, opens);
    m_links.opened.clear();
    // Emits the label's signal directly, so the test need not find the anchor's position on
    // screen. The file link is not in the text at all; it checks that the box filters what it is
    // given.
    testsupport::WhenModalShows(this, [](QWidget *box) {
        QLabel *label = contentLabel(box);
        emit label->linkActivated("https://example.org/help");
        emit label->linkActivated("file:///etc/passwd");
        act(box, "ok");
    });
    showFunction(function)("Help", "See <a href=\"https://example.org/help\">help</a>", Box::Ok);
    // Of the two activated links, warning and critical open just the https one; information and
    // question open neither.
    if (opens)
        QCOMPARE(m_links.opened, QList<QUrl>{QUrl("https://example.org/help")});
    else
        QCOMPARE(m_links.opened, QList<QUrl>());
}

void TestTQMessageBox::webLinksOnly_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opened");
    QTest::newRow("http") << "http://example.org/a?b=c" << true;
    // QUrl lower-cases the scheme when parsing, so the handler registered for "https" catches this
    // one.
    QTest::newRow("https, upper-case scheme") << "HTTPS://example.org/" << true;
    QTest::newRow("file") << "file:///home/teacher/.ssh/id_rsa" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("data") << "data:text/html,<b>x</b>" << false;
    QTest::newRow("ftp") << "ftp://example.org/x" << false;
    QTest::newRow("relative") << "help.html" << false;
    // Three slashes leave the host part empty, so the scheme alone is not enough for a link to be
    // opened.
    QTest::newRow("no host") << "http:///etc/passwd" << false;
}

void TestTQMessageBox::webLinksOnly()
{
    QFETCH(QString, link);
    QFETCH(bool, opened);
    m_links.opened.clear();
    // Takes the place of the message handler, so messages about refused links do not reach the
    // test output; nothing checks them.
    widgettest::MessageCatcher quiet;
    QCOMPARE(Box::OpenWebLink(link), opened);
    // Checked besides the return value: the file, javascript, data and ftp schemes have handlers
    // too, so opening one of them by mistake would be counted.
    QCOMPARE(m_links.opened.size(), opened ? 1 : 0);
}

void TestTQMessageBox::look()
{
    Box box;
    QLabel *label = contentLabel(&box);
    label->setText("Text");
    // Polishing applies the style sheet, so font and palette hold their final values although the
    // box is never shown.
    box.ensurePolished();
    label->ensurePolished();
    QCOMPARE(label->font().pixelSize(), 14);
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor("#333333"));
    QCOMPARE(label->alignment(), Qt::AlignCenter);
    QVERIFY(!label->wordWrap());

    TQConfirmDialog confirm("Exit", "Exit now?");
    // Found by object name; the confirm dialog's text has its own look, 15 px in grey 80 (#505050)
    // against 14 px in #333333.
    QLabel *confirmLabel = confirm.findChild<QLabel *>("content_label");
    QVERIFY(confirmLabel);
    confirm.ensurePolished();
    confirmLabel->ensurePolished();
    QCOMPARE(confirmLabel->font().pixelSize(), 15);
    QCOMPARE(confirmLabel->palette().color(QPalette::WindowText), QColor(80, 80, 80));
}

void TestTQMessageBox::confirmDialog_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expected");
    // The int that exec() returns: 1 for OK and 0 for every other way out, equal to QDialog's
    // Accepted and Rejected.
    QTest::newRow("OK") << "ok" << 1;
    QTest::newRow("Cancel") << "cancel" << 0;
    QTest::newRow("close button") << "close" << 0;
    QTest::newRow("Escape") << "escape" << 0;
}

void TestTQMessageBox::confirmDialog()
{
    QFETCH(QString, action);
    QFETCH(int, expected);
    TQConfirmDialog dialog("Restart", "Restart the client?");
    QCOMPARE(dialog.findChild<QLabel *>("label_Title")->text(), QStringLiteral("Restart"));
    QCOMPARE(dialog.findChild<QLabel *>("content_label")->text(), QStringLiteral("Restart the client?"));
    // The dialog is an object of this test, so its row can be checked before exec(); the static
    // functions show their box only inside the call.
    QHBoxLayout *row = buttonRow(&dialog);
    QCOMPARE(describeRow(row), QStringLiteral("s,OK,s,Cancel,s"));
    QCOMPARE(row->contentsMargins(), QMargins(5, 5, 5, 12));
    testsupport::WhenModalShows(this, [action](QWidget *box) { act(box, action); });
    QCOMPARE(dialog.exec(), expected);
}

void TestTQMessageBox::translatedInDialogContext()
{
    ChineseButtons translator;
    // Must be in place before the box is built below. Qt asks the most recently installed
    // translator first.
    QCoreApplication::installTranslator(&translator);
    QStringList texts;
    testsupport::WhenModalShows(this, [&texts](QWidget *box) {
        // Copies the texts while the box is open, since its buttons are not available after
        // question() returns.
        texts << box->findChild<QPushButton *>("pushButton_OK")->text()
              << box->findChild<QPushButton *>("pushButton_Cancel")->text();
        act(box, "ok");
    });
    Box::question(nullptr, "Q", "Sure?", Box::Ok | Box::Cancel, Box::Ok);
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(texts, (QStringList{QString::fromUtf8("确认"), QString::fromUtf8("取消")}));
}

// Boxes of every kind with the client's own texts, in English and Chinese: each text has its
// room and every picture loads.
void TestTQMessageBox::readsWhole_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // Two languages by four functions give eight rows. The texts are source strings, some of them
    // Chinese, which readsWhole() looks up for the language in use.
    for (const char *language : {"en", "zh_CN"}) {
        QTest::addRow("%s, information", language) << language << "information" << "Tips" << "tq100 client is running";
        QTest::addRow("%s, question", language) << language << "question" << "Tips"
                                                << "Finishing class is requesting";
        QTest::addRow("%s, warning", language) << language << "warning" << QString::fromUtf8("错误")
                                               << QString::fromUtf8("当前操作系统不支持，请升级到更新的系统版本后再使用本客户端。");
        QTest::addRow("%s, critical", language) << language << "critical" << "Tips"
                                                << "The release notes are not available.";
    }
}
void TestTQMessageBox::readsWhole()
{
    QFETCH(QString, language);
    QFETCH(QString, function);
    QFETCH(QString, title);
    QFETCH(QString, text);
    // Kept as a local so that the language stays in force until the box has been checked.
    const screencheck::Language translation(language);
    QVERIFY(translation.loaded());
    screencheck::PictureWarnings warnings;
    QStringList findings;
    // Without this flag a callback that never ran would leave findings empty and pass the test.
    bool seen = false;
    const QString name = QStringLiteral("messagebox-%1-%2").arg(language, function);
    testsupport::WhenModalShows(this, [&](QWidget *box) {
        seen = true;
        // Problems are added to findings instead of failing here, so act() is always reached and
        // the box closes.
        if (!testsupport::WaitForExposed(box))
            findings << name + ": the box was never drawn";
        findings += screencheck::checkAndKeep(box, name, warnings);
        act(box, "ok");
    });
    // Looked up in the QObject context; a text without a translation comes back unchanged. All
    // four functions get both buttons, so both button texts are checked as well.
    showFunction(function)(QCoreApplication::translate("QObject", title.toUtf8().constData()),
                           QCoreApplication::translate("QObject", text.toUtf8().constData()), Box::Ok | Box::Cancel);
    QVERIFY(seen);
    QVERIFY2(findings.isEmpty(), qPrintable(findings.join('\n')));
}

// A text too long for one line of the screen wraps, so the box stays inside the screen's free area
// with the whole text in sight; a short one keeps its one line.
void TestTQMessageBox::longTextsWrapWithinTheScreen_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wraps");
    // 73 characters, so six repeats make 438. The Chinese sentence has 26, and eight repeats make
    // 208, about 2900 px at the 14 px size checked in look(). It has no spaces, so it must break
    // between characters. The long rows rely on a screen narrower than that.
    const QString sentence = QStringLiteral("The classroom server cannot be reached; check the network and try again. ");
    QTest::newRow("short") << QStringLiteral("tq100 client is running") << false;
    QTest::newRow("long, latin") << sentence.repeated(6) << true;
    QTest::newRow("long, han") << QString::fromUtf8("无法连接到课堂服务器，请检查网络连接后重新进入课堂。").repeated(8) << true;
}
void TestTQMessageBox::longTextsWrapWithinTheScreen()
{
    QFETCH(QString, text);
    QFETCH(bool, wraps);
    // The screen without areas taken by things such as a task bar.
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    QStringList findings;
    bool seen = false;
    testsupport::WhenModalShows(this, [&](QWidget *box) {
        seen = true;
        QLabel *label = contentLabel(box);
        if (!testsupport::WaitForExposed(box) || !label) {
            findings << "the box was never drawn";
        } else {
            if (label->wordWrap() != wraps)
                findings << QStringLiteral("wraps: %1").arg(label->wordWrap());
            if (box->width() > free.width())
                findings << QStringLiteral("%1 px wide on a screen of %2").arg(box->width()).arg(free.width());
            // heightForWidth() is the height the wrapped text needs at the label's present width;
            // a lower label would cut off lines.
            if (wraps && label->height() < label->heightForWidth(label->width()))
                findings << QStringLiteral("%1 px high for %2 of text").arg(label->height()).arg(label->heightForWidth(label->width()));
            // An unwrapped label narrower than its size hint would cut the line short.
            if (!wraps && label->width() < label->sizeHint().width())
                findings << QStringLiteral("%1 px wide for %2 of text").arg(label->width()).arg(label->sizeHint().width());
        }
        act(box, "ok");
    });
    Box::information(nullptr, "Tips", text, Box::Ok);
    QVERIFY(seen);
    QVERIFY2(findings.isEmpty(), qPrintable(findings.join('\n')));
}

// Supplies main(). The .moc include after it is needed because classes with Q_OBJECT are defined
// in this .cpp.
VOREN_WIDGET_TEST_MAIN(TestTQMessageBox)
#include "tst_tqmessagebox.moc"
