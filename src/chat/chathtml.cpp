/*
 * Turns chat text and avatar values into strings for the page's markup, and measures text in
 * bytes. The functions don't call one another; a caller combines them, for example UnescapeSent
 * before Escape for the teacher's own texts.
 */
#include "chat/chathtml.h"

#include <QTextCodec>
#include <QUrl>

namespace chathtml {

const QString DefaultAvatar = QStringLiteral("qrc:/course_list/images/course_list/logo_default.jpg");

QString Escape(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    // One pass into a separate string keeps the ampersands of new entities from being escaped
    // again: "<" gives "&lt;", not "&amp;lt;".
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

QString UnescapeSent(const QString &text)
{
    QString out = text;
    out.replace(QLatin1String("&lt;"), QLatin1String("<"));
    out.replace(QLatin1String("&gt;"), QLatin1String(">"));
    out.replace(QLatin1String("&quot;"), QLatin1String("\""));
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));   // last: "&amp;lt;" stays "&lt;"
    return out;
}

QString AvatarSource(const QString &imageHost, const QString &thumb)
{
    if (thumb.isEmpty())
        return DefaultAvatar;
    const QUrl url(thumb);
    if (!url.isValid())
        return DefaultAvatar;
    const QString scheme = url.scheme().toLower();
    // A value such as "a/b.png" has no scheme. The two-argument arg fills both places at once, so
    // a "%2" inside the host stays untouched.
    if (scheme.isEmpty())
        return QStringLiteral("%1/%2").arg(imageHost, thumb);
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("qrc"))
        return thumb;
    return DefaultAvatar;
}

int Local8BitByteCount(const QString &text)
{
    // Looked up once. "a中" counts 3 bytes; without the codec the system's local encoding decides.
    static QTextCodec *codec = QTextCodec::codecForName("GB18030");
    return codec ? codec->fromUnicode(text).size() : text.toLocal8Bit().size();
}

} // namespace chathtml
