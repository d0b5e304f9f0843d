// Converting a presentation into slide pictures: a cold LibreOffice conversion to PDF (a fresh
// profile, as every conversion used to start) followed by `mutool draw` of that PDF at 1280 x 720,
// against our presentation parser through ParseDocument, twice in one session. The cold figure is
// the mean of one run before ours and one after. Prints "bench: key=value" lines and the two goals:
// first conversion at most 1.1 x cold, second at most 0.5 x cold.
// Usage: bench-convert FILE SLIDES
#include <scenes/documents/imagefiles.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>

namespace {

// Milliseconds of one cold conversion and drawing, or -1.
qint64 Cold(const QString &file, int slides)
{
    QTemporaryDir dir;
    QElapsedTimer clock;
    clock.start();
    QProcess office;
    office.start(QStandardPaths::findExecutable("soffice"),
                 {"-env:UserInstallation=" + QUrl::fromLocalFile(dir.filePath("profile")).toString(), "--headless",
                  "--norestore", "--convert-to", "pdf", "--outdir", dir.path(), file});
    if (!office.waitForFinished(300000) || office.exitCode() != 0)
        return -1;
    const QString pdf = dir.filePath(QFileInfo(file).completeBaseName() + ".pdf");
    QDir(dir.path()).mkdir("pages");
    if (QProcess::execute("mutool", {"draw", "-q", "-w", "1280", "-h", "720", "-o", dir.filePath("pages/Image%d.png"), pdf}) != 0)
        return -1;
    const qint64 ms = clock.elapsed();
    const int pages = QDir(dir.filePath("pages")).entryList(QDir::Files).size();
    if (pages != slides) {
        fprintf(stderr, "cold conversion gave %d pages\n", pages);
        return -1;
    }
    return ms;
}

// Milliseconds of one conversion by our parser, or -1.
qint64 Ours(const QString &file, int slides)
{
    QElapsedTimer clock;
    clock.start();
    QString error;
    const ImageFiles files = ParseDocument(file, error);
    const qint64 ms = clock.elapsed();
    const int pages = files.Count();
    RemovePageFolder(files.Directory().absolutePath());
    if (!error.isEmpty() || pages != slides) {
        fprintf(stderr, "our conversion failed: %s (%d pages)\n", qPrintable(error), pages);
        return -1;
    }
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        fprintf(stderr, "usage: bench-convert FILE SLIDES\n");
        return 2;
    }
    const QString file = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int slides = atoi(argv[2]);
    const qint64 coldBefore = Cold(file, slides);
    const qint64 first = Ours(file, slides);
    const qint64 second = Ours(file, slides);
    const qint64 coldAfter = Cold(file, slides);
    if (coldBefore < 0 || coldAfter < 0 || first < 0 || second < 0)
        return 1;
    const double cold = (coldBefore + coldAfter) / 2.0;
    const bool firstMet = first <= 1.1 * cold;
    const bool secondMet = second <= 0.5 * cold;
    printf("bench: cold_before_ms=%lld\nbench: cold_after_ms=%lld\nbench: first_ms=%lld\nbench: second_ms=%lld\n",
           (long long)coldBefore, (long long)coldAfter, (long long)first, (long long)second);
    printf("%s: cold soffice + mutool %.0f ms; ours first %lld ms (%.2f x, target <= 1.10) %s; second %lld ms "
           "(%.2f x, target <= 0.50) %s\n",
           qPrintable(QFileInfo(file).fileName()), cold, (long long)first, first / cold, firstMet ? "met" : "MISSED",
           (long long)second, second / cold, secondMet ? "met" : "MISSED");
    return firstMet && secondMet ? 0 : 3;
}
