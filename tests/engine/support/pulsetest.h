#pragma once
// A private PulseAudio daemon for a test: two null sinks, "spk" (the default sink) and "mic",
// whose monitor is the default source, so a tone played into "mic" is what a microphone hears.
// The test process is pointed at it through PULSE_SERVER. Stopped on destruction.

#include <testsupport.h>

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace mediatest {

class PulseServer {
public:
    PulseServer();
    ~PulseServer();
    // Again after kill: the same socket, so clients find the new daemon where the old one was.
    bool start(QString *error = nullptr);
    // Ends the daemon with SIGKILL, as a crash would, and the tone with it.
    void kill();
    // The daemon's process id, 0 when none runs.
    qint64 pid() const;
    // Stops the daemon with SIGSTOP, as a hung server: it still accepts connections and answers
    // nothing. It is let go (SIGCONT) by resume, kill or destruction, and on its own after
    // resumeAfterMs unless that is negative: a wait on it that the code under test should not make
    // then ends, and the test fails on the time it took instead of hanging.
    bool stop(int resumeAfterMs = -1);
    void resume();
    QProcessEnvironment environment() const;   // for helper programs (pactl, ffmpeg)

    // pactl with the arguments; its output, or a null string when it failed.
    QString pactl(const QStringList &args) const;
    // A further null sink; the module index to unload it with, or -1.
    int loadNullSink(const QString &name, const QString &description = QString());
    bool unloadModule(int index);
    // A 440 Hz sine played in real time into a sink until stopTone or destruction.
    bool playTone(const QString &sink);
    // The same tone for half of each second, as speech comes with pauses: the microphone's noise
    // suppression learns a steady tone as noise and fades it within seconds, beeps it lets through.
    bool playBeeps(const QString &sink);
    void stopTone();

private:
    bool playSource(const QString &sink, const QString &lavfiSource);

    QTemporaryDir m_dir;
    std::unique_ptr<testsupport::Daemon> m_daemon;
    std::unique_ptr<testsupport::Daemon> m_tone;
    std::mutex m_stopMutex;   // guards m_stoppedPid
    std::condition_variable m_stopChanged;
    qint64 m_stoppedPid = 0;  // the daemon stopped by stop(), 0 when running
    std::thread m_releaser;   // lets a stopped daemon go after its time
};

} // namespace mediatest
