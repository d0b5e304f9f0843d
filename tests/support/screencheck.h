#pragma once
// Whether a window reads whole: every label's and button's text has the room it needs (inside
// the widget and inside the parts of its parents that show it), no designer placeholder or raw
// markup is shown as text, and every picture a widget asks for loads (icons, style sheet
// addresses, images in text documents, and Qt's warnings about pictures that did not load).
// A window on the display also fits its screen's free area with every control of it, and its
// combo boxes' pop-up lists are readable.

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTranslator>

class QImage;
class QWidget;

namespace screencheck {

// Records Qt's console warnings about pictures while it lives (the previous handler still runs).
class PictureWarnings {
public:
    PictureWarnings();
    ~PictureWarnings();
    QStringList take();   // the warnings seen so far; clears them
};

// The rows of a check made in every language the program ships: column "language", with "en" (the
// texts as written) and "zh_CN".
void addLanguageRows();

// The program's translation for one of those languages, installed while it lives ("en" installs
// nothing).
class Language {
public:
    explicit Language(const QString &language);
    bool loaded() const { return m_loaded; }

private:
    QTranslator m_translator;   // removes itself from the application when it goes
    bool m_loaded = true;
};

// The contrast a pop-up list's rows need at least. WCAG asks 3:1 of large text and of the parts of a
// control; its 4.5:1 for body text would also flag the client's muted grey-on-dark designs, which
// teachers read, while white on light grey (about 1.3:1) is what no one can.
constexpr double MinimumListContrast = 3.0;

// WCAG's contrast ratio of two colours, from 1 (same) to 21 (black on white).
double contrastRatio(const QColor &a, const QColor &b);

struct TextContrast {
    QColor text;
    QColor background;
    double ratio = 0;
};
// The text in `area` of a rendered picture against its background: the area's most common colour
// is the background; the text's contrast is the one the most contrasting of the other pixels reach,
// leaving out up to two as noise (anti-aliased edges blend the text's colour into the background,
// so few pixels carry it whole). Ratio 1 when nothing is drawn there.
TextContrast measureTextContrast(const QImage &picture, const QRect &area);

// Findings for one window, one line each ("<object path>: <what>"); empty when it reads whole.
// Texts that wrap or that the widget elides itself are measured as they are shown. A shown window
// also gets its combo boxes' pop-up lists opened and measured.
QStringList check(QWidget *window);

// Shows the window's own rendering as artefact <name>.png (testsupport's artefact folder) and
// returns check(window) plus the picture warnings gathered since the last call.
QStringList checkAndKeep(QWidget *window, const QString &name, PictureWarnings &warnings);

} // namespace screencheck
