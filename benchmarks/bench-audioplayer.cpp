// The RTMP audio player pulling a stream for a while (run by hand through scripts/bench-audio.sh):
// prints its CPU time, the bytes it played and the times the device ran dry.
#include <extras/audio/tqaudiothread.h>

#include <QCoreApplication>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        fprintf(stderr, "usage: bench-audioplayer RTMP_URL SECONDS\n");
        return 2;
    }
    const int seconds = atoi(argv[2]);
    auto *player = new AudioThread(&app);
    player->SetRtmpUrl(QString::fromUtf8(argv[1]));
    const double start = CpuSeconds();
    player->start();
    QTimer::singleShot(seconds * 1000, &app, [&] {
        player->Stop();
        printf("bench: cpu_seconds=%.3f\n", CpuSeconds() - start);
        printf("bench: bytes_played=%lld\n", static_cast<long long>(player->BytesPlayed()));
        printf("bench: underruns=%d\n", player->Underruns());
        printf("bench: errors=%d\n", player->ErrorCount());
        app.quit();
    });
    return app.exec();
}
