/*
 * Writes a zip front to back in one pass: each entry is a local header followed by its data, while
 * its directory record is gathered in memory for Finish to write behind the last entry. Entries
 * are either copied in compressed form from a reader or made from new bytes; both go through
 * WriteHeaders, which needs the sizes and CRC before the data. A failed entry clears a shared flag
 * that makes later entries and Finish fail too, so the result of Finish speaks for the whole
 * package.
 */
#include "scenes/documents/packagewriter.h"

#include "scenes/documents/imagefiles.h"

#include <QtEndian>

#include <optional>

#include <zlib.h>

namespace {

constexpr quint16 StoredMethod = 0;
constexpr quint16 DeflatedMethod = 8;
constexpr quint16 ZipVersion = 20;
// What a copied entry keeps of its flags: the deflate level hints and UTF-8 names (the sizes and
// CRC are known up front: no data descriptor).
constexpr quint16 KeptFlags = 0x0806;
constexpr qint64 DeflatePieceBytes = 1024 * 1024;

void Put16(QByteArray &to, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    to.append(bytes, 2);
}

void Put32(QByteArray &to, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    to.append(bytes, 4);
}

// What the local header and the directory record both tell of an entry, from its flags to its
// name's length, in their order.
void PutEntryFields(QByteArray &to, quint16 flags, const PackageReader::Entry &entry)
{
    Put16(to, flags);
    Put16(to, entry.method);
    Put16(to, entry.time);
    Put16(to, entry.date);
    Put32(to, entry.crc);
    Put32(to, entry.compressedSize);
    Put32(to, entry.size);
    Put16(to, quint16(entry.name.size()));
}

// In pieces, the conversion's stop asked between them: an entry of tens of megabytes takes a while.
std::optional<QByteArray> Deflate(const QByteArray &data)
{
    z_stream z = {};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    // deflateBound gives the most the whole input can take, so the buffer never has to grow.
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    int result = Z_OK;
    for (qint64 at = 0; result == Z_OK && !ConversionCancelled();) {
        const qint64 piece = qMin<qint64>(DeflatePieceBytes, data.size() - at);
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData() + at));
        z.avail_in = uInt(piece);
        at += piece;
        // Z_FINISH goes with the last piece: 2.5 MiB are taken as 1, 1 and 0.5. Empty data gets it
        // on the first turn and still makes a complete stream. After a stop the result is still
        // Z_OK, which the check below turns into nullopt.
        result = deflate(&z, at < data.size() ? Z_NO_FLUSH : Z_FINISH);
    }
    out.truncate(int(z.total_out));
    deflateEnd(&z);
    if (result != Z_STREAM_END)
        return std::nullopt;
    return out;
}

} // namespace

PackageWriter::PackageWriter(const QString &path) : m_file(path)
{
    m_ok = m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

bool PackageWriter::WriteHeaders(const PackageReader::Entry &entry)
{
    const qint64 offset = m_file.pos();
    // Offsets are written in 32 bits, so the entry's end has to stay below that limit. An entry at
    // 0 with a name of 10 bytes and 100 bytes of data ends at 30 + 10 + 100 = 140.
    if (!m_ok || m_count == 0xffff || offset + 30 + entry.name.size() + qint64(entry.compressedSize) >= 0xffffffffLL)
        return m_ok = false;
    const quint16 flags = entry.flags & KeptFlags;
    QByteArray local;
    Put32(local, 0x04034b50);
    Put16(local, ZipVersion);
    PutEntryFields(local, flags, entry);
    // No extra field, whatever the source entry had: the data starts right after the name.
    Put16(local, 0);
    local.append(entry.name);
    if (m_file.write(local) != local.size())
        return m_ok = false;

    Put32(m_directory, 0x02014b50);
    Put16(m_directory, ZipVersion);
    Put16(m_directory, ZipVersion);
    PutEntryFields(m_directory, flags, entry);
    Put16(m_directory, 0);   // extra field
    Put16(m_directory, 0);   // comment
    Put16(m_directory, 0);   // disk
    Put16(m_directory, 0);   // internal attributes
    Put32(m_directory, 0);   // external attributes
    Put32(m_directory, quint32(offset));
    m_directory.append(entry.name);
    ++m_count;
    return true;
}

bool PackageWriter::AddStored(PackageReader &reader, const PackageReader::Entry &entry)
{
    if (!WriteHeaders(entry))
        return false;
    // The headers are already written, so a failed copy leaves an incomplete entry behind and the
    // whole package counts as failed.
    if (!reader.CopyStored(entry, [this](const char *bytes, qint64 n) { return m_file.write(bytes, n) == n; }))
        return m_ok = false;
    return true;
}

bool PackageWriter::Add(const PackageReader::Entry &like, const QByteArray &data, bool store)
{
    PackageReader::Entry entry = like;
    // Of the flags only the UTF-8 name bit is taken over: the deflate level hints told of the old
    // data.
    entry.flags = like.flags & 0x0800;
    entry.crc = quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
    entry.size = quint32(data.size());
    std::optional<QByteArray> deflated;
    if (!store && !(deflated = Deflate(data)))
        return m_ok = false;
    const QByteArray &bytes = deflated ? *deflated : data;
    entry.method = deflated ? DeflatedMethod : StoredMethod;
    entry.compressedSize = quint32(bytes.size());
    if (!WriteHeaders(entry) || m_file.write(bytes) != bytes.size())
        return m_ok = false;
    return true;
}

bool PackageWriter::Finish()
{
    // Taken before the directory is written, as the end record has to name where it starts.
    const qint64 offset = m_file.pos();
    if (!m_ok || offset + m_directory.size() >= 0xffffffffLL)
        return false;
    QByteArray end;
    Put32(end, 0x06054b50);
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, quint16(m_count));
    Put16(end, quint16(m_count));
    Put32(end, quint32(m_directory.size()));
    Put32(end, quint32(offset));
    Put16(end, 0);
    // The flush is part of the verdict: a write error may show only when buffered bytes go out.
    m_ok = m_file.write(m_directory) == m_directory.size() && m_file.write(end) == end.size() && m_file.flush();
    m_file.close();
    return m_ok;
}
