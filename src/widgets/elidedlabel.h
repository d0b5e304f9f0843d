#pragma once
// Texts a fixed layout cannot make room for: the label shows as much of the text as its width
// holds, elided, with the whole text as its tool tip; the label's own minimum no longer asks for
// the whole text, so the layout around it keeps its sizes. Follows the label's resizes.

#include <Qt>

class QLabel;
class QString;

// Sets `text` on the plain-text label and keeps it elided to the label's width from now on.
void SetElidedText(QLabel *label, const QString &text, Qt::TextElideMode mode = Qt::ElideRight);
