#pragma once
// Compressed bodies as a hostile server sends them: replies that inflate far past what they cost on
// the wire (real gzip and deflate bombs), for the stand-in's hostile answers and the readers' tests.

#include <QByteArray>

namespace standin {

enum class Packing {
    Gzip,         // "Content-Encoding: gzip"
    Zlib,         // "deflate" as the standard has it
    RawDeflate,   // "deflate" as some servers send it, without the zlib frame
};

// `inflatedBytes` bytes of `filler` (JSON white space by default) packed as a whole, valid stream
// (check sum and length in its trailer), about a thousandth of it on the wire. Made in a few
// milliseconds: a full flush ends every MiB, so the MiBs after the first pack alike.
QByteArray compressedBomb(qint64 inflatedBytes, Packing packing, char filler = ' ');
// `data` packed whole, as a server compresses a reply.
QByteArray packed(const QByteArray &data, Packing packing);
// The Content-Encoding header line of a packing, with its line end.
QByteArray encodingHeader(Packing packing);

} // namespace standin
