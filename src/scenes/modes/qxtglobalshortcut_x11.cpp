// X11: the key is grabbed on the root window, so the server sends it to us whatever window has the
// focus; one native event filter per process dispatches the presses to the shortcut objects.
#include "scenes/modes/qxtglobalshortcut.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QList>
#include <QX11Info>

#include <xcb/xcb.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

// Lock and NumLock must not stop the hot key, so each key is grabbed with every mix of them.
constexpr unsigned IgnoredMasks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

bool grabFailed = false;
int RecordGrabError(Display *, XErrorEvent *event)
{
    if (event->error_code == BadAccess)
        grabFailed = true;
    return 0;
}

unsigned NativeModifiers(Qt::KeyboardModifiers modifiers)
{
    unsigned native = 0;
    if (modifiers & Qt::ShiftModifier)
        native |= ShiftMask;
    if (modifiers & Qt::ControlModifier)
        native |= ControlMask;
    if (modifiers & Qt::AltModifier)
        native |= Mod1Mask;
    if (modifiers & Qt::MetaModifier)
        native |= Mod4Mask;
    return native;
}

KeySym NativeKeySym(int key)
{
    // Latin-1 keys share their codes with X keysyms; the rest that shortcuts use are mapped here.
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return KeySym(key >= Qt::Key_A && key <= Qt::Key_Z ? key + ('a' - 'A') : key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return KeySym(XK_F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Escape: return XK_Escape;
    case Qt::Key_Tab: return XK_Tab;
    case Qt::Key_Return: return XK_Return;
    case Qt::Key_Enter: return XK_KP_Enter;
    case Qt::Key_Insert: return XK_Insert;
    case Qt::Key_Delete: return XK_Delete;
    case Qt::Key_Home: return XK_Home;
    case Qt::Key_End: return XK_End;
    case Qt::Key_PageUp: return XK_Prior;
    case Qt::Key_PageDown: return XK_Next;
    case Qt::Key_Left: return XK_Left;
    case Qt::Key_Right: return XK_Right;
    case Qt::Key_Up: return XK_Up;
    case Qt::Key_Down: return XK_Down;
    default: return NoSymbol;
    }
}

class HotKeyFilter : public QAbstractNativeEventFilter {
public:
    static HotKeyFilter &ofProcess()   // one for the process, as its key grabs are
    {
        static HotKeyFilter filter;
        return filter;
    }
    struct Entry {
        unsigned key;
        unsigned mods;
        QxtGlobalShortcut *shortcut;
    };
    void add(const Entry &entry)
    {
        if (!m_installed && qApp) {
            qApp->installNativeEventFilter(this);
            m_installed = true;
        }
        m_entries.append(entry);
    }
    // Removes the shortcut; true when no other shortcut of the process uses its key any more.
    bool remove(QxtGlobalShortcut *shortcut, unsigned key, unsigned mods)
    {
        for (int i = m_entries.size() - 1; i >= 0; --i)
            if (m_entries.at(i).shortcut == shortcut)
                m_entries.removeAt(i);
        return !isTaken(key, mods);
    }
    bool isTaken(unsigned key, unsigned mods) const
    {
        for (const Entry &entry : m_entries)
            if (entry.key == key && entry.mods == mods)
                return true;
        return false;
    }
    bool nativeEventFilter(const QByteArray &type, void *message, long *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        if ((event->response_type & ~0x80) != XCB_KEY_PRESS)
            return false;
        auto *press = static_cast<xcb_key_press_event_t *>(message);
        const unsigned mods = press->state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
        // Copied first: a slot may delete shortcuts, or add some.
        const QList<Entry> entries = m_entries;
        bool handled = false;
        for (const Entry &entry : entries) {
            if (entry.key != press->detail || entry.mods != mods)
                continue;
            bool alive = false;
            for (const Entry &current : m_entries)
                alive = alive || current.shortcut == entry.shortcut;
            if (alive)
                emit entry.shortcut->activated();
            handled = true;
        }
        return handled;
    }

private:
    bool m_installed = false;
    QList<Entry> m_entries;
};

} // namespace

QxtGlobalShortcut::QxtGlobalShortcut(const QKeySequence &shortcut, QObject *parent)
    : QObject(parent), m_shortcut(shortcut)
{
    Display *display = QX11Info::isPlatformX11() ? QX11Info::display() : nullptr;
    if (!display || shortcut.isEmpty())
        return;
    const int combined = shortcut[0];
    const KeySym symbol = NativeKeySym(combined & ~Qt::KeyboardModifierMask);
    if (symbol == NoSymbol)
        return;
    m_nativeKey = XKeysymToKeycode(display, symbol);
    m_nativeMods = NativeModifiers(Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask));
    if (!m_nativeKey)
        return;

    if (HotKeyFilter::ofProcess().isTaken(m_nativeKey, m_nativeMods)) {
        // Another shortcut of ours holds the key already (a mode replaced by its successor).
        m_registered = true;
        HotKeyFilter::ofProcess().add({m_nativeKey, m_nativeMods, this});
        return;
    }
    const Window root = DefaultRootWindow(display);
    XSync(display, False);
    grabFailed = false;
    XErrorHandler previous = XSetErrorHandler(RecordGrabError);
    for (unsigned ignored : IgnoredMasks)
        XGrabKey(display, int(m_nativeKey), m_nativeMods | ignored, root, True, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (grabFailed) {
        for (unsigned ignored : IgnoredMasks)
            XUngrabKey(display, int(m_nativeKey), m_nativeMods | ignored, root);
        XSync(display, False);
        return;
    }
    m_registered = true;
    HotKeyFilter::ofProcess().add({m_nativeKey, m_nativeMods, this});
}

QxtGlobalShortcut::~QxtGlobalShortcut()
{
    if (!m_registered)
        return;
    if (!HotKeyFilter::ofProcess().remove(this, m_nativeKey, m_nativeMods))
        return;
    Display *display = QX11Info::display();
    const Window root = DefaultRootWindow(display);
    for (unsigned ignored : IgnoredMasks)
        XUngrabKey(display, int(m_nativeKey), m_nativeMods | ignored, root);
    XSync(display, False);
}
