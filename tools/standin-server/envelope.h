#pragma once
// Checks a request body the way the server does: the envelope's members and kinds, the device
// information, and the signature over the exact bytes of "params" as they stand in the body.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace standin {

struct Envelope {
    bool ok = false;
    int code = 0;         // 0 when ok
    QString errMsg;
    QJsonObject body;     // the whole decoded envelope
    QJsonObject params;
    QByteArray rawParams;
    QString token;
    qint64 time = 0;
};

Envelope checkEnvelope(const QByteArray &body, const QByteArray &salt);

// The bytes of a top-level member's value in a JSON object text; empty when absent.
QByteArray rawMemberValue(const QByteArray &json, const QByteArray &name);

// md5hex(md5hex(params || decimal(time) || salt))
QByteArray signature(const QByteArray &rawParams, qint64 time, const QByteArray &salt);

} // namespace standin
