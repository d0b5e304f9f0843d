#pragma once
// Turning outside text into the chat page's markup and script calls safely: every field from the
// channel is escaped before it enters a row, avatar sources are limited to schemes that show a
// picture, and data reaches the page's script only as a JSON string literal. Any thread.

#include <QString>

namespace chathtml {

// The built-in avatar: for senders without one and for sources that are not allowed.
extern const QString DefaultAvatar;

// & < > " ' as entities, so the text is safe inside elements and inside quoted attributes.
QString Escape(const QString &text);
// Undoes the four entities the chat input writes (&amp; &lt; &gt; &quot;), so that the teacher's
// own texts, which come back as sent, are shown as typed once they are escaped again.
QString UnescapeSent(const QString &text);
// The picture source of an avatar value: http(s) and qrc: URLs as they are, a relative value
// joined to the image host ("<host>/<value>"), anything else the default avatar. Not escaped.
QString AvatarSource(const QString &imageHost, const QString &thumb);
// Bytes of the text in the two-byte code page the server counts its limits in (GB18030).
int Local8BitByteCount(const QString &text);

} // namespace chathtml
