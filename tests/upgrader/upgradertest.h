#pragma once
// Shared pieces of the upgrader's widget tests: a watcher that records each modal window (title,
// texts) and answers it, and a small update tree written into a folder.

#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>

struct ModalSeen {
    QString title;
    QString texts;   // every label's text, " | " between
    QString className;
};

// Each modal window of the watched class is recorded as it shows and handed to `answer` (default:
// close) 50 ms later. It is caught on its show event, not by polling, so a window that a quick
// failure covers with its box at once is recorded too. The dialog under test is modal as well, so
// the class matters.
class ModalWatcher : public QObject {
public:
    using Answer = std::function<void(QWidget *)>;
    explicit ModalWatcher(Answer answer = {}, const char *className = "QMessageBox")
        : m_answer(std::move(answer)), m_className(className)
    {
        qApp->installEventFilter(this);
    }
    QList<ModalSeen> seen;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *modal = static_cast<QWidget *>(watched);
        if (!modal->isWindow() || !modal->isModal() || !modal->inherits(m_className) ||
            m_handled.contains(modal))
            return false;
        m_handled << modal;
        QStringList texts;
        for (const QLabel *label : modal->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                texts << label->text();
        seen << ModalSeen{modal->windowTitle(), texts.join(" | "), modal->metaObject()->className()};
        QPointer<QWidget> guarded(modal);
        QTimer::singleShot(50, this, [this, guarded] {
            if (!guarded)
                return;
            if (m_answer)
                m_answer(guarded);
            else
                guarded->close();
        });
        return false;
    }

private:
    Answer m_answer;
    const char *m_className;
    QList<QPointer<QWidget>> m_handled;
};

inline void writeTreeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(data);
}

// "name=size,sha1" for a content.
inline QByteArray listLine(const QString &name, const QByteArray &content)
{
    return name.toUtf8() + '=' + QByteArray::number(content.size()) + ',' +
           QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex() + '\n';
}

// The client and upgrade programs' lines of a small list, the same on both sides.
inline QByteArray programLines()
{
    return listLine("voren", "client program") + listLine("voren-upgrade", "upgrade program");
}
