#include "pulsetest.h"

#include <QDir>
#include <QFile>

#include <chrono>

#include <pthread.h>
#include <signal.h>

namespace mediatest {

PulseServer::PulseServer() = default;

PulseServer::~PulseServer()
{
    resume();
    stopTone();
    m_daemon.reset();
}

QProcessEnvironment PulseServer::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path() + QStringLiteral("/run"));
    env.insert(QStringLiteral("HOME"), m_dir.path() + QStringLiteral("/home"));
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + m_dir.path() + QStringLiteral("/run/pulse/native"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

bool PulseServer::start(QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!m_dir.isValid())
        return fail(QStringLiteral("no temporary folder"));
    QDir().mkpath(m_dir.path() + QStringLiteral("/run"));
    QDir().mkpath(m_dir.path() + QStringLiteral("/home"));
    QFile::setPermissions(m_dir.path() + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = environment();
    env.remove(QStringLiteral("PULSE_SERVER"));   // the daemon makes the socket
    m_daemon = std::make_unique<testsupport::Daemon>(
        QStringLiteral("pulseaudio"),
        QStringList{"--daemonize=no", "--exit-idle-time=-1", "-n", "--load=module-native-protocol-unix",
                    "--load=module-null-sink sink_name=spk", "--load=module-null-sink sink_name=mic"},
        env);
    if (!m_daemon->start())
        return fail(QStringLiteral("pulseaudio did not start"));
    // The socket answers before the sinks are loaded.
    if (!testsupport::waitFor([this] { return !pactl({"set-default-sink", "spk"}).isNull(); }, 15000))
        return fail(QStringLiteral("pulseaudio does not answer with its sinks"));
    if (pactl({"set-default-source", "mic.monitor"}).isNull())
        return fail(QStringLiteral("cannot set the default source"));
    qputenv("PULSE_SERVER", environment().value(QStringLiteral("PULSE_SERVER")).toUtf8());
    return true;
}

void PulseServer::kill()
{
    resume();
    stopTone();
    if (!m_daemon)
        return;
    m_daemon->process().kill();
    m_daemon->process().waitForFinished(10000);
    m_daemon.reset();
}

qint64 PulseServer::pid() const
{
    if (!m_daemon)
        return 0;
    QFile file(environment().value(QStringLiteral("XDG_RUNTIME_DIR")) + QStringLiteral("/pulse/pid"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toLongLong();
}

bool PulseServer::stop(int resumeAfterMs)
{
    resume();
    const qint64 daemon = pid();
    if (daemon <= 0 || ::kill(pid_t(daemon), SIGSTOP) != 0)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_stoppedPid = daemon;
    }
    if (resumeAfterMs >= 0) {
        m_releaser = std::thread([this, resumeAfterMs] {
            pthread_setname_np(pthread_self(), "server-releaser");   // not one of the code's own threads
            std::unique_lock<std::mutex> lock(m_stopMutex);
            if (m_stopChanged.wait_for(lock, std::chrono::milliseconds(resumeAfterMs), [this] { return m_stoppedPid == 0; }))
                return;
            ::kill(pid_t(m_stoppedPid), SIGCONT);
            m_stoppedPid = 0;
            qWarning("the stopped sound server was let go after %d ms", resumeAfterMs);
        });
    }
    return true;
}

void PulseServer::resume()
{
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        if (m_stoppedPid > 0)
            ::kill(pid_t(m_stoppedPid), SIGCONT);
        m_stoppedPid = 0;
    }
    m_stopChanged.notify_all();
    if (m_releaser.joinable())
        m_releaser.join();
}

QString PulseServer::pactl(const QStringList &args) const
{
    const testsupport::RunResult result = testsupport::runProgram(QStringLiteral("pactl"), args, environment(), QString(), 10000);
    if (!result.finished || result.exitCode != 0) {
        qWarning("pactl %s: %s", qPrintable(args.join(' ')), result.err.constData());
        return QString();
    }
    return result.out.isEmpty() ? QStringLiteral("") : QString::fromUtf8(result.out);   // not null: it ran
}

int PulseServer::loadNullSink(const QString &name, const QString &description)
{
    QStringList args{"load-module", "module-null-sink", "sink_name=" + name};
    if (!description.isEmpty())
        args << "sink_properties=device.description=" + description;
    const QString out = pactl(args).trimmed();
    bool ok = false;
    const int index = out.toInt(&ok);
    return ok ? index : -1;
}

bool PulseServer::unloadModule(int index)
{
    return !pactl({"unload-module", QString::number(index)}).isNull();
}

bool PulseServer::playTone(const QString &sink)
{
    return playSource(sink, QStringLiteral("sine=frequency=440:sample_rate=48000"));
}

bool PulseServer::playBeeps(const QString &sink)
{
    // The sine's own level (an eighth of full scale), switched off in the second half of each second.
    return playSource(sink, QStringLiteral("aevalsrc=0.125*sin(2*PI*440*t)*lt(mod(t\\,1)\\,0.5):s=48000"));
}

bool PulseServer::playSource(const QString &sink, const QString &lavfiSource)
{
    stopTone();
    m_tone = std::make_unique<testsupport::Daemon>(
        QStringLiteral("ffmpeg"),
        QStringList{"-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i", lavfiSource, "-f", "pulse", "-device",
                    sink, "tone"},
        environment());
    return m_tone->start();
}

void PulseServer::stopTone() { m_tone.reset(); }

} // namespace mediatest
