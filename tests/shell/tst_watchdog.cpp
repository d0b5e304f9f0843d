#include <shell/daemon.h>
#include <shell/nativeeventhandler.h>
#include <shell/obsapp.h>

#include <testsupport.h>

#include <QElapsedTimer>
#include <QtTest>

class TestWatchdog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void regularTicksKeepTheClientAlive()
    {
        // A failed check would end this very process, so surviving several whole check intervals
        // is the assertion. The interval is long enough that a busy machine never lets one pass
        // without this thread ticking.
        qputenv("VOREN_TEST_WATCHDOG_MS", "1500");
        Daemon daemon("1", nullptr);
        QCOMPARE(daemon.CheckIntervalMs(), 1500);
        QVERIFY(!daemon.isRunning());   // nothing is watched before the first tick
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3 * 1500 + 500) {
            daemon.tick();
            QTest::qWait(50);
        }
        QVERIFY(daemon.isRunning());
        daemon.Stop();
        QVERIFY(!daemon.isRunning());
        qunsetenv("VOREN_TEST_WATCHDOG_MS");
    }

    void stopCutsTheIntervalShort()
    {
        Daemon daemon("1", nullptr);
        QCOMPARE(daemon.CheckIntervalMs(), 21000);
        daemon.tick();
        QTRY_VERIFY(daemon.isRunning());
        QElapsedTimer clock;
        clock.start();
        daemon.Stop();
        QVERIFY2(clock.elapsed() < 21000 / 2, qPrintable(QString::number(clock.elapsed())));   // not the interval
        QVERIFY(daemon.isFinished());
        daemon.tick();   // a late heartbeat must not start it again
        QVERIFY(!daemon.isRunning());
    }

    void powerBroadcasts_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<int>("signalled");   // -1: not handled
        QTest::addColumn<QString>("log");
        QTest::newRow("query suspend") << 0u << 1 << "POW SUSP";
        QTest::newRow("suspend") << 4u << 1 << "POW SUSP";
        QTest::newRow("standby") << 5u << 1 << "POW SUSP";
        QTest::newRow("query suspend failed") << 2u << 0 << "POW SUSP RESUME";
        QTest::newRow("resume suspend") << 7u << 0 << "POW SUSP RESUME";
        QTest::newRow("resume standby") << 8u << 0 << "POW SUSP RESUME";
        QTest::newRow("power status change") << 10u << -1 << "";
        QTest::newRow("unknown") << 99u << -1 << "";
    }
    void powerBroadcasts()
    {
        QFETCH(uint, code);
        QFETCH(int, signalled);
        QFETCH(QString, log);
        NativeEventHandler handler;
        QSignalSpy spy(&handler, &NativeEventHandler::SystemSuspend);
        if (!log.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(log));
        QCOMPARE(handler.HandlePowerBroadcast(code), signalled >= 0);
        QCOMPARE(spy.count(), signalled >= 0 ? 1 : 0);
        if (signalled >= 0)
            QCOMPARE(spy.at(0).at(0).toBool(), signalled == 1);
    }

    void suspendTicksTheWatchdog()
    {
        OBSApp *app = GetApp();
        QVERIFY(!app->GetDaemon()->isRunning());
        QTest::ignoreMessage(QtWarningMsg, "System suspend");
        app->SystemSuspend(true);
        QVERIFY(app->GetDaemon()->isRunning());
        QTest::ignoreMessage(QtWarningMsg, "System resume suspend");
        app->SystemSuspend(false);
    }
};

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // No heartbeat of the application's own during the tests: they tick the watchdogs themselves.
    qputenv("VOREN_TEST_HEARTBEAT_MS", "86400000");
    OBSApp app(argc, argv);   // its destructor must join the watchdog started by the last test
    TestWatchdog test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_watchdog.moc"
