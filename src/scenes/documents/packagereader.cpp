/*
 * Reads a zip file from its end: the end record leads to the central directory, whose records
 * become the list of entries the other methods are given. Read, Peek and CopyStored are thin
 * wrappers over one walk and differ in the sink they hand it and in how they take its result. The
 * walk goes from a record to the entry's local header, then through its data a piece at a time,
 * with the final verdict on size and CRC after the last byte. Walks share one open file and its
 * position, so a sink must not read through the same reader.
 */
#include "scenes/documents/packagereader.h"

#include "scenes/documents/imagefiles.h"

#include <QtEndian>

#include <vector>

#include <zlib.h>

namespace {

constexpr quint32 LocalHeaderSignature = 0x04034b50;
constexpr quint32 DirectoryRecordSignature = 0x02014b50;
constexpr quint32 EndRecordSignature = 0x06054b50;
constexpr int LocalHeaderBytes = 30;
constexpr int DirectoryRecordBytes = 46;
constexpr int EndRecordBytes = 22;
constexpr int MaxCommentBytes = 0xffff;
// Far above the directory of any document (a few hundred entries of 100 bytes or so), far below
// what would matter held in memory.
constexpr qint64 MaxDirectoryBytes = 16 * 1024 * 1024;
constexpr qint64 PieceBytes = 64 * 1024;

constexpr quint16 Encrypted = 0x0001;
constexpr quint16 StrongEncryption = 0x0040;
constexpr quint16 Stored = 0;
constexpr quint16 Deflated = 8;

// Neither checks its range: the caller has to make sure that `at` plus two or four bytes lies
// within the data.
quint16 U16(const QByteArray &data, int at) { return qFromLittleEndian<quint16>(data.constData() + at); }
quint32 U32(const QByteArray &data, int at) { return qFromLittleEndian<quint32>(data.constData() + at); }

// Owns zlib's state for one entry. The negative window size asks for raw deflate data, since a zip
// entry has no zlib header or checksum around it. Not to be copied: both copies would free the
// same state.
struct Inflater {
    z_stream stream = {};
    bool ready = false;
    Inflater() { ready = inflateInit2(&stream, -MAX_WBITS) == Z_OK; }
    ~Inflater()
    {
        if (ready)
            inflateEnd(&stream);
    }
};

} // namespace

PackageReader::PackageReader(const QString &path) : m_file(path)
{
    if (!m_file.open(QIODevice::ReadOnly))
        return;   // not ours to judge: the office reports a file it cannot open
    if (!ReadDirectory()) {
        // Records read before the failure are dropped, so a refused package shows no entries. A
        // file without an end record that starts like a zip, such as one cut short, counts as
        // Unreadable too.
        m_entries.clear();
        const bool looksZipped = m_status == Status::Unreadable || (m_file.seek(0) && m_file.read(4) == "PK\x03\x04");
        m_status = looksZipped ? Status::Unreadable : Status::NotZip;
        return;
    }
    m_status = Status::Ok;
}

// Sets m_status to Unreadable for a zip it does not take; leaves it for a file without an end record.
bool PackageReader::ReadDirectory()
{
    const qint64 size = m_file.size();
    if (size < EndRecordBytes)
        return false;
    // The end record may be followed by a comment of up to 65535 bytes, so it is looked for in the
    // last 65557 bytes at most.
    const qint64 tailBytes = qMin<qint64>(size, EndRecordBytes + MaxCommentBytes);
    if (!m_file.seek(size - tailBytes))
        return false;
    const QByteArray tail = m_file.read(tailBytes);
    if (tail.size() != tailBytes)
        return false;
    // The last end record whose comment ends within the file.
    int at = -1;
    for (int i = tail.size() - EndRecordBytes; i >= 0; --i) {
        if (U32(tail, i) == EndRecordSignature && i + EndRecordBytes + U16(tail, i + 20) <= tail.size()) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return false;
    // With an end record found the file counts as a zip, and a failure from here on leaves it
    // Unreadable.
    m_status = Status::Unreadable;
    const qint64 endRecord = size - tailBytes + at;
    const quint16 disk = U16(tail, at + 4), directoryDisk = U16(tail, at + 6);
    const quint16 entriesHere = U16(tail, at + 8), entries = U16(tail, at + 10);
    const quint32 directoryBytes = U32(tail, at + 12), directoryOffset = U32(tail, at + 16);
    // Split archives and zip64 (its markers: all ones) are not taken.
    if (disk != 0 || directoryDisk != 0 || entriesHere != entries || entries == 0xffff || directoryBytes == 0xffffffff ||
        directoryOffset == 0xffffffff || qint64(directoryBytes) > MaxDirectoryBytes ||
        qint64(directoryOffset) + directoryBytes > endRecord || !m_file.seek(directoryOffset))
        return false;
    const QByteArray directory = m_file.read(directoryBytes);
    if (directory.size() != int(directoryBytes))
        return false;
    int pos = 0;
    for (int i = 0; i < entries; ++i) {
        if (pos + DirectoryRecordBytes > directory.size() || U32(directory, pos) != DirectoryRecordSignature)
            return false;
        Entry entry;
        entry.flags = U16(directory, pos + 8);
        entry.method = U16(directory, pos + 10);
        entry.time = U16(directory, pos + 12);
        entry.date = U16(directory, pos + 14);
        entry.crc = U32(directory, pos + 16);
        entry.compressedSize = U32(directory, pos + 20);
        entry.size = U32(directory, pos + 24);
        const int nameBytes = U16(directory, pos + 28);
        const int extraBytes = U16(directory, pos + 30);
        const int commentBytes = U16(directory, pos + 32);
        entry.localHeaderOffset = U32(directory, pos + 42);
        // A record is 46 bytes and three variable parts: with a name of 8 bytes and nothing else,
        // the next one starts 54 bytes on. The end is checked before the name is cut out, as mid()
        // would quietly shorten it.
        const int next = pos + DirectoryRecordBytes + nameBytes + extraBytes + commentBytes;
        if (next > directory.size())
            return false;
        entry.name = directory.mid(pos + DirectoryRecordBytes, nameBytes);
        pos = next;
        // One entry of a kind not taken refuses the whole package. The local header has to fit in
        // before the directory.
        if ((entry.flags & (Encrypted | StrongEncryption)) || (entry.method != Stored && entry.method != Deflated) ||
            entry.compressedSize == 0xffffffff || entry.size == 0xffffffff || entry.localHeaderOffset == 0xffffffff ||
            qint64(entry.localHeaderOffset) + LocalHeaderBytes > qint64(directoryOffset))
            return false;
        m_entries.append(entry);
    }
    return true;
}

bool PackageReader::Walk(const Entry &entry, const std::function<bool(const char *, qint64)> &stored,
                         const std::function<bool(const char *, qint64)> &inflated, bool *stopped)
{
    if (m_status != Status::Ok || !m_file.seek(entry.localHeaderOffset))
        return false;
    const QByteArray header = m_file.read(LocalHeaderBytes);
    if (header.size() != LocalHeaderBytes || U32(header, 0) != LocalHeaderSignature)
        return false;
    // The lengths come from the local header, as its extra field may differ from the directory's.
    // With the header at 100, a name of 8 bytes and no extra field, the data starts at 138.
    const qint64 data = qint64(entry.localHeaderOffset) + LocalHeaderBytes + U16(header, 26) + U16(header, 28);
    if (data + entry.compressedSize > m_file.size() || !m_file.seek(data))
        return false;
    if (entry.method == Stored && entry.compressedSize != entry.size)
        return false;

    // Marks an end the sink asked for, so that a caller can tell it from damaged data or a
    // cancelled conversion, which leave the flag untouched.
    auto stop = [stopped] {
        if (stopped)
            *stopped = true;
        return false;
    };
    Inflater inflater;
    if (entry.method == Deflated && !inflater.ready)
        return false;
    std::vector<char> in(PieceBytes), out(PieceBytes);
    qint64 left = entry.compressedSize;
    qint64 count = 0;   // inflated so far, never past what the record claims
    uLong crc = crc32(0, nullptr, 0);
    // A stored entry has no end marker of its own, so it counts as ended from the start; an empty
    // one then passes the final check without a turn of the loop.
    bool ended = entry.method == Stored;
    // Counts and checks inflated bytes before anyone sees them.
    auto take = [&](const char *bytes, qint64 n) {
        count += n;
        if (count > qint64(entry.size))
            return false;
        crc = crc32(crc, reinterpret_cast<const Bytef *>(bytes), uInt(n));
        return true;
    };
    while (left > 0) {
        if (ConversionCancelled())
            return false;
        const qint64 got = m_file.read(in.data(), qMin(left, PieceBytes));
        if (got <= 0)
            return false;
        left -= got;
        if (stored && !stored(in.data(), got))
            return stop();
        if (entry.method == Stored) {
            if (!take(in.data(), got))
                return false;
            if (inflated && !inflated(in.data(), got))
                return stop();
            continue;
        }
        if (ended)
            return false;   // bytes after the end of the deflated stream
        z_stream &z = inflater.stream;
        z.next_in = reinterpret_cast<Bytef *>(in.data());
        z.avail_in = uInt(got);
        // A full output buffer may leave output pending with all the input taken: inflate on. A
        // piece of input may inflate to megabytes: the stop is asked for each piece of output too.
        while (!ended) {
            if (ConversionCancelled())
                return false;
            z.next_out = reinterpret_cast<Bytef *>(out.data());
            z.avail_out = uInt(out.size());
            const int result = inflate(&z, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                return false;
            const qint64 produced = qint64(out.size()) - z.avail_out;
            if (!take(out.data(), produced))
                return false;
            if (inflated && produced > 0 && !inflated(out.data(), produced))
                return stop();
            ended = result == Z_STREAM_END;
            // Input used up with room left in the output means that nothing is pending. When the
            // output was filled exactly, one more call may find nothing to do, which is the second
            // case.
            if ((z.avail_in == 0 && z.avail_out > 0) || (result == Z_BUF_ERROR && produced == 0))
                break;   // wants more input
        }
        if (ended && (z.avail_in > 0 || left > 0))
            return false;
    }
    // A deflated stream that was cut short never reached its end marker and fails here, whatever
    // its count and CRC.
    return ended && count == qint64(entry.size) && crc == entry.crc;
}

std::optional<QByteArray> PackageReader::Read(const Entry &entry, qint64 cap)
{
    if (qint64(entry.size) > cap)
        return std::nullopt;
    QByteArray data;
    data.reserve(int(entry.size));   // within the cap, and the walk never lets more through
    if (!Walk(entry, nullptr, [&data](const char *bytes, qint64 n) {
            data.append(bytes, int(n));
            return true;
        }))
        return std::nullopt;
    return data;
}

std::optional<QByteArray> PackageReader::Peek(const Entry &entry, int count)
{
    QByteArray data;
    bool stopped = false;
    const bool whole = Walk(
        entry, nullptr,
        [&data, count](const char *bytes, qint64 n) {
            // With a count of 4, the first 4 bytes are taken and returning false ends the walk;
            // the check of size and CRC, which needs the whole entry, is then not reached.
            data.append(bytes, int(qMin<qint64>(n, count - data.size())));
            return data.size() < count;
        },
        &stopped);
    // A stop by the sink above is a success. An entry shorter than `count` runs to its end and has
    // to pass the full check.
    if (!whole && !stopped)
        return std::nullopt;
    return data;
}

bool PackageReader::CopyStored(const Entry &entry, const std::function<bool(const char *, qint64)> &sink)
{
    return Walk(entry, sink, nullptr);
}
