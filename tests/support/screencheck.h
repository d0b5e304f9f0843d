#pragma once
// Whether a window reads whole: every label's and button's text has the room it needs (inside
// the widget and inside the parts of its parents that show it), no designer placeholder or raw
// markup is shown as text, and every picture a widget asks for loads (icons, style sheet
// addresses, images in text documents, and Qt's warnings about pictures that did not load).

#include <QString>
#include <QStringList>
#include <QTranslator>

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

// Findings for one window, one line each ("<object path>: <what>"); empty when it reads whole.
// Texts that wrap or that the widget elides itself are measured as they are shown.
QStringList check(QWidget *window);

// Shows the window's own rendering as artefact <name>.png (testsupport's artefact folder) and
// returns check(window) plus the picture warnings gathered since the last call.
QStringList checkAndKeep(QWidget *window, const QString &name, PictureWarnings &warnings);

} // namespace screencheck
