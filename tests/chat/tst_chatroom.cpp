// The chat room on its real page (QtWebKit under Xvfb) without a server: rows made from records,
// time rows, trimming, action links, hostile records read back from the DOM, the input limit,
// the emotion picker, flower notices, the announcement bar and editor.
#include "chattest.h"

#include <apitestconfig.h>
#include <screencheck.h>
#include <testsupport.h>
#include <windowwait.h>
#include <xinput.h>

#include <api/sharedholders.h>
#include <chat/annoucementeditdialog.h>
#include <chat/annoucementpanel.h>
#include <chat/chathtml.h>
#include <chat/emotionhelper.h>
#include <chat/tqchatedit.h>
#include <chat/tqemotiontable.h>
#include <platform/fonts.h>
#include <vorenresources.h>
#include <widgets/tqbubbletip.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QScreen>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextEdit>
#include <QWindow>
#include <QWebView>

#include <cmath>

using namespace chattest;

namespace {

// Builds a new TQChatRoom for each test, waits until its page can run scripts, and drives it with
// message records, with widget events and with real input on the X server. Results are read from
// the page's DOM through the chattest helpers and from child widgets found by object name, so
// element ids and object names are part of what is tested. Rows may reach the page after
// AddMessage returns, so DOM checks poll, while MessageCount is read at once. No channel client is
// set, so nothing typed here can be sent. The announcement bar and counter tests make their own
// widgets and use the room only as a running environment.
constexpr uint T0 = 1765000000;   // a fixed moment

// st ends up in the row's element id, so record 5 is found as st5. A type of 2 gives another
// user's row and 1 the teacher's own. The defaults describe one student, so tests name just what
// they care about.
MessageRecord Text(int st, int type, uint time, const QString &message, const QString &name = "Anna", int uid = 30005,
                   int token = 0x10, int deviceType = 20)
{
    MessageRecord record;
    record.st = st;
    record.type = type;
    record.time = time;
    record.message = message;
    record.name = name;
    record.uidToken = UidToken(uid, token);
    // A relative path, so the room has to put the image host in front of it; rows() checks the
    // joined address.
    record.thumb = "avatar/" + QString::number(uid) + ".png";
    record.deviceType = deviceType;
    return record;
}

// st keeps its default, which shows in the page as the id sys_st0.
MessageRecord System(const QString &message)
{
    MessageRecord record;
    record.type = 0;
    record.message = message;
    record.time = T0;
    return record;
}

} // namespace

class TestChatRoom : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void pageLoadsEmpty();
    void scriptCallCarriesTheTextUnchanged_data();
    void scriptCallCarriesTheTextUnchanged();
    void actionLinks_data();
    void actionLinks();
    void timeRows_data();
    void timeRows();
    void timeRowStandsBeforeTheBatch();
    void rows();
    void hostileRecordsShowAsText();
    void trimKeepsTheLast190Nodes();
    void longChatKeepsItsSize();
    void onlyOurOwnLinksAct();
    void pageRefusesNavigationAndWindows();
    void inputLimit();
    void textTheChannelCannotTakeStays();
    void emotionPicker();
    void typingGoesOnAfterEachPick();
    void notSentTipStaysOnScreen();
    void textsReadOnTheirBackground();
    void chatEditSendsOnReturn();
    void flowerNotices();
    void bubblesBreakBetweenWords();
    void annoucementCounter_data();
    void annoucementCounter();
    void editorLocksItsButton();
    void barCollapsedLine();
    void barCollapsedLineOfAHugeText_data();
    void barCollapsedLineOfAHugeText();
    void barExpandsAndCollapses();
    void barFlattensTallTexts();

private:
    // Members are destroyed in reverse order, so a room still alive at the end goes before the
    // ini.
    std::unique_ptr<TempGlobalIni> m_ini;
    std::unique_ptr<TQChatRoom> m_room;
};

void TestChatRoom::initTestCase()
{
    InitVorenResources();
    InstallFontSubstitutions();
    m_ini = std::make_unique<TempGlobalIni>();
    // A loopback address: avatar requests stay on this machine, and the tests read the src
    // attribute rather than a loaded picture.
    m_ini->set("UserData", "imageUrl", "http://127.0.0.1:1/img");
    // Without a client the room cannot send, which the tests of the not-sent notice depend on.
    SetWebsocketClient(nullptr);
}

void TestChatRoom::init()
{
    m_room = chattest::MakeRoom();
    // A fixed size, because the wrapping of bubbles and the width of the announcement editor
    // follow from it.
    m_room->resize(335, 600);
    m_room->show();
    QVERIFY(testsupport::WaitForExposed(m_room.get()));
    // The page loads on its own time; a script run before its functions exist would do nothing, so
    // no test starts until they do.
    QTRY_VERIFY_WITH_TIMEOUT(PageReady(*m_room), 10000);
}

void TestChatRoom::cleanup() { m_room.reset(); }

void TestChatRoom::pageLoadsEmpty()
{
    // childNodes counts text nodes too. Until trimming removes this one, NodeCount is one more
    // than MessageCount.
    QCOMPARE(NodeCount(*m_room), 1);   // the template's line break and tab
    QCOMPARE(m_room->MessageCount(), 0);
    auto *groupTalk = m_room->findChild<QPushButton *>("pushButton_group_talk");
    QCOMPARE(groupTalk->property("status").toString(), QString("enabled"));
    QCOMPARE(groupTalk->toolTip(), QString("collective silence"));
    QCOMPARE(m_room->findChild<QPushButton *>("pushButton")->text(), QString("Send"));
    QVERIFY(!m_room->IsEmotionMenuShown());
}

void TestChatRoom::scriptCallCarriesTheTextUnchanged_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quote") << "a\"b";
    QTest::newRow("backslash") << "a\\b\\";
    QTest::newRow("carriage return") << "a\rb\n";
    QTest::newRow("line separators") << QString("a") + QChar(0x2028) + "b" + QChar(0x2029);
    // This text tries to close the literal and the call and then run a statement of its own. If
    // the escaping failed, window.canary would be set.
    QTest::newRow("end of a call") << "\"); window.canary = 1; (\"";
    QTest::newRow("chinese") << QString::fromUtf8("中文");
}

// Evaluated by the page's engine, the call hands the function exactly the text.
void TestChatRoom::scriptCallCarriesTheTextUnchanged()
{
    QFETCH(QString, text);
    // Installs a function that keeps its argument, so what the engine received can be read back
    // and compared.
    Eval(*m_room, "window.got = null; window.take = function (s) { window.got = s; };");
    Eval(*m_room, chattest::ScriptCall("take", text));
    QCOMPARE(Eval(*m_room, "window.got").toString(), text);
    QVERIFY(!CanaryTouched(*m_room));
}

void TestChatRoom::actionLinks_data()
{
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<int>("uid");
    QTest::addColumn<int>("token");
    QTest::addColumn<int>("st");
    QTest::addColumn<QString>("link");
    // The token is hexadecimal in the channel's text but decimal in the link: 0xff is written as
    // 255, and 0x0a1f3 in the next row as 41459.
    QTest::newRow("menu, hexadecimal ff") << "menu" << 7 << 0xff << 12 << "voren://chat?cmd=menu&id=7&token=255&st=12";
    QTest::newRow("empty command") << "" << 30001 << 0x0a1f3 << 5 << "voren://chat?cmd=&id=30001&token=41459&st=5";
    QTest::newRow("del") << "del" << 1 << 0 << 0 << "voren://chat?cmd=del&id=1&token=0&st=0";
}

void TestChatRoom::actionLinks()
{
    QFETCH(QString, cmd);
    QFETCH(int, uid);
    QFETCH(int, token);
    QFETCH(int, st);
    QFETCH(QString, link);
    MessageRecord record = Text(st, 2, T0, "x", "n", uid, token);
    QCOMPARE(m_room->CreateUrl(cmd, record), link);
    MessageRecord read;
    // Set beforehand to show that ResolveUrl fills in the user and st and leaves the other members
    // of the record alone.
    read.message = "kept";
    QCOMPARE(m_room->ResolveUrl(QUrl(link), read), cmd);
    QCOMPARE(read.uidToken, UidToken(uid, token));
    QCOMPARE(read.st, st);
    QCOMPARE(read.message, QString("kept"));   // nothing else is touched

    MessageRecord missing;
    // An id that is no number and a missing token or st all read as 0, and a missing command as an
    // empty string.
    QCOMPARE(m_room->ResolveUrl(QUrl("voren://chat?id=x"), missing), QString());
    QCOMPARE(missing.uidToken, UidToken(0, 0));
    QCOMPARE(missing.st, 0);
}

void TestChatRoom::timeRows_data()
{
    QTest::addColumn<int>("gap");
    QTest::addColumn<bool>("timeRow");
    // The limit itself gets no time row: the gap has to be greater than 180 seconds.
    QTest::newRow("180 s: none") << 180 << false;
    QTest::newRow("181 s: one") << 181 << true;
}

void TestChatRoom::timeRows()
{
    QFETCH(int, gap);
    QFETCH(bool, timeRow);
    m_room->AddMessage({Text(1, 2, T0, "first")});
    // The first text has no earlier one to measure a gap from, and it gets a time row as well.
    // That row counts as a message.
    QCOMPARE(m_room->MessageCount(), 2);   // the text and its time row
    QTRY_COMPARE(RowIds(*m_room), (QStringList{"sys_st1", "st1"}));
    // Formatted in local time, as the page shows it, so the test does not depend on the machine's
    // time zone.
    const QString shown = QDateTime::fromSecsSinceEpoch(T0).toString("hh:mm:ss");
    QCOMPARE(TextOf(*m_room, "#sys_st1"), shown);

    // Type 1 after type 2: the gap is measured between neighbouring texts, whoever wrote them.
    m_room->AddMessage({Text(2, 1, T0 + uint(gap), "second")});
    const QStringList expected = timeRow ? QStringList{"sys_st1", "st1", "sys_st2", "st2"}
                                         : QStringList{"sys_st1", "st1", "st2"};
    QTRY_COMPARE(RowIds(*m_room), expected);
    QCOMPARE(m_room->MessageCount(), timeRow ? 4 : 3);
}

// The time row of a batch comes first, wherever the record that called for it stands.
void TestChatRoom::timeRowStandsBeforeTheBatch()
{
    // The time row takes its id from the text with st 9 that called for it, yet stands before the
    // system line as well.
    m_room->AddMessage({System("<b>hello</b>"), Text(9, 2, T0, "text")});
    QTRY_COMPARE(RowIds(*m_room), (QStringList{"sys_st9", "sys_st0", "st9"}));
    QCOMPARE(TextOf(*m_room, "#sys_st0 b"), QString("hello"));   // system lines are the client's own markup
}

void TestChatRoom::rows()
{
    // Three records at the same moment need one time row between them, which makes four rows.
    // Device type 10 is drawn with the pc icon, 5 stands for an unknown device, and the third
    // record is the teacher's own.
    m_room->AddMessage({Text(1, 2, T0, QString::fromUtf8("第一行\n第二行/:00"), QString::fromUtf8("王小明"), 30001, 0xa1f3, 10),
                        Text(2, 2, T0, "x", "Bob", 30006, 1, 5),
                        Text(3, 1, T0, "mine", "Teacher", 10001, 0x6f1d0)});
    QTRY_COMPARE(RowIds(*m_room).size(), 4);
    // Another user's row: name, platform icon 15 wide, hand and delete links, avatar from the host.
    QCOMPARE(TextOf(*m_room, "#st1 .chat-main table td"), QString::fromUtf8("王小明"));
    QCOMPARE(Eval(*m_room, "document.querySelector('#st1 .chat-main table img').getAttribute('src')").toString(),
             QString("qrc:/student-tree-view/tq_lecture/student-tree-view/pc.png"));
    QCOMPARE(Eval(*m_room, "document.querySelector('#st1 .chat-main table img').getAttribute('width')").toString(), QString("15"));
    // The hand itself carries no link, its parent does; 0xa1f3 appears in the address as 41459.
    QCOMPARE(Eval(*m_room, "document.querySelector('#st1 .hand').parentNode.getAttribute('href')").toString(),
             QString("voren://chat?cmd=zan&id=30001&token=41459&st=1"));
    QCOMPARE(Eval(*m_room, "document.querySelector('#st1 .del-icon').getAttribute('href')").toString(),
             QString("voren://chat?cmd=del&id=30001&token=41459&st=1"));
    QCOMPARE(Eval(*m_room, "document.querySelector('#st1 .user-face a').getAttribute('href')").toString(),
             QString("voren://chat?cmd=menu&id=30001&token=41459&st=1"));
    QCOMPARE(Eval(*m_room, "document.querySelector('#st1 .user-face img').getAttribute('src')").toString(),
             QString("http://127.0.0.1:1/img/avatar/30001.png"));
    // Two lines and an emotion picture.
    QCOMPARE(Eval(*m_room, "document.getElementById('1').getElementsByTagName('br').length").toInt(), 1);
    // The element holding the message text has the bare number as its id, here 1, next to the
    // row's own st1.
    QCOMPARE(Eval(*m_room, "document.getElementById('1').getElementsByTagName('img')[0].getAttribute('src')").toString(),
             QString("qrc:/emoiton/emotion/00.gif"));
    // A line break and a picture add nothing to textContent, so the two lines run together here.
    QCOMPARE(TextOf(*m_room, "#st1 .chat-item-c"), QString::fromUtf8("第一行第二行"));
    // An unknown device shows no icon, 0 wide.
    QCOMPARE(Eval(*m_room, "document.querySelector('#st2 .chat-main table img').getAttribute('width')").toString(), QString("0"));
    // The teacher's own row: no hand link, an empty command on the avatar.
    QVERIFY(Exists(*m_room, "li.chat-self-item#st3"));
    QVERIFY(!Exists(*m_room, "#st3 .hand"));
    QCOMPARE(Eval(*m_room, "document.querySelector('#st3 .user-face a').getAttribute('href')").toString(),
             QString("voren://chat?cmd=&id=10001&token=455120&st=3"));
    // A type the page does not know is text outside any row.
    m_room->AddMessage({Text(4, 7, T0, "x")});
    // Polled on the list's whole text, because such a record gives no element with an id to wait
    // for.
    QTRY_VERIFY(Eval(*m_room, "document.getElementById('message-list').textContent").toString().contains("Unknown message type"));
}

// Texts, names and avatar values from the channel show as text, the batch around them appears,
// and none of their scripts runs.
void TestChatRoom::hostileRecordsShowAsText()
{
    // The texts aim at different layers: quotes, backslashes and the closed call at the script
    // literal, tags at the HTML parser, and percent signs at QString::arg, which would replace
    // markers inside a text put in by an earlier call.
    const QStringList texts{"\"quoted\" and 'single'",
                            "back\\slash\\",
                            "carriage\rreturn",
                            "</li></ul><li id=st99>forged",
                            "<img src=x onerror=\"window.canary=1\">",
                            "<script>window.canary=2</script>",
                            QString("line") + QChar(0x2028) + "sep",
                            "%1 %2 %8 placeholders",
                            "\"); window.canary = 3; (\""};
    QVector<MessageRecord> batch{Text(1, 2, T0, "before")};
    // Numbering from 10 gives texts[i] the row st(10 + i). With nine texts the hostile name gets
    // st19, the teacher's own text st20 and the closing record st21, which is why the checks below
    // use 10 and 11 plus the size.
    int st = 10;
    for (const QString &text : texts)
        batch << Text(st++, 2, T0, text);
    MessageRecord name = Text(st++, 2, T0, "from a name", "<img src=x onerror=window.canary=4>\"'</td>");
    // Tries to end a single-quoted src attribute and add an event handler behind it.
    name.thumb = "x' onerror='window.canary=5";
    batch << name;
    // The teacher's own text comes back already escaped, as the input box sent it, so it has to be
    // unescaped once before it is escaped for the page. Treated like a student's text, it would
    // show its entities.
    MessageRecord avatar = Text(st++, 1, T0, "&lt;b&gt;mine&lt;/b&gt; &amp;amp;", "Teacher");
    avatar.thumb = "javascript:window.canary=6";
    batch << avatar;
    batch << Text(st, 2, T0, "after");
    m_room->AddMessage(batch);

    // st now belongs to the last record. Its row shows that no text in the middle broke the script
    // call that carries the batch.
    QTRY_VERIFY_WITH_TIMEOUT(Exists(*m_room, QString("#st%1").arg(st)), 5000);
    QCOMPARE(TextOf(*m_room, "#st1 .chat-item-c"), QString("before"));
    QCOMPARE(TextOf(*m_room, QString("#st%1 .chat-item-c").arg(st)), QString("after"));
    for (int i = 0; i < texts.size(); ++i) {
        QString expected = texts[i];
        expected.replace('\r', '\n');   // the HTML parser normalises line ends
        QCOMPARE(TextOf(*m_room, QString("#st%1 .chat-item-c").arg(10 + i)), expected);
    }
    // The forged list item would be an element with this id if its closing tags had reached the
    // parser as markup.
    QVERIFY(!Exists(*m_room, "#st99"));
    QCOMPARE(TextOf(*m_room, QString("#st%1 .chat-main table td").arg(10 + texts.size())),
             QString("<img src=x onerror=window.canary=4>\"'</td>"));
    // The teacher's own text came back escaped once: it reads as typed.
    QCOMPARE(TextOf(*m_room, QString("#st%1 .chat-item-c").arg(11 + texts.size())), QString("<b>mine</b> &amp;"));
    // A script address is no picture source, so the default avatar takes its place.
    QCOMPARE(Eval(*m_room, QString("document.querySelector('#st%1 .user-face img').getAttribute('src')").arg(11 + texts.size()))
                 .toString(),
             chathtml::DefaultAvatar);
    QCOMPARE(RowIds(*m_room).size(), 1 + batch.size());   // every record a row, and the time row
    // Checked last, after the rows have been read, so a script that started along the way has left
    // its mark.
    QVERIFY(!CanaryTouched(*m_room));
}

void TestChatRoom::trimKeepsTheLast190Nodes()
{
    QVector<MessageRecord> first;
    for (int st = 1; st <= 199; ++st)
        first << Text(st, 2, T0, QString::number(st));
    m_room->AddMessage(first);
    QCOMPARE(m_room->MessageCount(), 200);   // 199 texts and a time row: not above 200 yet
    // One node more than the messages, for the template's text node.
    QTRY_COMPARE(NodeCount(*m_room), 201);
    m_room->AddMessage({Text(200, 2, T0, "200")});
    // The new text makes 201 messages, one above the limit, and the list is cut back to 190 rather
    // than to 200. So trimming does not happen again with each following message.
    QCOMPARE(m_room->MessageCount(), 190);
    QTRY_COMPARE(NodeCount(*m_room), 190);
    const QStringList ids = RowIds(*m_room);
    // Before the cut the page holds the template's text node, the time row and st1 to st200, 202
    // nodes in all. Dropping the first 12 removes both of the former and st1 to st10, so st11
    // leads.
    QCOMPARE(ids.first(), QString("st11"));
    QCOMPARE(ids.last(), QString("st200"));
}

// A busy lesson's chat, one entry at a time as the channel brings them: once the page holds its
// last rows, more entries must not make the process bigger.
void TestChatRoom::longChatKeepsItsSize()
{
    if (testsupport::UnderAddressSanitizer)
        QSKIP("the sanitizer's quarantine keeps freed memory resident");
    const QStringList names{"Anna", "Bert", "Chen Li"};
    int st = 0;
    // Entries are one second apart, so they bring no time rows after the first. Counting st on
    // across both calls keeps the ids distinct.
    auto chat = [&](int entries) {
        for (int i = 0; i < entries; ++i) {
            ++st;
            m_room->AddMessage({Text(st, 2, T0 + uint(st), QString("round %1, a question from %2").arg(st / 3).arg(names[st % 3]),
                                     names[st % 3], 30001 + st % 3)});
            QCoreApplication::processEvents();   // painted as it comes, as in a lesson
        }
    };
    // A thousand entries go well past the trimming limit, so caches and the list have reached
    // their working size before the baseline is taken.
    chat(1000);
    const double warm = testsupport::residentMib();
    chat(3000);
    const double growth = testsupport::residentMib() - warm;
    qInfo("resident memory over 3,000 entries: %+.1f MiB", growth);
    // 4 MiB over 3,000 entries is about 1.4 KiB each, so keeping even a modest part of every row's
    // memory would fail.
    QVERIFY2(growth < 4.0, qPrintable(QString("grew %1 MiB").arg(growth)));
    // The extra one allows for the template's text node, which NodeCount includes.
    QVERIFY(NodeCount(*m_room) <= TQChatRoom::TrimAbove + 1);   // the page holds only its last rows
}

void TestChatRoom::onlyOurOwnLinksAct()
{
    m_room->AddMessage({Text(3, 2, T0, "three")});
    QTRY_VERIFY(Exists(*m_room, "#st3"));
    // Deleting hides the row by its style and leaves the element in the list, so the test looks at
    // display and not at whether the row exists.
    auto hidden = [this] { return Eval(*m_room, "document.getElementById('st3').style.display").toString() == "none"; };
    // This address has a foreign scheme and host, the next the right scheme with the wrong host.
    // Their queries are complete, so a check of the query alone would hide the row.
    m_room->LinkClicked(QUrl("https://evil.example/?cmd=del&id=1&token=1&st=3"));
    m_room->LinkClicked(QUrl("voren://other?cmd=del&id=1&token=1&st=3"));
    QVERIFY(!hidden());
    // The same link reported by some other page is not ours to act on.
    QWebPage other;
    connect(&other, &QWebPage::linkClicked, m_room.get(), &TQChatRoom::LinkClicked);
    emit other.linkClicked(QUrl("voren://chat?cmd=del&id=1&token=1&st=3"));
    QVERIFY(!hidden());
    // The same address, this time called directly, does hide the row. So the refusal before it
    // came from the page that emitted the signal and not from the link.
    m_room->LinkClicked(QUrl("voren://chat?cmd=del&id=1&token=1&st=3"));
    QTRY_VERIFY(hidden());
}

void TestChatRoom::pageRefusesNavigationAndWindows()
{
    const QUrl before = m_room->Page()->mainFrame()->url();
    // window.open returns null when no window is made, which the negation turns into true.
    QVERIFY(Eval(*m_room, "!window.open('http://127.0.0.1:1/')").toBool());
    Eval(*m_room, "window.location.href = 'http://127.0.0.1:1/'; document.title = 'still here';");
    QTest::qWait(200);   // a refused navigation leaves no trace to wait for
    QCOMPARE(m_room->Page()->mainFrame()->url(), before);
    // The template's functions and list are still there, so the document was not replaced even
    // though the address compares equal.
    QVERIFY(PageReady(*m_room));
}

void TestChatRoom::inputLimit()
{
    auto *edit = m_room->findChild<QTextEdit *>("textEdit");
    auto *send = m_room->findChild<QPushButton *>("pushButton");
    edit->setFocus();
    // A hundred characters of two bytes each are exactly at the limit and may still be sent.
    edit->insertPlainText(QString(100, QChar(0x4f60)));
    QVERIFY(send->isEnabled());
    QVERIFY(!edit->styleSheet().contains("#b30000"));
    // One more character crosses the limit: the button is disabled and the border turns red at
    // once, without an attempt to send.
    edit->insertPlainText(QString(QChar(0x597d)));
    QVERIFY(!send->isEnabled());
    QCOMPARE(edit->styleSheet(), QString("QTextEdit{border: 1px solid #b30000;}"));
    // Enter is refused too: nothing happens, not even the not-sent notice.
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(edit->toPlainText().size(), 101);
    // The notice is a child of the send button, so looking there shows whether a send was tried.
    QVERIFY(!send->findChild<TQBubbleTip *>());
    // Taking one character away has to undo both marks, the disabled button and the red border.
    edit->textCursor().deletePreviousChar();
    QVERIFY(send->isEnabled());
    QCOMPARE(edit->styleSheet(), QString("QTextEdit{border: 0px solid #666666;}"));
}

void TestChatRoom::textTheChannelCannotTakeStays()
{
    auto *edit = m_room->findChild<QTextEdit *>("textEdit");
    auto *send = m_room->findChild<QPushButton *>("pushButton");
    edit->setPlainText("hello class");
    send->click();
    // The text stays in the box when it cannot be sent, so the teacher loses nothing and can try
    // again.
    QCOMPARE(edit->toPlainText(), QString("hello class"));
    auto *tip = send->findChild<TQBubbleTip *>("notSentTip");
    QVERIFY(tip);
    QVERIFY(tip->text().contains("Not sent"));
    // Shift+Return takes the same way as the button.
    QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(edit->toPlainText(), QString("hello class"));
    // An empty text is not sent and tells nothing.
    qDeleteAll(send->findChildren<TQBubbleTip *>());
    // The notices of the first two attempts were deleted just before, so one found after this
    // click could come from the empty text alone.
    edit->clear();
    send->click();
    QVERIFY(!send->findChild<TQBubbleTip *>());
}

void TestChatRoom::emotionPicker()
{
    auto *button = m_room->findChild<QPushButton *>("pushButton_Emotion");
    // The click further down does not return until the picker closes, so the lambda runs inside it
    // and leaves its findings in these locals. A QVERIFY failing in the lambda would merely leave
    // the lambda, with the picker still open and the click still waiting.
    bool shownInside = false;
    int labels = 0;
    QRect menuGeometry, tableGeometry;
    QString lastHtml;
    // Looks at the open picker, picks the first emotion and closes it; checked once it is closed.
    QTimer::singleShot(0, this, [&] {
        testsupport::waitFor([] { return QApplication::activePopupWidget() != nullptr; }, 10000);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        shownInside = m_room->IsEmotionMenuShown();
        if (auto *table = menu->findChild<TQEmotionTable *>()) {
            // Geometry is read while the picker is open; after the close there would be no popup
            // left to measure.
            menuGeometry = menu->geometry();
            tableGeometry = QRect(table->mapToGlobal(QPoint(0, 0)), table->size());
            labels = table->findChildren<TQEmotionLabel *>().size();
            // Row 4, column 4 of five by five is index 4 * 5 + 4 = 24, which is code 0o.
            lastHtml = qobject_cast<TQEmotionLabel *>(table->cellWidget(4, 4))->Html();
            menu->grab().save(testsupport::artifactsDir() + "/chat_emotion_picker.png");
            QTest::mouseClick(table->cellWidget(0, 0), Qt::LeftButton);
        }
        // Closed by hand even if no table was found, because the waiting click below returns only
        // when the menu is gone.
        menu->close();
    });
    button->click();
    QVERIFY(shownInside);
    QVERIFY(!m_room->IsEmotionMenuShown());
    QCOMPARE(labels, 25);
    QCOMPARE(lastHtml, QString("<img src='qrc:/emoiton/emotion/0o.gif' />"));
    // The picker opened right above the button, left edges aligned, the table filling it.
    const QPoint corner = button->mapToGlobal(QPoint(0, 0));
    QCOMPARE(menuGeometry.left(), corner.x());
    // QRect::bottom() is the last row inside the rectangle, so the menu's last row of pixels lies
    // on the button's first.
    QCOMPARE(menuGeometry.bottom(), corner.y());
    QCOMPARE(tableGeometry, menuGeometry);
    auto *edit = m_room->findChild<QTextEdit *>("textEdit");
    // The box holds a picture, so its HTML is turned back into tags to see which emotion it is.
    QVERIFY(EmotionHelper::Instance()->HtmlToTags(edit->toHtml()).contains("/:00"));
    // The picked emotion shows as its picture in the input box, not as a broken one.
    const QStringList findings = screencheck::check(m_room.get());
    QVERIFY2(findings.filter("textEdit").isEmpty(), qPrintable(findings.join('\n')));
    const QVariant picture = edit->document()->resource(QTextDocument::ImageResource, QUrl("qrc:/emoiton/emotion/00.gif"));
    QVERIFY(picture.isValid());
}

// Real keys and clicks on the X server: each pick closes the picker and leaves the keyboard with
// the input, so what the teacher types next follows the picture, for one pick as for the next.
void TestChatRoom::typingGoesOnAfterEachPick()
{
    // Keys sent through the X server go to the window with the keyboard focus, so the room has to
    // be active before the first one.
    m_room->activateWindow();
    QTRY_VERIFY(m_room->isActiveWindow());
    auto *edit = m_room->findChild<QTextEdit *>("textEdit");
    auto *button = m_room->findChild<QPushButton *>("pushButton_Emotion");
    auto centre = [](QWidget *widget) { return widget->mapToGlobal(widget->rect().center()); };
    testsupport::ClickOnServer(centre(edit));
    QTRY_VERIFY(edit->hasFocus());
    testsupport::TypeOnServer({XK_a});
    QTRY_COMPARE(edit->toPlainText(), QString("a"));
    // toPlainText alone would not tell which picture stands where. The HTML is turned into tags
    // first and read through a second document, so a picture followed by b becomes /:00b.
    auto shownText = [&] {
        QTextDocument scratch;
        scratch.setHtml(EmotionHelper::Instance()->HtmlToTags(edit->toHtml()));
        return scratch.toPlainText();
    };
    // The expected text grows from pass to pass: the second starts from the a, the first picture
    // and the b that the first left behind.
    const struct {
        int column;
        KeySym key;
        QString expected;
    } picks[] = {{0, XK_b, "a/:00b"}, {1, XK_c, "a/:00b/:01c"}};
    for (const auto &pick : picks) {
        // The picker runs its own event loop: a timer inside it clicks the emotion once the picker
        // shows, and closes a picker that stays open after the pick, so the test goes on to report it.
        bool picked = false, stayedOpen = false;
        QElapsedTimer sincePick;
        QTimer poller;
        connect(&poller, &QTimer::timeout, this, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!picked) {
                TQEmotionTable *table = menu ? menu->findChild<TQEmotionTable *>() : nullptr;
                // A menu that is not yet exposed has no window on the server to take the click, so
                // the poller waits for its next turn.
                if (!table || !menu->windowHandle() || !menu->windowHandle()->isExposed())
                    return;
                testsupport::ClickOnServer(centre(table->cellWidget(0, pick.column)));
                // Set right after the click, so later turns of the timer do not pick a second
                // emotion and only watch for a picker that stays open.
                picked = true;
                sincePick.start();
            } else if (menu && sincePick.elapsed() > 3000) {
                stayedOpen = true;
                menu->close();
            }
        });
        poller.start(20);
        // The click goes to the X server and comes back as an event, so it is handled while the
        // next line waits, with the poller running by then.
        testsupport::ClickOnServer(centre(button));
        QTRY_VERIFY_WITH_TIMEOUT(picked, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget() && !m_room->IsEmotionMenuShown(), 10000);
        poller.stop();
        QVERIFY2(!stayedOpen, qPrintable("the picker stayed open after the pick before " + pick.expected));
        // No click into the input box comes before this key: that the keyboard returned there by
        // itself is what the pass checks.
        testsupport::TypeOnServer({pick.key});
        QTRY_COMPARE(shownText(), pick.expected);
        QVERIFY(edit->hasFocus());
    }
}

// The send button sits at the right of the chat; with the chat at the right edge of the screen the
// notice still lies whole on the screen, its arrow pointing at the button.
void TestChatRoom::notSentTipStaysOnScreen()
{
    const QRect screen = m_room->screen()->availableGeometry();
    // QRect::right() is the last column inside, hence the one added. On a screen 1920 wide
    // starting at 0, a window of 335 moves to 1585 and covers the columns 1585 to 1919.
    m_room->move(screen.right() + 1 - m_room->frameGeometry().width(), screen.top() + 200);
    // The window system carries out the move in its own time, so the position is polled before the
    // notice opens; its placement depends on it.
    QTRY_COMPARE(m_room->geometry().right(), screen.right());
    auto *edit = m_room->findChild<QTextEdit *>("textEdit");
    auto *send = m_room->findChild<QPushButton *>("pushButton");
    edit->setPlainText("hello class");
    send->click();
    auto *tip = send->findChild<TQBubbleTip *>("notSentTip");
    QVERIFY(tip);
    // The notice's position is read once it is really on the screen.
    QVERIFY(testsupport::WaitForExposed(tip));
    QVERIFY2(screen.contains(tip->frameGeometry()),
             qPrintable(QString("tip %1,%2 %3 x %4 on a screen %5 wide")
                            .arg(tip->x()).arg(tip->y()).arg(tip->width()).arg(tip->height()).arg(screen.width())));
    // One past the last row of the notice is the first row of the button, so the two touch without
    // overlapping.
    QCOMPARE(tip->geometry().bottom() + 1, send->mapToGlobal(QPoint(0, 0)).y());   // still right above it
    // The arrow (ArrowDepth wide, from ArrowDepth in) lies over the button.
    const int arrowLeft = tip->x() + tip->ArrowShift() + TQBubbleTip::ArrowDepth;
    const int buttonLeft = send->mapToGlobal(QPoint(0, 0)).x();
    QVERIFY2(arrowLeft >= buttonLeft && arrowLeft + TQBubbleTip::ArrowDepth <= buttonLeft + send->width(),
             qPrintable(QString("arrow at %1, button %2 to %3").arg(arrowLeft).arg(buttonLeft).arg(buttonLeft + send->width())));
    tip->grab().save(testsupport::artifactsDir() + "/chat_not_sent_tip.png");
}

// Every text of the chat, notices among them, stands out from what lies behind it (4.5 : 1).
void TestChatRoom::textsReadOnTheirBackground()
{
    m_room->AddMessage({System("The class has begun"), Text(1, 2, T0, "a question", QString::fromUtf8("王小明"), 30001),
                        Text(2, 1, T0, "an answer", "Teacher", 10001)});
    m_room->receivedFlower({{QString::fromUtf8("王小明"), 3}});
    QTRY_COMPARE(RowIds(*m_room).size(), 5);   // the time row, the notice, two texts, the flowers
    // Returns one line for each text node that is not blank: the text, its colour and the
    // background behind it, separated by bars. An element without a background of its own computes
    // to transparent, so solid() climbs to the first ancestor that paints one and falls back to
    // the body.
    const QString found = Eval(*m_room, QStringLiteral(
        "(function () {"
        "  function solid(e) {"
        "    for (; e && e.nodeType === 1; e = e.parentNode) {"
        "      var c = getComputedStyle(e).backgroundColor;"
        "      if (c && c !== 'transparent' && !/rgba\\(.*, 0\\)$/.test(c)) return c;"
        "    }"
        "    return getComputedStyle(document.body).backgroundColor;"
        "  }"
        "  var out = [], walker = document.createTreeWalker(document.getElementById('message-list'), NodeFilter.SHOW_TEXT, null, false), n;"
        "  while ((n = walker.nextNode())) {"
        "    if (!/\\S/.test(n.data)) continue;"
        "    var e = n.parentNode;"
        "    out.push(n.data.trim() + '|' + getComputedStyle(e).color + '|' + solid(e));"
        "  }"
        "  return out.join('\\n');"
        "})()")).toString();
    // Keeps digits and commas, so "rgb(179, 0, 0)" becomes 179,0,0. Fewer than three parts give an
    // invalid colour, which the loop reports instead of taking it for black.
    auto colour = [](const QString &css) {
        const QStringList parts = QString(css).remove(QRegularExpression("[^0-9,]")).split(',');
        return parts.size() >= 3 ? QColor(parts[0].toInt(), parts[1].toInt(), parts[2].toInt()) : QColor();
    };
    // Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted, with
    // green counting most.
    auto luminance = [](const QColor &c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const QStringList texts = found.split('\n', Qt::SkipEmptyParts);
    // Without a minimum, a walk that found no text would pass with nothing unreadable in it.
    QVERIFY2(texts.size() >= 6, qPrintable(found));
    QStringList unreadable;
    for (const QString &line : texts) {
        const QStringList parts = line.split('|');
        QCOMPARE(parts.size(), 3);
        const QColor text = colour(parts[1]), behind = colour(parts[2]);
        QVERIFY2(text.isValid() && behind.isValid(), qPrintable(line));
        const double a = luminance(text), b = luminance(behind);
        // The lighter colour goes on top, so the order of text and background does not matter.
        // White on black gives 1.05 / 0.05 = 21, the greatest ratio there is.
        const double ratio = (qMax(a, b) + 0.05) / (qMin(a, b) + 0.05);
        // Failing lines are gathered rather than checked one by one, so a run names all of them
        // with their ratios.
        if (ratio < 4.5)
            unreadable << QString("%1 (%2)").arg(line).arg(ratio, 0, 'f', 2);
    }
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join('\n')));
}

void TestChatRoom::chatEditSendsOnReturn()
{
    // An edit on its own, without a room: both Enter keys emit Send and put no line break into the
    // text. Clearing the box is left to whoever receives the signal.
    TQChatEdit edit(EmotionHelper::Instance());
    edit.show();
    QSignalSpy sends(&edit, &TQChatEdit::Send);
    QTest::keyClicks(&edit, "ab");
    QTest::keyClick(&edit, Qt::Key_Return);
    QTest::keyClick(&edit, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(sends.count(), 2);
    QCOMPARE(edit.toPlainText(), QString("ab"));
    // Inserted with single quotes, yet recognised below, because toHtml writes the markup anew
    // with double ones.
    edit.textCursor().insertHtml("<img src='qrc:/emoiton/emotion/01.gif' />");
    QVERIFY(EmotionHelper::Instance()->HtmlToTags(edit.toHtml()).contains("/:01"));
}

// A message wider than its bubble wraps between words: no word is split over two lines and no
// full stop stands alone on one.
void TestChatRoom::bubblesBreakBetweenWords()
{
    const QString message = QStringLiteral("Today we read chapter three of the reading book. Please open it.");
    m_room->AddMessage({Text(1, 2, T0, message)});
    QTRY_COMPARE(RowIds(*m_room).size(), 2);
    // For each word of the bubble's text: how many line boxes it spans.
    const QString spans = Eval(*m_room, QStringLiteral(
        "(function () {"
        "  var bubble = document.querySelector('#st1 .chat-item-c');"
        "  var walker = document.createTreeWalker(bubble, NodeFilter.SHOW_TEXT, null, false);"
        "  var out = [], lines = {}, node;"
        "  while ((node = walker.nextNode())) {"
        "    var re = /\\S+/g, m;"
        "    while ((m = re.exec(node.data))) {"
        "      var range = document.createRange();"
        "      range.setStart(node, m.index); range.setEnd(node, m.index + m[0].length);"
        "      var tops = {}, rects = range.getClientRects();"
        "      for (var i = 0; i < rects.length; ++i) if (rects[i].width > 0) tops[Math.round(rects[i].top)] = 1;"
        "      var top = Object.keys(tops);"
        "      out.push(m[0] + ':' + top.length);"
        "      if (top.length) lines[top[0]] = (lines[top[0]] || '') + m[0];"
        "    }"
        "  }"
        "  var lone = []; for (var k in lines) if (/^[.,!?]$/.test(lines[k])) lone.push(k);"
        "  return out.join(' ') + '|' + Object.keys(lines).length + '|' + lone.length;"
        "})()")).toString();
    const QStringList parts = spans.split('|');
    QCOMPARE(parts.size(), 3);
    // On a single line every word would pass, so the text must have wrapped for the test to mean
    // anything.
    QVERIFY2(parts.at(1).toInt() > 1, qPrintable(spans));   // it did wrap
    for (const QString &word : parts.at(0).split(' '))
        QVERIFY2(word.endsWith(":1"), qPrintable(spans));
    QCOMPARE(parts.at(2), QString("0"));
}

void TestChatRoom::flowerNotices()
{
    // The second name holds both a tag and a place marker: it must neither become markup nor have
    // its marker replaced by the count.
    m_room->receivedFlower({{QString::fromUtf8("王小明"), 3}, {"<b>%2</b>", 12}});
    // Flower notices bring no time row, and both carry the id sys_st0, so they are read by class
    // further down.
    QTRY_COMPARE(RowIds(*m_room), (QStringList{"sys_st0", "sys_st0"}));
    const QString texts = Eval(*m_room, "Array.prototype.map.call(document.querySelectorAll('.chat-tips'), "
                                        "function (e) { return e.textContent; }).join('|')")
                              .toString();
    const QStringList rows = texts.split('|');
    // A no-break space, U+00A0, joins the sign and the count, so the two cannot end up on
    // different lines.
    QVERIFY2(rows[0].contains(QString::fromUtf8("\"王小明\"送老师鲜花")) && rows[0].contains(QString::fromUtf8("×") + QChar(0xa0) + "3"),
             qPrintable(rows[0]));
    QVERIFY2(rows[1].contains(QString::fromUtf8("\"<b>%2</b>\"送老师鲜花")) && rows[1].contains(QString::fromUtf8("×") + QChar(0xa0) + "12"),
             qPrintable(rows[1]));
    QCOMPARE(Eval(*m_room, "document.querySelectorAll('.chat-tips b').length").toInt(), 0);
    const int count = m_room->MessageCount();
    // An empty list adds no row and does not change the count.
    m_room->receivedFlower({});
    QCOMPARE(m_room->MessageCount(), count);
    QCOMPARE(RowIds(*m_room).size(), 2);
}

void TestChatRoom::annoucementCounter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<bool>("saveEnabled");
    QTest::addColumn<bool>("red");
    QTest::newRow("empty") << "" << "0/100" << false << false;
    // The counter shows bytes halved and rounded up, so three bytes count as 2. The white-space
    // row has six bytes and shows 3, yet it cannot be saved.
    QTest::newRow("three bytes") << "abc" << "2/100" << true << false;
    QTest::newRow("100 characters") << QString(100, QChar(0x4f60)) << "100/100" << true << false;
    // The label takes rich text: over the limit the number itself is wrapped in a red font tag,
    // which is part of the text compared.
    QTest::newRow("101 characters") << QString(101, QChar(0x4f60)) << "<font color='#b30000'>101</font>/100" << false << true;
    QTest::newRow("white space only") << "  \n\t \n" << "3/100" << false << false;
}

void TestChatRoom::annoucementCounter()
{
    QFETCH(QString, text);
    QFETCH(QString, counter);
    QFETCH(bool, saveEnabled);
    QFETCH(bool, red);
    AnnoucementEditDialog editor(nullptr);
    editor.SetPlainText(text);
    QCOMPARE(editor.findChild<QLabel *>("label_count")->text(), counter);
    QCOMPARE(editor.findChild<QPushButton *>("pushButton_save")->isEnabled(), saveEnabled);
    QCOMPARE(editor.findChild<QPlainTextEdit *>("plainTextEdit")->styleSheet().contains("#b30000"), red);
}

void TestChatRoom::editorLocksItsButton()
{
    QPushButton opener("publish", m_room.get());
    // The editor is opened through a button's signal because ShowAnnouncementEditor works out
    // which button to lock from whoever called it.
    connect(&opener, &QPushButton::clicked, m_room.get(), &TQChatRoom::ShowAnnouncementEditor);
    opener.show();
    opener.click();
    auto *editor = m_room->findChild<AnnoucementEditDialog *>();
    QVERIFY(editor);
    QVERIFY(!opener.isEnabled());
    QCOMPARE(editor->width(), m_room->width() - 6);
    // The pointer turns null when the dialog is deleted, which may happen some time after the
    // click on cancel, so it is polled.
    const QPointer<AnnoucementEditDialog> alive(editor);
    editor->findChild<QPushButton *>("pushButton_cancel")->click();
    QTRY_VERIFY(!alive);
    // The button comes back once the dialog is gone; were it left locked, no second announcement
    // could be written.
    QVERIFY(opener.isEnabled());
    // Reached from something that is not a push button, it opens nothing.
    m_room->ShowAnnouncementEditor();
    QVERIFY(!m_room->findChild<AnnoucementEditDialog *>());
}

void TestChatRoom::barCollapsedLine()
{
    AnnoucementPanel bar;
    bar.resize(333, 41);
    bar.show();
    QVERIFY(testsupport::WaitForExposed(&bar));
    bar.SetText(QString::fromUtf8("【公告】短"));
    QCOMPARE(bar.CollapsedLine(), QString::fromUtf8("【公告】短"));   // fits: no dots
    bar.SetText(QString::fromUtf8("【公告】短\n第二行"));
    // The first line would fit by itself; the dots say that more lines follow.
    QCOMPARE(bar.CollapsedLine(), QString::fromUtf8("【公告】短..."));
    const QString tooLong(200, QChar(0x957f));
    bar.SetText(tooLong);
    const QString line = bar.CollapsedLine();
    // Here the dots come from the width. The bounds are loose because the exact cut depends on the
    // font.
    QVERIFY(line.endsWith("...") && line.size() < 60 && line.size() > 5);
    // Markup in an announcement is text in the collapsed view as in the expanded one.
    bar.SetText("<b>x</b>");
    QCOMPARE(bar.CollapsedLine(), QString("<b>x</b>"));
}

void TestChatRoom::barCollapsedLineOfAHugeText_data()
{
    QTest::addColumn<QString>("text");
    // Characters without width never fill the bar, so measuring alone would let any number of them
    // through; the cut needs a limit on the count too.
    QTest::newRow("20,000 zero-width spaces") << QString(20000, QChar(0x200b));
    QTest::newRow("200,000 zero-width spaces") << QString(200000, QChar(0x200b));
    QTest::newRow("100,000 wide characters") << QString(100000, QChar(0x957f));
    QTest::newRow("zero-width spaces, then a word") << QString(20000, QChar(0x200b)) + "word";
}

void TestChatRoom::barCollapsedLineOfAHugeText()
{
    QFETCH(QString, text);
    AnnoucementPanel bar;
    bar.resize(333, 41);
    bar.show();
    QVERIFY(testsupport::WaitForExposed(&bar));
    bar.SetText(text);
    const QString line = bar.CollapsedLine();
    // At most one character for each of the bar's 333 pixels, plus the three dots.
    QVERIFY2(line.endsWith("...") && line.size() > 3 && line.size() <= 333 + 3, qPrintable(QString::number(line.size())));
    // Without its dots the line must be an unchanged beginning of the text.
    QVERIFY(text.startsWith(line.chopped(3)));
    // the cut is searched for, not tried at every length: the work does not grow with the text
    QVERIFY2(bar.CollapsedMeasurements() <= 2 * 9 + 2, qPrintable(QString::number(bar.CollapsedMeasurements())));
    bar.repaint();
    QCOMPARE(bar.CollapsedLine(), line);   // painting asked for it again
    QVERIFY2(bar.CollapsedMeasurements() <= 2 * 9 + 2, qPrintable(QString::number(bar.CollapsedMeasurements())));
}

void TestChatRoom::barExpandsAndCollapses()
{
    AnnoucementPanel bar;
    bar.resize(333, 41);
    bar.show();
    QVERIFY(testsupport::WaitForExposed(&bar));
    // Jumps to the end of the running animation so the test need not wait for it. There may be
    // none, hence the check for null.
    auto finish = [&bar] {
        if (QPropertyAnimation *animation = bar.HeightAnimation())
            animation->setCurrentTime(animation->duration());   // the test drives the animation's time
    };
    finish();
    QTRY_COMPARE(bar.minimumHeight(), 30);
    bar.SetText(QString::fromUtf8("【公告】第一行\n第二行\n第三行"));
    auto *expand = bar.findChild<QPushButton *>("pushButton_expand");
    auto *collapse = bar.findChild<QPushButton *>("pushButton_collapse");
    auto *remove = bar.findChild<QPushButton *>("pushButton_remove");
    QVERIFY(expand->isVisible() && !collapse->isVisible() && !remove->isVisible());
    expand->click();
    QVERIFY(!bar.IsCollapsed());
    QVERIFY(bar.HeightAnimation());
    QCOMPARE(bar.HeightAnimation()->duration(), AnnoucementPanel::AnimationMs);
    QVERIFY(!expand->isVisible() && !collapse->isVisible());   // hidden while it runs
    finish();
    // Three lines need more than the 30 pixels of the collapsed bar. The height is polled, as it
    // may settle after the animation's end.
    QTRY_VERIFY(bar.minimumHeight() > 50);
    QTRY_VERIFY(collapse->isVisible() && remove->isVisible() && !expand->isVisible());
    // QRect::right() is the last column inside, so nine pixels lie free between the two buttons.
    QCOMPARE(remove->geometry().right() + 10, collapse->geometry().left());
    QSignalSpy deletes(&bar, &AnnoucementPanel::deleteRequest);
    remove->click();
    // The bar only asks for the deletion; it still holds its text and can be collapsed afterwards.
    QCOMPARE(deletes.count(), 1);
    collapse->click();
    finish();
    QTRY_COMPARE(bar.minimumHeight(), 30);
    QTRY_VERIFY(expand->isVisible());
}

void TestChatRoom::barFlattensTallTexts()
{
    AnnoucementPanel bar;
    bar.resize(333, 41);
    QStringList lines;
    // Thirty lines are too tall for the expanded bar, so the text loses its line breaks, while the
    // two lines further down keep theirs.
    for (int i = 0; i < 30; ++i)
        lines << QString::number(i);
    bar.SetText(lines.join('\n'));
    QVERIFY(!bar.Text().contains('\n'));
    bar.SetText("a\nb");
    QCOMPARE(bar.Text(), QString("a\nb"));
}

QTEST_MAIN(TestChatRoom)
#include "tst_chatroom.moc"
