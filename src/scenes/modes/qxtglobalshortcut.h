#pragma once
// A system-wide hot key: while the object lives, pressing its key sequence anywhere on the desktop
// emits activated(), whichever window has the focus. Only the first key of the sequence counts.
// GUI thread only.

#include <QKeySequence>
#include <QObject>

class QxtGlobalShortcut : public QObject {
    Q_OBJECT
public:
    QxtGlobalShortcut(const QKeySequence &shortcut, QObject *parent = nullptr);
    ~QxtGlobalShortcut() override;   // gives the key back to the desktop

    QKeySequence shortcut() const { return m_shortcut; }
    // False when the key could not be taken (another program holds it, or no desktop).
    bool isRegistered() const { return m_registered; }

Q_SIGNALS:
    void activated();

private:
    QKeySequence m_shortcut;
    bool m_registered = false;
    unsigned m_nativeKey = 0;
    unsigned m_nativeMods = 0;
};
