/*
 * Exercises the shell's helpers against real processes and real lock files: named mutexes, the
 * single-instance wait, finding and killing processes by name, the watcher that starts a program,
 * and text conversion. A mutex name appears as a lock on a file of that name plus ".lock" in the
 * profile's runtime folder, so a shell child can hold one from outside. initTestCase() applies the
 * profile and the retry pause before the other tests rely on them. Outcomes in other processes are
 * polled or waited for with a time limit.
 */
#include <shell/libutil/processfunc.h>
#include <shell/libutil/processmutex.h>
#include <shell/libutil/strutil.h>

#include <obslogcatcher.h>
#include <platform/threadstart.h>
#include <testsupport.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <unistd.h>

// A copy of /bin/sleep under a name no other process has, so searches by name are exact.
class SleeperCopy {
public:
    explicit SleeperCopy(const QString &name) : m_path(m_dir.path() + "/" + name)
    {
        QFile::copy("/bin/sleep", m_path);
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ExeOwner);
    }
    QProcess *start()
    {
        // The SleeperCopy keeps ownership: callers use the returned pointer but must not delete it
        // or use it after the copy is gone.
        auto *p = new QProcess;
        // The 30 seconds outlast the waits on these sleepers, so an earlier end means that
        // something killed them.
        p->start(m_path, {"30"});
        p->waitForStarted();
        m_processes.push_back(p);
        return p;
    }
    // A process the test has already ended passes through here too; kill() and waitForFinished()
    // then have nothing left to do.
    ~SleeperCopy()
    {
        for (QProcess *p : m_processes) {
            p->kill();
            p->waitForFinished();
            delete p;
        }
    }
    QString path() const { return m_path; }

private:
    // Must stay declared before m_path, because members are initialised in declaration order and
    // m_path is built from m_dir.path(). The folder is removed after the destructor body, when the
    // sleepers running from it have ended.
    QTemporaryDir m_dir;
    QString m_path;
    std::vector<QProcess *> m_processes;
};

class TestLibUtil : public QObject {
    Q_OBJECT
    testsupport::TempProfile m_profile;

private Q_SLOTS:
    void initTestCase()
    {
        m_profile.applyToThisProcess();
        // Both tests of WaitForSingleInstance() calculate with this pause: under 500 ms means not
        // one pause, and four pauses take at least 2000 ms.
        qputenv("VOREN_TEST_INSTANCE_RETRY_MS", "500");
    }

    void singleInstanceFirstTryDoesNotWait()
    {
        QVERIFY(!CheckMutex(SingleInstanceMutexName));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(WaitForSingleInstance());
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));   // no pause
        QVERIFY(CheckMutex(SingleInstanceMutexName));
    }

    void secondHolderMakesFourTries()
    {
        // Another process holds the name; a second claim tries four times, pausing after each.
        const QString lockFile = QString("%1/%2.lock").arg(m_profile.runtimeDir(), QString(SingleInstanceMutexName));
        QProcess holder;
        // The last exec matters: with sleep as a child of sh, kill() would end the shell alone,
        // while sleep kept descriptor 9 open and the lock with it.
        holder.start("sh", {"-c", QString("exec 9>'%1'; flock -x 9; exec sleep 30").arg(lockFile)});
        QVERIFY(holder.waitForStarted());
        // A failed QVERIFY returns from the test at once, so the guard is what ends the holder on
        // those paths as well.
        const auto release = qScopeGuard([&holder] {
            holder.kill();
            holder.waitForFinished();
        });
        // waitForStarted() only says that sh runs; the lock may come a moment later, hence the
        // polling before the clock starts.
        QTRY_VERIFY(CheckMutex(SingleInstanceMutexName));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!WaitForSingleInstance());
        // The accepted range is 2000 ms up to, but not including, 7000 ms: four full pauses plus 5
        // s of slack.
        QVERIFY2(clock.elapsed() >= 4 * 500 && clock.elapsed() < 4 * 500 + 5000, qPrintable(QString::number(clock.elapsed())));
    }

    void namedMutexesAreIndependent()
    {
        // Checking a name does not take it, otherwise the creation on the next line would fail.
        QVERIFY(!CheckMutex("tst_libutil_other"));
        QVERIFY(CreateUniqueMutex("tst_libutil_other"));
        // A name is not re-entrant: the process that holds it is refused a second time just like a
        // stranger.
        QVERIFY(!CreateUniqueMutex("tst_libutil_other"));
        QVERIFY(CheckMutex("tst_libutil_other"));
    }

    void mutexHeldByAnotherProcess()
    {
        // flock in a child: the lock is seen while the child lives and released when it ends.
        const QString lockFile = m_profile.runtimeDir() + "/tst_libutil_child.lock";
        QProcess holder;
        // one process that takes the lock and then becomes sleep, keeping the descriptor
        holder.start("sh", {"-c", QString("exec 9>'%1'; flock -x 9; exec sleep 30").arg(lockFile)});
        QVERIFY(holder.waitForStarted());
        QTRY_VERIFY(CheckMutex("tst_libutil_child"));
        QVERIFY(!CreateUniqueMutex("tst_libutil_child"));
        holder.kill();
        holder.waitForFinished();
        QTRY_VERIFY(!CheckMutex("tst_libutil_child"));
    }

    void findProcessByPartOfItsPath()
    {
        SleeperCopy sleeper("tstSleeperFind");
        QProcess *p = sleeper.start();
        // The searched text comes from the middle of "tstSleeperFind", so a match needs neither
        // the start nor the end of the name.
        QTRY_COMPARE(FindProcessIdByName("SleeperFi"), ProcessId(p->processId()));
        QCOMPARE(FindProcessIdByName("sleeperfi"), ProcessId(0));   // case matters
        QCOMPARE(FindProcessIdByName("noSuchProgramAnywhere"), ProcessId(0));
    }

    void killByNameAndPid()
    {
        SleeperCopy sleeper("tstSleeperKill");
        QProcess *p = sleeper.start();
        QTRY_VERIFY(FindProcessIdByName("tstSleeperKill") != 0);
        QVERIFY(KillProcessByName("tstSleeperKill"));
        // Waiting also reaps the child, so the last search by this name runs after the process has
        // really gone.
        QVERIFY(p->waitForFinished(3000));
        // Process id 0 is also what a failed search returns, and in POSIX kill() it addresses the
        // caller's whole process group, this test included. It has to be refused.
        QVERIFY(!KillProcessByPid(0));
        QVERIFY(!KillProcessByName("tstSleeperKill"));   // gone now
    }

    void killManEndsEveryMatch()
    {
        SleeperCopy sleeper("tstSleeperMan");
        QProcess *a = sleeper.start();
        QProcess *b = sleeper.start();
        SleeperCopy similar("tstSleeperManX");   // a longer name is not an exact match
        QProcess *c = similar.start();
        // Two processes share the name, so stopping at the first match would leave the other one
        // asleep beyond its 3 s limit.
        KillMan("tstSleeperMan");
        QVERIFY(a->waitForFinished(3000));
        QVERIFY(b->waitForFinished(3000));
        // Here a timeout is the success: the process still runs after 300 ms.
        QVERIFY(!c->waitForFinished(300));
    }

    void watcherRestartsProgramWhenMutexIsGone()
    {
        // The watched program is a script that records each start.
        QTemporaryDir dir;
        const QString marker = dir.path() + "/starts";
        const QString script = dir.path() + "/relaunch.sh";
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QString("#!/bin/sh\necho start >> '%1'\n").arg(marker).toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);

        // Nobody holds the watched name, so the watcher is expected to run the script, which
        // creates the marker.
        auto *watcher = new WatchClassByMutex(script.toUtf8(), "tst_libutil_watched");
        // A start of a program has no deadline of its own; on a loaded machine it took over 5 s.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 30000);
        watcher->Pause();
        QElapsedTimer clock;
        clock.start();
        delete watcher;   // a paused watcher must still end, not sleep on
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));

        // With the old marker gone, a new one can only come from another start of the script.
        QFile::remove(marker);
        // The name is taken before the watcher is built; the other way round it could find the
        // name free and start the script.
        QVERIFY(CreateUniqueMutex("tst_libutil_watched2"));
        WatchClassByMutex held(script.toUtf8(), "tst_libutil_watched2");
        QTest::qWait(1300);
        QVERIFY(!QFile::exists(marker));   // the mutex exists: nothing is started
    }

    // Without a thread the watcher says so under its qualified constructor name, and still ends cleanly.
    void watcherWithoutThread()
    {
        // The catcher has to exist before the watcher, since the warning is logged from the
        // constructor.
        testsupport::ObsLogCatcher log;
        platform::RefuseThreadStarts(1);
        {
            WatchClassByMutex watcher("/bin/true", "tst_libutil_unwatched");
            // Thread starts are refused only while the constructor runs. Pause(), Resume() and the
            // destructor at the closing brace must then cope without a thread.
            platform::RefuseThreadStarts(0);
            watcher.Pause();
            watcher.Resume();
        }
        const QStringList lines = log.lines(LOG_WARNING).filter("Failed to create thread");
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains("-<WatchClassByMutex::WatchClassByMutex>: Failed to create thread"),
                 qPrintable(lines.first()));
    }

    void textConversions_data()
    {
        QTest::addColumn<uint>("codePage");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("utf-8") << uint(CodePageUtf8) << QByteArray("\xe4\xb8\xad\xe6\x96\x87") << QString::fromUtf8("中文");
        // The same two characters take six bytes in UTF-8 and four in GBK, so a mixed-up code page
        // cannot pass both rows.
        QTest::newRow("gbk") << uint(CodePageGbk) << QByteArray("\xd6\xd0\xce\xc4") << QString::fromUtf8("中文");
        QTest::newRow("default is utf-8") << uint(CodePageDefault) << QByteArray("abc") << QString("abc");
        QTest::newRow("empty") << uint(CodePageGbk) << QByteArray() << QString();
    }
    void textConversions()
    {
        QFETCH(uint, codePage);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // Each row is checked in both directions, so a new row needs bytes and text that convert
        // into each other without loss.
        QCOMPARE(QString::fromStdWString(multistr2widestr(codePage, bytes.toStdString())), text);
        QCOMPARE(QByteArray::fromStdString(widestr2multistr(codePage, text.toStdWString(), nullptr)), bytes);
    }

    void defaultCharacterOnlyForEightBitCodePages()
    {
        // The emoji has no GBK code and is replaced by one "?" for the whole character. UTF-8 can
        // express it, so the same default character goes unused there.
        const std::wstring text = QString::fromUtf8("a😀b").toStdWString();
        QCOMPARE(QByteArray::fromStdString(widestr2multistr(CodePageGbk, text, "?")), QByteArray("a?b"));
        QCOMPARE(QString::fromStdString(widestr2multistr(CodePageUtf8, text, "?")), QString::fromUtf8("a😀b"));
    }
};

QTEST_GUILESS_MAIN(TestLibUtil)
#include "tst_libutil.moc"
