// The capture layer's sound-server stream at its edges, against a private PulseAudio daemon: a stop
// (Interrupt or Close from another thread) while it opens on a server that does not answer
// (stopped with SIGSTOP), a Close while a reader waits on such a server, Interrupt racing Close
// while a reader works, and playback fed through the queue the sink's requests drain; and the
// threaded connection beneath the streams and the module's device watch, whose waits on such a
// server (or a killed one) end at their bound or at a stop. The sanitizer build must stay silent throughout.
#include <platform/capture/pulsestream.h>
#include <platform/capture/threadedconnection.h>

#include <pulsetest.h>
#include <testsupport.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

#include <pulse/introspect.h>

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

using DirectShow::PulseStream;
using DirectShow::ThreadedConnection;

namespace {

// How long the capture layer's renderers give a server to open a stream.
constexpr int OpenTimeoutMs = 5000;
// A stop is an instant's work: on two busy cores and under the sanitizer it is still far below the
// open's time-out.
constexpr int StopBoundMs = testsupport::UnderAddressSanitizer ? 1000 : 500;
// A daemon stopped by a row is let go after this, so a wait the code should not make ends.
constexpr int ReleaseAfterMs = 8000;

const pa_sample_spec Spec{PA_SAMPLE_S16LE, 48000, 2};

pa_buffer_attr Attr()
{
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = 48000 * 4 / 25;   // 40 ms
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = 48000 * 4 / 100;   // 10 ms
    return attr;
}

pid_t ThisThread() { return pid_t(syscall(SYS_gettid)); }

// Opens the connection and waits until it is ready; the caller stays its user.
bool OpenReady(ThreadedConnection &connection, std::string &error)
{
    if (!connection.Open("edge", false, error))
        return false;
    ThreadedConnection::Lock lock(connection);
    ThreadedConnection::Deadline deadline(connection, OpenTimeoutMs);
    const ThreadedConnection::Wait wait = connection.WaitUntilReady(deadline);
    if (wait != ThreadedConnection::Wait::Done)
        error = "not ready: " + std::to_string(int(wait));
    return wait == ThreadedConnection::Wait::Done;
}

// A question every server answers at once, unless it is stopped. With the connection's lock held.
pa_operation *AskServer(ThreadedConnection &connection)
{
    return pa_context_get_server_info(
        connection.context(), [](pa_context *, const pa_server_info *, void *) {}, nullptr);
}

// A call made on a thread of its own, whose end the test waits for with a bound.
class Call {
public:
    template <typename F> explicit Call(F body)
    {
        m_thread = std::thread([this, body] {
            m_tid = ThisThread();
            m_started = true;
            body();
            m_done = true;
        });
    }
    ~Call()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool started() const { return m_started; }
    pid_t tid() const { return m_tid; }
    bool done() const { return m_done; }

private:
    std::atomic<pid_t> m_tid{0};
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

} // namespace

class TestPulseStream : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_pulse.start(&error), qPrintable(error));
        // A source that always sends: the null sinks' monitors send nothing while nothing plays.
        QVERIFY(!m_pulse.pactl({"load-module", "module-sine-source", "source_name=sine", "rate=48000"}).isNull());
    }
    void cleanup() { m_pulse.resume(); }

    // The server is stopped; a stream opens on it with the renderers' time-out, and another thread
    // stops it while it waits: the open gives up at once, not at its time-out.
    void stopDuringOpen_data()
    {
        QTest::addColumn<bool>("record");
        QTest::addColumn<bool>("close");
        QTest::newRow("record, Interrupt") << true << false;
        QTest::newRow("record, Close") << true << true;
        QTest::newRow("playback, Interrupt") << false << false;
        QTest::newRow("playback, Close") << false << true;
    }
    void stopDuringOpen()
    {
        QFETCH(bool, record);
        QFETCH(bool, close);
        QVERIFY(m_pulse.stop(ReleaseAfterMs));
        PulseStream stream;
        QCOMPARE(testsupport::soundLoopThreads(), 0);
        std::atomic<bool> opened{true};
        std::string error;
        QElapsedTimer openClock;
        openClock.start();
        Call open([&] { opened = stream.Open(record, nullptr, "edge", Spec, Attr(), OpenTimeoutMs, error); });
        // In the open's wait on the server: its loop's thread runs and the opening thread sleeps.
        const auto waiting = [&open] {
            return open.started() && testsupport::soundLoopThreads() == 1 && testsupport::threadWaits(open.tid());
        };
        QVERIFY2(QTest::qWaitFor(waiting, 5000),
                 qPrintable(QString("started %1, loop threads %2, opening thread waits %3, done %4")
                                .arg(open.started()).arg(testsupport::soundLoopThreads())
                                .arg(testsupport::threadWaits(open.tid())).arg(open.done())));
        QVERIFY(!open.done());
        QElapsedTimer clock;
        clock.start();
        if (close)
            stream.Close();
        else
            stream.Interrupt();
        const qint64 stopMs = clock.elapsed();
        QTRY_VERIFY_WITH_TIMEOUT(open.done(), OpenTimeoutMs + 5000);
        const qint64 openEndMs = clock.elapsed();
        qInfo("open ended %lld ms after the stop (its time-out %d ms, open for %lld ms in all); the stop took %lld ms",
              openEndMs, OpenTimeoutMs, openClock.elapsed(), stopMs);
        QVERIFY(!opened);
        QVERIFY2(stopMs <= StopBoundMs, qPrintable(QString::number(stopMs)));
        QVERIFY2(openEndMs <= StopBoundMs, qPrintable(QString::number(openEndMs)));
        QCOMPARE(QString::fromStdString(error), QString("interrupted"));
        // Closed, the stream opens again on the server once it answers.
        stream.Close();
        m_pulse.resume();
        QVERIFY2(stream.Open(record, nullptr, "edge", Spec, Attr(), OpenTimeoutMs, error), error.c_str());
    }

    // An Interrupt before the open is not lost: the open comes back at once, and Close ends it.
    void interruptBeforeOpen()
    {
        QVERIFY(m_pulse.stop(ReleaseAfterMs));
        PulseStream stream;
        stream.Interrupt();
        std::string error;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!stream.Open(true, nullptr, "edge", Spec, Attr(), OpenTimeoutMs, error));
        QVERIFY2(clock.elapsed() <= StopBoundMs, qPrintable(QString::number(clock.elapsed())));
        m_pulse.resume();
        stream.Close();
        QVERIFY2(stream.Open(true, nullptr, "edge", Spec, Attr(), OpenTimeoutMs, error), error.c_str());
    }

    // A read from another thread while the stream still opens on a server that does not answer:
    // it finds nothing open at once, and once the server answers the open completes and reads.
    // (The stream is looked at under the loop's lock, which the open sets it under; the
    // ThreadSanitizer run sees a look without it.)
    void readWhileTheStreamOpens()
    {
        QVERIFY(m_pulse.stop(ReleaseAfterMs));
        PulseStream stream;
        std::atomic<bool> opened{false};
        std::string error;
        Call open([&] { opened = stream.Open(true, "sine", "edge", Spec, Attr(), OpenTimeoutMs, error); });
        QTRY_VERIFY_WITH_TIMEOUT(open.started() && testsupport::soundLoopThreads() == 1 && testsupport::threadWaits(open.tid()), 5000);
        std::vector<uint8_t> block(48000 * 4 / 100);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(int(stream.Read(block.data(), block.size(), 1000)), int(PulseStream::Result::Failed));
        QCOMPARE(QString::fromStdString(stream.Error()), QString("not open"));
        QVERIFY2(clock.elapsed() <= StopBoundMs, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!open.done());
        m_pulse.resume();
        QTRY_VERIFY_WITH_TIMEOUT(open.done(), OpenTimeoutMs + 5000);
        QVERIFY2(opened, error.c_str());
        QCOMPARE(int(stream.Read(block.data(), block.size(), 1000)), int(PulseStream::Result::Done));
    }

    // A reader waits for sound that a stopped server never sends; another thread closes the
    // stream: the reader comes back interrupted and the loop goes only after it has left.
    void closeWhileReaderWaits()
    {
        PulseStream stream;
        std::string error;
        QVERIFY2(stream.Open(true, "sine", "edge", Spec, Attr(), OpenTimeoutMs, error), error.c_str());
        // Ten seconds of sound: the sine source sends some ahead of time, but not that much.
        std::vector<uint8_t> block(48000 * 4 * 10);
        QVERIFY(m_pulse.stop(ReleaseAfterMs));
        std::atomic<int> result{-1};
        Call read([&] { result = int(stream.Read(block.data(), block.size())); });
        QTRY_VERIFY_WITH_TIMEOUT(read.started() && testsupport::threadWaits(read.tid()), 5000);
        QElapsedTimer clock;
        clock.start();
        stream.Close();
        const qint64 closeMs = clock.elapsed();
        QTRY_VERIFY_WITH_TIMEOUT(read.done(), ReleaseAfterMs + 5000);
        const qint64 readEndMs = clock.elapsed();
        qInfo("the close took %lld ms, the read ended %lld ms after it", closeMs, readEndMs);
        QCOMPARE(result.load(), int(PulseStream::Result::Interrupted));
        QVERIFY2(closeMs <= StopBoundMs, qPrintable(QString::number(closeMs)));
        QVERIFY2(readEndMs <= StopBoundMs, qPrintable(QString::number(readEndMs)));
        // A read after the close finds nothing open.
        QCOMPARE(int(stream.Read(block.data(), 4)), int(PulseStream::Result::Failed));
        QCOMPARE(QString::fromStdString(stream.Error()), QString("not open"));
    }

    // A server that stops sending fails a read that gives it a stall limit, within about that limit.
    void readStallLimit()
    {
        PulseStream stream;
        std::string error;
        QVERIFY2(stream.Open(true, "sine", "edge", Spec, Attr(), OpenTimeoutMs, error), error.c_str());
        std::vector<uint8_t> block(48000 * 4 / 100);
        QCOMPARE(int(stream.Read(block.data(), block.size(), 1000)), int(PulseStream::Result::Done));
        QVERIFY(m_pulse.stop(ReleaseAfterMs));
        // Whatever was recorded before the stop is read first; then nothing comes.
        QElapsedTimer clock;
        clock.start();
        PulseStream::Result result = PulseStream::Result::Done;
        while (result == PulseStream::Result::Done && clock.elapsed() < ReleaseAfterMs)
            result = stream.Read(block.data(), block.size(), 300);
        qInfo("the read failed %lld ms after the stop: %s", clock.elapsed(), stream.Error().c_str());
        QCOMPARE(int(result), int(PulseStream::Result::Failed));
        QCOMPARE(QString::fromStdString(stream.Error()), QString("the sound server does not answer"));
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    }

    // Playback fed through the queue: the sink's own requests drain it, so a feeder far ahead of
    // the sound is paced by the sink (it ends about when the sound does, less what the buffers
    // hold), nothing is lost on the way, and the sink never runs dry while the feeder keeps up;
    // once the feeder stops it does, once.
    void queuedPlaybackIsPacedByTheSink()
    {
        PulseStream stream;
        std::string error;
        pa_buffer_attr attr = Attr();
        attr.tlength = 48000 * 4 / 5;   // 200 ms: a busy machine still refills it in time
        QVERIFY2(stream.Open(false, "spk", "edge", Spec, attr, OpenTimeoutMs, error), error.c_str());
        QCOMPARE(stream.Underruns(), 0);
        constexpr int Seconds = 2;
        std::vector<uint8_t> piece(48000 * 4 / 50);   // 20 ms
        const size_t limit = 48000 * 4 / 10;          // 100 ms
        std::atomic<int> result{-1};
        std::atomic<int> underrunsWhileFed{-1};
        QElapsedTimer clock;
        clock.start();
        Call feed([&] {
            PulseStream::Result last = PulseStream::Result::Done;
            for (int i = 0; i < Seconds * 50 && last == PulseStream::Result::Done; ++i)
                last = stream.Queue(piece.data(), piece.size(), limit, 1000);
            underrunsWhileFed = stream.Underruns();
            result = int(last);
        });
        QTRY_VERIFY_WITH_TIMEOUT(feed.done(), Seconds * 1000 + 10000);
        const qint64 fedMs = clock.elapsed();
        qInfo("2 s of sound were queued in %lld ms: %s", fedMs, stream.Error().c_str());
        QCOMPARE(result.load(), int(PulseStream::Result::Done));
        // What the sink's buffer and the queue hold at most is all the feeder can be ahead.
        QVERIFY2(fedMs >= Seconds * 1000 - 300 - 100, qPrintable(QString::number(fedMs)));
        // Under ThreadSanitizer the loop's handling of each request is slowed so much that a busy
        // machine lets the sink run dry while it is fed (one underrun in three runs of five): that
        // run checks this path for races, the others its pace.
        if (!testsupport::UnderThreadSanitizer)
            QCOMPARE(underrunsWhileFed.load(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(stream.Underruns(), underrunsWhileFed.load() + 1, 5000);
    }

    // A feeder that waits for room on a server that stopped answering gives up after its stall
    // limit, or at once when another thread interrupts it.
    void queueOnStoppedServer_data()
    {
        QTest::addColumn<bool>("interrupt");
        QTest::newRow("stall limit") << false;
        QTest::newRow("interrupt") << true;
    }
    void queueOnStoppedServer()
    {
        QFETCH(bool, interrupt);
        PulseStream stream;
        std::string error;
        QVERIFY2(stream.Open(false, "spk", "edge", Spec, Attr(), OpenTimeoutMs, error), error.c_str());
        QVERIFY(m_pulse.stop(ReleaseAfterMs));
        // Ten seconds for a queue of 100 ms: the feeder waits for room the server never makes.
        std::vector<uint8_t> sound(48000 * 4 * 10);
        std::atomic<int> result{-1};
        QElapsedTimer clock;
        clock.start();
        Call feed([&] { result = int(stream.Queue(sound.data(), sound.size(), 48000 * 4 / 10, interrupt ? -1 : 600)); });
        if (interrupt) {
            QTRY_VERIFY_WITH_TIMEOUT(feed.started() && testsupport::threadWaits(feed.tid()), 5000);
            clock.restart();
            stream.Interrupt();
        }
        QTRY_VERIFY_WITH_TIMEOUT(feed.done(), ReleaseAfterMs + 5000);
        qInfo("the feeder returned after %lld ms: %s", clock.elapsed(), stream.Error().c_str());
        if (interrupt) {
            QCOMPARE(result.load(), int(PulseStream::Result::Interrupted));
            QVERIFY2(clock.elapsed() <= StopBoundMs, qPrintable(QString::number(clock.elapsed())));
        } else {
            QCOMPARE(result.load(), int(PulseStream::Result::Failed));
            QCOMPARE(QString::fromStdString(stream.Error()), QString("the sound server does not answer"));
            QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        }
    }

    // One thread reads, another interrupts it again and again, and a third closes the stream; many
    // times over, so the close meets the interrupter at every point of its call.
    void interruptRacingClose()
    {
        constexpr int Rounds = 60;
        for (int round = 0; round < Rounds; ++round) {
            PulseStream stream;
            std::string error;
            QVERIFY2(stream.Open(true, "sine", "edge", Spec, Attr(), OpenTimeoutMs, error), error.c_str());
            std::atomic<bool> quit{false};
            std::atomic<int> lastRead{-1};
            // Reads until the close, interrupted or not: each call meets the close somewhere.
            Call reader([&] {
                std::vector<uint8_t> block(48000 * 4 / 100);
                PulseStream::Result result = PulseStream::Result::Done;
                while (!quit && (result = stream.Read(block.data(), block.size())) != PulseStream::Result::Failed) {
                }
                lastRead = int(result);
            });
            Call interrupter([&] {
                while (!quit)
                    stream.Interrupt();
            });
            QTRY_VERIFY_WITH_TIMEOUT(reader.started() && interrupter.started(), 5000);
            Call closer([&] { stream.Close(); });
            QTRY_VERIFY_WITH_TIMEOUT(closer.done() && reader.done(), 5000);
            quit = true;
            QTRY_VERIFY_WITH_TIMEOUT(interrupter.done(), 5000);
            // The reader ended on the closed stream, not on a broken one.
            QCOMPARE(lastRead.load(), int(PulseStream::Result::Failed));
            QCOMPARE(QString::fromStdString(stream.Error()), QString("not open"));
        }
    }

    // A Close from another thread while a call still works on the connection (here between its
    // waits): the loop stays until that call has left, and goes as it leaves.
    void closeWaitsForUsers()
    {
        ThreadedConnection connection;
        std::string error;
        QVERIFY2(OpenReady(connection, error), error.c_str());   // this thread is the user
        std::atomic<bool> closed{false};
        Call closer([&] {
            connection.Close();
            closed = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(closer.started() && testsupport::threadWaits(closer.tid()), 5000);
        QVERIFY(!closed);
        QCOMPARE(testsupport::soundLoopThreads(), 1);
        QVERIFY(connection.Interrupted());   // what the user waits for next returns at once
        QVERIFY(!connection.Enter());        // and no new call starts meanwhile
        connection.Leave();
        QTRY_VERIFY_WITH_TIMEOUT(closed, 5000);
        QCOMPARE(testsupport::soundLoopThreads(), 0);
        QVERIFY(!connection.Interrupted());
    }

    // The connection's waits on a server that stopped answering, as it connects or on a question
    // once ready: each ends at its bound (TimedOut, the question false), or at once when another
    // thread interrupts or closes the connection, or when the server is killed; a Close leaves no
    // loop behind, and the connection opens again once the server is back.
    void connectionWaitsOnStoppedServer_data()
    {
        QTest::addColumn<bool>("question");   // a question on a ready connection, or the connecting
        QTest::addColumn<QString>("stop");    // what ends the wait: "bound", "Interrupt", "Close", "kill"
        for (const bool question : {false, true})
            for (const char *stop : {"bound", "Interrupt", "Close", "kill"})
                QTest::addRow("%s, %s", question ? "question" : "connect", stop) << question << QString(stop);
    }
    void connectionWaitsOnStoppedServer()
    {
        QFETCH(bool, question);
        QFETCH(QString, stop);
        constexpr int BoundMs = 1000;
        const int waitMs = stop == "bound" ? BoundMs : OpenTimeoutMs;
        ThreadedConnection connection;
        std::string error;
        // The thread that opens is the connection's user until the waiting thread leaves it.
        if (question)
            QVERIFY2(OpenReady(connection, error), error.c_str());
        QVERIFY(m_pulse.stop(ReleaseAfterMs));
        std::atomic<int> result{-1};
        QElapsedTimer sinceStart;
        sinceStart.start();
        Call wait([&] {
            if (!question && !connection.Open("edge", false, error))
                return;
            {
                ThreadedConnection::Lock lock(connection);
                if (question) {
                    result = connection.Finish(AskServer(connection), waitMs);
                } else {
                    ThreadedConnection::Deadline deadline(connection, waitMs);
                    result = int(connection.WaitUntilReady(deadline));
                }
            }
            connection.Leave();
        });
        // A stop is made while the wait sleeps on the server, its loop's thread running; the bound
        // is left to end the wait on its own.
        if (stop != "bound") {
            QTRY_VERIFY_WITH_TIMEOUT(
                wait.started() && testsupport::soundLoopThreads() == 1 && testsupport::threadWaits(wait.tid()), 5000);
            QVERIFY(!wait.done());
        }
        QElapsedTimer clock;
        clock.start();
        if (stop == "Interrupt") {
            connection.Interrupt();
        } else if (stop == "Close") {
            connection.Close();
            QVERIFY2(clock.elapsed() <= StopBoundMs, qPrintable(QString::number(clock.elapsed())));
        } else if (stop == "kill") {
            QVERIFY(::kill(pid_t(m_pulse.pid()), SIGKILL) == 0);   // stopped, it dies all the same
        }
        QTRY_VERIFY_WITH_TIMEOUT(wait.done(), ReleaseAfterMs + 5000);
        const qint64 endMs = stop == "bound" ? sinceStart.elapsed() : clock.elapsed();
        qInfo("the wait ended %lld ms after %s", endMs, stop == "bound" ? "it began" : "the stop");
        const int expected = question ? int(false)
                             : stop == "bound"     ? int(ThreadedConnection::Wait::TimedOut)
                             : stop == "kill"      ? int(ThreadedConnection::Wait::Failed)
                                                   : int(ThreadedConnection::Wait::Interrupted);
        QCOMPARE(result.load(), expected);
        if (stop == "bound")
            QVERIFY2(endMs >= BoundMs - 20 && endMs <= BoundMs + StopBoundMs, qPrintable(QString::number(endMs)));
        else
            QVERIFY2(endMs <= StopBoundMs, qPrintable(QString::number(endMs)));
        connection.Close();
        QCOMPARE(testsupport::soundLoopThreads(), 0);
        if (stop == "kill") {
            m_pulse.kill();
            QString why;
            QVERIFY2(m_pulse.start(&why), qPrintable(why));
            QVERIFY(!m_pulse.pactl({"load-module", "module-sine-source", "source_name=sine", "rate=48000"}).isNull());
        }
        m_pulse.resume();
        QVERIFY2(OpenReady(connection, error), error.c_str());
        bool answered = false;
        {
            ThreadedConnection::Lock lock(connection);
            answered = connection.Finish(AskServer(connection), OpenTimeoutMs);
        }
        connection.Leave();
        QVERIFY(answered);
    }

private:
    mediatest::PulseServer m_pulse;
};

QTEST_GUILESS_MAIN(TestPulseStream)
#include "tst_pulsestream.moc"
