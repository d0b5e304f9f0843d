#pragma once
// The speaking student's picture: the "tq_ffmpeg_rtmp" source and its scene item in the current
// scene. Connects and disconnects the student's stream, shows the video or the avatar, docks the
// picture in the lower right corner, and retries a lost stream a bounded number of times.
// GUI thread only; the source's "rtmpClosed" arrives queued.

#include <QObject>
#include <QString>

#include <obs.hpp>

class VideoChatItemWrap : public QObject {
    Q_OBJECT
public:
    static const QString ItemName;          // "tq_ffmpeg_rtmp", also the source type
    static const QString ItemDisplayName;   // "视屏聊天"
    static constexpr int RetryUnitMs = 1000;

    explicit VideoChatItemWrap(OBSSource source = nullptr, QObject *parent = nullptr);
    ~VideoChatItemWrap() override;

    // A null source changes nothing.
    void SetSource(OBSSource newSource);
    OBSSource GetSource() const { return source; }
    bool HasSource() const { return source != nullptr; }
    bool IsNull() const { return !HasSource(); }

    // Only rtmp:// and rtmps:// addresses are taken: the address comes from the server.
    void SetRtmpUrl(const QString &url);
    QString GetRtmpUrl() const { return rtmpUrl; }
    static bool IsPullAddress(const QString &url);

    void OpenVideo();
    void CloseVideo();
    void DockAndCloseVideo();   // lower right, 320 x 214, video closed
    void CollapseItem();        // the picture takes no room
    void ResetItemLayout();     // back to the canvas origin
    void SetIcon(const QString &url);
    void SetLogLevel(int level);

    // Retry waits are RetryUnitMs times 2 and 3; tests shorten the unit.
    void SetRetryUnitMs(int ms) { retryUnitMs = ms; }
    int RetryCount() const { return retryCount; }

Q_SIGNALS:
    void audioDeviceActive(QString id);
    void audioDeviceDeActive(QString id);
    void audioDeviceInitFalse(QString id);
    void audioDeviceVolumeLevelChanged(float level);

public Q_SLOTS:
    void ConnectRtmp(QString url);
    void ConnectRtmp();
    void DisconnectRtmp();
    void ReConnectRtmp(int code);

private:
    void SetVideoOpened(bool opened);
    static void RtmpClosed(void *data, calldata_t *cd);
    void Disconnect();

    OBSSource source;
    QString rtmpUrl;
    // Retries of the current connection: starts at 1 with every ConnectRtmp.
    int retryCount = 1;
    int connection = 0;   // counts connections, so a retry of an old one is dropped
    int retryUnitMs = RetryUnitMs;
};
