/*
 * Parses one reply text into an array, an object or an error, and reads single entries out of the
 * result as chat records, flower pairs or an error line. JsonReply holds the parse, and BoundTexts
 * trims it in place, while the functions in the namespace keep no state and depend only on their
 * arguments. Missing or mistyped JSON fields read as Qt's defaults (0, false, empty text), so a
 * malformed entry ends in a fallback value or is skipped and the entries after it are still read.
 */
#include "channelprotocol.h"

#include "messagekeys.h"

#include <cmath>
#include <limits>

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonParseError>

JsonReply::JsonReply(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // On a parse error the kind stays None and both containers stay empty; the non-empty error
    // text is what makes IsOk return false.
    if (error.error != QJsonParseError::NoError) {
        m_error = error.errorString();
        return;
    }
    if (doc.isArray()) {
        m_kind = Array;
        m_array = doc.array();
    } else if (doc.isObject()) {
        m_kind = Object;
        m_object = doc.object();
    } else {
        m_error = QStringLiteral("not define json");
    }
}

// Works in two passes: the first counts the texts and looks for an overlong one, the second
// rebuilds the array only if something has to change. Entries count as newest by their position at
// the end of the array, not by their time field.
void JsonReply::BoundTexts(int keep, int maxChars)
{
    if (m_kind != Array)
        return;
    const auto isText = [](const QJsonValue &value) {
        return value.isObject() && value.toObject().value(channelkey::Mt).toString() == channelvalue::Text;
    };
    int texts = 0;
    bool tooLong = false;
    for (const QJsonValue &value : qAsConst(m_array)) {
        if (!isText(value))
            continue;
        ++texts;
        tooLong = tooLong || value.toObject().value(channelkey::C).toString().size() > maxChars;
    }
    if (texts <= keep && !tooLong)
        return;
    QJsonArray kept;
    // With 5 texts and keep 3, skip is 2: the first two texts are left out and the last three
    // stay. With fewer texts than keep it is 0, and only the cutting applies.
    int skip = qMax(texts - keep, 0);
    for (const QJsonValue &value : qAsConst(m_array)) {
        if (!isText(value)) {
            kept.append(value);
        } else if (skip > 0) {
            --skip;
        } else {
            QJsonObject entry = value.toObject();
            const QString text = entry.value(channelkey::C).toString();
            if (text.size() > maxChars)
                entry.insert(channelkey::C, channelprotocol::BoundedText(text, maxChars));
            kept.append(entry);
        }
    }
    // Added up rather than assigned, so a second call on the same reply keeps the earlier count.
    m_droppedTexts += qMax(texts - keep, 0);
    m_array = kept;
}

QVariantMap MakePollRequest()
{
    QVariantMap request;
    request.insert(channelkey::MessageType, channelvalue::Get);
    request.insert(channelkey::UserIdFrom, 0);
    request.insert(channelkey::UserFlagFrom, QString());
    request.insert(channelkey::PlanId, 0);
    request.insert(channelkey::StartTextId, 0);
    request.insert(channelkey::StartSignalId, 0);
    request.insert(channelkey::StartGoodId, 0);
    return request;
}

QByteArray VariantMapToJson(const QVariantMap &map)
{
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
}

namespace channelprotocol {

int ReconnectDelayMs(const QString &setting)
{
    bool ok = false;
    const uint seconds = setting.toUInt(&ok, 10);
    // Widened before multiplying, since a large setting times 1000 would wrap in 32 bits. "5"
    // gives 5000, "90" gives 90000 and is bounded to 60000, and unreadable text gives 0 and is
    // raised to 1000.
    const qint64 ms = ok ? qint64(seconds) * 1000 : 0;
    return int(qBound<qint64>(MinReconnectDelayMs, ms, MaxReconnectDelayMs));
}

int ReadHexToken(const QJsonValue &value)
{
    bool ok = false;
    // "1f" reads as 31. A JSON number is not a string, so it reads as empty text and yields 0, as
    // does a value too large for int.
    const int token = value.toString().toInt(&ok, 16);
    return ok ? token : 0;
}

uint ParseMessageTime(const QString &text)
{
    const QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return time.isValid() ? uint(time.toSecsSinceEpoch()) : ~uint(0);
}

QString BoundedName(const QString &name) { return BoundedText(name, MaxNameChars); }

MessageRecord MakeTextRecord(const QJsonObject &entry, int ownUid)
{
    MessageRecord record;
    record.st = entry.value(channelkey::St).toInt();
    const int sender = entry.value(channelkey::Uf).toInt();
    // Only the user id decides, so the teacher's own text counts as own even when it was sent
    // under another session token.
    record.type = sender == ownUid ? 1 : 2;
    record.uidToken = UidToken(sender, ReadHexToken(entry.value(channelkey::Uff)));
    record.time = ParseMessageTime(entry.value(channelkey::Lu).toString());
    record.name = BoundedName(entry.value(channelkey::UfN).toString());
    if (record.name.isEmpty())
        record.name = QStringLiteral("匿名");
    record.thumb = entry.value(channelkey::UfT).toString();
    if (record.thumb.isEmpty())
        record.thumb = QStringLiteral("qrc:/course_list/images/course_list/logo_default.jpg");
    // Anything longer than the teacher could write is cut here, before the chat lays it out.
    record.message = BoundedText(entry.value(channelkey::C).toString(), MaxTextEntryChars);
    record.deviceType = entry.value(channelkey::Dt).toInt();
    return record;
}

QList<QPair<QString, int>> MakeFlowerList(const QJsonArray &entries)
{
    QList<QPair<QString, int>> flowers;
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        // The content is itself JSON carried as a string, so it needs a second parse; plain text
        // there gives no object and the entry is skipped.
        const QJsonDocument content = QJsonDocument::fromJson(entry.value(channelkey::C).toString().toUtf8());
        if (!content.isObject())
            continue;
        const QJsonObject gift = content.object();
        if (gift.value(channelkey::Gift).toString().compare(channelvalue::Flower, Qt::CaseInsensitive) != 0)
            continue;
        // A count no student can give (none, text, 0, negative, a fraction, past int) drops the
        // entry: it neither reaches the lesson's total nor makes a "× 0" line in the chat.
        const QJsonValue number = gift.value(channelkey::Number);
        // The default of -1 makes a missing or non-numeric count fail the lower bound. The range
        // is checked before the cast to int, which would be undefined for a larger value; 3
        // passes, 2.5 fails the whole-number test.
        const double count = number.toDouble(-1);
        if (!number.isDouble() || !(count >= 1) || count > std::numeric_limits<int>::max() || std::trunc(count) != count)
            continue;
        flowers.append({BoundedName(entry.value(channelkey::UfN).toString()), static_cast<int>(count)});
    }
    return flowers;
}

// A missing or non-numeric "value" also reads as 0, so such an object counts as an error.
bool IsErrorReply(const QJsonObject &reply) { return reply.value(channelkey::Value).toInt() == 0; }

QString ErrorReplyText(const QJsonObject &reply)
{
    // Without an "info" object the line still forms, as "result:false code:0" with an empty
    // message.
    const QJsonObject info = reply.value(channelkey::Info).toObject();
    return QStringLiteral("send msg err! ") + QStringLiteral("result:") +
           (info.value(channelkey::Result).toBool() ? QStringLiteral("true") : QStringLiteral("false")) +
           QStringLiteral(" code:") + QString::number(info.value(channelkey::Code).toInt()) +
           QStringLiteral(" code_msg:") + info.value(channelkey::CodeMsg).toString().toHtmlEscaped();
}

} // namespace channelprotocol
