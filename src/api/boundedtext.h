#pragma once
// Cutting a text that came from the server to a length the client can lay out at once: names and
// chat texts that a peer may make as long as it likes. Any thread.

#include <QString>

// The text cut to at most `maxChars` characters, never inside a surrogate pair; a cut text ends in "…"
// (within the limit). A text that fits comes back as it is.
QString BoundedText(const QString &text, int maxChars);
