/*
 * Packs bytes with zlib, either plainly or as a huge run of one filler byte built without
 * deflating the whole run. Both ways share the window setting and the step that drains the stream.
 * The large one deflates at most two full blocks and the remainder, repeats the second block's
 * output, and then works out the trailer itself from combined check sums.
 */
#include "compressedbodies.h"

#include <zlib.h>

namespace standin {

namespace {

// zlib chooses the frame by this number: 15 is the largest window with a zlib frame, 16 more asks
// for a gzip frame, and a negative value writes no frame.
int windowBitsOf(Packing packing)
{
    switch (packing) {
    case Packing::Gzip:
        return 15 + 16;
    case Packing::Zlib:
        return 15;
    case Packing::RawDeflate:
        break;
    }
    return -15;
}

// Deflates the data into the stream's output with the given flush.
QByteArray deflateStep(z_stream &stream, const QByteArray &data, int flush)
{
    QByteArray out;
    char buffer[64 * 1024];
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    // A full buffer may mean more output is waiting, so it goes round again: 150 KiB of output
    // comes as 64, 64 and 22.
    do {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof(buffer);
        deflate(&stream, flush);
        out.append(buffer, int(sizeof(buffer) - stream.avail_out));
    } while (stream.avail_out == 0);
    return out;
}

} // namespace

QByteArray packed(const QByteArray &data, Packing packing)
{
    z_stream stream = z_stream();
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBitsOf(packing), 9, Z_DEFAULT_STRATEGY);
    const QByteArray out = deflateStep(stream, data, Z_FINISH);
    deflateEnd(&stream);
    return out;
}

QByteArray compressedBomb(qint64 inflatedBytes, Packing packing, char filler)
{
    constexpr qint64 BlockBytes = 1024 * 1024;
    const QByteArray block(int(BlockBytes), filler);
    // 2.5 MiB gives 2 blocks and a rest of 524288 bytes.
    const qint64 blocks = inflatedBytes / BlockBytes;
    const QByteArray rest(int(inflatedBytes % BlockBytes), filler);
    z_stream stream = z_stream();
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBitsOf(packing), 9, Z_DEFAULT_STRATEGY);
    QByteArray out;
    if (blocks > 0)
        out += deflateStep(stream, block, Z_FULL_FLUSH);   // with the stream's header
    if (blocks > 1) {
        // A full flush forgets what came before: every later MiB packs to the same bytes.
        const QByteArray again = deflateStep(stream, block, Z_FULL_FLUSH);
        out.reserve(int(out.size() + again.size() * (blocks - 1) + 1024));
        // Starts at 1 because the first block is already in: 3 blocks add the repeated bytes
        // twice.
        for (qint64 i = 1; i < blocks; ++i)
            out += again;
    }
    // Needed even when the rest is empty, since finishing writes the last deflate block and the
    // trailer.
    QByteArray end = deflateStep(stream, rest, Z_FINISH);
    deflateEnd(&stream);

    // The trailer the stream wrote counts only what went through it: the true one instead.
    if (packing == Packing::RawDeflate)
        return out + end;
    // The starting values differ: 0 for CRC-32, 1 for Adler-32.
    uLong blockSum = packing == Packing::Gzip ? crc32(0, nullptr, 0) : adler32(0, nullptr, 0);
    uLong sum = blockSum;
    if (packing == Packing::Gzip) {
        blockSum = crc32(blockSum, reinterpret_cast<const Bytef *>(block.constData()), uInt(block.size()));
        // Combining needs just the block's sum and length, so no filler is read again.
        for (qint64 i = 0; i < blocks; ++i)
            sum = crc32_combine(sum, blockSum, BlockBytes);
        sum = crc32(sum, reinterpret_cast<const Bytef *>(rest.constData()), uInt(rest.size()));
        // A gzip trailer is 8 bytes, the CRC and then the length, both with the low byte first.
        end.chop(8);
        for (int i = 0; i < 4; ++i)
            end += char((sum >> (8 * i)) & 0xff);
        for (int i = 0; i < 4; ++i)
            end += char((quint64(inflatedBytes) >> (8 * i)) & 0xff);   // the length modulo 2^32
    } else {
        blockSum = adler32(blockSum, reinterpret_cast<const Bytef *>(block.constData()), uInt(block.size()));
        for (qint64 i = 0; i < blocks; ++i)
            sum = adler32_combine(sum, blockSum, BlockBytes);
        sum = adler32(sum, reinterpret_cast<const Bytef *>(rest.constData()), uInt(rest.size()));
        // A zlib trailer is the 4-byte Adler-32 alone, high byte first, hence the loop counting
        // down.
        end.chop(4);
        for (int i = 3; i >= 0; --i)
            end += char((sum >> (8 * i)) & 0xff);
    }
    return out + end;
}

QByteArray encodingHeader(Packing packing)
{
    return packing == Packing::Gzip ? QByteArray("Content-Encoding: gzip\r\n") : QByteArray("Content-Encoding: deflate\r\n");
}

} // namespace standin
