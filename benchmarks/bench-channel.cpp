// Channel-load benchmark, run by hand through scripts/bench-channel.sh: the whole client in-process
// (main frame, real lecture page, engine) enters lesson 501 of the stand-in server program, whose
// three scripted students replay a busy lesson's mix faster than real time: every round each one
// sends a chat text and raises or lowers a hand, a thumbs-up every 15 rounds, flowers every 60.
// Every 500 entries it notes the resident memory and the GUI thread's CPU time, then checks the
// targets: resident memory after the warm-up grows by less than 10 MB per 10,000 entries (read from
// the troughs of the web engine's collection cycle), and the GUI thread's time per entry near the
// last entry is within 1.5x its time near entry 1,000.
// Usage: bench-channel [--entries N] [--pace-ms MS]   (build target bench-channel)

#include <lecturetest.h>

#include <lecture/tqlectureview.h>

#include <api/sharedholders.h>
#include <api/tqhttpfnc.h>
#include <classroom/lessonchannel.h>
#include <classroom/sqlutil.h>
#include <classroom/tqwebsocketclient.h>
#include <frame/tqbasicframe.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int SampleEvery = 500;
constexpr int WarmUp = 2000;          // entries before the memory figures count
constexpr double MaxGrowthMb = 10.0;  // per 10,000 entries
constexpr double MaxTimeRatio = 1.5;

struct Sample {
    int entries;
    double rssMb;
    double guiCpuMs;
    double wallMs;
    double heapMb;
};

// The C library's heap in use: memory that grows in the resident figure but not here lives in
// allocators with mappings of their own (the web engine's).
double HeapMb()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

QJsonObject Step(const QString &uid, const char *action, QJsonObject more = {})
{
    more.insert("uid", uid);
    more.insert("do", action);
    return more;
}

// The soak's mix for three students, `entries` channel entries long.
QJsonArray MakeSteps(int entries, int paceMs)
{
    const QStringList uids{"30001", "30002", "30003"};
    QJsonArray steps;
    for (const QString &uid : uids)
        steps.append(Step(uid, "online"));
    int made = 0;
    QVector<bool> handUp(uids.size(), false);
    for (int round = 1; made < entries; ++round) {
        for (int i = 0; i < uids.size() && made < entries; ++i) {
            steps.append(Step(uids[i], "chat", {{"wait_ms", paceMs}, {"text", QString("round %1, a question from %2").arg(round).arg(uids[i])}}));
            ++made;
            if (made < entries) {
                steps.append(Step(uids[i], handUp[i] ? "lower-hand" : "hand", {{"wait_ms", paceMs}}));
                handUp[i] = !handUp[i];
                ++made;
            }
        }
        if (round % 15 == 0 && made < entries) {
            steps.append(Step(uids[round % 3], "good", {{"wait_ms", paceMs}, {"to", lecturetest::Uid.toInt()}}));
            ++made;
        }
        if (round % 60 == 0 && made < entries) {
            steps.append(Step(uids[(round / 60) % 3], "flower", {{"wait_ms", paceMs}, {"number", 1}}));
            ++made;
        }
    }
    return steps;
}

OBSMainWindow *MakeFrame(const QString &userName, const QString &latestVersion)
{
    PageFactories pages;
    pages.lecture = MakeLectureWindow;
    pages.loadStudents = [](const QJsonArray &students) { SqlUtil::Instance()->LoadStudentsData(students); };
    SetPageFactories(pages);
    return new TQBasicFrame(userName, latestVersion);
}

// Resident growth per 10,000 entries after the warm-up, from the troughs: the lowest sample of the
// first third and that of the last third, the slope between them. The web engine's heap rises and
// falls by some 80 MiB between its collections, so the last sample against the first (or a line
// fitted through all of them over the few cycles a run holds) reads wherever in the cycle the run
// stops; just after a collection the heap holds what is still live, and the lowest sample of a
// third of the run comes from there. Two troughs a third of the run or more apart keep a sample's
// noise from being multiplied. Memory that really grows keeps its troughs rising, so it still shows.
double TroughGrowth(const std::vector<Sample> &samples, int from)
{
    std::vector<const Sample *> after;
    for (const Sample &sample : samples)
        if (sample.entries >= from)
            after.push_back(&sample);
    if (after.size() < 3)
        return 0;
    const size_t third = after.size() / 3;
    const auto lowest = [&](size_t begin, size_t end) {
        const Sample *low = after[begin];
        for (size_t i = begin; i < end; ++i)
            if (after[i]->rssMb < low->rssMb)
                low = after[i];
        return low;
    };
    const Sample *early = lowest(0, third);
    const Sample *late = lowest(after.size() - third, after.size());
    return (late->rssMb - early->rssMb) * 10000.0 / (late->entries - early->entries);
}

// Time per entry over the samples in [from, to).
double CpuPerEntry(const std::vector<Sample> &samples, int from, int to)
{
    const Sample *first = nullptr, *last = nullptr;
    for (const Sample &sample : samples) {
        if (!first && sample.entries >= from)
            first = &sample;
        if (sample.entries <= to)
            last = &sample;
    }
    if (!first || !last || last->entries <= first->entries)
        return 0;
    return (last->guiCpuMs - first->guiCpuMs) / (last->entries - first->entries);
}

int RunBenchmark(int entries, int paceMs)
{
    TQBasicFrame *frame = TQBasicFrame::Instance();
    TQLectureView *view = frame ? frame->GetLectureView() : nullptr;
    if (!view || !QTest::qWaitForWindowExposed(frame, 20000)) {
        fprintf(stderr, "no main frame on screen\n");
        return 1;
    }
    lecturetest::BoxAnswerer boxes;
    QTemporaryDir dir;
    const QString scriptPath = dir.filePath("students.json");
    {
        QFile file(scriptPath);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(QJsonDocument(QJsonObject{{"plan", lecturetest::PlanId}, {"start", "teacher"},
                                             {"steps", MakeSteps(entries, paceMs)}}).toJson(QJsonDocument::Compact));
    }
    const quint16 httpPort = testsupport::freeLoopbackPort();
    const quint16 wsPort = testsupport::freeLoopbackPort();
    // No state file: the stand-in would rewrite its whole channel log after every entry, slow down
    // as the log grows, and the entries' pace would no longer be the script's.
    testsupport::Daemon server(testsupport::binPath("standin-server"),
                               {"--port", QString::number(httpPort), "--ws-port", QString::number(wsPort),
                                "--students-script", scriptPath});
    server.process().setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.process().setStandardOutputFile(dir.filePath("standin.log"));
    if (!server.start(wsPort)) {
        fprintf(stderr, "the stand-in server did not start\n");
        return 1;
    }
    config_t *config = TQGlobalValue::GetGlobalConfig();
    config_set_string(config, "HttpUrl", "http", "http://");
    config_set_string(config, "HttpUrl", "HostUrl", QString("127.0.0.1:%1").arg(httpPort).toUtf8().constData());
    config_set_string(config, "HttpUrl", "wsPort", QByteArray::number(wsPort).constData());
    config_set_string(config, "UserData", "token", lecturetest::Token.toUtf8().constData());
    config_set_string(config, "UserData", "uid", lecturetest::Uid.toUtf8().constData());
    SetConfigString("Preview", "CurrentMode", "SCREEN_SHARE_MODE");

    frame->GoToCourseList(lecturetest::CourseId, lecturetest::ClassId, lecturetest::PlanId);
    auto *stack = frame->findChild<QStackedWidget *>("stackedWidget");
    if (!testsupport::waitFor([&] { return stack->currentWidget() == view && HeldWebsocketClient(); }, 20000)) {
        fprintf(stderr, "the lesson did not open\n");
        return 1;
    }
    TQWebsocketClient *client = HeldWebsocketClient();

    int counted = 0;
    std::vector<Sample> samples;
    QElapsedTimer wall;
    bool started = false;
    auto count = [&](int added) {
        if (!started) {
            started = true;
            wall.start();
            samples.push_back({0, testsupport::residentMib(), testsupport::threadCpuMs(), 0, HeapMb()});
        }
        const int before = counted;
        counted += added;
        if (counted / SampleEvery != before / SampleEvery || counted >= entries)
            samples.push_back({counted, testsupport::residentMib(), testsupport::threadCpuMs(), double(wall.nsecsElapsed()) / 1e6, HeapMb()});
    };
    // The three students coming online are signals too; the replay's entries follow them.
    int onlineLeft = 3;
    auto countSignals = [&](const QJsonArray &array) {
        int added = array.size();
        while (onlineLeft > 0 && added > 0) {
            --onlineLeft;
            --added;
        }
        if (added > 0)
            count(added);
    };
    QObject::connect(client, &TQWebsocketClient::receiveTextMsg, [&](const QJsonArray &array) { count(array.size()); });
    QObject::connect(client, &TQWebsocketClient::receiveSignalMsg, countSignals);
    QObject::connect(client, &TQWebsocketClient::receiveGoodMsg, [&](const QJsonArray &array) { count(array.size()); });
    QObject::connect(client, &TQWebsocketClient::receiveFlower,
                     [&](const QList<QPair<QString, int>> &flowers) { count(flowers.size()); });

    // The stand-in plays a few dozen entries a second on a loaded machine.
    const int limitMs = 120000 + entries * (paceMs + 100);
    const bool arrived = testsupport::waitFor([&] { return counted >= entries; }, limitMs);

    printf("%8s %10s %10s %12s %10s\n", "entries", "RSS MiB", "heap MiB", "GUI CPU ms", "wall s");
    for (const Sample &sample : samples)
        printf("%8d %10.1f %10.1f %12.1f %10.1f\n", sample.entries, sample.rssMb, sample.heapMb, sample.guiCpuMs - samples.front().guiCpuMs,
               sample.wallMs / 1000.0);
    if (!arrived) {
        printf("only %d of %d entries arrived\n", counted, entries);
        return 1;
    }
    const Sample *warm = nullptr;
    for (const Sample &sample : samples)
        if (!warm && sample.entries >= WarmUp)
            warm = &sample;
    const Sample &last = samples.back();
    // The last sample against the warm-up's, printed beside the figure the target is held to.
    const double lastGrowth =
        warm && last.entries > warm->entries ? (last.rssMb - warm->rssMb) * 10000.0 / (last.entries - warm->entries) : 0;
    const double growth = TroughGrowth(samples, WarmUp);
    const double early = CpuPerEntry(samples, 500, 1500);
    const double late = CpuPerEntry(samples, entries - 1000, entries);
    const double ratio = early > 0 ? late / early : 0;
    const bool memoryOk = growth < MaxGrowthMb * 1e6 / (1024.0 * 1024.0);
    const bool timeOk = ratio > 0 && ratio <= MaxTimeRatio;
    // What the pages hold at the end: their element counts must not follow the entries.
    for (QWebView *web : frame->findChildren<QWebView *>()) {
        const QVariant elements = web->page()->mainFrame()->evaluateJavaScript(
            QStringLiteral("document.getElementsByTagName('*').length"));
        printf("page %s: %d elements\n", qPrintable(web->objectName()), elements.toInt());
    }
    printf("cores: %ld\n", sysconf(_SC_NPROCESSORS_ONLN));
    printf("resident memory after %d entries, troughs: %+.2f MiB per 10,000 entries (target < %.0f MB): %s "
           "(last sample against the warm-up's: %+.2f)\n",
           WarmUp, growth, MaxGrowthMb, memoryOk ? "met" : "MISSED", lastGrowth);
    printf("GUI thread per entry: %.3f ms near entry 1,000, %.3f ms near entry %d, ratio %.2f (target <= %.1f): %s\n",
           early, late, entries, ratio, MaxTimeRatio, timeOk ? "met" : "MISSED");
    server.stop();
    return memoryOk && timeOk ? 0 : 2;
}

} // namespace

int main(int argc, char **argv)
{
    int entries = 20000;
    int paceMs = 3;
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        if (i + 1 < argc && std::strcmp(argv[i], "--entries") == 0)
            entries = std::max(2000, std::atoi(argv[++i]));
        else if (i + 1 < argc && std::strcmp(argv[i], "--pace-ms") == 0)
            paceMs = std::max(0, std::atoi(argv[++i]));
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    rest.push_back(nullptr);

    testsupport::TempProfile profile;
    profile.applyToThisProcess();
    OBSApp app(restCount, rest.data());
    std::unique_ptr<OBSMainWindow> window;
    try {
        app.InitEnvironment();
        app.SetMainWindowFactory([&window](const QString &user, const QString &version) {
            window.reset(MakeFrame(user, version));
            return window.get();
        });
        app.StartEngine(QStringLiteral("demo"), QString());
    } catch (const char *text) {
        fprintf(stderr, "engine start failed: %s\n", text);
        return 1;
    }
    QLoggingCategory::setFilterRules("*.debug=false");
    QWidget *const windowWidget = dynamic_cast<QWidget *>(window.get());
    const QPointer<QWidget> windowAlive(windowWidget);
    const int result = RunBenchmark(entries, paceMs);
    if (windowWidget && !windowAlive)
        (void)window.release();
    window.reset();
    TQHttpFnc::Release();
    return result;
}
