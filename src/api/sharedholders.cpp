/*
 * Keeps process-wide state in file-level variables behind free functions: the profile store, the
 * channel client, the live clock and the current ids. The setting helpers read through the store
 * and save the file after each write, so a getter that fills in a default also touches the disk.
 * SetBasicStore has to come first for values to be kept. The last two functions make a random code
 * and its picture, both drawing on the same qrand sequence.
 */
#include "sharedholders.h"

#include "messagechannelclient.h"
#include "settingsstore.h"
#include "tqhttpfnc.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include <memory>

namespace {

SettingsStore *g_basicStore = nullptr;
int g_planId = 0;
int g_classId = 0;
int g_courseId = 0;
std::unique_ptr<MessageChannelClient> g_client;
std::unique_ptr<QTime> g_liveTime = std::make_unique<QTime>();

const char CodeCharacters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int CodeCharacterCount = 36;

void saveBasicConfig()
{
    if (g_basicStore)
        g_basicStore->Save();
}

// The channel client runs a worker thread; end it while Qt is still up rather than in static
// destruction.
void releaseClient() { g_client.reset(); }

} // namespace

void SetBasicStore(SettingsStore *store) { g_basicStore = store; }
SettingsStore *BasicStore() { return g_basicStore; }

// Only a non-empty user value counts. A key that is missing, empty or known just from the store's
// own default gets defaultValue written as a user value and saved, so the next call finds it
// there.
QString GetConfigString(const char *section, const char *key, const char *defaultValue)
{
    if (!g_basicStore)
        return QString::fromUtf8(defaultValue);
    if (g_basicStore->HasUserValue(section, key)) {
        const char *value = g_basicStore->String(section, key);
        if (value && *value)
            return QString::fromUtf8(value);
    }
    g_basicStore->SetString(section, key, defaultValue);
    saveBasicConfig();
    return QString::fromUtf8(defaultValue);
}

// A pure read: it accepts the store's own default as well as a user value, and never writes.
QString GetConfigString(const char *section, const char *key)
{
    if (!g_basicStore)
        return QString();
    const char *value = g_basicStore->String(section, key);
    return value ? QString::fromUtf8(value) : QString();
}

void SetConfigString(const char *section, const char *key, const char *value)
{
    if (!g_basicStore)
        return;
    g_basicStore->SetString(section, key, value);
    saveBasicConfig();
}

bool GetConfigBool(const char *section, const char *key, bool defaultValue)
{
    if (!g_basicStore)
        return defaultValue;
    // Bool alone cannot tell a missing key from false, so the text is looked at first. The text
    // may be the store's own default, which here wins over defaultValue, unlike in the string
    // getter.
    const char *value = g_basicStore->String(section, key);
    if (value && *value)
        return g_basicStore->Bool(section, key);
    g_basicStore->SetBool(section, key, defaultValue);
    saveBasicConfig();
    return defaultValue;
}

void SetConfigBool(const char *section, const char *key, bool value)
{
    if (!g_basicStore)
        return;
    g_basicStore->SetBool(section, key, value);
    saveBasicConfig();
}

TQHttpFnc *GetHttpFnc() { return TQHttpFnc::Instance(); }

bool HasWebsocketClient() { return g_client != nullptr; }

void SetWebsocketClient(MessageChannelClient *client)
{
    // Resetting a unique_ptr to the pointer it already holds would delete the client and keep a
    // dangling pointer.
    if (client == g_client.get())
        return;
    static bool cleanupRegistered = false;
    // Post routines run when the application object is destroyed, so registering needs one to
    // exist. A client set before that leaves the flag false, and the next call with a different
    // client tries again.
    if (!cleanupRegistered && QCoreApplication::instance()) {
        qAddPostRoutine(&releaseClient);
        cleanupRegistered = true;
    }
    g_client.reset(client);
}

MessageChannelClient *GetWebsocketClient() { return g_client.get(); }

QTime *GetLiveTime() { return g_liveTime.get(); }
void RestartLiveTime() { g_liveTime->restart(); }

void SetCurrentPlanId(int id) { g_planId = id; }
int GetCurrentPlanId() { return g_planId; }
void SetCurrentClassId(int id) { g_classId = id; }
int GetCurrentClassId() { return g_classId; }
void SetCurrentCourseId(int id) { g_courseId = id; }
int GetCurrentCourseId() { return g_courseId; }

// Each character is picked by index, so 10 gives 'A' and 35 gives 'Z'; a length of zero or less
// gives an empty code. Reseeding also restarts the sequence from which MakeVerifyCodePixmap takes
// its noise and colours on the same thread.
QString GetRandomCode(int length)
{
    qsrand(static_cast<uint>(QDateTime::currentMSecsSinceEpoch()));
    QString code;
    for (int i = 0; i < length; ++i)
        code.append(QLatin1Char(CodeCharacters[qrand() % CodeCharacterCount]));
    return code;
}

QPixmap MakeVerifyCodePixmap(const QString &code, const QSize &size)
{
    // The cell width below divides by the code's length, so an empty code has to leave here.
    if (code.isEmpty())
        return QPixmap();
    const QFont defaultFont = QGuiApplication::font();
    QSize pictureSize = size;
    // An empty size is one with either side zero or less. For 4 characters, a 'W' 12 pixels wide
    // and a font height of 16, the picture becomes 54 by 20.
    if (pictureSize.isEmpty()) {
        const QFontMetrics metrics(defaultFont);
        pictureSize = QSize(6 + code.size() * metrics.horizontalAdvance('W'), 4 + metrics.height());
    }
    const int width = pictureSize.width();
    const int height = pictureSize.height();

    QPixmap picture(pictureSize);
    picture.fill(QColor("#ffffff"));

    QPixmap noisy = picture;
    {
        // The block ends this painter before the noisy picture is copied back; a pixmap should not
        // be copied while it is being painted on.
        QPainter painter(&noisy);
        for (int i = 0; i < 400; ++i) {
            const QColor color(qrand() % 256, qrand() % 256, qrand() % 256, 100);
            painter.setPen(QPen(QBrush(color), qrand() % 5 + 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            painter.drawLine(qrand() % width, qrand() % height, qrand() % width, qrand() % height);
        }
    }
    picture = noisy;

    const int length = code.size();
    const int cellWidth = width / length;
    QFont font = defaultFont;
    font.setBold(true);
    // Binary search for the largest pixel size, bounded by the picture's height, at which a bold
    // 'W' is narrower than the cell less one pixel. It ends on that size or one above it. If a 'W'
    // were as wide as its pixel size, a height of 40 and cells of 25 would try 20, 30, 25, 22, 23
    // and stop at 24.
    int low = 0;
    int high = height;
    int pixelSize = height / 2;
    for (;;) {
        // Set before the exit test so that the last midpoint is the size used for drawing; Qt does
        // not accept a pixel size of zero.
        font.setPixelSize(qMax(1, pixelSize));
        if (low >= high)
            break;
        if (QFontMetrics(font).horizontalAdvance('W') < cellWidth - 1)
            low = pixelSize + 1;
        else
            high = pixelSize - 1;
        pixelSize = (low + high) / 2;
    }

    QPainter painter(&picture);
    painter.setFont(font);
    for (int i = 0; i < length; ++i) {
        // Multiplying before dividing spreads the rounding over the cells: width 50 with 4
        // characters starts them at 0, 12, 25 and 37 instead of drifting to 36.
        const QRect cell(i * width / length, 0, width / length, height);
        painter.setPen(QColor(qrand() % 256, qrand() % 256, qrand() % 180));
        painter.drawText(cell, Qt::AlignCenter, code.mid(i, 1));
        // A translucent black copy, one pixel right and down, goes over the coloured character.
        painter.setPen(QColor(0, 0, 0, 100));
        painter.drawText(cell.translated(1, 1), Qt::AlignCenter, code.mid(i, 1));
    }
    return picture;
}
