#include "shell/frame/logwindow.h"

#include <shell/configpath.h>
#include <shell/logfiles.h>

#include <QFile>
#include <QTimer>

QtLogTextBrows *QtLogTextBrows::onlyOne = nullptr;

QtLogTextBrows::QtLogTextBrows(QWidget *parent) : QPlainTextEdit(parent)
{
    onlyOne = this;
    setReadOnly(true);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString("Log - %1").arg(GetCurrentLogFileName()));
    setMaximumBlockCount(20000);
    char folder[512];
    if (GetConfigPath(folder, sizeof(folder), "ze-vovizi/logs/") > 0)
        m_path = QString::fromUtf8(folder) + QString::fromUtf8(GetCurrentLogFileName());
    readMore();
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &QtLogTextBrows::readMore);
    timer->start(1000);
}

QtLogTextBrows::~QtLogTextBrows()
{
    if (onlyOne == this)
        onlyOne = nullptr;
}

void QtLogTextBrows::readMore()
{
    QFile file(m_path);
    if (m_path.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() <= m_offset)
        return;
    file.seek(m_offset);
    const QByteArray added = file.readAll();
    m_offset += added.size();
    QString text = QString::fromUtf8(added);
    if (text.endsWith('\n'))
        text.chop(1);
    appendPlainText(text);
}

QtLogTextBrows *GreateTextBrows() { return new QtLogTextBrows(); }
