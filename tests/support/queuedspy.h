#pragma once
// Records a signal's arguments on the test's own thread. QSignalSpy appends from the thread that
// emits, so for a signal of another thread the test would read the list while that thread writes it.

#include <QList>
#include <QObject>
#include <QVariant>
#include <QVariantList>

#include <type_traits>

namespace testsupport {

class QueuedSpy : public QObject {
public:
    template <typename Sender, typename... Args>
    QueuedSpy(const Sender *sender, void (Sender::*signal)(Args...))
    {
        connect(
            sender, signal, this,
            [this](Args... args) { m_calls.append(QVariantList{QVariant::fromValue(std::decay_t<Args>(args))...}); },
            Qt::QueuedConnection);
    }

    int count() const { return m_calls.size(); }
    const QVariantList &at(int index) const { return m_calls.at(index); }
    const QVariantList &last() const { return m_calls.last(); }

private:
    QList<QVariantList> m_calls;
};

} // namespace testsupport
