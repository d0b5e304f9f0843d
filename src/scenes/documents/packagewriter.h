#pragma once
// The zipped copy the link stripper writes: entries copied as they were stored (checked against
// their records while copied, never held whole) or written anew from rewritten markup. Blocks.

#include "scenes/documents/packagereader.h"

#include <QByteArray>
#include <QFile>
#include <QString>

class PackageWriter {
public:
    explicit PackageWriter(const QString &path);

    // The entry as it is stored in `reader`, under its own name, time and compression.
    bool AddStored(PackageReader &reader, const PackageReader::Entry &entry);
    // `data` under the name and time of `like`, deflated unless `store`.
    bool Add(const PackageReader::Entry &like, const QByteArray &data, bool store);
    // Writes the directory; whether the whole package was written.
    bool Finish();

private:
    bool WriteHeaders(const PackageReader::Entry &entry);

    QFile m_file;
    QByteArray m_directory;
    int m_count = 0;
    bool m_ok = true;
};
