// The helper programs that write into the configuration folder, run as the client runs them, in a
// private configuration home: the registration step (voren-register) and the diagnostics tool
// (voren-info). What stands in a file's place without being one, or a file far larger than theirs,
// is left as it was and the helper ends with a failure, instead of holding in open() for good.
#include <nonfile.h>
#include <testsupport.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace testsupport;

namespace {

// The helpers end within a second or two, far less than this even on a loaded machine under the
// sanitizers; a planted FIFO is released after it, so that a helper blocked on one fails the case.
constexpr int BoundMs = 30000;

RunResult runHelper(const QString &program, const TempProfile &profile, const QStringList &args = {})
{
    return runProgram(binPath(program), args, profile.environment(), buildDir() + "/bin", 2 * BoundMs);
}

// The largest resident size any ended child of this program reached, in MiB.
double childrenPeakMib()
{
    rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss / 1024.0;
}

} // namespace

class TestHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A missing entry is written owner-only; one with both keys is left byte for byte; keys of
    // others (the upgrade's mark, the installed program) are kept.
    void registrationWritesTheEntry_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("rewritten");
        QTest::newRow("no entry yet") << QByteArray() << true;
        QTest::newRow("an entry of others")
            << QByteArray("[VorenTeacherClient]\nupgraded=true\nProgram=/opt/voren/voren\n\n[Other]\nKey=kept\n") << true;
        QTest::newRow("a complete entry")
            << QByteArray("[VorenTeacherClient]\nUninstallString=/opt/voren/voren-upgrade\nInstallLocation=/opt/voren\n")
            << false;
    }
    void registrationWritesTheEntry()
    {
        QFETCH(QByteArray, before);
        QFETCH(bool, rewritten);
        TempProfile profile;
        const QString path = profile.appConfigPath("uninstall.ini");
        if (!before.isNull()) {
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(before), qint64(before.size()));
            file.close();
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        const RunResult run = runHelper("voren-register", profile, {"register"});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        const QByteArray after = readFile(path);
        if (!rewritten) {
            QCOMPARE(after, before);
            return;
        }
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
        const QSettings entry(path, QSettings::IniFormat);
        QCOMPARE(entry.value("VorenTeacherClient/UninstallString").toString(), binPath("voren-upgrade"));
        QCOMPARE(entry.value("VorenTeacherClient/InstallLocation").toString(), buildDir() + "/bin");
        if (!before.isEmpty()) {
            QCOMPARE(entry.value("VorenTeacherClient/upgraded").toString(), QString("true"));
            QCOMPARE(entry.value("VorenTeacherClient/Program").toString(), QString("/opt/voren/voren"));
            QCOMPARE(entry.value("Other/Key").toString(), QString("kept"));
        }
    }

    // What is no file in the entry's place is neither opened nor replaced: the step ends with 1
    // and names it.
    void registrationLeavesANonFileEntry_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString &kind : nonFileKinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    void registrationLeavesANonFileEntry()
    {
        QFETCH(QString, kind);
        TempProfile profile;
        const QString path = profile.appConfigPath("uninstall.ini");
        NonFile nonFile(kind, path, BoundMs);
        QVERIFY(nonFile.isValid());
        const RunResult run = runHelper("voren-register", profile, {"register"});
        QVERIFY2(run.finished, "the step did not end");
        QVERIFY2(nonFile.returnedInTime(), "the step waited on the entry");
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QFile::encodeName(path)), run.err.constData());
        QVERIFY2(nonFile.untouched(), "read, written or replaced");
    }

    // An entry far larger than one (a sparse 2 GB file) is not read into memory, nor replaced.
    void registrationLeavesAnOversizedEntry()
    {
        TempProfile profile;
        const QString path = profile.appConfigPath("uninstall.ini");
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        const qint64 size = 2LL * 1024 * 1024 * 1024;
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(size));
        }
        const RunResult run = runHelper("voren-register", profile, {"register"});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("larger than"), run.err.constData());
        QCOMPARE(QFileInfo(path).size(), size);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QVERIFY2(st.st_blocks < 64, "the file was filled");
        const double peakMib = childrenPeakMib();
        qInfo("ended in %lld ms; largest child %.0f MiB", run.elapsedMs, peakMib);
        QVERIFY2(peakMib < 512, qPrintable(QString::number(peakMib)));
    }

    // The report goes to pstack/SystemInfo_<date>.txt, owner-only, and to standard output. What is no
    // file in its place, whichever second the tool takes for its name, is left as it is: the tool
    // ends with 1 and names it, the report still on standard output.
    void infoReportLeavesANonFile_data()
    {
        QTest::addColumn<QString>("kind");   // empty: nothing planted
        QTest::newRow("nothing in the way") << QString();
        for (const QString &kind : nonFileKinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    void infoReportLeavesANonFile()
    {
        QFETCH(QString, kind);
        TempProfile profile;
        const QString folder = profile.appConfigPath("pstack");
        std::vector<std::unique_ptr<NonFile>> planted;
        if (!kind.isEmpty()) {
            const QDateTime now = QDateTime::currentDateTime();
            for (int second = -2; second <= 60; ++second) {
                const QString name = "SystemInfo_" + now.addSecs(second).toString("yyyy-MM-dd hh-mm-ss") + ".txt";
                planted.push_back(std::make_unique<NonFile>(kind, folder + "/" + name, BoundMs));
                QVERIFY(planted.back()->isValid());
            }
        }
        const RunResult run = runHelper("voren-info", profile);
        QVERIFY2(run.finished, "the tool did not end");
        QVERIFY2(run.out.startsWith("System report "), run.out.left(200).constData());
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        if (kind.isEmpty()) {
            QCOMPARE(run.exitCode, 0);
            const QString report = newestFile(folder, {"SystemInfo_*.txt"});
            QVERIFY(!report.isEmpty());
            QCOMPARE(readFile(report), run.out);
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(report).constData(), &st), 0);
            QCOMPARE(int(st.st_mode & 0777), 0600);
            return;
        }
        for (const auto &nonFile : planted)
            QVERIFY2(nonFile->returnedInTime(), "the tool waited on its file");
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QFile::encodeName(folder + "/SystemInfo_")), run.err.constData());
        for (const auto &nonFile : planted)
            QVERIFY2(nonFile->untouched(), "written or replaced");
        // No report beside them (a planted huge file is a file of that name itself).
        const int plantedFiles = kind == "huge file" ? int(planted.size()) : 0;
        QCOMPARE(QDir(folder).entryList({"*.txt"}, QDir::Files).size(), plantedFiles);
    }
};

QTEST_GUILESS_MAIN(TestHelpers)
#include "tst_helpers.moc"
