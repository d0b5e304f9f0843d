// Student list benchmark, run by hand: 500 pupils online and 50 roster changes a second (raised and
// lowered hands, thumbs-up, going offline and coming back) for 30 s, fed to the roster store as the
// channel delivers them. It runs twice on the one roster tree model: shown by the student list panel
// (filter proxy, row painter), then by a plain QTreeView over a plain QSortFilterProxyModel with the
// default delegate. For each it prints the GUI thread's busy time per second and the time of a full
// repaint, then checks the target: the panel at most twice the plain view. Build target
// bench-students; "--seconds N" shortens the runs.

#include <apitestconfig.h>
#include <vorenresources.h>

#include <api/sharedholders.h>
#include <classroom/sqltreemodel.h>
#include <classroom/sqlutil.h>
#include <classroom/studentinfolist.h>
#include <classroom/studenttreeview.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QTreeView>

#include <cstdio>

namespace {

constexpr int Pupils = 500;
constexpr int FirstUid = 40001;
constexpr int ChangesPerSecond = 50;
constexpr double MaxRatio = 2.0;

QString TokenOf(int uid) { return QString::asprintf("%05x", uid & 0xfffff); }

QJsonObject Signal(int uid, int code, const QString &content)
{
    static int id = 0;
    return {{"mt", "signal"}, {"ss", ++id}, {"ct", code}, {"c", content}, {"uf", uid}, {"uff", TokenOf(uid)}, {"dt", 41}};
}

// Busy time of the GUI thread: the time spent delivering events (outermost deliveries only).
class MeteredApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth++ > 0) {
            const bool done = QApplication::notify(receiver, event);
            --m_depth;
            return done;
        }
        QElapsedTimer clock;
        clock.start();
        const bool done = QApplication::notify(receiver, event);
        busyNs += clock.nsecsElapsed();
        --m_depth;
        return done;
    }
    qint64 busyNs = 0;

private:
    int m_depth = 0;
};

// One random roster change, as the channel would deliver it.
void Change(SqlUtil *store, QRandomGenerator &random, QSet<int> &offline)
{
    const int uid = FirstUid + int(random.bounded(Pupils));
    switch (random.bounded(4)) {
    case 0: store->OnReceiveSignalMsg({Signal(uid, 1002, "ask")}); break;
    case 1: store->OnReceiveSignalMsg({Signal(uid, 1002, "cancel")}); break;
    case 2: store->OnReceiveGoodMsg({QJsonObject{{"mt", "good"}, {"ct", 100}, {"c", "1"}, {"ut", uid}}}); break;
    default:
        if (offline.remove(uid)) {
            store->OnReceiveSignalMsg({Signal(uid, 1006, "online")});
        } else {
            offline.insert(uid);
            store->OnReceiveSignalMsg({Signal(uid, 1006, "offline")});
        }
    }
}

struct Figures {
    double busyMsPerSecond = 0;
    double repaintMs = 0;
};

Figures Run(QAbstractItemView *view, int seconds)
{
    view->resize(284, 700);
    view->show();
    QApplication::processEvents();
    SqlUtil *store = SqlUtil::Instance();
    QRandomGenerator random(17);
    QSet<int> offline;
    QTimer changes;
    changes.setInterval(1000 / ChangesPerSecond);
    QObject::connect(&changes, &QTimer::timeout, [&] { Change(store, random, offline); });
    QElapsedTimer wall;
    changes.start();
    wall.start();
    auto *app = static_cast<MeteredApplication *>(QCoreApplication::instance());
    app->busyNs = 0;
    while (wall.elapsed() < seconds * 1000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    changes.stop();
    Figures figures;
    figures.busyMsPerSecond = app->busyNs / 1e6 / (wall.elapsed() / 1000.0);
    constexpr int Repaints = 20;
    QElapsedTimer repaint;
    repaint.start();
    for (int i = 0; i < Repaints; ++i)
        view->viewport()->repaint();
    figures.repaintMs = repaint.nsecsElapsed() / 1e6 / Repaints;
    view->hide();
    // Everybody back online for the next run.
    for (int uid : qAsConst(offline))
        store->OnReceiveSignalMsg({Signal(uid, 1006, "online")});
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    MeteredApplication app(argc, argv);
    InitVorenResources();
    int seconds = 30;
    const QStringList args = app.arguments();
    const int at = args.indexOf("--seconds");
    if (at > 0 && at + 1 < args.size())
        seconds = qMax(1, args.at(at + 1).toInt());

    TempGlobalIni ini;
    ini.signIn("6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1", "10001");
    SetCurrentPlanId(501);
    SqlTreeModel::Instance()->InitConnections();
    QJsonArray roster;
    for (int uid = FirstUid; uid < FirstUid + Pupils; ++uid)
        roster.append(QJsonObject{{"uid", QString::number(uid)}, {"name", QStringLiteral("Pupil %1").arg(uid)}});
    SqlUtil::Instance()->LoadStudentsData(roster);
    for (int uid = FirstUid; uid < FirstUid + Pupils; ++uid)
        SqlUtil::Instance()->OnReceiveSignalMsg({Signal(uid, 1006, "online")});

    StudentInfoList panel;
    panel.GetTreeView()->SetSourceModel(SqlTreeModel::Instance());
    panel.GetTreeView()->expandAll();
    panel.resize(284, 700);
    panel.show();
    const Figures ours = Run(panel.GetTreeView(), seconds);
    panel.hide();

    QSortFilterProxyModel proxy;
    proxy.setDynamicSortFilter(true);
    proxy.setSourceModel(SqlTreeModel::Instance());
    QTreeView plain;
    plain.setModel(&proxy);
    plain.setSortingEnabled(true);
    plain.expandAll();
    const Figures base = Run(&plain, seconds);

    std::printf("bench: view=panel busy_ms_per_s=%.2f repaint_ms=%.2f\n", ours.busyMsPerSecond, ours.repaintMs);
    std::printf("bench: view=plain busy_ms_per_s=%.2f repaint_ms=%.2f\n", base.busyMsPerSecond, base.repaintMs);
    const bool busyOk = ours.busyMsPerSecond <= MaxRatio * base.busyMsPerSecond;
    const bool repaintOk = ours.repaintMs <= MaxRatio * base.repaintMs;
    std::printf("bench: target busy %s (%.2fx), repaint %s (%.2fx)\n", busyOk ? "met" : "missed",
                ours.busyMsPerSecond / qMax(0.001, base.busyMsPerSecond), repaintOk ? "met" : "missed",
                ours.repaintMs / qMax(0.001, base.repaintMs));
    return busyOk && repaintOk ? 0 : 1;
}
