/*
 * Keeps passwords in the desktop secret store by turning QtKeychain's asynchronous jobs into
 * blocking calls. Each operation first passes isAvailable(), then builds a job and hands it to
 * run(), which waits in a nested event loop and leaves the reason for a failure in m_lastError.
 * Other events are handled during that wait, so callers can be re-entered.
 */
#include "frame/signin/passwordstore.h"

#include "frame/signin/signinlog.h"

#include <QEventLoop>
#include <QTimer>

#include <qt5keychain/keychain.h>

namespace {

class KeychainPasswordStore : public PasswordStore {
public:
    KeychainPasswordStore(const QString &service, int timeoutMs) : m_service(service), m_timeoutMs(timeoutMs) {}

    bool isAvailable() override
    {
        // The probe runs once per object and its result is kept, so a store that appears later is
        // not noticed. A probe that times out also counts as unavailable.
        if (m_available < 0) {
            // A read of an entry that cannot exist: a working store answers "not found".
            auto *job = new QKeychain::ReadPasswordJob(m_service);
            job->setKey(QStringLiteral("voren-probe"));
            const QKeychain::Error error = run(job);
            m_available = (error == QKeychain::NoError || error == QKeychain::EntryNotFound) ? 1 : 0;
            if (!m_available)
                qCInfo(lcSignin) << "no secret store; passwords are not remembered:" << m_lastError;
        }
        return m_available == 1;
    }

    QString read(const QString &account) override
    {
        if (!isAvailable() || account.isEmpty())
            return QString();
        auto *job = new QKeychain::ReadPasswordJob(m_service);
        job->setKey(account);
        QString password;
        const QKeychain::Error error = run(job, &password);
        if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
            qCWarning(lcSignin) << "reading a remembered password failed:" << m_lastError;
        // Still empty when no entry was found or the read failed; only the latter is logged.
        return password;
    }

    bool write(const QString &account, const QString &password) override
    {
        if (!isAvailable() || account.isEmpty())
            return false;
        auto *job = new QKeychain::WritePasswordJob(m_service);
        job->setKey(account);
        job->setTextData(password);
        const bool ok = run(job) == QKeychain::NoError;
        if (!ok)
            qCWarning(lcSignin) << "storing a password failed:" << m_lastError;
        return ok;
    }

    bool remove(const QString &account) override
    {
        if (!isAvailable() || account.isEmpty())
            return false;
        auto *job = new QKeychain::DeletePasswordJob(m_service);
        job->setKey(account);
        const QKeychain::Error error = run(job);
        // A missing entry is what the caller wanted, so it counts as success.
        if (error != QKeychain::NoError && error != QKeychain::EntryNotFound) {
            qCWarning(lcSignin) << "removing a remembered password failed:" << m_lastError;
            return false;
        }
        return true;
    }

private:
    // Starts the job and waits for it. The job deletes itself when it finishes, even after a
    // time-out; its finished signal then reaches nobody.
    QKeychain::Error run(QKeychain::Job *job, QString *readText = nullptr)
    {
        job->setAutoDelete(true);
        job->setInsecureFallback(false);   // never a plain-text file instead of the store
        QEventLoop loop;
        // These presets are what the caller gets when the time-out ends the loop before the job
        // has finished.
        QKeychain::Error error = QKeychain::OtherError;
        m_lastError = QStringLiteral("no answer from the secret store");
        // The lambda refers to locals of this call. With the loop as context object, the
        // connection ends when run() returns, so a job finishing late cannot write to variables
        // that are gone.
        QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *done) {
            error = done->error();
            m_lastError = done->errorString();
            if (readText && error == QKeychain::NoError)
                if (auto *reader = qobject_cast<QKeychain::ReadPasswordJob *>(done))
                    *readText = reader->textData();
            loop.quit();
        });
        // Tied to the loop as well, so a timer still pending when the job finishes first is
        // dropped with it.
        QTimer::singleShot(m_timeoutMs, &loop, &QEventLoop::quit);
        job->start();
        loop.exec();
        return error;
    }

    QString m_service;
    int m_timeoutMs;
    // -1 until probed, then 0 or 1.
    int m_available = -1;
    QString m_lastError;
};

} // namespace

std::unique_ptr<PasswordStore> createKeychainPasswordStore(const QString &service, int timeoutMs)
{
    return std::make_unique<KeychainPasswordStore>(service, timeoutMs);
}
