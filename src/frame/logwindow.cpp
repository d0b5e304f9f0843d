/*
 * Shows a log file in a read-only text view and polls it once a second for more. m_offset carries
 * the state from one readMore() to the next: the byte position up to which the file has been
 * consumed, or -1 once a read has failed, after which nothing is read again.
 */
#include "frame/logwindow.h"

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
    setMaximumBlockCount(20000);
    // The timer must exist before the first readMore(), because a failed read calls
    // stopFollowing(), which stops it.
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &QtLogTextBrows::readMore);
    readMore();
    if (following())
        m_timer->start(1000);
}

QtLogTextBrows::~QtLogTextBrows()
{
    // A later window may have taken over onlyOne, so only its current holder clears it.
    if (onlyOne == this)
        onlyOne = nullptr;
}

bool QtLogTextBrows::following() const { return !m_path.isEmpty() && m_offset >= 0; }

void QtLogTextBrows::readMore()
{
    if (!following())
        return;
    // Its size tells without opening it whether there is more.
    if (m_offset > 0 && QFileInfo(m_path).size() == m_offset)
        return;
    const platform::FileContent log =
        platform::ReadConfigFileTail(QFile::encodeName(m_path).toStdString(), m_offset, MaxShownBytes);
    if (log.access == platform::FileAccess::Missing)
        return;   // not written yet
    if (log.access != platform::FileAccess::Done) {
        stopFollowing(QString::fromStdString(log.why));
        return;
    }
    if (log.content.isEmpty())
        return;
    int from = 0;
    // With m_offset at 1000 and a file grown to 200000 bytes, a 65536-byte tail starts at 134464,
    // so the text between is skipped.
    const bool cut = log.offset > m_offset;
    if (cut) {
        // The new text began before what was read: show it from the first whole line (a piece
        // without one is the end of a line longer than the window shows at all).
        const int lineStart = log.content.indexOf('\n');
        from = lineStart < 0 ? log.content.size() : lineStart + 1;
    }
    // Counted in raw bytes and including a skipped partial line, so the next read starts right
    // after this piece.
    m_offset = log.offset + log.content.size();
    QString text = QString::fromUtf8(log.content.constData() + from, log.content.size() - from);
    // appendPlainText() starts a new paragraph itself; a kept final newline would show as an empty
    // line.
    if (text.endsWith('\n'))
        text.chop(1);
    if (cut)
        appendPlainText(tr("[earlier lines are in %1]").arg(m_path));
    if (!text.isEmpty())
        appendPlainText(text);
}

void QtLogTextBrows::stopFollowing(const QString &why)
{
    m_offset = -1;
    m_timer->stop();
    appendPlainText(tr("[the log %1 cannot be shown here (%2); open it in a text editor]").arg(m_path, why));
}

QtLogTextBrows *GreateTextBrows() { return new QtLogTextBrows(); }
