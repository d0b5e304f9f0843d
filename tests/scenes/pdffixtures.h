#pragma once
// Document fixtures made at test time.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QUuid>

// A PDF of one page of the given size in points, filled magenta.
inline void WriteHugePagePdf(const QString &path, int width, int height)
{
    const QByteArray content = QString("1 0 1 rg 0 0 %1 %2 re f\n").arg(width).arg(height).toLatin1();
    QByteArray pdf = "%PDF-1.4\n";
    QList<int> offsets;
    offsets << pdf.size();
    pdf += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    offsets << pdf.size();
    pdf += "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n";
    offsets << pdf.size();
    pdf += QString("3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %1 %2] /Contents 4 0 R >>\nendobj\n")
               .arg(width)
               .arg(height)
               .toLatin1();
    offsets << pdf.size();
    pdf += "4 0 obj\n<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream\nendobj\n";
    const int xref = pdf.size();
    pdf += "xref\n0 5\n0000000000 65535 f \n";
    for (int offset : offsets)
        pdf += QString("%1 00000 n \n").arg(offset, 10, 10, QChar('0')).toLatin1();
    pdf += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(pdf);
}

// A PDF of `pages` pages of width x height points that all draw one content stream, `content`
// (PDF operators; a grey band across the page when empty): large page counts cost little to write,
// about a hundred bytes a page. False when it could not be written whole.
inline bool WriteSharedPagesPdf(const QString &path, int pages, int width, int height,
                                const QByteArray &content = QByteArray())
{
    const QByteArray drawn = content.isEmpty() ? QByteArray("0.5 g 0 0 ") + QByteArray::number(width) + " " +
                                                     QByteArray::number(height / 4) + " re f\n"
                                               : content;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Objects: 1 catalog, 2 page tree, 3 the shared content, 4 .. pages + 3 the pages.
    QList<qint64> offsets;
    qint64 at = 0;
    const auto put = [&file, &at](const QByteArray &bytes) {
        at += bytes.size();
        return file.write(bytes) == bytes.size();
    };
    bool ok = put("%PDF-1.4\n");
    offsets << at;
    ok = ok && put("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    offsets << at;
    QByteArray kids;
    kids.reserve(pages * 10);
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(i + 4) + " 0 R ";
    ok = ok && put("2 0 obj\n<< /Type /Pages /Count " + QByteArray::number(pages) + " /Kids [" + kids + "] >>\nendobj\n");
    offsets << at;
    ok = ok && put("3 0 obj\n<< /Length " + QByteArray::number(drawn.size()) + " >>\nstream\n" + drawn +
                   "endstream\nendobj\n");
    const QByteArray page = " 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(width) + " " +
                            QByteArray::number(height) + "] /Contents 3 0 R >>\nendobj\n";
    for (int i = 0; i < pages && ok; ++i) {
        offsets << at;
        ok = put(QByteArray::number(i + 4) + page);
    }
    const qint64 xref = at;
    ok = ok && put("xref\n0 " + QByteArray::number(pages + 4) + "\n0000000000 65535 f \n");
    for (int i = 0; i < offsets.size() && ok; ++i)
        ok = put(QString("%1 00000 n \n").arg(offsets.at(i), 10, 10, QChar('0')).toLatin1());
    ok = ok && put("trailer\n<< /Size " + QByteArray::number(pages + 4) + " /Root 1 0 R >>\nstartxref\n" +
                   QByteArray::number(xref) + "\n%%EOF\n");
    return ok && file.flush();
}

// A page's drawing of `bands` coloured bands, 300 x 20 points each, in forty places down an A4 page:
// some milliseconds' rendering for forty, ten times as much for four hundred.
inline QByteArray ColouredBands(int bands)
{
    QByteArray drawing;
    for (int i = 0; i < bands; ++i)
        drawing += QString("%1 %2 %3 rg %4 %5 300 20 re f\n").arg(i % 3 / 2.0).arg(i % 5 / 4.0).arg(i % 7 / 6.0)
                       .arg(20 + i % 40 * 5).arg(20 + i % 40 * 19).toLatin1();
    return drawing;
}

// The page pictures in page folders (named by a UUID) directly under root.
inline int PagePicturesUnder(const QString &root)
{
    int pictures = 0;
    const QDir folder(root);
    for (const QString &name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!QUuid(name).isNull())
            pictures += QDir(folder.filePath(name)).entryList({"Image*.png"}, QDir::Files).size();
    }
    return pictures;
}
