// The diagnostic log window over a log file in a private folder: it follows the log as it grows,
// and what is no file in the log's place, or a log far larger than one, is not opened or not read,
// the window saying so instead of holding the GUI thread.
#include <frame/logwindow.h>

#include <fileopens.h>
#include <nonfile.h>
#include <testsupport.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Far longer than opening the window takes on a loaded machine; a FIFO is released after it, so
// that a window blocked on one fails the case.
constexpr int BoundMs = 20000;
// The longest the GUI thread may be held.
constexpr double MaxPauseMs = 200;

bool append(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::Append) && file.write(text) == text.size();
}

// Once the bound has passed, holds both ends of a FIFO open for the rest of the case: the harness
// frees one blocked open(), and a window that opens the log again at each look would block anew.
class FifoKeeper {
public:
    FifoKeeper(const QString &path, int afterMs)
    {
        m_thread = std::thread([this, path, afterMs] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_done.wait_for(lock, std::chrono::milliseconds(afterMs), [this] { return m_stopped; }))
                m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        });
    }
    ~FifoKeeper()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopped = true;
        }
        m_done.notify_all();
        m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    std::thread m_thread;
    std::mutex m_mutex;   // guards m_stopped and m_fd
    std::condition_variable m_done;
    bool m_stopped = false;
    int m_fd = -1;
};

} // namespace

class TestLogWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath("logs/2026-01-02 03-04-05.txt");
        QVERIFY(QDir().mkpath(m_dir->filePath("logs")));
    }

    void followsTheLogAsItGrows()
    {
        QVERIFY(append(m_path, "info: first line\n"));
        std::unique_ptr<QtLogTextBrows> window(new QtLogTextBrows(m_path));
        QCOMPARE(window->toPlainText(), QString("info: first line"));
        QVERIFY(append(m_path, "info: second line\n"));
        QTRY_COMPARE_WITH_TIMEOUT(window->toPlainText(), QString("info: first line\ninfo: second line"), 10000);
        QVERIFY(window->following());
    }

    // A log whose size stays is not opened at each look: the window's looks run every second
    // through a lesson, and each open of the log costs the GUI thread a system call or more.
    void logOfTheSameSizeIsNotOpenedAgain()
    {
        QVERIFY(append(m_path, "info: first line\n"));
        std::unique_ptr<QtLogTextBrows> window(new QtLogTextBrows(m_path));
        QCOMPARE(window->toPlainText(), QString("info: first line"));
        auto *looks = window->findChild<QTimer *>();
        QVERIFY(looks && looks->isActive());
        looks->setInterval(20);   // a look every 20 ms instead of every second
        FileOpens opens(m_path);
        QVERIFY(opens.isValid());
        QSignalSpy looked(looks, &QTimer::timeout);   // after the window's own handler
        QTRY_VERIFY_WITH_TIMEOUT(looked.size() >= 10, 10000);
        QCOMPARE(opens.count(), 0);
        QVERIFY(append(m_path, "info: second line\n"));
        QTRY_COMPARE_WITH_TIMEOUT(window->toPlainText(), QString("info: first line\ninfo: second line"), 10000);
        looked.clear();
        QTRY_VERIFY_WITH_TIMEOUT(looked.size() >= 10, 10000);
        QCOMPARE(opens.count(), 2);   // our append, and the window's one read of what it added
    }

    // A log not written yet is waited for, not refused.
    void aLogNotThereYetIsWaitedFor()
    {
        std::unique_ptr<QtLogTextBrows> window(new QtLogTextBrows(m_path));
        QVERIFY(window->following());
        QVERIFY(window->toPlainText().isEmpty());
        QVERIFY(append(m_path, "info: at last\n"));
        QTRY_COMPARE_WITH_TIMEOUT(window->toPlainText(), QString("info: at last"), 10000);
    }

    void logThatIsNoFileIsNotOpened_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString &kind : nonFileKinds())
            if (kind != "huge file")   // a log of any size is followed: hugeLogShowsOnlyItsEnd
                QTest::newRow(qPrintable(kind)) << kind;
    }
    void logThatIsNoFileIsNotOpened()
    {
        QFETCH(QString, kind);
        NonFile nonFile(kind, m_path, BoundMs);
        QVERIFY(nonFile.isValid());
        const double cpuBefore = threadCpuMs();
        std::unique_ptr<QtLogTextBrows> window(new QtLogTextBrows(m_path));
        const double heldMs = threadCpuMs() - cpuBefore;
        QVERIFY2(nonFile.returnedInTime(), "the window waited on the log");
        QVERIFY2(heldMs < MaxPauseMs, qPrintable(QString::number(heldMs)));
        QVERIFY(!window->following());
        QVERIFY2(window->toPlainText().contains("cannot be shown here"), qPrintable(window->toPlainText()));
        QVERIFY2(nonFile.untouched(), "read, written or replaced");
    }

    // The log replaced by a FIFO no one writes while the window follows it: the next look refuses
    // it instead of holding the GUI thread in open().
    void logReplacedByAFifoWhileFollowed()
    {
        QVERIFY(append(m_path, "info: before\n"));
        std::unique_ptr<QtLogTextBrows> window(new QtLogTextBrows(m_path));
        QVERIFY(window->following());
        QVERIFY(QFile::remove(m_path));
        NonFile fifo("lone fifo", m_path, BoundMs);
        QVERIFY(fifo.isValid());
        FifoKeeper keeper(m_path, BoundMs + 1000);
        QTRY_VERIFY_WITH_TIMEOUT(!window->following(), BoundMs + 5000);
        QVERIFY2(fifo.returnedInTime(), "the window waited on the log");
        QVERIFY2(window->toPlainText().startsWith("info: before\n"), qPrintable(window->toPlainText()));
        QVERIFY(window->toPlainText().contains("cannot be shown here"));
        QVERIFY2(fifo.untouched(), "read, written or replaced");
    }

    // A log of 2 GB (sparse) is not read whole: only its end is, without memory taken or a pause,
    // and the window goes on following it.
    void hugeLogShowsOnlyItsEnd()
    {
        {
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(2LL * 1024 * 1024 * 1024));
        }
        const double memoryBefore = residentMib();
        const double cpuBefore = threadCpuMs();
        std::unique_ptr<QtLogTextBrows> window(new QtLogTextBrows(m_path));
        const double heldMs = threadCpuMs() - cpuBefore;
        const double grownMib = residentMib() - memoryBefore;
        qInfo("held the GUI thread %.1f ms, grew by %.1f MiB", heldMs, grownMib);
        QVERIFY(window->following());
        QVERIFY2(window->toPlainText().startsWith("[earlier lines are in " + m_path + "]"),
                 qPrintable(window->toPlainText().left(200)));
        QVERIFY2(heldMs < MaxPauseMs, qPrintable(QString::number(heldMs)));
        QVERIFY2(grownMib < 64, qPrintable(QString::number(grownMib)));
        QVERIFY(append(m_path, "\ninfo: after\n"));
        QTRY_VERIFY_WITH_TIMEOUT(window->toPlainText().endsWith("\ninfo: after"), 10000);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(m_path).constData(), &st), 0);
        QCOMPARE(qint64(st.st_size), 2LL * 1024 * 1024 * 1024 + 13);
    }

    // A long day's log, megabytes of lines: the window shows its last lines and says where the
    // others are, without holding the GUI thread over the pause allowed.
    void largeLogShowsItsLastLines()
    {
        QByteArray log;
        int lines = 0;
        while (log.size() < 4 * 1024 * 1024)
            log += "info: 12:00:00.000: line " + QByteArray::number(++lines) + " of a long lesson's log\n";
        QVERIFY(append(m_path, log));
        const double cpuBefore = threadCpuMs();
        std::unique_ptr<QtLogTextBrows> window(new QtLogTextBrows(m_path));
        const double heldMs = threadCpuMs() - cpuBefore;
        qInfo("%d lines, %lld bytes: held the GUI thread %.1f ms", lines, qint64(log.size()), heldMs);
        QVERIFY(window->following());
        const QString text = window->toPlainText();
        QVERIFY2(text.startsWith("[earlier lines are in " + m_path + "]\ninfo: "), qPrintable(text.left(200)));
        QVERIFY(text.endsWith(QString("line %1 of a long lesson's log").arg(lines)));
        QVERIFY(!text.contains("line 1 of"));
        QVERIFY2(heldMs < MaxPauseMs, qPrintable(QString::number(heldMs)));
        // Still followed.
        QVERIFY(append(m_path, "info: after\n"));
        QTRY_VERIFY_WITH_TIMEOUT(window->toPlainText().endsWith("\ninfo: after"), 10000);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

QTEST_MAIN(TestLogWindow)
#include "tst_logwindow.moc"
