#pragma once
// A zipped document read through its own central directory, for the link stripper. Nothing is
// allocated by what the file claims: an entry is inflated in bounded pieces with a running count,
// and an entry whose bytes do not inflate to exactly what its directory record says (size and
// CRC) is refused, so a record that understates an entry cannot let a bigger one through.
// Stored and deflated entries only; no encryption, no zip64 (no document needs them). Blocks; one
// thread at a time. On a conversion's thread, a stop of the conversion ends each walk through an
// entry between two pieces, as a failure.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

class PackageReader {
public:
    enum class Status { NotZip, Unreadable, Ok };

    // One record of the central directory, as it claims.
    struct Entry {
        QByteArray name;   // as stored
        quint16 flags = 0;
        quint16 method = 0;
        quint16 time = 0;
        quint16 date = 0;
        quint32 crc = 0;
        quint32 compressedSize = 0;
        quint32 size = 0;   // inflated
        quint32 localHeaderOffset = 0;
        bool IsFolder() const { return name.endsWith('/'); }
    };

    explicit PackageReader(const QString &path);

    // NotZip: no end record of a zip (the file is something else). Unreadable: a zip whose directory
    // cannot be read, or one this reader does not take.
    Status status() const { return m_status; }
    const QVector<Entry> &entries() const { return m_entries; }

    // The entry inflated whole; nullopt when its directory record claims more than `cap` bytes or
    // it is not what the record says (see above).
    std::optional<QByteArray> Read(const Entry &entry, qint64 cap);
    // At most the first `count` bytes of the entry, inflated; nullopt when it cannot be inflated.
    std::optional<QByteArray> Peek(const Entry &entry, int count);
    // Hands the entry's bytes as stored (compressed) to `sink` in pieces, inflating them alongside
    // to check them against the record. False when they do not match it or `sink` returns false;
    // the pieces handed over by then are not to be used.
    bool CopyStored(const Entry &entry, const std::function<bool(const char *, qint64)> &sink);

private:
    bool ReadDirectory();
    // Walks the entry's stored bytes (to `stored`) and inflated bytes (to `inflated`), checking
    // them against the record; a sink returning false stops the walk, and then `stopped` is set.
    bool Walk(const Entry &entry, const std::function<bool(const char *, qint64)> &stored,
              const std::function<bool(const char *, qint64)> &inflated, bool *stopped = nullptr);

    QFile m_file;
    Status m_status = Status::NotZip;
    QVector<Entry> m_entries;
};
