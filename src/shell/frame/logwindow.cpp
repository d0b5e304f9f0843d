/*
 * Shows a log in a read-only text view and polls it once a second for growth. The byte offset is
 * the whole state: it counts what has been taken in so far, and -1 means following has ended. The
 * constructor reads once and starts the timer only if following is still possible; readMore() then
 * appends new text, or gives up through stopFollowing() when the file cannot be read.
 */
#include "shell/frame/logwindow.h"

#include <platform/configfiles.h>
#include <shell/configpath.h>
#include <shell/logfiles.h>

#include <QFile>
#include <QFileInfo>
#include <QTimer>

QtLogTextBrows *QtLogTextBrows::onlyOne = nullptr;

static QString currentLogPath()
{
    char folder[512];
    if (GetConfigPath(folder, sizeof(folder), "ze-vovizi/logs/") > 0)
        return QString::fromUtf8(folder) + QString::fromUtf8(GetCurrentLogFileName());
    return QString();
}

QtLogTextBrows::QtLogTextBrows(QWidget *parent) : QtLogTextBrows(currentLogPath(), parent) {}

QtLogTextBrows::QtLogTextBrows(const QString &path, QWidget *parent) : QPlainTextEdit(parent), m_path(path)
{
    onlyOne = this;
    setReadOnly(true);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString("Log - %1").arg(QFileInfo(path).fileName()));
    // Qt drops the oldest lines beyond this count, which bounds memory however long the log grows.
    setMaximumBlockCount(20000);
    // Created before the first readMore(), because a failed read stops this timer.
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &QtLogTextBrows::readMore);
    readMore();
    if (following())
        m_timer->start(1000);
}

QtLogTextBrows::~QtLogTextBrows()
{
    // A newer window may have taken the pointer over, so only the window it names clears it.
    if (onlyOne == this)
        onlyOne = nullptr;
}

bool QtLogTextBrows::following() const { return !m_path.isEmpty() && m_offset >= 0; }

void QtLogTextBrows::readMore()
{
    if (!following())
        return;
    // Its size tells without opening it whether there is more: the whole log is read only then.
    if (m_offset > 0 && QFileInfo(m_path).size() == m_offset)
        return;
    const platform::FileContent log = platform::ReadConfigFile(QFile::encodeName(m_path).toStdString(), MaxLogBytes);
    if (log.access == platform::FileAccess::Missing)
        return;   // not written yet
    if (log.access != platform::FileAccess::Done) {
        stopFollowing(QString::fromStdString(log.why));
        return;
    }
    const int size = log.content.size();
    if (size <= m_offset)
        return;
    int from = int(m_offset);
    // Moved to the end before any trimming, so lines skipped below are not picked up at the next
    // poll.
    m_offset = size;
    const bool cut = size - from > MaxShownBytes;
    if (cut) {
        // The last lines only: laying out megabytes of lines at once would hold the GUI thread.
        const int lineStart = log.content.indexOf('\n', size - MaxShownBytes);
        // Starts after the first newline in the tail to avoid showing half a line. With a limit of
        // 100 and 250 new bytes from offset 0, the search begins at 150, and a newline at 160
        // gives a start of 161. With no newline, the cut falls at 150 itself.
        from = lineStart < 0 ? size - MaxShownBytes : lineStart + 1;
    }
    QString text = QString::fromUtf8(log.content.constData() + from, size - from);
    // appendPlainText() begins a new paragraph itself, so a kept final newline would show as an
    // empty line.
    if (text.endsWith('\n'))
        text.chop(1);
    if (cut)
        appendPlainText(tr("[earlier lines are in %1]").arg(m_path));
    appendPlainText(text);
}

void QtLogTextBrows::stopFollowing(const QString &why)
{
    // Makes following() false, so neither a later poll nor the constructor resumes reading.
    m_offset = -1;
    m_timer->stop();
    appendPlainText(tr("[the log %1 cannot be shown here (%2); open it in a text editor]").arg(m_path, why));
}

QtLogTextBrows *GreateTextBrows() { return new QtLogTextBrows(); }
