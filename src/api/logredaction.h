#pragma once
// Masks secrets before anything reaches a log line: request and reply bodies, channel frames and
// addresses carry tokens, passwords, stream keys and signatures. Any thread.

#include <QByteArray>
#include <QString>

namespace logredaction {

// True for the member and query names whose values are never logged.
bool IsSecretName(const QString &name);

// A JSON text (object or array, any depth) with the values of secret members replaced by "****".
// Text that is not JSON is masked by pattern ("name":"value" and name=value forms).
QByteArray RedactJson(const QByteArray &text);

// An address with the values of secret query items masked.
QString RedactUrl(const QString &url);

// One named value: "****" when the name is secret, else the value's text.
QString RedactValue(const QString &name, const QString &value);

} // namespace logredaction
