// The chat room in a lesson against the stand-in server's real message channel: scripted students
// write (Chinese, emotions, line breaks, hostile texts and a hostile name), the teacher writes,
// deletes, thumbs up and switches the chat mode with real clicks on the page and the buttons, the
// announcement is saved, deleted and refused, and a long chat is trimmed. The room is kept as a
// screenshot.
#include "chattest.h"

#include "studentlisttest.h"

#include <chat/annoucementeditdialog.h>
#include <chat/annoucementpanel.h>
#include <chat/chathtml.h>
#include <chat/emotionhelper.h>
#include <chat/tqchatroom.h>
#include <classroom/channelprotocol.h>
#include <classroom/popmenu.h>

#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QTextEdit>
#include <QWebView>

#include <limits>

#include <xinput.h>   // X11 headers last: they define names Qt uses
#include <windowwait.h>

using namespace chattest;

namespace {

constexpr int Hostile = 30015;
constexpr int GreatestUid = std::numeric_limits<int>::max();   // a visitor of the fixtures
const QString FixtureAnnouncement = QString::fromUtf8("本节课请准备好草稿纸和直尺。");   // the lesson's, on the stand-in

// Id of the row whose text reads exactly `text`; empty when none.
QString RowWithText(TQChatRoom &room, const QString &text)
{
    return Eval(room, "window.rowWithText = function (t) {"
                      "  var rows = document.querySelectorAll('#message-list > li');"
                      "  for (var i = 0; i < rows.length; ++i) {"
                      "    var c = rows[i].querySelector('.chat-item-c');"
                      "    if (c && c.textContent === t) return rows[i].id;"
                      "  }"
                      "  return ''; };" +
                          chattest::ScriptCall("rowWithText", text))
        .toString();
}

// Global centre of the element `selector` inside row `id`, scrolled into view first.
QPoint CentreOf(TQChatRoom &room, const QString &id, const QString &selector)
{
    const QVariantList rect =
        Eval(room, QStringLiteral("(function () { var row = document.getElementById('%1'); row.scrollIntoView(false);"
                                  " var r = row.querySelector('%2').getBoundingClientRect();"
                                  " return [r.left, r.top, r.width, r.height]; })()")
                       .arg(id, selector))
            .toList();
    if (rect.size() != 4)
        return QPoint();
    auto *view = room.findChild<QWebView *>("webView");
    return view->mapToGlobal(QPoint(int(rect[0].toDouble() + rect[2].toDouble() / 2),
                                    int(rect[1].toDouble() + rect[3].toDouble() / 2)));
}

// The entries the channel pushed to a scripted student with code `type`.
QList<QJsonObject> ReceivedSignals(standin::ScriptedStudent *student, int type)
{
    QList<QJsonObject> found;
    for (const QJsonValue &value : student->received()) {
        const QJsonObject entry = value.toObject();
        if (entry.value("mt").toString() == "signal" && entry.value("ct").toInt() == type)
            found << entry;
    }
    return found;
}

} // namespace

class TestChatRoomE2e : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void studentTextsAppearAsRows();
    void hostileTextsAndNamesShowAsText();
    void teacherTextLeavesAsItsTag();
    void textTheWorkerCouldNotSendComesBack();
    void deleteIconHidesTheRowForEveryone();
    void handThumbsTheSenderUp();
    void avatarHoverOpensTheStudentMenu_data();
    void avatarHoverOpensTheStudentMenu();
    void chatModesChangeOnTheEcho();
    void announcementSavedAndSentToTheClass();
    void announcementDeleted();
    void announcementErrorsChangeNothing_data();
    void announcementErrorsChangeNothing();
    void refusedFlowersAddNoLine_data();
    void refusedFlowersAddNoLine();
    void aLongChatKeepsTheLast190Nodes();

private:
    QList<QJsonObject> framesOfType(int type) const;
    AnnoucementEditDialog *openEditor();
    bool saveAnnouncement(const QString &text);
    QString rowOf(standin::ScriptedStudent *student, const QString &text);

    StudentLesson m_lesson;
    std::unique_ptr<TQChatRoom> m_room;
    std::unique_ptr<QPushButton> m_publish;   // stands for the side panel's "发布公告"
    standin::ScriptedStudent *m_ming = nullptr;
    standin::ScriptedStudent *m_hua = nullptr;
    struct {
        QString rowIds;                    // the page's rows after the lesson's first text
        QString timeRow;                   // the text of the first time row, if any
        bool timeRowBeforeFirst = false;   // it stands before the first text's row
    } m_start;   // what the lesson's start put on the page
};

void TestChatRoomE2e::initTestCase()
{
    // The room is built before the lesson, as the lecture window builds it, and hooked once the
    // channel exists; hooking it twice must not double the rows.
    m_lesson.start();
    m_room = chattest::MakeRoom();
    m_room->ConnectWebsocketClient();
    m_room->ConnectWebsocketClient();
    m_room->setGeometry(100, 60, 335, 640);
    m_room->show();
    QVERIFY(testsupport::WaitForExposed(m_room.get()));
    // No announcement is read yet: no bar to delete one from.
    QVERIFY(!m_room->findChild<AnnoucementPanel *>("widget_announcement_panel")->isVisibleTo(m_room.get()));
    QTRY_VERIFY_WITH_TIMEOUT(PageReady(*m_room), 10000);
    m_lesson.loadRoster();
    m_publish = std::make_unique<QPushButton>(QString::fromUtf8("发布公告"));
    m_publish->setGeometry(100, 20, 335, 30);
    m_publish->show();
    connect(m_publish.get(), &QPushButton::clicked, m_room.get(), &TQChatRoom::ShowAnnouncementEditor);
    m_ming = m_lesson.online(30001, 41);
    m_hua = m_lesson.online(30002, 10);
    QVERIFY(m_ming && m_hua);
    QTRY_VERIFY_WITH_TIMEOUT(HeldWebsocketClient()->IsOpen(), 10000);
    // The lesson's first text: what the room put before it is kept for the case about rows,
    // whichever cases run and in whatever order (later texts come within the time rows' gap).
    const QString first = rowOf(m_ming, QString::fromUtf8("老师早"));
    QVERIFY(!first.isEmpty());
    const QStringList ids = RowIds(*m_room);
    const QStringList timeRows = ids.filter(QRegularExpression("^sys_st[1-9]"));
    m_start.rowIds = ids.join(',');
    if (!timeRows.isEmpty()) {
        m_start.timeRow = TextOf(*m_room, "#" + timeRows.first());
        m_start.timeRowBeforeFirst = ids.indexOf(timeRows.first()) < ids.indexOf(first);
    }
}

void TestChatRoomE2e::cleanupTestCase()
{
    m_publish.reset();
    m_room.reset();
    m_lesson.stop();
}

QList<QJsonObject> TestChatRoomE2e::framesOfType(int type) const
{
    QList<QJsonObject> frames;
    for (const QJsonObject &frame : m_lesson.teacherFrames())
        if (frame.value("type").toInt() == type)
            frames << frame;
    return frames;
}

// The editor of a click on "发布公告", once the previous one (deleted later) has gone.
AnnoucementEditDialog *TestChatRoomE2e::openEditor()
{
    if (!testsupport::waitFor([this] { return !m_room->findChild<AnnoucementEditDialog *>() && m_publish->isEnabled(); }, 10000))
        return nullptr;
    m_publish->click();
    return m_room->findChild<AnnoucementEditDialog *>();
}

// Saves `text` as the announcement through the editor; true once the room shows it and the class
// has heard of it.
bool TestChatRoomE2e::saveAnnouncement(const QString &text)
{
    const int before = ReceivedSignals(m_ming, 1030).size();
    AnnoucementEditDialog *editor = openEditor();
    if (!editor)
        return false;
    editor->SetPlainText(text);
    editor->findChild<QPushButton *>("pushButton_save")->click();
    return testsupport::waitFor([&] { return m_room->Annoucement() == text && ReceivedSignals(m_ming, 1030).size() == before + 1; },
                                10000);
}

// Id of the row of a text `student` writes now; empty when none comes.
QString TestChatRoomE2e::rowOf(standin::ScriptedStudent *student, const QString &text)
{
    student->chat(text);
    QString id;
    testsupport::waitFor([&] { return !(id = RowWithText(*m_room, text)).isEmpty(); }, 10000);
    return id;
}

void TestChatRoomE2e::studentTextsAppearAsRows()
{
    const QString text = QString::fromUtf8("老师好/:00\n第二行");
    m_ming->chat(text);
    m_hua->chat("/:2d");
    QString id;
    QTRY_VERIFY_WITH_TIMEOUT(!(id = RowWithText(*m_room, QString::fromUtf8("老师好第二行"))).isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(Exists(*m_room, "#message-list img[src=\"qrc:/emoiton/emotion/2d.gif\"]"), 10000);
    // One row per text, even though the room was hooked twice.
    QCOMPARE(Eval(*m_room, QString("document.querySelectorAll('#%1').length").arg(id)).toInt(), 1);
    QCOMPARE(TextOf(*m_room, "#" + id + " .chat-main table td"), QString::fromUtf8("王小明"));
    QCOMPARE(Eval(*m_room, QString("document.querySelector('#%1 .chat-main table img').getAttribute('src')").arg(id)).toString(),
             QString("qrc:/student-tree-view/tq_lecture/student-tree-view/android.png"));
    QCOMPARE(Eval(*m_room, QString("document.querySelectorAll('#%1 .chat-item-c br').length").arg(id)).toInt(), 1);
    QCOMPARE(Eval(*m_room, QString("document.querySelector('#%1 .chat-item-c img').getAttribute('src')").arg(id)).toString(),
             QString("qrc:/emoiton/emotion/00.gif"));
    const QString avatar =
        Eval(*m_room, QString("document.querySelector('#%1 .user-face img').getAttribute('src')").arg(id)).toString();
    QCOMPARE(avatar, m_lesson.server->baseUrl() + "/images/avatar/30001-small.png");
    // The lesson's first text (the program's start wrote it) got a time row.
    QVERIFY2(!m_start.timeRow.isEmpty(), qPrintable(m_start.rowIds));
    QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(m_start.timeRow).hasMatch());
    QVERIFY(m_start.timeRowBeforeFirst);
}

void TestChatRoomE2e::hostileTextsAndNamesShowAsText()
{
    standin::ScriptedStudent *eve = m_lesson.online(Hostile, 20);
    QVERIFY(eve);
    const QStringList texts{"before the hostile ones",
                            "\"quotes\" and 'single'",
                            "back\\slash",
                            "carriage\rreturn",
                            "</li></ul><li id=st9999>forged",
                            "<img src=x onerror=window.canary=1>",
                            "<script>window.canary=2</script>",
                            "\"); window.canary = 3; (\"",
                            "after the hostile ones"};
    for (const QString &text : texts)
        eve->chat(text);
    eve->sendFlowers(2);
    QTRY_VERIFY_WITH_TIMEOUT(!RowWithText(*m_room, "after the hostile ones").isEmpty(), 10000);
    for (QString text : texts) {
        text.replace('\r', '\n');   // the HTML parser normalises line ends
        const QString id = RowWithText(*m_room, text);
        QVERIFY2(!id.isEmpty(), qPrintable(text));
        // The row shows the name's first characters, as text.
        QString name = channelprotocol::BoundedText(PersonOf(Hostile).name, TQChatRoom::ShownNameChars);
        QCOMPARE(TextOf(*m_room, "#" + id + " .chat-main table td"), name.replace('\r', '\n'));
    }
    QVERIFY(!Exists(*m_room, "#st9999"));
    // The roster's line about the visitor and the flower notice carry the name as text too.
    auto tipsWith = [this](const QString &part) {
        return Eval(*m_room, "window.tipsWith = function (part) { var tips = document.querySelectorAll('.chat-tips');"
                             "  var n = 0; for (var i = 0; i < tips.length; ++i) n += tips[i].textContent.indexOf(part) >= 0;"
                             "  return n; };" +
                                 chattest::ScriptCall("tipsWith", part))
            .toInt();
    };
    // The roster's line comes through the roster's own batches, the flowers through the chat's: in
    // either order.
    QTRY_VERIFY_WITH_TIMEOUT(tipsWith(QString::fromUtf8("送老师鲜花")) >= 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(tipsWith("<img src=x onerror=window.canary=1>") >= 2, 10000);   // online line and flowers
    QCOMPARE(Eval(*m_room, "document.querySelectorAll('#message-list img[src=x], #message-list script').length").toInt(), 0);
    QVERIFY(!CanaryTouched(*m_room));
}

void TestChatRoomE2e::teacherTextLeavesAsItsTag()
{
    m_lesson.server->recorder().clear();
    auto *edit = m_room->findChild<QTextEdit *>("textEdit");
    edit->setFocus();
    QTest::keyClicks(edit, "a<b>\"&");
    m_room->InsertEmotion("<img src='qrc:/emoiton/emotion/00.gif' />");
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(framesOfType(1).size(), 1, 10000);
    const QJsonObject frame = framesOfType(1).first();
    QCOMPARE(frame.value("message_type").toString(), QString("text"));
    QCOMPARE(frame.value("content").toString(), QString("a&lt;b&gt;&quot;&amp;/:00"));
    QVERIFY(edit->toPlainText().isEmpty());
    // The server brings it back: the teacher's own row, as typed, with the picture.
    QString id;
    QTRY_VERIFY_WITH_TIMEOUT(!(id = RowWithText(*m_room, "a<b>\"&")).isEmpty(), 10000);
    QVERIFY(Exists(*m_room, "li.chat-self-item#" + id));
    QVERIFY(Exists(*m_room, "#" + id + " .chat-item-c img[src=\"qrc:/emoiton/emotion/00.gif\"]"));
}

// A chat text the channel's worker reports unsent goes back into the empty input, and the teacher
// is told; other class messages that fail do not touch the input.
void TestChatRoomE2e::textTheWorkerCouldNotSendComesBack()
{
    auto *edit = m_room->findChild<QTextEdit *>("textEdit");
    auto *send = m_room->findChild<QPushButton *>("pushButton");
    edit->clear();
    qDeleteAll(send->findChildren<QWidget *>("notSentTip"));
    const QJsonObject signal{{"message_type", "signal"}, {"type", 1010}, {"content", "notalk"}};
    emit HeldWebsocketClient()->sendFailed(QJsonDocument(signal).toJson(QJsonDocument::Compact));
    QVERIFY(edit->toPlainText().isEmpty());
    QVERIFY(!send->findChild<QWidget *>("notSentTip"));
    const QJsonObject text{{"message_type", "text"}, {"type", 1}, {"content", "x&lt;y /:01"}};
    emit HeldWebsocketClient()->sendFailed(QJsonDocument(text).toJson(QJsonDocument::Compact));
    QVERIFY(send->findChild<QWidget *>("notSentTip"));
    QVERIFY(edit->toPlainText().startsWith("x<y "));
    QCOMPARE(EmotionHelper::Instance()->HtmlToTags(edit->toHtml()).contains("/:01"), true);
    edit->clear();
}

// A real click on a row's delete icon, which shows while the pointer is over the row.
void TestChatRoomE2e::deleteIconHidesTheRowForEveryone()
{
    const QString id = rowOf(m_hua, QString::fromUtf8("老师，这行请删掉"));
    QVERIFY(!id.isEmpty());
    const int st = id.mid(2).toInt();
    m_lesson.server->recorder().clear();
    m_room->raise();
    testsupport::MovePointerOnServer(CentreOf(*m_room, id, ".chat-item-c"));
    QTRY_VERIFY_WITH_TIMEOUT(
        Eval(*m_room, QString("getComputedStyle(document.querySelector('#%1 .del-icon')).display").arg(id)).toString() != "none",
        10000);
    testsupport::ClickOnServer(CentreOf(*m_room, id, ".del-icon"));
    QTRY_COMPARE_WITH_TIMEOUT(framesOfType(1022).size(), 1, 10000);
    QCOMPARE(framesOfType(1022).first().value("content").toString(), QString::number(st));
    QCOMPARE(framesOfType(1022).first().value("message_type").toString(), QString("signal"));
    QTRY_COMPARE(Eval(*m_room, QString("document.getElementById('%1').style.display").arg(id)).toString(), QString("none"));
}

void TestChatRoomE2e::handThumbsTheSenderUp()
{
    const QString id = rowOf(m_ming, QString::fromUtf8("老师，我算完了"));
    QVERIFY(!id.isEmpty());
    m_lesson.server->recorder().clear();
    m_room->raise();
    testsupport::ClickOnServer(CentreOf(*m_room, id, ".hand"));
    QTRY_COMPARE_WITH_TIMEOUT(framesOfType(100).size(), 1, 10000);
    const QJsonObject good = framesOfType(100).first();
    QCOMPARE(good.value("message_type").toString(), QString("good"));
    QCOMPARE(good.value("user_to_id").toInt(), 30001);
    // The thumb comes back to the roster and is announced in the chat.
    QTRY_VERIFY_WITH_TIMEOUT(Eval(*m_room, "document.getElementById('message-list').textContent").toString()
                                 .contains(QString::fromUtf8("王小明")),
                             10000);
}

// A pupil's row, and a visitor whose uid is INT_MAX writing one: the menu opens on the sender's
// session, whose uid and token add up past int.
void TestChatRoomE2e::avatarHoverOpensTheStudentMenu_data()
{
    QTest::addColumn<int>("uid");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("visitor");   // comes online for this row only; the pupil is online all along
    QTest::newRow("a pupil") << 30001 << QString::fromUtf8("老师，我有个问题") << false;
    QTest::newRow("a visitor at the greatest uid") << GreatestUid << QString::fromUtf8("我是访客") << true;
}

void TestChatRoomE2e::avatarHoverOpensTheStudentMenu()
{
    QFETCH(int, uid);
    QFETCH(QString, text);
    QFETCH(bool, visitor);
    const int visitors = SqlUtil::Instance()->GetTouristCount();
    standin::ScriptedStudent *writer = visitor ? m_lesson.online(uid) : m_ming;
    QVERIFY(writer);
    writer->chat(text);
    QString id;
    QTRY_VERIFY_WITH_TIMEOUT(!(id = RowWithText(*m_room, text)).isEmpty(), 10000);
    // A visitor's record comes with the server's basic information; the menu needs it.
    QTRY_VERIFY_WITH_TIMEOUT(SqlTreeModel::Instance()->GetStudentState(uid, TokenOf(uid)).found, 10000);
    m_room->raise();
    // The pointer starts where Qt sees it, away from any avatar: Qt takes no move to the very point
    // it saw last, and this row's avatar may sit where the last one hovered sat.
    testsupport::MovePointerOnServer(m_publish->mapToGlobal(m_publish->rect().center()));
    QTRY_VERIFY_WITH_TIMEOUT(m_publish->underMouse(), 10000);
    // Rows and notices that come after it move the avatar: the pointer goes where the avatar is now
    // until the hover opens the menu, beside the avatar as it was then.
    PopMenu *menu = m_room->StudentMenu();
    QList<QPoint> hovered;
    QTRY_VERIFY_WITH_TIMEOUT((hovered << CentreOf(*m_room, id, ".user-face img"),
                              testsupport::MovePointerOnServer(hovered.last()), menu->isVisible()),
                             10000);
    QCOMPARE(menu->GetTarget().uid, uid);
    QCOMPARE(menu->GetTarget().token, TokenOf(uid));
    QVERIFY(menu->GetTarget().valid);
    QVERIFY(!menu->actions().isEmpty());
    hovered << CentreOf(*m_room, id, ".user-face img");   // where it was when the hover came, if it moved before
    QVERIFY2(hovered.contains(menu->pos() - QPoint(5, 0)),
             qPrintable(QStringLiteral("the menu at %1,%2").arg(menu->pos().x()).arg(menu->pos().y())));
    // The session's sum, as the hover read it, is held to int's range.
    const qint64 sum = qint64(uid) + TokenOf(uid);
    QCOMPARE(SqlTreeModel::Instance()->GetStudentState(uid, TokenOf(uid)).uidTokenSum,
             int(qMin<qint64>(sum, std::numeric_limits<int>::max())));
    menu->hide();
    testsupport::MovePointerOnServer(QPoint(5, 5));
    if (visitor) {   // the later tests see the class as it was
        writer->goOffline();
        QTRY_COMPARE_WITH_TIMEOUT(SqlUtil::Instance()->GetTouristCount(), visitors, 10000);
    }
}

void TestChatRoomE2e::chatModesChangeOnTheEcho()
{
    auto *groupTalk = m_room->findChild<QPushButton *>("pushButton_group_talk");
    auto *teacherOnly = m_room->findChild<QPushButton *>("pushButton_teacher_only");
    auto status = [](QPushButton *button) { return button->property("status").toString(); };
    struct Step {
        QPushButton *button;
        const char *sent;
        const char *group;
        const char *teacher;
    };
    const QList<Step> steps{{groupTalk, "notalk", "disabled", "enabled"},
                            {groupTalk, "normal", "enabled", "enabled"},
                            {teacherOnly, "reply", "enabled", "disabled"},
                            {groupTalk, "notalk", "disabled", "enabled"},
                            {groupTalk, "normal", "enabled", "enabled"}};
    for (const Step &step : steps) {
        m_lesson.server->recorder().clear();
        const QString groupBefore = status(groupTalk), teacherBefore = status(teacherOnly);
        QTest::mouseClick(step.button, Qt::LeftButton);
        // Nothing changes on the click itself.
        QCOMPARE(status(groupTalk), groupBefore);
        QCOMPARE(status(teacherOnly), teacherBefore);
        QTRY_COMPARE_WITH_TIMEOUT(framesOfType(1010).size(), 1, 10000);
        QCOMPARE(framesOfType(1010).first().value("content").toString(), QString(step.sent));
        QTRY_COMPARE_WITH_TIMEOUT(status(groupTalk), QString(step.group), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(status(teacherOnly), QString(step.teacher), 10000);
    }
}

void TestChatRoomE2e::announcementSavedAndSentToTheClass()
{
    auto *bar = m_room->findChild<AnnoucementPanel *>("widget_announcement_panel");
    m_room->RefreshAnnoucement();
    QVERIFY(!bar->isVisibleTo(m_room.get()));   // emptied at once
    QTRY_COMPARE_WITH_TIMEOUT(m_room->Annoucement(), FixtureAnnouncement, 10000);
    QVERIFY(bar->isVisibleTo(m_room.get()));

    const QString text = QString::fromUtf8("明天交作业 <b>第3页</b>\n带上直尺");
    auto *editor = openEditor();
    QVERIFY(editor);
    QCOMPARE(editor->ToPlainText(), FixtureAnnouncement);
    editor->SetPlainText(text);
    editor->findChild<QPushButton *>("pushButton_save")->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_room->Annoucement(), text, 10000);
    QCOMPARE(m_lesson.server->recorder().requestsTo("announcement/Announcement").last().toObject().value("params")
                 .toObject().value("content").toString(),
             text);
    QCOMPARE(bar->Text(), QString::fromUtf8("【公告】") + text);
    QVERIFY(bar->IsCollapsed());
    QCOMPARE(bar->CollapsedLine(), QString::fromUtf8("【公告】明天交作业 <b>第3页</b>..."));
    QTRY_VERIFY_WITH_TIMEOUT(!ReceivedSignals(m_ming, 1030).isEmpty(), 10000);
    QCOMPARE(ReceivedSignals(m_ming, 1030).last().value("c").toString(), text);
    QCOMPARE(m_publish->isEnabled(), true);   // the editor is gone

    // A second lesson set-up reads it back from the server.
    m_room->RefreshAnnoucement();
    QTRY_COMPARE_WITH_TIMEOUT(m_room->Annoucement(), text, 10000);

    // The chat room as the teacher sees it: rows, emotions, the announcement bar.
    QTRY_VERIFY(bar->isVisible() && !bar->HeightAnimation());
    Eval(*m_room, "scrollToBottom();");
    QVERIFY(m_room->grab().save(testsupport::artifactsDir() + "/chat_room_lesson.png"));
    QVERIFY(!testsupport::takeScreenshot("chat_room_lesson_screen").isEmpty());
    QVERIFY(saveAnnouncement(FixtureAnnouncement));   // the lesson's own back, for the cases after
}

void TestChatRoomE2e::announcementDeleted()
{
    auto *bar = m_room->findChild<AnnoucementPanel *>("widget_announcement_panel");
    QVERIFY(saveAnnouncement(FixtureAnnouncement));
    const int before = ReceivedSignals(m_ming, 1030).size();
    bar->findChild<QPushButton *>("pushButton_expand")->click();
    if (QPropertyAnimation *animation = bar->HeightAnimation())
        animation->setCurrentTime(animation->duration());
    auto *remove = bar->findChild<QPushButton *>("pushButton_remove");
    QTRY_VERIFY(remove->isVisible());
    remove->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_room->Annoucement(), QString(), 10000);
    QVERIFY(!bar->isVisibleTo(m_room.get()));
    QTRY_COMPARE_WITH_TIMEOUT(ReceivedSignals(m_ming, 1030).size(), before + 1, 10000);
    QCOMPARE(ReceivedSignals(m_ming, 1030).last().value("c").toString(), QString());
    QVERIFY(saveAnnouncement(FixtureAnnouncement));   // the lesson's own back, for the cases after
    QVERIFY(bar->IsCollapsed());   // a new one starts on its line, although the last one was open
}

void TestChatRoomE2e::announcementErrorsChangeNothing_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("box");
    QTest::newRow("reading") << "read" << "announcement/GetAnnouncement" << QString::fromUtf8("公告获取出错：");
    QTest::newRow("saving") << "save" << "announcement/Announcement" << QString::fromUtf8("公告发布出错：");
    QTest::newRow("deleting") << "delete" << "announcement/Announcement" << QString::fromUtf8("公告删除出错：");
}

void TestChatRoomE2e::announcementErrorsChangeNothing()
{
    QFETCH(QString, action);
    QFETCH(QString, path);
    QFETCH(QString, box);
    auto *bar = m_room->findChild<AnnoucementPanel *>("widget_announcement_panel");
    // A known announcement first.
    const QString known = QString::fromUtf8("已知的公告");
    QVERIFY(saveAnnouncement(known));
    const int sent = ReceivedSignals(m_ming, 1030).size();
    const QString barText = bar->Text();

    QStringList seen;
    answerNextModal("Ensure", &seen);
    const QString error = QString::fromUtf8("<b>维护中</b>");
    m_lesson.server->routes().failNext(path, 7, error);
    if (action == "read") {
        m_room->GetAnnoucement();
    } else if (action == "save") {
        AnnoucementEditDialog *editor = openEditor();
        QVERIFY(editor);
        editor->SetPlainText(QString::fromUtf8("不会保存"));
        editor->findChild<QPushButton *>("pushButton_save")->click();
    } else {
        m_room->DelAnnoucement();
    }
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 1, 10000);
    QVERIFY2(seen.first().contains(QString::fromUtf8("错误")), qPrintable(seen.first()));
    QVERIFY2(seen.first().contains(box + error.toHtmlEscaped()), qPrintable(seen.first()));
    QCOMPARE(m_room->Annoucement(), known);
    QCOMPARE(bar->Text(), barText);
    QVERIFY(bar->isVisibleTo(m_room.get()));
    // A marker sent now arrives after anything the failure could have sent.
    m_lesson.framesUpToMarker();
    QCOMPARE(ReceivedSignals(m_ming, 1030).size(), sent);
    QVERIFY(saveAnnouncement(FixtureAnnouncement));   // the lesson's own back, for the cases after
}

// A flower entry whose count is refused adds no line (no "× 0"); the good one after it adds one.
void TestChatRoomE2e::refusedFlowersAddNoLine_data()
{
    QTest::addColumn<QString>("content");
    QTest::newRow("no number") << R"({"gift":"flower"})";
    QTest::newRow("a number as text") << R"({"gift":"flower","number":"3"})";
    QTest::newRow("zero") << R"({"gift":"flower","number":0})";
    QTest::newRow("negative") << R"({"gift":"flower","number":-4})";
    QTest::newRow("a fraction") << R"({"gift":"flower","number":2.5})";
}

void TestChatRoomE2e::refusedFlowersAddNoLine()
{
    QFETCH(QString, content);
    // The texts of the page's flower lines, in order.
    auto flowerLines = [this] {
        return Eval(*m_room, "Array.prototype.filter.call(document.querySelectorAll('#message-list .chat-tips'),"
                             "  function (t) { return t.textContent.indexOf('送老师鲜花') >= 0; })"
                             "  .map(function (t) { return t.textContent.replace(/\\s+/g, ' ').trim(); })")
            .toStringList();
    };
    static int marker = 100;
    ++marker;   // a count no other row sends
    const QStringList before = flowerLines();
    m_hua->sendSignal(1040, content);
    m_hua->sendFlowers(marker);
    const QString last = QString::fromUtf8("\"李华\"送老师鲜花 × %1").arg(marker);
    QTRY_VERIFY_WITH_TIMEOUT(!flowerLines().isEmpty() && flowerLines().last() == last, 10000);
    QCOMPARE(flowerLines(), before + QStringList{last});
}

// Hundreds of texts: the page keeps its last 190 nodes and the newest text.
void TestChatRoomE2e::aLongChatKeepsTheLast190Nodes()
{
    const QJsonObject message{{"plan_id", PlanId}, {"user_from_id", 30002}, {"message_type", "text"}, {"type", 1}};
    for (int i = 1; i <= 230; ++i) {
        QJsonObject text = message;
        text.insert("content", QString("line %1").arg(i));
        m_lesson.server->relay().postAs(PersonOf(30002).token, text);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!RowWithText(*m_room, "line 230").isEmpty(), 20000);
    QVERIFY(m_room->MessageCount() <= TQChatRoom::TrimAbove);
    QCOMPARE(NodeCount(*m_room), m_room->MessageCount());   // trimmed: the template's text node went too
    QVERIFY(NodeCount(*m_room) >= TQChatRoom::TrimTo);
    QVERIFY(RowWithText(*m_room, "line 1").isEmpty());
    // The list followed the new rows down: the newest one is in view.
    QVERIFY(Eval(*m_room, "document.getElementById('chat_list').scrollTop").toInt() > 0);
    QVERIFY2(Eval(*m_room, "atBottom()").toBool(),
             qPrintable(Eval(*m_room, "(function () { var l = document.getElementById('chat_list'); return [l.scrollTop, l.offsetHeight, l.scrollHeight].join(','); })()").toString()));
    QVERIFY(!CanaryTouched(*m_room));
}

QTEST_MAIN(TestChatRoomE2e)
#include "tst_chatroom_e2e.moc"
