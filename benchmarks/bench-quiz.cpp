// Quiz benchmark, run by hand: a class of 1,000 pupils (or the number given as the first argument,
// e.g. `bench-quiz 5000`; `bench-quiz 5000 page` also feeds the page's statistics list) answers a quick test in channel batches of 50 (each batch one reply
// text, as the channel pushes it). For every batch it prints the time the
// channel client spends on the reply itself against the time the answer-sheet manager and the
// quick-test support object spend on the answers it hands over, then checks the targets: the quiz
// side at most twice the channel side, and neither a batch nor the event loop pass after it (where
// the statistics list lays out its names) longer than 100 ms. The mean
// batch time of the first and the last tenth of the batches shows whether a batch's cost grows
// with the answers already in.
// Runs against the in-process stand-in server; build target bench-quiz.

#include <apitestconfig.h>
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
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTest>

#include <cstdio>

namespace {

constexpr int DefaultPupils = 1000;
constexpr int BatchSize = 50;
constexpr int PlanId = 501;
constexpr double MaxRatio = 2.0;
constexpr double MaxBatchMs = 100.0;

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
    // connected before the manager, to the last, connected after it.
    QElapsedTimer quizClock;
    qint64 quizNs = 0;
    QObject::connect(client, &TQWebsocketClient::receiveQuestionMsg, &app, [&] { quizClock.start(); });
    auto sheet = std::make_unique<SheetMode>(client, PlanId, nullptr);
    QuickTestSupport support(sheet.get(), nullptr);
    QObject::connect(client, &TQWebsocketClient::receiveQuestionMsg, &app, [&] { quizNs += quizClock.nsecsElapsed(); });
    SheetMode *raw = sheet.get();
    if (!QTest::qWaitFor([raw] { return !raw->GetChoiceTemplates().isEmpty(); }, 10000)) {
        fprintf(stderr, "the templates did not load\n");
        return 1;
    }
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

    int signalId = 100000;
    double channelTotal = 0, quizTotal = 0, longest = 0, longestCpu = 0, cpuTotal = 0;
    QList<double> batchMs;
    double longestEvents = 0;
    printf("%-6s %12s %12s %8s %12s %12s\n", "batch", "channel ms", "quiz ms", "ratio", "events ms", "events CPU");
    for (int first = 100000, batch = 1; first < 100000 + Pupils; first += BatchSize, ++batch) {
        const QString text = ReplyText(first, BatchSize, questionId, qType, &signalId);
        quizNs = 0;
        QElapsedTimer whole;
        const double cpuStart = testsupport::threadCpuMs();
        whole.start();
        client->OnTextMessageReceived(text);
        const double wholeMs = whole.nsecsElapsed() / 1e6;
        const double cpuMs = testsupport::threadCpuMs() - cpuStart;
        longestCpu = qMax(longestCpu, cpuMs);
        cpuTotal += cpuMs;
        const double quizMs = quizNs / 1e6;
        const double channelMs = wholeMs - quizMs;
        channelTotal += channelMs;
        quizTotal += quizMs;
        longest = qMax(longest, wholeMs);
        batchMs << wholeMs;
        // What the batch left for the event loop (the page's layout and painting).
        QElapsedTimer events;
        const double eventsCpuStart = testsupport::threadCpuMs();
        events.start();
        QCoreApplication::processEvents();
        const double eventsMs = events.nsecsElapsed() / 1e6;
        const double eventsCpuMs = testsupport::threadCpuMs() - eventsCpuStart;
        longestEvents = qMax(longestEvents, eventsMs);
        printf("%-6d %12.3f %12.3f %8.2f %12.1f %12.1f\n", batch, channelMs, quizMs, channelMs > 0 ? quizMs / channelMs : 0.0,
               eventsMs, eventsCpuMs);
    }
    const int answers = sheet->GetStudentAnswers().size();
    const double ratio = channelTotal > 0 ? quizTotal / channelTotal : 0;
    printf("answers %d of %d; channel %.1f ms, quiz %.1f ms, ratio %.2f (target <= %.1f); longest batch %.1f ms "
           "(target <= %.0f)\n",
           answers, Pupils, channelTotal, quizTotal, ratio, MaxRatio, longest, MaxBatchMs);
    const int tenth = qMax(1, batchMs.size() / 10);
    double early = 0, late = 0;
    for (int i = 0; i < tenth; ++i) {
        early += batchMs.at(i);
        late += batchMs.at(batchMs.size() - 1 - i);
    }
    printf("pupils %d, %d batches: mean batch %.2f ms; first tenth %.2f ms, last tenth %.2f ms\n", Pupils,
           int(batchMs.size()), (channelTotal + quizTotal) / batchMs.size(), early / tenth, late / tenth);
    printf("GUI thread CPU per batch: mean %.2f ms, longest %.2f ms; longest event loop pass after a batch %.1f ms "
           "(target <= %.0f)\n",
           cpuTotal / batchMs.size(), longestCpu, longestEvents, MaxBatchMs);
    const bool met = answers == Pupils && ratio <= MaxRatio && longest <= MaxBatchMs && longestEvents <= MaxBatchMs;
    printf("%s\n", met ? "targets met" : "targets NOT met");
    sheet.reset();
    SetWebsocketClient(nullptr);
    TQHttpFnc::Release();
    return met ? 0 : 2;
}
