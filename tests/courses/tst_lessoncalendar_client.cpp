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
    void terminationEndsTheClientBusyWithALongDay()
    {
        constexpr qint64 MaxEndMs = 1000;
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
        server.routes().editNext("course/PlanList", [&served](QJsonObject reply) {
            served = true;
            return longDay(reply, QDate::currentDate(), 10000);   // the day the calendar opens on
        });

        QProcessEnvironment env = profile.environment();
        env.insert("VOREN_TEST_COMMAND_PORT", QString::number(freeLoopbackPort()));
        env.insert("VOREN_TEST_CLOSE_BOXES_MS", "600000");   // only reported on stderr
        QProcess client;
        QVERIFY(startClient(client, env, webLaunchArguments("demo", DemoToken, 101, 201, 501)));
        QByteArray err;
        // In the lesson, with the long day sent to the calendar.
        QVERIFY2(waitFor([&] {
                     err += client.readAllStandardError();
                     return (served && !server.recorder().requestsTo("course/student").isEmpty()) ||
                         client.state() == QProcess::NotRunning;
                 }, 120000),
                 err.right(3000).constData());
        QCOMPARE(client.state(), QProcess::Running);
        // A moment for the client to take the reply in: the signal meets it at its work.
        QElapsedTimer moment;
        moment.start();
        waitFor([&] { return moment.elapsed() >= 2000 || client.state() == QProcess::NotRunning; }, 5000);
        QCOMPARE(client.state(), QProcess::Running);

        QElapsedTimer clock;
        clock.start();
        client.terminate();
        const bool ended = waitFor([&] {
            err += client.readAllStandardError();
            return client.state() == QProcess::NotRunning;
        }, 60000);
        qInfo("ended %lld ms after SIGTERM", clock.elapsed());
        if (!ended) {
            client.kill();
            client.waitForFinished(10000);
        }
        QVERIFY2(ended, "the client was still running 60 s after SIGTERM");
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);
        QVERIFY2(clock.elapsed() <= MaxEndMs, qPrintable(QString("the client ended %1 ms after SIGTERM").arg(clock.elapsed())));
        const QString log = QString::fromUtf8(readFile(newestFile(profile.appConfigPath("logs"), {"20*.txt"})));
        QVERIFY2(log.contains("A termination signal came: the client quits"), qPrintable(log.right(2000)));
    }
};

QTEST_MAIN(TestLessonCalendarClient)
#include "tst_lessoncalendar_client.moc"
