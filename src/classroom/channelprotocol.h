#pragma once
// The wire side of the lesson's message channel: the poll request, the parse of one reply text,
// and the pure rules that turn reply entries into chat records, flower lists and system texts.
// Any thread.

#include "rosterrecords.h"

#include <api/boundedtext.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QVariantMap>

// One reply text parsed once.
class JsonReply {
public:
    enum Kind { None = 0, Object = 1, Array = 2 };

    JsonReply() = default;
    explicit JsonReply(const QString &text);

    int GetKind() const { return m_kind; }
    QJsonArray GetArray() const { return m_array; }
    QJsonObject GetObject() const { return m_object; }
    QString GetError() const { return m_error; }
    bool IsOk() const { return m_error.isEmpty(); }

    // Of an array reply, drops the texts ("mt" "text") before the newest `keep` and cuts the
    // content ("c") of those kept to `maxChars` (channelprotocol::BoundedText); the other entries
    // and the order stay. Done where the reply is parsed, off the GUI thread.
    void BoundTexts(int keep, int maxChars);
    int DroppedTexts() const { return m_droppedTexts; }

private:
    int m_kind = None;
    int m_droppedTexts = 0;
    QJsonArray m_array;
    QJsonObject m_object;
    QString m_error;
};
Q_DECLARE_METATYPE(JsonReply)

// "MessageType" "get", the user, flag and plan empty, the three start ids 0; no "TextLimit" yet.
QVariantMap MakePollRequest();
// Compact JSON (no whitespace); the keys come out in ascending order.
QByteArray VariantMapToJson(const QVariantMap &map);

namespace channelprotocol {

// The most chat texts taken from one reply, the newest (JsonReply::KeepNewestTexts). The history
// asked for on joining is 200 texts, and the chat shows no more than its last 200 rows.
constexpr int MaxTextsPerReply = 200;

constexpr int MinReconnectDelayMs = 1000;
constexpr int MaxReconnectDelayMs = 60000;

// "WebsocketReconnectTime" (seconds) as milliseconds: at most 60 s, and at least 1 s so that a
// setting of 0 or text does not hammer a server that is down.
int ReconnectDelayMs(const QString &setting);

// A session token as the channel writes it ("uff", "uft"): hexadecimal text; anything else is 0.
int ReadHexToken(const QJsonValue &value);

// "lu" ("yyyy-MM-dd hh:mm:ss", local time) as seconds since the epoch; all bits set when invalid.
uint ParseMessageTime(const QString &text);

// The longest chat text kept from an entry: the teacher's input takes 200 bytes, which travel
// escaped for HTML, at most six characters for each byte ("&quot;").
constexpr int MaxTextEntryChars = 200 * 6;

// A text cut to at most `maxChars` characters, never inside a surrogate pair; a cut text ends in "…".
using ::BoundedText;

// The longest person's name kept where names enter the client (the roster, signal and chat
// entries, profile answers): far more than any real name, little enough for the roster and the
// chat to measure and lay out at once.
constexpr int MaxNameChars = 256;

// A person's name bounded by MaxNameChars: a longer one is cut (ending in "…"), never dropped.
// Every place a name enters the client goes through this.
QString BoundedName(const QString &name);

// A "text" entry as a chat record; `ownUid` decides between the teacher's own line and others'.
// Its text is bounded by MaxTextEntryChars and the sender's name by MaxNameChars: longer ones are cut.
MessageRecord MakeTextRecord(const QJsonObject &entry, int ownUid);

// Flower entries (code 1040) as (sender name, number) pairs. Other gifts, unreadable contents and
// numbers that are not a JSON number with a whole count from 1 to INT_MAX add nothing.
QList<QPair<QString, int>> MakeFlowerList(const QJsonArray &entries);

// An object reply reports a failed message when its "value" reads as 0.
bool IsErrorReply(const QJsonObject &reply);
// The system line of an error reply; the server's "code_msg" is escaped, since system lines are
// shown as HTML.
QString ErrorReplyText(const QJsonObject &reply);

} // namespace channelprotocol
