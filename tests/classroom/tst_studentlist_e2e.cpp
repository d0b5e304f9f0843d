// The student list end to end against the stand-in server program: a scripted class of a dozen
// students (online on different devices, a raised hand, thumbs-up among them, one who leaves, a
// named and an unnamed visitor) fills the panel's groups; the panel is saved as a test artefact.

#include "studentlisttest.h"

#include <testsupport.h>
#include <windowwait.h>

#include <classroom/studentinfolist.h>
#include <classroom/studentitemdelegate.h>
#include <classroom/studenttreeview.h>

#include <QtTest>

namespace {

// `more` holds the fields special to one action. `uid` and `do` are inserted last, so they replace
// entries of the same name in it. Step(30001, "online", {{"device", 42}}) gives uid "30001" as
// text, do "online", and device 42 still a number.
QJsonObject Step(int uid, const char *action, QJsonObject more = {})
{
    more.insert("uid", QString::number(uid));
    more.insert("do", action);
    return more;
}

// Reads the direct children of one top-level row, in the model's order. If the group row does not
// exist, the parent is an invalid index, which Qt models take as the root, so the names would come
// from the group rows themselves.
QStringList Names(const QAbstractItemModel *model, int group)
{
    QStringList names;
    const QModelIndex parent = model->index(group, 0);
    for (int row = 0; row < model->rowCount(parent); ++row)
        names << model->index(row, 0, parent).data(NameRole).toString();
    return names;
}

} // namespace

// One slot runs the whole chain: the script and fixtures go to disk, the server starts on them,
// the client is pointed at it, and the panel is then read both as a model and as pixels. Each
// stage needs the one before it.
class TestStudentListE2e : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scriptedClassFillsThePanel();
};

void TestStudentListE2e::scriptedClassFillsThePanel()
{
    InitVorenResources();
    InstallFontSubstitutions();
    // Declared before the server and the ini, so destroyed after them: the files the server was
    // given outlast its object.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("fixtures"));
    WriteClassFixtures(dir.filePath("fixtures"));
    // Eight students come online and 30003 leaves again, so seven remain: five in the online group
    // and the two without a device, 30004 and 30014, as visitors. Counting thumbs-up for the uid
    // in `to`, 30006 has two and 30001 one, which makes the online order 30007, 30006, 30001,
    // 30002, 30005.
    const QJsonArray steps{Step(30001, "online", {{"device", 42}}), Step(30002, "online", {{"device", 41}}),
                           Step(30003, "online", {{"device", 20}}), Step(30005, "online", {{"device", 10}}),
                           Step(30006, "online", {{"device", 30}}), Step(30007, "online", {{"device", 43}}),
                           Step(30004, "online"), Step(30014, "online"),
                           Step(30002, "good", {{"to", 30006}}), Step(30001, "good", {{"to", 30006}}),
                           Step(30005, "good", {{"to", 30001}}), Step(30007, "hand"), Step(30003, "offline")};
    const QString script = dir.filePath("script.json");
    WriteJson(script, QJsonObject{{"plan", PlanId}, {"start", "teacher"}, {"steps", steps}});
    const quint16 httpPort = testsupport::freeLoopbackPort();
    const quint16 wsPort = testsupport::freeLoopbackPort();
    testsupport::Daemon server(testsupport::binPath("standin-server"),
                               {"--port", QString::number(httpPort), "--ws-port", QString::number(wsPort), "--fixtures",
                                dir.filePath("fixtures"), "--students-script", script});
    QVERIFY(server.start(wsPort));

    TempGlobalIni ini;
    // The address and the sign-in have to be in place before the first request, the roster fetched
    // below.
    ini.pointAt(QStringLiteral("127.0.0.1:%1").arg(httpPort), wsPort, TQGlobalValue::GetMd5Salt());
    ini.signIn(TeacherToken, QString::number(Teacher));
    TQImageHelper::SetImageCachaPath(QDir(dir.filePath("cache")));
    SetCurrentPlanId(PlanId);

    // The lesson set-up, as the main frame and the lecture window run it.
    QString error;
    const QJsonObject roster = TQHttpFnc::Instance()->GetStudentList(101, 201, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const LessonChannel channel = PrepareLessonChannel();
    QVERIFY(channel.created);
    StudentInfoList panel;
    panel.GetTreeView()->SetSourceModel(SqlTreeModel::Instance());
    panel.GetTreeView()->expandAll();
    panel.resize(284, 820);
    panel.show();
    QVERIFY(testsupport::WaitForExposed(&panel));
    channel.client->ReLoad();
    SqlUtil::Instance()->LoadStudentsData(TQHttpFnc::GetResultArray(roster));
    // Expanding covers the rows present at the call, and the roster has been loaded since the
    // first one.
    panel.GetTreeView()->expandAll();

    const QAbstractItemModel *shown = panel.GetTreeView()->model();
    // The raised hand first, then more thumbs-up, then the lower uid.
    const QStringList online{"Carl", "Bob", QString::fromUtf8("王小明"), QString::fromUtf8("李华"), "Anna"};
    // Each try reads the names afresh. The list cannot match halfway through the script: once
    // 30007 is online, 30003 is a sixth name until the last step takes it out.
    QTRY_COMPARE_WITH_TIMEOUT(Names(shown, 0), online, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(Names(shown, 3).size(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(Names(shown, 3).contains("Emma Brown"), 10000);
    const QStringList titles{"Online", "Offline", "Assistant", "Tourist"};
    const QList<int> counts{5, 7, 0, 2};
    for (int group = 0; group < 4; ++group)
        QCOMPARE(StudentItemDelegate::GroupText(shown->index(group, 0)),
                 QStringLiteral(" %1 ( %2 )").arg(titles[group]).arg(counts[group]));

    // Offline avatars are grey once the pictures are in: the first offline row (the one who left).
    const QModelIndex left = shown->index(0, 0, shown->index(1, 0));
    QCOMPARE(left.data(UidRole).toInt(), 30003);
    const QUrl avatar(left.data(ThumbRole).toString());
    QTRY_VERIFY_WITH_TIMEOUT(!TQImageHelper::GetCatchLogoByUrl(avatar, true).isNull(), 10000);
    panel.GetTreeView()->viewport()->repaint();
    // Uses the row rectangle and font metrics of the viewport, so the avatar's place is in
    // viewport coordinates. The picture is therefore grabbed from the viewport and not from the
    // whole panel.
    const StudentRowLayout layout = panel.GetTreeView()->GetDelegate()->LayoutRow(
        panel.GetTreeView()->visualRect(left), left, panel.GetTreeView()->viewport()->fontMetrics());
    const QImage shot = panel.GetTreeView()->viewport()->grab().toImage();
    int opaque = 0;   // avatar pixels
    // Stays clear of the avatar's rim. QRect::bottom() is the last row inside: an avatar 30 high
    // at top 0 has bottom 29, so rows 3 to 25 are read.
    for (int y = layout.avatar.top() + 3; y < layout.avatar.bottom() - 3; ++y) {
        for (int x = layout.avatar.left() + 3; x < layout.avatar.right() - 3; ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Grey means neighbouring channels differ by at most 1: (120, 121, 121) passes, (120,
            // 122, 122) does not.
            QVERIFY2(qAbs(c.red() - c.green()) <= 1 && qAbs(c.green() - c.blue()) <= 1, qPrintable(c.name()));
            opaque += c != QColor("#292929");   // the avatar, not the panel's background
        }
    }
    // The background is grey too and would pass the colour check alone, so enough pixels must
    // differ from it.
    QVERIFY(opaque > 300);
    QVERIFY(panel.grab().save(testsupport::artifactsDir() + "/student_list_scripted_class.png"));
    QVERIFY(!testsupport::takeScreenshot("student_list_scripted_class_screen").isEmpty());
    // Done while the panel, the channel and the server still exist; they are destroyed on return.
    SetWebsocketClient(nullptr);
}

QTEST_MAIN(TestStudentListE2e)
#include "tst_studentlist_e2e.moc"
