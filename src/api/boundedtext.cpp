#include "api/boundedtext.h"

QString BoundedText(const QString &text, int maxChars)
{
    if (text.size() <= maxChars)
        return text;
    if (maxChars <= 0)
        return QString();
    int keep = maxChars - 1;   // room for the ellipsis
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())   // never half a character
        --keep;
    return text.left(keep) + QChar(0x2026);
}
