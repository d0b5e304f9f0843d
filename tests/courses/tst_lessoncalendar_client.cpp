// The whole client in a lesson from the portal while its course list window's calendar gets a day
// of ten thousand lessons, fifty of them with names of 100,000 characters: a termination signal
// still ends it through its normal way out, in a moment.
#include <recorder.h>
#include <standinserver.h>
#include <testsupport.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

using namespace testsupport;

namespace {

const char *const DemoToken = "6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1";

// The month's reply with `count` lessons on `day`, one a second from 08:00; every 200th from the
// 3rd on has class and section names of 100,000 characters.
QJsonObject longDay(const QJsonObject &reply, const QDate &day, int count)
{
    QJsonArray lessons;
    const QString huge(100000, QLatin1Char('w'));
    for (int i = 0; i < count; ++i) {
        const bool big = i % 200 == 3;
        lessons.append(QJsonObject{{"course_id", "101"}, {"class_id", "201"}, {"plan_id", QString::number(100000 + i)},
                                   {"start_time", day.toString("yyyy-MM-dd ") + QTime(8, 0).addSecs(i).toString("hh:mm:ss")},
                                   {"thumb", ""}, {"title", QString("Lesson %1").arg(i)},
                                   {"class_name", big ? huge : QString("Class %1").arg(i)}, {"userTotal", "3"}, {"num", "12"},
                                   {"section_name", big ? huge : QString("Section %1").arg(i)}, {"sectionDescipt", "Numbers"},
                                   {"status", "开始上课"}, {"type", "1"}, {"course_type", "1"}});
    }
    QJsonObject result = reply.value("result").toObject();
    result.insert(QString::number(day.day()), QJsonObject{{"flag", 1}, {"data", lessons}});
    QJsonObject edited = reply;
    edited.insert("result", result);
    return edited;
}

} // namespace

class TestLessonCalendarClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void terminationEndsTheClientBusyWithALongDay_data()
    {
        QTest::addColumn<int>("lessons");
        QTest::newRow("the fixtures' day") << 0;
        QTest::newRow("ten thousand lessons") << 10000;
    }
    void terminationEndsTheClientBusyWithALongDay()
    {
        QFETCH(int, lessons);
        // The GUI thread takes the signal within a second, whatever it was building; the way out
        // (the engine's shut-down included) then takes its own time, longer on a busy machine.
        constexpr qint64 MaxTakenMs = 1000;
        constexpr qint64 MaxEndMs = 10000;
        TempProfile profile;
        QVERIFY(storeScreenShareMode(profile));   // no mode question on arrival
        // The stand-in in this process, so that the calendar's reply can be the long day.
        standin::StandinOptions options;
        options.salt = "qa7315902";
        standin::StandinServer server(options);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        QFile ini(profile.appConfigPath("global.ini"));
        QVERIFY(QDir().mkpath(profile.appConfigPath("")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QString("[HttpUrl]\nhttp=http://\nHostUrl=%1\nSecondPathUrl=%2\nwsPort=%3\nWebSocketUrl=%4\n"
                          "VersionInfoHostUrl=%5\n[HttpParameters]\nMd5Salt=%6\n[SpeedTest]\nHost=%7\n")
                      .arg(server.hostUrl(), server.options().secondPath)
                      .arg(server.wsPort())
                      .arg(server.options().wsPath, server.baseUrl() + standin::UpgradeRoutes::BasePath,
                           QString::fromLatin1(server.options().salt), server.speedTestHost())
                      .toUtf8());
        ini.close();
        bool served = false;
        server.routes().editNext("course/PlanList", [&served, lessons](QJsonObject reply) {
            served = true;
            return lessons ? longDay(reply, QDate::currentDate(), lessons) : reply;   // the day the calendar opens on
        });

        QProcessEnvironment env = profile.environment();
        env.insert("VOREN_TEST_COMMAND_PORT", QString::number(freeLoopbackPort()));
        env.insert("VOREN_TEST_CLOSE_BOXES_MS", "600000");   // only reported on stderr
        QProcess client;
        QVERIFY(startClient(client, env, webLaunchArguments("demo", DemoToken, 101, 201, 501)));
        QByteArray err;
        auto clientLog = [&profile] {
            return QString::fromUtf8(readFile(newestFile(profile.appConfigPath("logs"), {"20*.txt"})));
        };
        // The calendar's lessons taken in, then the lesson open: the signal meets the client at its
        // work. A client whose GUI thread the long day holds never opens the lesson; it gets the
        // signal all the same.
        const QString loaded = QString("lessons of %1 %2 loaded").arg(QDate::currentDate().year()).arg(QDate::currentDate().month());
        QVERIFY2(waitFor([&] {
                     err += client.readAllStandardError();
                     return (served && clientLog().contains(loaded)) || client.state() == QProcess::NotRunning;
                 }, 120000),
                 qPrintable(clientLog().right(3000)));
        waitFor([&] {
            err += client.readAllStandardError();
            return clientLog().contains("lesson set up, plan 501") || client.state() == QProcess::NotRunning;
        }, 60000);
        QCOMPARE(client.state(), QProcess::Running);

        QElapsedTimer clock;
        clock.start();
        const QTime sent = QTime::currentTime();
        client.terminate();
        const bool ended = waitFor([&] {
            err += client.readAllStandardError();
            return client.state() == QProcess::NotRunning;
        }, 30000);
        const qint64 endedMs = clock.elapsed();
        if (!ended) {
            client.kill();
            client.waitForFinished(10000);
        }
        const QString log = clientLog();
        const qint64 takenMs = terminationTakenMs(log, sent);
        qInfo("signal taken %lld ms and the client ended %lld ms after SIGTERM", takenMs, endedMs);
        QVERIFY2(ended, "the client was still running 30 s after SIGTERM");
        QVERIFY2(takenMs >= 0, qPrintable(log.right(2000)));
        QVERIFY2(takenMs <= MaxTakenMs, qPrintable(QString("the signal was taken %1 ms after it came").arg(takenMs)));
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);
        QVERIFY2(endedMs <= MaxEndMs, qPrintable(QString("the client ended %1 ms after SIGTERM").arg(endedMs)));
        QVERIFY(log.contains("Number of memory leaks"));   // the last line of the normal way out
    }
};

QTEST_MAIN(TestLessonCalendarClient)
#include "tst_lessoncalendar_client.moc"
