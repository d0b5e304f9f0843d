// The whole client in a lesson in its document mode, a document opened through the board's button
// and the file dialog as a teacher does: a termination signal while the longest document a lesson
// takes converts, once its pages are made, or after a longer one was refused with a box that says
// why, ends the client through its normal way out in a moment and leaves nothing of the document
// in its temporary folder.
#include "pdffixtures.h"

#include <scenes/documents/imagefiles.h>
#include <testsupport.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QtTest>

#include <xinput.h>   // after Qt: Xlib defines names Qt uses

using namespace testsupport;

namespace {

const char *const DemoToken = "6f1d0c8e2b7a4d39a5e1c3f7b9d2e4a1";

bool storeDocumentMode(const TempProfile &profile)
{
    QDir().mkpath(profile.appConfigPath("basic"));
    QFile basic(profile.appConfigPath("basic/basic.ini"));
    return basic.open(QIODevice::WriteOnly) && basic.write("[Preview]\nCurrentMode=DOCUMENT_MODE\n") > 0;
}

// The board's "open document" button. The document mode's tool bar is the first band of light
// marks below the "start class" button, in its column, that holds eleven or more and has the
// status bar's band of text right below it: "Previous", "Next", then the board's tools in their
// order, the document button the ninth of them. (Before the tool bar is shown, the status bar's
// text is the first band of as many marks; nothing of the kind lies below it.) Null when not found.
QPoint findOpenDocumentButton(const QImage &screen)
{
    const QPoint start = findStartClassButton(screen);
    if (start.isNull())
        return QPoint();
    const int left = qMax(0, start.x() - 620);
    const int right = qMin(screen.width() - 1, start.x() + 60);
    // Light grey marks, or the blue of the button the pointer is over.
    const auto lit = [&screen](int x, int y) { return screen.pixelColor(x, y).value() > 120; };
    const auto rowLit = [&](int y) {
        for (int x = left; x <= right; ++x)
            if (lit(x, y))
                return true;
        return false;
    };
    struct Band {
        int top, bottom;
        QVector<QPair<int, int>> marks;   // first and last column of each
    };
    QVector<Band> bands;
    for (int y = start.y() + 20; y < screen.height();) {
        if (!rowLit(y)) {
            ++y;
            continue;
        }
        Band band{y, y, {}};
        while (y < screen.height() && rowLit(y))
            ++y;
        band.bottom = y - 1;
        if (band.bottom - band.top > 40)
            continue;   // the page shown, not a row of buttons
        int gap = 1000;
        for (int x = left; x <= right; ++x) {
            bool any = false;
            for (int row = band.top; row <= band.bottom && !any; ++row)
                any = lit(x, row);
            if (!any) {
                ++gap;
                continue;
            }
            if (gap > 6)
                band.marks.append({x, x});
            else
                band.marks.last().second = x;
            gap = 0;
        }
        bands.append(band);
    }
    for (int i = 0; i < bands.size(); ++i) {
        if (bands.at(i).marks.size() < 11)
            continue;
        bool textBelow = false;
        for (int j = i + 1; j < bands.size() && bands.at(j).top - bands.at(i).bottom <= 80 && !textBelow; ++j)
            textBelow = bands.at(j).marks.size() >= 6;
        if (textBelow) {
            const Band &bar = bands.at(i);
            return QPoint((bar.marks.at(10).first + bar.marks.at(10).second) / 2, (bar.top + bar.bottom) / 2);
        }
    }
    return QPoint();
}

// Types a path on the X server: letters, digits and / . - _
void typePath(const QString &path)
{
    for (const QChar c : path) {
        const ushort u = c.unicode();
        if (u >= 'a' && u <= 'z')
            TypeOnServer({KeySym(XK_a + (u - 'a'))});
        else if (u >= 'A' && u <= 'Z')
            TypeOnServer({XK_Shift_L, KeySym(XK_a + (u - 'A'))});
        else if (u >= '0' && u <= '9')
            TypeOnServer({KeySym(XK_0 + (u - '0'))});
        else if (c == '/')
            TypeOnServer({XK_slash});
        else if (c == '.')
            TypeOnServer({XK_period});
        else if (c == '-')
            TypeOnServer({XK_minus});
        else if (c == '_')
            TypeOnServer({XK_Shift_L, XK_minus});
        else
            QFAIL(qPrintable(QString("a character the helper cannot type: %1").arg(c)));
    }
}

} // namespace

class TestDocumentsClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void terminationLeavesNoDocumentBehind_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::newRow("while the longest document converts") << "converting";
        QTest::newRow("with the longest document's pages made") << "converted";
        QTest::newRow("after a hundred thousand pages were refused") << "refused";
    }
    void terminationLeavesNoDocumentBehind()
    {
        QFETCH(QString, moment);
        // The GUI thread takes the signal within a second, whatever it was doing; the way out (the
        // engine's shut-down included) then takes its own time, longer on a busy machine.
        constexpr qint64 MaxTakenMs = 1000;
        constexpr qint64 MaxEndMs = 10000;
        TempProfile profile;
        StandinProgram standin(profile);
        QVERIFY(standin.waitReady());
        QVERIFY(storeDocumentMode(profile));   // the board's tool bar on arrival
        const QString temp = profile.root() + "/tmp";   // the client's: what is left there is the document's
        const QString documents = profile.root() + "/documents";
        QVERIFY(QDir().mkpath(temp) && QDir().mkpath(documents));
        const bool refused = moment == "refused";
        const int pages = refused ? 100000 : MaxDocumentPages;
        // A4 pages with bands drawn on them: some milliseconds' work each, or, for the conversion
        // stopped on its way, tens of them, so that the rest would take the client many seconds.
        // One-inch pages past the bound.
        const QString document = documents + "/book.pdf";
        QVERIFY(refused ? WriteSharedPagesPdf(document, pages, 72, 72)
                        : WriteSharedPagesPdf(document, pages, 595, 842, ColouredBands(moment == "converting" ? 5000 : 40)));

        QProcessEnvironment env = profile.environment();
        env.insert("TMPDIR", temp);
        env.insert("VOREN_TEST_COMMAND_PORT", QString::number(freeLoopbackPort()));
        env.insert("VOREN_TEST_CLOSE_BOXES_MS", "600000");   // only reported on stderr
        QProcess client;
        QVERIFY(startClient(client, env, webLaunchArguments("demo", DemoToken, 101, 201, 501)));
        QByteArray err;
        const auto clientLog = [&profile] {
            const QString path = newestFile(profile.appConfigPath("logs"), {"20*.txt"});
            return path.isEmpty() ? QString() : QString::fromUtf8(readFile(path));
        };
        const auto running = [&] {
            err += client.readAllStandardError();
            return client.state() == QProcess::Running;
        };
        QVERIFY2(waitFor([&] { return !running() || clientLog().contains("lesson set up, plan 501"); }, 120000),
                 qPrintable(clientLog().right(3000)));
        QVERIFY(running());

        const QString told = QString::fromUtf8("文档解析失败。") + DocumentTooLongText(pages);
        const QString dialogTitle = QString::fromUtf8("选择演示文档");
        const auto dialogs = [&err, &dialogTitle] {
            return modalBoxes(QString::fromUtf8(err)).filter("\"" + dialogTitle + "\"").size();
        };
        const auto begun = [&] {
            return refused ? modalLine(QString::fromUtf8(err), QString::fromUtf8("错误"), told) >= 0
                           : PagePicturesUnder(temp) > 0;
        };
        // The board's button, then the file dialog: the path typed into its name field and entered.
        // On a busy machine a click or keys may come before the window takes them: the dialog is
        // then closed and the button pressed again.
        bool opened = false;
        for (int attempt = 0; attempt < 3 && !opened && running(); ++attempt) {
            QPoint button;
            screenshotWhen(QString("documents_client_%1_%2").arg(moment).arg(attempt + 1), [&button](const QImage &screen) {
                return !(button = findOpenDocumentButton(screen)).isNull();
            }, 60000);
            QVERIFY2(!button.isNull(), "no open-document button on the board's tool bar");
            const int shown = dialogs();
            ClickOnServer(button);
            if (!waitFor([&] { return !running() || dialogs() > shown; }, 20000)) {
                qInfo("attempt %d: no file dialog after the click at %d,%d", attempt + 1, button.x(), button.y());
                continue;
            }
            // Keys reach the dialog once the server gives it the focus, a moment after it is shown.
            if (!waitFor([&] { return !running() || FocusedWindowTitleOnServer() == dialogTitle; }, 20000)) {
                qInfo("attempt %d: the file dialog did not take the focus (\"%s\" has it)", attempt + 1,
                      qPrintable(FocusedWindowTitleOnServer()));
                TypeOnServer({XK_Escape});
                continue;
            }
            typePath(document);
            TypeOnServer({XK_Return});
            opened = waitFor([&] { return !running() || begun(); }, 30000);
            if (!opened) {
                qInfo("attempt %d: the path was typed and entered, and nothing began", attempt + 1);
                TypeOnServer({XK_Escape});
            }
        }
        QVERIFY2(opened && running(), err.right(2000).constData());
        const auto reached = [&] {
            if (moment == "converting")
                return PagePicturesUnder(temp) >= 5;
            if (moment == "converted")
                return PagePicturesUnder(temp) == pages;
            return begun();
        };
        QVERIFY2(waitFor([&] { return !running() || reached(); }, 120000),
                 qPrintable(QString("%1 pictures; %2").arg(PagePicturesUnder(temp)).arg(QString::fromUtf8(err.right(2000)))));
        QVERIFY(running());
        const int picturesMade = PagePicturesUnder(temp);

        QElapsedTimer clock;
        clock.start();
        const QTime sent = QTime::currentTime();
        client.terminate();
        const bool ended = waitFor([&] { return !running(); }, 60000);
        const qint64 endedMs = clock.elapsed();
        if (!ended) {
            client.kill();
            client.waitForFinished(10000);
        }
        const QString log = clientLog();
        const qint64 takenMs = terminationTakenMs(log, sent);
        const QStringList left = QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        qint64 leftBytes = 0;
        for (QDirIterator it(temp, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            it.next();
            leftBytes += it.fileInfo().size();
        }
        qInfo("%d page pictures made; signal taken %lld ms and the client ended %lld ms after SIGTERM; %d entries "
              "(%lld bytes) left in its temporary folder",
              picturesMade, takenMs, endedMs, int(left.size()), leftBytes);
        QVERIFY2(ended, "the client was still running 60 s after SIGTERM");
        QVERIFY2(takenMs >= 0, qPrintable(log.right(2000)));
        QVERIFY2(takenMs <= MaxTakenMs, qPrintable(QString("the signal was taken %1 ms after it came").arg(takenMs)));
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);
        QVERIFY2(endedMs <= MaxEndMs, qPrintable(QString("the client ended %1 ms after SIGTERM").arg(endedMs)));
        QVERIFY(log.contains("Number of memory leaks"));   // the last line of the normal way out
        QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
    }
};

QTEST_MAIN(TestDocumentsClient)
#include "tst_documents_client.moc"
