// Converting a generated 100-page PDF into page pictures: our conversion (the PDF parser through
// ParseDocument) against Debian's `mutool draw -r 72` writing the same PNG pages. Prints both wall
// times and their ratio (target: at most 1.2).
#include <scenes/documents/imagefiles.h>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

// Both converters read the same file, written before either clock starts. The exit status is 1
// only when a conversion fails; a ratio over the target is printed and still ends in 0.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int pages = argc > 1 ? atoi(argv[1]) : 100;
    QTemporaryDir dir;
    const QString pdf = dir.filePath("bench.pdf");
    {
        // The inner block ends the painter and then the writer, which completes the PDF on disk
        // before ParseDocument opens it.
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(72);
        QPainter painter(&writer);
        QFont font;
        font.setPixelSize(14);
        painter.setFont(font);
        for (int i = 0; i < pages; ++i) {
            // Beginning the painter already opened page one, so a new page here for i = 0 would
            // make one too many and fail the count check.
            if (i > 0)
                writer.newPage();
            // 37 shares no factor with 360, so hues repeat only after 360 pages; i = 10 gives 370
            // % 360 = 10.
            painter.fillRect(QRect(40, 40, 300, 120), QColor::fromHsv((i * 37) % 360, 200, 220));
            for (int line = 0; line < 40; ++line)
                painter.drawText(40, 200 + line * 15, QString("Page %1, line %2: the quick brown fox").arg(i + 1).arg(line));
            painter.drawEllipse(QPoint(400, 300), 80, 50);
        }
    }

    QElapsedTimer clock;
    clock.start();
    QString error;
    const ImageFiles files = ParseDocument(pdf, error);
    const qint64 ours = clock.elapsed();
    if (!error.isEmpty() || files.Count() != pages) {
        fprintf(stderr, "conversion failed: %s (%d pages)\n", qPrintable(error), files.Count());
        return 1;
    }
    // Deleted after the time is taken, so the clean-up counts for neither side.
    QDir(files.Directory()).removeRecursively();

    QDir(dir.path()).mkdir("mutool");
    clock.restart();
    // Blocks until mutool exits, so its process start is timed too; a failed start returns -2 and
    // a crash -1.
    const int rc = QProcess::execute("mutool", {"draw", "-q", "-r", "72", "-o", dir.filePath("mutool/Image%d.png"), pdf});
    const qint64 theirs = clock.elapsed();
    if (rc != 0) {
        fprintf(stderr, "mutool failed (%d); install mupdf-tools\n", rc);
        return 1;
    }
    printf("pages %d: ours %lld ms, mutool draw -r 72 %lld ms, ratio %.2f (target <= 1.20)\n", pages,
           (long long)ours, (long long)theirs, double(ours) / double(theirs));
    return 0;
}
