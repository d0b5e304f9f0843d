#pragma once
// Document fixtures made at test time.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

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
