// The student list panel on the real roster store and tree model, fed by the stand-in server's
// message channel with students playing over their own connections: the filter, the order, the
// group rows, the row icons and the hover menu (driven with the real pointer, a window manager
// running), the class-wide buttons, the debug view behind the main frame's menu button, and two
// panels on the one model. The frames the actions send are checked as the stand-in received them.

#include "studentlisttest.h"

#include <testsupport.h>

#include <classroom/popmenu.h>
#include <classroom/searchlineedit.h>
#include <classroom/studentfiltermodel.h>
#include <classroom/studentinfolist.h>
#include <classroom/studentitemdelegate.h>
#include <classroom/studenttreeview.h>
#include <classroom/wstextbrowser.h>
#include <frame/logwindow.h>
#include <platform/imagecache/tqimagehelper.h>

#include <QAbstractItemModelTester>
#include <QCursor>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolTip>
#include <QtTest>

#include <xinput.h>   // X11 headers last: their macros clash with Qt's names
#include <windowwait.h>

namespace {

// The names the panel shows under a group, top to bottom.
QStringList NamesUnder(const QAbstractItemModel *model, int group)
{
    QStringList names;
    const QModelIndex parent = model->index(group, 0);
    for (int row = 0; row < model->rowCount(parent); ++row)
        names << model->index(row, 0, parent).data(NameRole).toString();
    return names;
}

QStringList AllNames(const QAbstractItemModel *model)
{
    QStringList names;
    for (int group = 0; group < model->rowCount(); ++group)
        names << NamesUnder(model, group);
    return names;
}

QModelIndex RowOf(const QAbstractItemModel *model, int uid)
{
    for (int group = 0; group < model->rowCount(); ++group) {
        const QModelIndex parent = model->index(group, 0);
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            if (index.data(UidRole).toInt() == uid)
                return index;
        }
    }
    return {};
}

// Moves the real pointer to a point of the screen and waits until the X server reports it there.
bool PointAtScreen(const QPoint &global)
{
    QCursor::setPos(global);
    return testsupport::waitFor([global] { return QCursor::pos() == global; }, 5000);
}

bool PointAt(QWidget *widget, const QPoint &point) { return PointAtScreen(widget->mapToGlobal(point)); }

// True while the menu is open and its size, as the window system last reported it, holds the
// entry at that position. A menu given another student while open is rebuilt entry by entry, each
// step resizing its window, and the X server's reports of those sizes come in after it: until the
// last one has, the widget can have a step's size, and a click made here (not through the X server,
// which would deliver it after the reports) could fall outside it.
bool EntryClickable(QMenu *menu, int position)
{
    return menu->isVisible() && position >= 0 && position < menu->actions().size() &&
           menu->rect().contains(menu->actionGeometry(menu->actions().at(position)));
}

bool ClickEntry(QMenu *menu, int position)
{
    if (!testsupport::waitFor([menu, position] { return EntryClickable(menu, position); }, 5000))
        return false;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().at(position)).center());
    return true;
}

} // namespace

class TestStudentList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void filter_data();
    void filter();
    void searchButtonAndEscape();
    void groupRowClicks();
    void orderAndGroups();
    void rowIcons_data();
    void rowIcons();
    void goodCounts_data();
    void goodCounts();
    void hoverMenu();
    void menuEntriesFollowTheTarget_data();
    void menuEntriesFollowTheTarget();
    void speakNeedsAClass();
    void classWideButtons();
    void twoPanelsStayInStep();
    void debugViewFromTheEleventhClick();
    void rowHeights();
    void deviceIcons();
    void greyAvatars();
    void handToolTip();
    void namesUseTheFreeRoom();

private:
    StudentInfoList *makePanel();
    StudentTreeView *tree() const { return m_panel->GetTreeView(); }
    const QAbstractItemModel *shown() const { return tree()->model(); }
    QRect rowRect(int uid) const { return tree()->visualRect(RowOf(shown(), uid)); }
    StudentRowLayout layoutOf(int uid) const
    {
        const QModelIndex index = RowOf(shown(), uid);
        return tree()->GetDelegate()->LayoutRow(tree()->visualRect(index), index, tree()->viewport()->fontMetrics());
    }
    void press(const QPoint &point);

    StudentLesson m_lesson;
    std::unique_ptr<testsupport::Daemon> m_openbox;
    QPointer<TQBasicFrame> m_frame;
    FakeLecture *m_lecture = nullptr;
    QPointer<StudentInfoList> m_panel;
};

void TestStudentList::initTestCase()
{
    // The hover menu is a tool-tip window: it must open and act with a window manager running.
    m_openbox = std::make_unique<testsupport::Daemon>("openbox", QStringList{"--sm-disable"});
    QVERIFY(m_openbox->start());
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::WindowManagerRunning(), 10000);

    m_lesson.start();
    if (QTest::currentTestFailed())
        return;
    SetPageFactories({[](const QString &, const QString &, OBSBasic *) { return new FakeCourseList; },
                      [this](OBSBasic *) { return m_lecture = new FakeLecture; }, nullptr,
                      []() -> QWidget * { return CreateWsTextBrowser(); }});
    m_frame = new TQBasicFrame("demo", "1.9.0");
}

void TestStudentList::cleanupTestCase()
{
    delete m_frame;
    m_lesson.stop();
    TQHttpFnc::Release();
    m_openbox.reset();
}

void TestStudentList::init()
{
    // Off the panel, wherever the last test left it: a new panel opens the menu of an online
    // student's avatar it finds under the pointer.
    QVERIFY(PointAtScreen(QPoint(1, 1)));
    m_lecture->inClass = false;
    m_lesson.loadRoster();
    m_panel = makePanel();
    m_lesson.server->recorder().clear();
}

void TestStudentList::cleanup()
{
    delete m_panel;
    // A speaker is stopped while still online, so the next test starts without one.
    const UidToken speaker = SqlUtil::Instance()->GetSpeakingStudent();
    if (speaker.Valid()) {
        SqlTreeModel::Instance()->StopSpeaking(speaker.Uid(), speaker.Token());
        QTRY_VERIFY_WITH_TIMEOUT(!SqlUtil::Instance()->GetSpeakingStudent().Valid(), 10000);
    }
    QVERIFY(m_lesson.everybodyOffline());
}

StudentInfoList *TestStudentList::makePanel()
{
    auto *panel = new StudentInfoList;
    panel->GetTreeView()->SetSourceModel(SqlTreeModel::Instance());
    panel->GetTreeView()->expandAll();
    panel->resize(284, 700);
    panel->move(100, 60);
    panel->show();
    if (!testsupport::WaitForExposed(panel))
        QTest::qFail("the panel was never drawn", __FILE__, __LINE__);
    return panel;
}

void TestStudentList::press(const QPoint &point)
{
    QVERIFY(PointAt(tree()->viewport(), point));
    QTest::mousePress(tree()->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseRelease(tree()->viewport(), Qt::LeftButton, {}, point);
}

void TestStudentList::filter_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("two words among blanks") << " ann   bo " << QStringList{"Anna", "Bob"};
    QTest::newRow("case ignored") << "ANN" << QStringList{"Anna"};
    QTest::newRow("an open bracket is a character") << "(" << QStringList{};
    QTest::newRow("a dot is a dot") << "a.b" << QStringList{"a.b"};
    QTest::newRow("plus signs are characters") << "c++" << QStringList{"c++"};
    QTest::newRow("empty shows everybody") << "" << QStringList{};
}

void TestStudentList::filter()
{
    QFETCH(QString, keyword);
    QFETCH(QStringList, names);
    auto *field = m_panel->findChild<SearchLineEdit *>("lineEdit_filter_student");
    QTest::keyClicks(field, keyword);
    QCOMPARE(field->text(), keyword);
    QCOMPARE(shown()->rowCount(), 4);   // the group rows stay
    if (keyword.isEmpty())
        QCOMPARE(AllNames(shown()).size(), SqlUtil::Instance()->GetStudentCount());
    else
        QCOMPARE(AllNames(shown()), names);
    // The group row counts what passes.
    QCOMPARE(StudentItemDelegate::GroupText(shown()->index(1, 0)),
             QStringLiteral(" Offline ( %1 )").arg(NamesUnder(shown(), 1).size()));
}

void TestStudentList::searchButtonAndEscape()
{
    auto *field = m_panel->findChild<SearchLineEdit *>("lineEdit_filter_student");
    auto *search = field->findChild<QPushButton *>();
    QVERIFY(search);
    QVERIFY(!search->isEnabled());
    QVERIFY(search->styleSheet().contains("class/search.png"));

    QTest::keyClicks(field, "dora");
    QVERIFY(search->isEnabled());
    QVERIFY(search->styleSheet().contains("search_clear.png"));
    QCOMPARE(AllNames(shown()), QStringList{"Dora"});
    QTest::mouseClick(search, Qt::LeftButton);
    QCOMPARE(field->text(), QString());
    QVERIFY(!search->isEnabled());
    QVERIFY(search->styleSheet().contains("class/search.png"));
    QCOMPARE(AllNames(shown()).size(), 12);

    QTest::keyClicks(field, "ed");
    QCOMPARE(AllNames(shown()), QStringList{"Ed"});
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(field->text(), QString());
    QVERIFY(!search->isEnabled());
    QCOMPARE(AllNames(shown()).size(), 12);
}

void TestStudentList::groupRowClicks()
{
    const QModelIndex offline = shown()->index(1, 0);
    const QPoint onGroup = tree()->visualRect(offline).center();
    QVERIFY(tree()->isExpanded(offline));
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, onGroup);
    QVERIFY(!tree()->isExpanded(offline));
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, onGroup);
    QVERIFY(tree()->isExpanded(offline));

    // A student row: nothing in the tree changes.
    const QModelIndex dora = RowOf(shown(), 30008);
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualRect(dora).center());
    for (int group = 0; group < 4; ++group)
        QVERIFY(tree()->isExpanded(shown()->index(group, 0)));

    // A double click neither expands or collapses nor edits.
    QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, onGroup);
    QVERIFY(tree()->isExpanded(offline));
    QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualRect(dora).center());
    QVERIFY(tree()->viewport()->findChildren<QWidget *>().isEmpty());   // no editor
}

void TestStudentList::orderAndGroups()
{
    m_lesson.online(30005, 10);
    m_lesson.online(30006, 30);
    m_lesson.online(30007, 43);
    auto *dora = m_lesson.online(30008, 41);
    m_lesson.online(30004, 20);   // a named visitor
    m_lesson.online(30014, 20);   // a visitor without a name
    QVERIFY(dora);
    QTRY_COMPARE_WITH_TIMEOUT(NamesUnder(shown(), 0).size(), 4, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(NamesUnder(shown(), 3).size(), 2, 10000);

    // Two thumbs-up for Carl, one for Bob: more first, then the lower uid.
    SqlTreeModel::Instance()->ThumbUp(30007, false);
    SqlTreeModel::Instance()->ThumbUp(30007, false);
    SqlTreeModel::Instance()->ThumbUp(30006, false);
    QTRY_COMPARE_WITH_TIMEOUT(NamesUnder(shown(), 0), (QStringList{"Carl", "Bob", "Anna", "Dora"}), 10000);
    // The teacher lets Bob speak: above the thumbs-up.
    SqlTreeModel::Instance()->InviteToSpeak(30006, TokenOf(30006));
    QTRY_COMPARE_WITH_TIMEOUT(NamesUnder(shown(), 0), (QStringList{"Bob", "Carl", "Anna", "Dora"}), 10000);
    // A raised hand goes to the top.
    dora->raiseHand();
    QTRY_COMPARE_WITH_TIMEOUT(NamesUnder(shown(), 0), (QStringList{"Dora", "Bob", "Carl", "Anna"}), 10000);

    const QStringList titles{"Online", "Offline", "Assistant", "Tourist"};
    const QList<int> counts{4, 8, 0, 2};
    for (int group = 0; group < 4; ++group)
        QCOMPARE(StudentItemDelegate::GroupText(shown()->index(group, 0)),
                 QStringLiteral(" %1 ( %2 )").arg(titles[group]).arg(counts[group]));
    QTRY_COMPARE_WITH_TIMEOUT(RowOf(shown(), 30004).data(NameRole).toString(), QString("Emma Brown"), 10000);
    QCOMPARE(StudentItemDelegate::OtherRowText(RowOf(shown(), 30004)), QString("Emma Brown 13800030004"));
    QCOMPARE(StudentItemDelegate::OtherRowText(RowOf(shown(), 30014)), QString("Tourist"));
    QCOMPARE(StudentItemDelegate::OtherRowText(RowOf(shown(), 30009)), QString("Ed"));

    // Every avatar has been fetched (or has failed): the screenshot shows what the teacher sees.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(TQImageHelper::CacheFileOf(QUrl(RowOf(shown(), 30009).data(ThumbRole).toString()))),
                             10000);
    tree()->viewport()->repaint();
    QVERIFY(m_panel->grab().save(testsupport::artifactsDir() + "/student_list_panel.png"));
    QVERIFY(!testsupport::takeScreenshot("student_list_screen").isEmpty());
}

void TestStudentList::rowIcons_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("sends");
    QTest::newRow("thumb icon") << "thumb" << "good";
    QTest::newRow("count beside the thumb") << "count" << "good";
    QTest::newRow("hand icon") << "hand" << "invite";
    QTest::newRow("voice icon") << "voice" << "stop";
    QTest::newRow("name, beside the icons") << "name" << "";
    QTest::newRow("right of the icons") << "right" << "";
}

void TestStudentList::rowIcons()
{
    QFETCH(QString, where);
    QFETCH(QString, sends);
    auto *bob = m_lesson.online(30006, 42);
    QVERIFY(bob);
    if (where == "voice") {
        SqlTreeModel::Instance()->InviteToSpeak(30006, TokenOf(30006));
        QTRY_VERIFY_WITH_TIMEOUT(RowOf(shown(), 30006).data(SpeakingRole).toBool(), 10000);
    } else {
        bob->raiseHand();
        QTRY_VERIFY_WITH_TIMEOUT(RowOf(shown(), 30006).data(HandsUpRole).toBool(), 10000);
    }
    m_lesson.framesUpToMarker();

    const StudentRowLayout layout = layoutOf(30006);
    QPoint point;
    if (where == "thumb")
        point = layout.thumb.center();
    else if (where == "count")
        point = QPoint(layout.thumbHot.right() - 2, layout.thumb.center().y());
    else if (where == "hand")
        point = layout.hand.center();
    else if (where == "voice")   // clear of the thumb's hot area, which reaches over the count
        point = QPoint(qMax(layout.voice.center().x(), layout.thumbHot.right() + 3), layout.voice.center().y());
    else if (where == "name")
        point = layout.name.center();
    else
        point = QPoint(qMax(layout.hand.right(), layout.voice.right()) + 8, layout.thumb.center().y());
    QSignalSpy lines(SqlUtil::Instance(), &SqlUtil::systemTextMsg);
    press(point);

    QList<QJsonObject> expected;
    if (sends == "good")
        expected << StudentLesson::goodFrame(30006);
    else if (sends == "invite")   // with a raised hand the invitation agrees to it
        expected << StudentLesson::signalFrame(30006, TokenOf(30006), 1004, "agree");
    else if (sends == "stop")
        expected << StudentLesson::signalFrame(30006, TokenOf(30006), 1004, "stop");
    const QList<QJsonObject> sent = m_lesson.framesUpToMarker();
    QVERIFY2(sent == expected, qPrintable(QJsonDocument(QJsonArray::fromVariantList([&] {
        QVariantList list;
        for (const QJsonObject &frame : sent)
            list << frame.toVariantMap();
        return list;
    }())).toJson(QJsonDocument::Compact)));
    if (sends == "good") {
        QStringList texts;
        for (const QList<QVariant> &line : qAsConst(lines))
            texts << line.first().value<MessageRecord>().message;
        QCOMPARE(texts.count("Student <font color='#ff6705'>Bob</font> got good !"), 1);
    }
}

// "good" counts a hostile peer sends over the channel: the count beside the thumb stops at INT_MAX,
// and a negative count or text that is no int adds nothing.
void TestStudentList::goodCounts_data()
{
    QTest::addColumn<QStringList>("counts");
    QTest::addColumn<int>("total");
    QTest::newRow("one and two") << QStringList{"1", "2"} << 3;
    QTest::newRow("the greatest count twice") << QStringList{"2147483647", "2147483647"} << 2147483647;
    QTest::newRow("the greatest count, then one") << QStringList{"2147483647", "1"} << 2147483647;
    QTest::newRow("one, then the greatest count") << QStringList{"1", "2147483647"} << 2147483647;
    QTest::newRow("a count past int adds nothing") << QStringList{"2147483648", "1"} << 1;
    QTest::newRow("a negative count adds nothing") << QStringList{"-5", "1"} << 1;
    QTest::newRow("the least int adds nothing") << QStringList{"1", "-2147483648"} << 1;
}

void TestStudentList::goodCounts()
{
    QFETCH(QStringList, counts);
    QFETCH(int, total);
    auto *ming = m_lesson.online(30001, 41);
    QVERIFY(ming && m_lesson.online(30006, 42));
    QTRY_VERIFY_WITH_TIMEOUT(RowOf(shown(), 30006).data(InSessionRole).toBool(), 10000);
    QCOMPARE(RowOf(shown(), 30006).data(GoodNumRole).toInt(), 0);   // the roster was loaded afresh
    QCOMPARE(RowOf(shown(), 30002).data(GoodNumRole).toInt(), 0);
    for (const QString &count : counts)
        ming->thumbsUp(30006, count);
    // One more to another pupil after them: once it shows, the ones before it have been counted.
    ming->thumbsUp(30002);
    QTRY_COMPARE_WITH_TIMEOUT(RowOf(shown(), 30002).data(GoodNumRole).toInt(), 1, 10000);
    QCOMPARE(RowOf(shown(), 30006).data(GoodNumRole).toInt(), total);
}

void TestStudentList::hoverMenu()
{
    m_panel->activateWindow();
    QTRY_VERIFY(m_panel->isActiveWindow());
    auto *field = m_panel->findChild<SearchLineEdit *>("lineEdit_filter_student");
    field->setFocus();
    QVERIFY(m_lesson.online(30006, 42));
    QTRY_VERIFY_WITH_TIMEOUT(RowOf(shown(), 30006).isValid() && RowOf(shown(), 30006).data(InSessionRole).toBool(), 10000);
    PopMenu *menu = tree()->GetDelegate()->GetPopMenu();

    // An offline pupil's avatar opens nothing.
    QVERIFY(PointAt(tree()->viewport(), layoutOf(30009).avatar.center()));
    tree()->viewport()->repaint();
    QCoreApplication::processEvents();
    QVERIFY(!menu->isVisible());

    // Resting on an online pupil's avatar opens it at the avatar's corner less (10, 12).
    const StudentRowLayout layout = layoutOf(30006);
    QVERIFY(PointAt(tree()->viewport(), layout.avatar.center() - QPoint(5, 5)));
    QTRY_VERIFY(m_panel->IsPopMenuVisible());
    QCOMPARE(menu->pos(), tree()->viewport()->mapToGlobal(layout.avatar.bottomRight() - QPoint(10, 12)));
    QCOMPARE(menu->GetTarget().uid, 30006);
    QCOMPARE(menu->GetTarget().token, TokenOf(30006));
    // A tool-tip window: neither the pointer nor the keyboard is taken from the panel.
    QVERIFY(!QApplication::activePopupWidget());
    QVERIFY(!QWidget::mouseGrabber());
    QVERIFY(!QWidget::keyboardGrabber());
    testsupport::TypeOnServer({XK_b});
    QTRY_COMPARE(field->text(), QString("b"));
    QVERIFY(menu->isVisible());

    // An entry sends its action and hides the menu.
    QAction *like = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == "Like")
            like = action;
    }
    QVERIFY(like);
    QVERIFY(ClickEntry(menu, menu->actions().indexOf(like)));
    QTRY_VERIFY(!menu->isVisible());
    QCOMPARE(m_lesson.framesUpToMarker(), QList<QJsonObject>{StudentLesson::goodFrame(30006)});

    // Open again, go onto the menu, then leave it without choosing: it hides.
    QVERIFY(PointAt(tree()->viewport(), layout.avatar.center() + QPoint(3, 0)));
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(PointAt(menu, QPoint(menu->width() / 2, menu->height() / 2)));
    QVERIFY(PointAt(menu, QPoint(menu->width() + 60, menu->height() + 60)));
    QTRY_VERIFY(!menu->isVisible());
    QCOMPARE(m_lesson.framesUpToMarker(), QList<QJsonObject>{});

    // Moving along the row off the avatar, not onto the menu, hides it too.
    QVERIFY(PointAt(tree()->viewport(), layout.avatar.center() - QPoint(6, 6)));
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(PointAt(tree()->viewport(), layout.name.center()));
    QTRY_VERIFY(!menu->isVisible());
}

void TestStudentList::menuEntriesFollowTheTarget_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("uid");
    QTest::addColumn<QStringList>("entries");
    // Anna's session token is 0 ("00000"); Carl speaks and may not chat.
    QTest::newRow("silent and free, token 0, after a speaking, muted student")
        << 30007 << 30005 << QStringList{"Speak", "", "Like", "", "call the roll", "", "Mute"};
    QTest::newRow("speaking and muted, after a token-0 student")
        << 30005 << 30007 << QStringList{"Stop", "", "Like", "", "call the roll", "", "Stop"};
}

void TestStudentList::menuEntriesFollowTheTarget()
{
    QFETCH(int, before);
    QFETCH(int, uid);
    QFETCH(QStringList, entries);
    QVERIFY(m_lesson.online(30005, 10));
    QVERIFY(m_lesson.online(30007, 10));
    m_lecture->inClass = true;
    SqlTreeModel::Instance()->InviteToSpeak(30007, TokenOf(30007));
    SqlTreeModel::Instance()->ForbidChat(30007, TokenOf(30007));
    QTRY_VERIFY_WITH_TIMEOUT(RowOf(shown(), 30007).data(SpeakingRole).toBool() &&
                                 RowOf(shown(), 30007).data(ForbidChatRole).toBool() && RowOf(shown(), 30005).isValid(),
                             10000);
    PopMenu *menu = tree()->GetDelegate()->GetPopMenu();
    auto texts = [menu] {
        QStringList list;
        for (QAction *action : menu->actions())
            list << (action->isSeparator() ? QString() : action->text());
        return list;
    };
    QVERIFY(PointAt(tree()->viewport(), layoutOf(before).avatar.center()));
    QTRY_COMPARE(menu->GetTarget().uid, before);
    QVERIFY(PointAt(tree()->viewport(), layoutOf(uid).avatar.center() - QPoint(4, 4)));
    QTRY_COMPARE(menu->GetTarget().uid, uid);
    QCOMPARE(menu->GetTarget().token, TokenOf(uid));
    QCOMPARE(texts(), entries);

    // Each entry sends its action for that student and hides the menu.
    const int token = TokenOf(uid);
    const bool speaking = uid == 30007;
    // "Speak" for Anna first stops Carl, who speaks.
    const QList<QList<QJsonObject>> effects{
        speaking ? QList<QJsonObject>{StudentLesson::signalFrame(uid, token, 1004, "stop")}
                 : QList<QJsonObject>{StudentLesson::signalFrame(30007, TokenOf(30007), 1004, "stop"),
                                      StudentLesson::signalFrame(uid, token, 1004, "asking")},
        {StudentLesson::goodFrame(uid)},
        {StudentLesson::signalFrame(uid, token, 6, QString(), false)},
        {StudentLesson::signalFrame(uid, token, 1014, speaking ? "free" : "forbid")}};
    m_lesson.framesUpToMarker();
    int effect = 0;
    for (int position = 0; position < entries.size(); ++position) {
        if (entries[position].isEmpty())
            continue;
        // Off the avatar and back, so the menu opens again. The rows may have been re-sorted by the
        // last action and put another avatar under the pointer: the owner hides that menu.
        QVERIFY(PointAt(tree()->viewport(), layoutOf(uid).name.center()));
        menu->hide();
        QVERIFY(PointAt(tree()->viewport(), layoutOf(uid).avatar.center() - QPoint(4, 4)));
        tree()->viewport()->repaint();
        QTRY_VERIFY2(EntryClickable(menu, position) && menu->GetTarget().uid == uid,
                     qPrintable(QStringLiteral("position %1 visible %2 uid %3, menu %4x%5 (hint %6x%7)")
                                    .arg(position).arg(menu->isVisible()).arg(menu->GetTarget().uid).arg(menu->width())
                                    .arg(menu->height()).arg(menu->sizeHint().width()).arg(menu->sizeHint().height())));
        QAction *chosen = menu->actions().at(position);
        bool triggered = false;
        const QMetaObject::Connection seen = connect(chosen, &QAction::triggered, [&triggered] { triggered = true; });
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        disconnect(seen);
        QTRY_VERIFY(!menu->isVisible());
        const QList<QJsonObject> frames = m_lesson.framesUpToMarker();
        QVERIFY2(frames == effects[effect],
                 qPrintable(QStringLiteral("\"%1\" at %2: triggered %3, channel up %4, %5 frames instead of %6")
                                .arg(entries[position]).arg(position).arg(triggered).arg(m_lesson.client->IsOpen())
                                .arg(frames.size()).arg(effects[effect].size())));
        ++effect;
    }

    // A target that is not valid leaves an empty menu.
    menu->SetTarget(PopMenuTarget());
    QVERIFY(menu->actions().isEmpty());
}

void TestStudentList::speakNeedsAClass()
{
    QVERIFY(m_lesson.online(30006, 10));
    QTRY_VERIFY_WITH_TIMEOUT(RowOf(shown(), 30006).data(InSessionRole).toBool(), 10000);
    PopMenu *menu = tree()->GetDelegate()->GetPopMenu();
    QVERIFY(PointAt(tree()->viewport(), layoutOf(30006).avatar.center()));
    QTRY_VERIFY(menu->isVisible());
    QStringList seen;
    answerNextModal("Ensure", &seen);
    QVERIFY(ClickEntry(menu, 0));
    QTRY_COMPARE(seen.size(), 1);
    QVERIFY2(seen.first().contains("Error") && seen.first().contains("Please start class before this operation !"),
             qPrintable(seen.first()));
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(m_lesson.framesUpToMarker(), QList<QJsonObject>{});
    QVERIFY(PointAt(tree()->viewport(), layoutOf(30006).name.center()));
    QTRY_VERIFY(!menu->isVisible());

    // "Like" needs no class.
    QVERIFY(PointAt(tree()->viewport(), layoutOf(30006).avatar.center() + QPoint(2, 2)));
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(ClickEntry(menu, 2));
    QCOMPARE(m_lesson.framesUpToMarker(), QList<QJsonObject>{StudentLesson::goodFrame(30006)});
}

void TestStudentList::classWideButtons()
{
    QVERIFY(m_lesson.online(30005, 10));
    QVERIFY(m_lesson.online(30006, 10));
    QTRY_COMPARE_WITH_TIMEOUT(NamesUnder(shown(), 0).size(), 2, 10000);
    m_lesson.framesUpToMarker();
    auto sorted = [](QList<QJsonObject> frames) {
        std::sort(frames.begin(), frames.end(), [](const QJsonObject &a, const QJsonObject &b) {
            return a.value("user_to_id").toInt() < b.value("user_to_id").toInt();
        });
        return frames;
    };

    QTest::mouseClick(m_panel->findChild<QPushButton *>("testMic"), Qt::LeftButton);
    QCOMPARE(sorted(m_lesson.framesUpToMarker()),
             (QList<QJsonObject>{StudentLesson::signalFrame(30005, 0, 700, "free"),
                                 StudentLesson::signalFrame(30006, TokenOf(30006), 700, "free")}));

    QTest::mouseClick(m_panel->findChild<QPushButton *>("checkAttendence"), Qt::LeftButton);
    QCOMPARE(sorted(m_lesson.framesUpToMarker()),
             (QList<QJsonObject>{StudentLesson::signalFrame(30005, 0, 6, QString(), false),
                                 StudentLesson::signalFrame(30006, TokenOf(30006), 6, QString(), false)}));

    auto *thumbUp = m_panel->findChild<QPushButton *>("thumbUp");
    QTest::mouseClick(thumbUp, Qt::LeftButton);
    QVERIFY(!thumbUp->isEnabled());
    QTest::mouseClick(thumbUp, Qt::LeftButton);   // resting: nothing
    QTRY_VERIFY(thumbUp->isEnabled());
    QCOMPARE(sorted(m_lesson.framesUpToMarker()),
             (QList<QJsonObject>{StudentLesson::goodFrame(30005), StudentLesson::goodFrame(30006)}));
}

void TestStudentList::twoPanelsStayInStep()
{
    QPointer<StudentInfoList> second = makePanel();
    second->move(450, 60);
    QAbstractItemModelTester tester(second->GetTreeView()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    auto *anna = m_lesson.online(30005, 10);
    auto *bob = m_lesson.online(30006, 41);
    auto *emma = m_lesson.online(30004, 20);
    QVERIFY(anna && bob && emma);
    bob->raiseHand();
    SqlTreeModel::Instance()->ThumbUp(30005, false);
    QTRY_COMPARE_WITH_TIMEOUT(NamesUnder(shown(), 0), (QStringList{"Bob", "Anna"}), 10000);
    bob->lowerHand();
    anna->goOffline();
    QVERIFY(m_lesson.online(30008, 42));
    QTRY_COMPARE_WITH_TIMEOUT(NamesUnder(shown(), 0), (QStringList{"Bob", "Dora"}), 10000);
    for (int group = 0; group < 4; ++group)
        QCOMPARE(NamesUnder(second->GetTreeView()->model(), group), NamesUnder(shown(), group));

    // Each panel answers for its own menu.
    QVERIFY(PointAt(tree()->viewport(), layoutOf(30006).avatar.center()));
    QTRY_VERIFY(m_panel->IsPopMenuVisible());
    QVERIFY(!second->IsPopMenuVisible());
    QVERIFY(PointAt(tree()->viewport(), layoutOf(30006).name.center()));
    QTRY_VERIFY(!m_panel->IsPopMenuVisible());
    delete second;
}

void TestStudentList::debugViewFromTheEleventhClick()
{
    auto *button = m_frame->findChild<QPushButton *>("btnMenu");
    for (int i = 0; i < 10; ++i)
        button->click();
    QVERIFY(!WsTextBrowser::OnlyOne());
    button->click();
    QPointer<WsTextBrowser> view = WsTextBrowser::OnlyOne();
    QVERIFY(view);
    QVERIFY(view->isVisible());
    QCOMPARE(view->size(), QSize(500, 350));

    // A raised hand reaches the view as one indented array of the delivered entries.
    auto *bob = m_lesson.online(30006, 41);
    QVERIFY(bob);
    QSignalSpy deliveries(m_lesson.client, &TQWebsocketClient::receiveSignalMsg);
    bob->raiseHand();
    QTRY_VERIFY_WITH_TIMEOUT(!deliveries.isEmpty() && deliveries.last().first().toJsonArray().last().toObject().value("c") == "ask",
                             10000);
    const QString delivered = QString::fromUtf8(QJsonDocument(deliveries.last().first().toJsonArray()).toJson(QJsonDocument::Indented)).trimmed();
    QVERIFY(delivered.startsWith("[\n    {"));
    QVERIFY2(view->Text().contains(delivered), qPrintable(view->Text()));

    button->click();
    QCOMPARE(WsTextBrowser::OnlyOne(), view.data());   // not a second one
    view->close();
    QTRY_VERIFY(!view);
    QVERIFY(!WsTextBrowser::OnlyOne());
    button->click();
    QVERIFY(WsTextBrowser::OnlyOne());
    QCOMPARE(WsTextBrowser::OnlyOne()->Text(), QString());
    WsTextBrowser::OnlyOne()->close();
    QTRY_VERIFY(!WsTextBrowser::OnlyOne());
    if (QtLogTextBrows::onlyOne)   // the frame's own log window, opened by the same clicks
        QtLogTextBrows::onlyOne->close();
}

void TestStudentList::rowHeights()
{
    StudentItemDelegate *delegate = tree()->GetDelegate();
    const QStyleOptionViewItem option;
    QCOMPARE(delegate->sizeHint(option, shown()->index(0, 0)).height(), 35);
    QCOMPARE(delegate->sizeHint(option, RowOf(shown(), 30008)).height(), 45);
    QCOMPARE(tree()->visualRect(shown()->index(1, 0)).height(), 35);
    QCOMPARE(rowRect(30008).height(), 45);
}

namespace {

// A row of the panel painted on its own into a transparent image of the row's size.
QImage PaintRow(StudentTreeView *tree, const QModelIndex &index)
{
    const QRect rect = tree->visualRect(index);
    QImage image(rect.right() + 1, rect.height(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(tree->viewport()->font());   // as the view's own paint has it
    QStyleOptionViewItem option;
    option.initFrom(tree->viewport());
    option.rect = QRect(rect.left(), 0, rect.width(), rect.height());
    tree->GetDelegate()->paint(&painter, option, index);
    return image;
}

} // namespace

void TestStudentList::deviceIcons()
{
    QVERIFY(m_lesson.online(30006, 42));   // iOS
    QVERIFY(m_lesson.online(30007, 99));   // a device type outside the table
    QTRY_VERIFY_WITH_TIMEOUT(RowOf(shown(), 30006).data(InSessionRole).toBool() &&
                                 RowOf(shown(), 30007).data(InSessionRole).toBool(), 10000);
    QVERIFY(PointAt(m_panel, QPoint(-40, -40)));

    const QModelIndex bob = RowOf(shown(), 30006);
    const StudentRowLayout bobLayout = layoutOf(30006);
    QVERIFY(!bobLayout.platform.isNull());
    const QImage bobRow = PaintRow(tree(), bob).copy(bobLayout.platform.translated(0, -rowRect(30006).top()));
    const QImage ios = QImage(":/student-tree-view/tq_lecture/student-tree-view/ios.png")
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    bobRow.save(testsupport::artifactsDir() + "/student_row_ios_icon.png");
    QCOMPARE(bobRow.size(), ios.size());
    for (int y = 0; y < ios.height(); ++y) {
        for (int x = 0; x < ios.width(); ++x) {
            const QRgb a = bobRow.pixel(x, y), b = ios.pixel(x, y);
            QVERIFY2(qAbs(qRed(a) - qRed(b)) <= 2 && qAbs(qGreen(a) - qGreen(b)) <= 2 && qAbs(qBlue(a) - qBlue(b)) <= 2 &&
                         qAbs(qAlpha(a) - qAlpha(b)) <= 2,
                     qPrintable(QStringLiteral("(%1,%2): %3 vs %4").arg(x).arg(y).arg(a, 8, 16).arg(b, 8, 16)));
        }
    }

    const QModelIndex carl = RowOf(shown(), 30007);
    const StudentRowLayout carlLayout = layoutOf(30007);
    QVERIFY(carlLayout.platform.isNull());
    // Nothing is drawn after the count.
    const QImage carlRow = PaintRow(tree(), carl);
    const int from = bobLayout.platform.left();
    for (int y = 0; y < carlRow.height(); ++y) {
        for (int x = from; x < carlRow.width(); ++x)
            QCOMPARE(qAlpha(carlRow.pixel(x, y)), 0);
    }
}

void TestStudentList::greyAvatars()
{
    StudentItemDelegate *delegate = tree()->GetDelegate();
    const QUrl url(RowOf(shown(), 30009).data(ThumbRole).toString());
    const QUrl missing(RowOf(shown(), 30013).data(ThumbRole).toString());
    QSignalSpy loaded(TQImageHelper::GetInstance(), &TQImageHelper::UrlImageLoaded);
    TQImageHelper::GetCatchLogoByUrl(url, true);
    TQImageHelper::GetCatchLogoByUrl(missing, true);
    QTRY_VERIFY_WITH_TIMEOUT(!TQImageHelper::GetCatchLogoByUrl(url, false).isNull(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(TQImageHelper::GetCatchLogoByUrl(missing, false).cacheKey() ==
                                 TQImageHelper::GetDefaultImage().cacheKey(), 10000);

    const int kept = delegate->GrayAvatarCount();
    delegate->BuildAvatar(url, 0, false, false);
    const QImage colour = delegate->BuildAvatar(url, 0, false, true).toImage().convertToFormat(QImage::Format_ARGB32);
    const QPixmap grey = delegate->BuildAvatar(url, 0, false, false);
    const QImage greyImage = grey.toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(greyImage.size(), QSize(30, 30));
    int coloured = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            const QRgb c = colour.pixel(x, y), g = greyImage.pixel(x, y);
            const int level = (11 * qRed(c) + 16 * qGreen(c) + 5 * qBlue(c)) / 32;
            QCOMPARE(qAlpha(g), qAlpha(c));
            if (qAlpha(c) != 255)
                continue;   // the pixmaps keep premultiplied colours, which only opaque pixels hold exactly
            QCOMPARE(qRed(g), level);
            QCOMPARE(qGreen(g), level);
            QCOMPARE(qBlue(g), level);
            coloured += qRed(c) != qBlue(c);
        }
    }
    QVERIFY(coloured > 100);   // the fixture avatar is not grey to begin with
    // Made once per address.
    QCOMPARE(delegate->BuildAvatar(url, 0, false, false).cacheKey(), grey.cacheKey());
    const int withUrl = delegate->GrayAvatarCount();
    QVERIFY(withUrl == kept || withUrl == kept + 1);
    // The default picture (no address, or a failed download) is never kept for an address.
    delegate->BuildAvatar(QUrl(), 0, false, false);
    delegate->BuildAvatar(missing, 0, false, false);
    QCOMPARE(delegate->GrayAvatarCount(), withUrl);
    // The GrayImage conversion keeps alpha and size, ARGB32.
    QImage probe(2, 1, QImage::Format_ARGB32);
    probe.setPixel(0, 0, qRgba(200, 100, 50, 128));
    probe.setPixel(1, 0, qRgba(0, 255, 0, 255));
    const QImage converted = StudentItemDelegate::GrayImage(probe);
    QCOMPARE(converted.format(), QImage::Format_ARGB32);
    QCOMPARE(converted.pixel(0, 0), qRgba(126, 126, 126, 128));   // (2200 + 1600 + 250) / 32
    QCOMPARE(converted.pixel(1, 0), qRgba(127, 127, 127, 255));   // 4080 / 32
}

void TestStudentList::handToolTip()
{
    auto *bob = m_lesson.online(30006, 42);
    QVERIFY(bob);
    bob->raiseHand();
    QTRY_VERIFY_WITH_TIMEOUT(RowOf(shown(), 30006).data(HandsUpRole).toBool(), 10000);
    const StudentRowLayout layout = layoutOf(30006);
    QVERIFY(PointAt(tree()->viewport(), layout.hand.center()));
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QString("Allowed to speak, speaking was allowed after button clicked."));
    QVERIFY(PointAt(tree()->viewport(), layout.name.center()));
    QTRY_VERIFY(!QToolTip::isVisible());
    QCOMPARE(m_lesson.framesUpToMarker(), QList<QJsonObject>{});
}

// An online student's name is elided only when the row has no room for it: a name wider than
// the old 70 px shows whole beside the icons of a panel's row, and a very long one leaves the
// icons inside the row.
void TestStudentList::namesUseTheFreeRoom()
{
    QStandardItemModel model;
    auto *item = new QStandardItem;
    item->setData(true, InSessionRole);
    item->setData(0, RoleTypeRole);
    item->setData(3, GoodNumRole);
    model.appendRow(item);
    const QFontMetrics metrics = tree()->viewport()->fontMetrics();
    const QRect row(25, 0, 250, 40);
    StudentItemDelegate *delegate = tree()->GetDelegate();

    item->setData(QString("Emma Brown"), NameRole);
    StudentRowLayout layout = delegate->LayoutRow(row, model.index(0, 0), metrics);
    QVERIFY2(layout.name.width() >= metrics.horizontalAdvance("Emma Brown"), qPrintable(QString::number(layout.name.width())));
    QVERIFY(layout.thumb.left() > layout.name.right());

    item->setData(QString("Emma Brown-Featherstonehaugh-Cholmondeley"), NameRole);
    layout = delegate->LayoutRow(row, model.index(0, 0), metrics);
    QVERIFY(layout.name.width() >= 70);
    QVERIFY(layout.thumb.left() > layout.name.right());
    QVERIFY2(layout.count.left() + metrics.horizontalAdvance("(3)") <= row.right() + 1,
             qPrintable(QStringLiteral("%1 %2").arg(layout.count.left()).arg(row.right())));
}

QTEST_MAIN(TestStudentList)
#include "tst_studentlist.moc"
