// Started by tst_fixtureservers: a test program that starts the fixtures' servers (nginx's RTMP
// ingest, a private PulseAudio daemon, the stand-in server) in its initTestCase, says so, waits
// for a line on its standard input, then ends the way FIXTURE_HOLDER_END names: "abort", "crash",
// "exit", "_exit", "fail" (its set-up fails), or nothing and waits to be killed.
#include <pulsetest.h>
#include <mediatest.h>
#include <testsupport.h>

#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <signal.h>
#include <unistd.h>

class FixtureHolder : public QObject {
    Q_OBJECT

    testsupport::TempProfile m_profile;
    mediatest::RtmpServer m_rtmp;
    mediatest::PulseServer m_pulse;
    std::unique_ptr<testsupport::StandinProgram> m_standin;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_rtmp.start(&error), qPrintable(error));
        QVERIFY2(m_pulse.start(&error), qPrintable(error));
        m_standin = std::make_unique<testsupport::StandinProgram>(m_profile);
        QVERIFY(m_standin->waitReady(30000));
        std::printf("fixtures ready\n");
        std::fflush(stdout);

        char line[16];
        if (!std::fgets(line, sizeof(line), stdin))
            return;
        const QByteArray end = qgetenv("FIXTURE_HOLDER_END");
        if (end == "abort")
            std::abort();
        if (end == "crash")
            ::raise(SIGSEGV);
        if (end == "exit")
            std::exit(0);   // runs no destructor of the test object
        if (end == "_exit")
            ::_exit(0);
        if (end == "fail")
            QFAIL("the set-up fails here on purpose");
        QTest::qWait(600000);   // until killed
    }
    void nothingElse() {}
};

QTEST_GUILESS_MAIN(FixtureHolder)
#include "fixtureholder.moc"
