// Quiz benchmark, run by hand: a class of 1,000 pupils (or the number given as the first argument,
// e.g. `bench-quiz 5000`; `bench-quiz 5000 page` also feeds the page's statistics list) answers a
// quick test in channel batches of 50, each batch one reply text that the stand-in server pushes
// through the lesson's socket, as the channel does. For every batch it prints the wall time from
// the push until the answer-sheet manager has counted the batch's answers; of that, the channel's
// delivery (the socket, the worker thread's parse, the inbox and the split, up to the question
// signal's first listener) against the time the answer-sheet manager and the quick-test support
// object spend on the answers it hands over; and the GUI thread's longest stretch away from its
// event loop from the push until the event loop has done what the count left it (where the
// statistics list lays out its names). Then it checks the targets: the quiz side at most twice the
// channel's delivery, and neither a batch nor the GUI thread's longest stretch in it longer than
// 100 ms. The mean batch time of the first and the last tenth of the batches shows whether a
// batch's cost grows with the answers already in.
// Runs against the in-process stand-in server; build target bench-quiz.

#include <apitestconfig.h>
#include <guiwork.h>
#include <lessonservices.h>
#include <messagerelay.h>
#include <standinserver.h>
#include <testsupport.h>

#include <api/sharedholders.h>
#include <api/tqhttpfnc.h>
#include <classroom/lessonchannel.h>
#include <classroom/sqlutil.h>
#include <classroom/tqwebsocketclient.h>
#include <quiz/quicktestsupport.h>
#include <quiz/sheetmode.h>
#include <quiz/statisticinfowidget.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int DefaultPupils = 1000;
constexpr int BatchSize = 50;
constexpr int PlanId = 501;
constexpr double MaxRatio = 2.0;
constexpr double MaxBatchMs = 100.0;
constexpr int MaxSettlePasses = 100;
constexpr double IdlePassMs = 1.0;

QString ReplyText(int first, int count, const QString &questionId, int qType, int *signalId)
{
    QJsonArray entries;
    for (int uid = first; uid < first + count; ++uid) {
        const QJsonObject content{{"id", questionId}, {"qType", qType}, {"answer", uid % 4 == 1 ? "B" : "C"}};
        entries.append(QJsonObject{{"mt", "signal"}, {"ss", ++*signalId}, {"ct", 1018}, {"pid", PlanId}, {"uf", uid},
                                   {"uff", "0abcd"}, {"uf_n", QString("pupil %1").arg(uid)}, {"dt", 20},
                                   {"c", QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact))}});
    }
    return QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int Pupils = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : DefaultPupils;
    // "page": the quick-test page's statistics list receives the rows too, as in the client.
    const bool withPage = argc > 2 && QByteArray(argv[2]) == "page";
    if (Pupils < BatchSize) {
        fprintf(stderr, "usage: bench-quiz [pupils, at least %d]\n", BatchSize);
        return 1;
    }
    QLoggingCategory::setFilterRules("*.debug=false\n*.info=false\nvoren.*.warning=false");

    standin::StandinServer server(standin::StandinOptions{});
    QString error;
    if (!server.start(&error)) {
        fprintf(stderr, "stand-in: %s\n", qPrintable(error));
        return 1;
    }
    TempGlobalIni ini;
    ini.pointAt(server.hostUrl(), server.wsPort(), TQGlobalValue::GetMd5Salt());
    ini.signIn("6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1", "10001");
    SetCurrentCourseId(101);
    SetCurrentClassId(201);
    SetCurrentPlanId(PlanId);

    TQWebsocketClient *client = PrepareLessonChannel().client;
    client->ReLoad();
    if (!QTest::qWaitFor([client] { return client->IsOpen(); }, 10000)) {
        fprintf(stderr, "the channel did not open\n");
        return 1;
    }
    QJsonArray roster;
    for (int uid = 100000; uid < 100000 + Pupils; ++uid)
        roster.append(QJsonObject{{"uid", QString::number(uid)}, {"name", QString("pupil %1").arg(uid)}});
    SqlUtil::Instance()->LoadStudentsData(roster);

    // The quiz side's share of a reply: from the first listener of the question signal, which is
    // connected before the manager, to the last, connected after it. The batch's clock runs from the
    // push; the last listener stops it once the batch's answers are all counted.
    QElapsedTimer quizClock, batchClock;
    qint64 quizNs = 0, deliveredNs = -1, countedNs = -1;
    int countedTarget = 0;
    SheetMode *raw = nullptr;
    QEventLoop *waiting = nullptr;   // the batch's wait, ended by the count
    QObject::connect(client, &TQWebsocketClient::receiveQuestionMsg, &app, [&] {
        if (deliveredNs < 0 && batchClock.isValid())
            deliveredNs = batchClock.nsecsElapsed();
        quizClock.start();
    });
    auto sheet = std::make_unique<SheetMode>(testsupport::RosterLesson(), client, PlanId, nullptr);
    raw = sheet.get();
    QuickTestSupport support(raw, nullptr);
    QObject::connect(client, &TQWebsocketClient::receiveQuestionMsg, &app, [&] {
        quizNs += quizClock.nsecsElapsed();
        if (countedNs < 0 && batchClock.isValid() && raw->GetStudentAnswers().size() >= countedTarget) {
            countedNs = batchClock.nsecsElapsed();
            if (waiting)
                waiting->quit();
        }
    });
    if (!QTest::qWaitFor([raw] { return !raw->GetChoiceTemplates().isEmpty(); }, 10000)) {
        fprintf(stderr, "the templates did not load\n");
        return 1;
    }
    QSignalSpy questionEntries(client, &TQWebsocketClient::receiveQuestionMsg);
    support.postQuickTest(0, "A,B,C,D", "B");
    StatisticInfoWidget statistics;
    if (withPage) {
        statistics.SetOptions(support.getCandidates(), support.getZanVisibilityList());
        QObject::connect(&support, &QuickTestSupport::updateQuestionAnswerInfo, &statistics,
                         &StatisticInfoWidget::UpdateAnswerInfo);
        statistics.resize(300, 600);
        statistics.show();
    }
    if (!QTest::qWaitFor([raw] { return raw->IsQuestionPosted(); }, 10000)) {
        fprintf(stderr, "the quick test did not open\n");
        return 1;
    }
    const QString questionId = sheet->GetCurrentQuestionId();
    const int qType = sheet->GetCurrentQType();
    // The quick test's own message comes back through the channel; it is in before the batches.
    if (!QTest::qWaitFor([&questionEntries] { return questionEntries.count() > 0; }, 10000)) {
        fprintf(stderr, "the quick test's message did not come back\n");
        return 1;
    }

    // Event loop passes until one is next to idle.
    const auto settle = [] {
        for (int pass = 0; pass < MaxSettlePasses; ++pass) {
            const double passStart = testsupport::threadCpuMs();
            QCoreApplication::processEvents();
            if (testsupport::threadCpuMs() - passStart < IdlePassMs)
                break;
        }
    };
    settle();   // the page's first layout is no batch's
    standin::MessageRelay &relay = server.relay();
    testsupport::GuiWorkMeter meter;
    int signalId = 100000;
    double channelTotal = 0, quizTotal = 0, longest = 0, longestCpu = 0, cpuTotal = 0;
    QList<double> batchMs;
    qint64 longestGuiWall = 0, longestGuiCpu = 0;
    printf("%-6s %10s %12s %10s %8s %12s %12s\n", "batch", "batch ms", "channel ms", "quiz ms", "ratio", "GUI wall ms",
           "GUI CPU ms");
    for (int first = 100000, batch = 1; first < 100000 + Pupils; first += BatchSize, ++batch) {
        const QString text = ReplyText(first, BatchSize, questionId, qType, &signalId);
        countedTarget = raw->GetStudentAnswers().size() + BatchSize;
        quizNs = 0;
        deliveredNs = -1;
        countedNs = -1;
        meter.start();
        const double cpuStart = testsupport::threadCpuMs();
        batchClock.start();
        if (relay.pushFrame(PlanId, text) != 1) {
            fprintf(stderr, "the lesson has no single connection to push to\n");
            return 1;
        }
        // An event loop of its own, not QTest::qWaitFor: that sleeps 10 ms between its looks at the
        // condition, and the sleep would count as the channel's delivery.
        QEventLoop wait;
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, &wait, &QEventLoop::quit);
        giveUp.start(10000);
        waiting = &wait;
        if (countedNs < 0)
            wait.exec();
        waiting = nullptr;
        if (countedNs < 0) {
            fprintf(stderr, "batch %d: %d answers of %d counted\n", batch, int(raw->GetStudentAnswers().size()),
                    countedTarget);
            return 1;
        }
        // The work the count left (the page's layout and painting) belongs to this batch's window,
        // not to the next batch's delivery.
        settle();
        meter.stop();
        const double cpuMs = testsupport::threadCpuMs() - cpuStart;
        longestCpu = qMax(longestCpu, cpuMs);
        cpuTotal += cpuMs;
        const double wholeMs = countedNs / 1e6;
        const double quizMs = quizNs / 1e6;
        const double channelMs = deliveredNs / 1e6;
        channelTotal += channelMs;
        quizTotal += quizMs;
        longest = qMax(longest, wholeMs);
        batchMs << wholeMs;
        longestGuiWall = qMax(longestGuiWall, meter.longestWallMs());
        longestGuiCpu = qMax(longestGuiCpu, meter.longestMs());
        printf("%-6d %10.3f %12.3f %10.3f %8.2f %12lld %12lld\n", batch, wholeMs, channelMs, quizMs,
               channelMs > 0 ? quizMs / channelMs : 0.0, meter.longestWallMs(), meter.longestMs());
    }
    const int answers = sheet->GetStudentAnswers().size();
    const double ratio = channelTotal > 0 ? quizTotal / channelTotal : 0;
    printf("answers %d of %d; channel delivery %.1f ms, quiz %.1f ms, ratio %.2f (target <= %.1f); longest batch "
           "%.1f ms (target <= %.0f)\n",
           answers, Pupils, channelTotal, quizTotal, ratio, MaxRatio, longest, MaxBatchMs);
    const int tenth = qMax(1, batchMs.size() / 10);
    double early = 0, late = 0, all = 0;
    for (int i = 0; i < tenth; ++i) {
        early += batchMs.at(i);
        late += batchMs.at(batchMs.size() - 1 - i);
    }
    for (double ms : qAsConst(batchMs))
        all += ms;
    printf("pupils %d, %d batches: mean batch %.2f ms; first tenth %.2f ms, last tenth %.2f ms\n", Pupils,
           int(batchMs.size()), all / batchMs.size(), early / tenth, late / tenth);
    printf("GUI thread CPU per batch: mean %.2f ms, longest %.2f ms; its longest stretch in a batch %lld ms wall, "
           "%lld ms CPU (target <= %.0f)\n",
           cpuTotal / batchMs.size(), longestCpu, longestGuiWall, longestGuiCpu, MaxBatchMs);
    const bool met = answers == Pupils && ratio <= MaxRatio && longest <= MaxBatchMs && longestGuiWall <= MaxBatchMs;
    printf("%s\n", met ? "targets met" : "targets NOT met");
    sheet.reset();
    SetWebsocketClient(nullptr);
    TQHttpFnc::Release();
    return met ? 0 : 2;
}
