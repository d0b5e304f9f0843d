/*
 * Controls the speaking student's stream by writing keys into the source's live settings and then
 * notifying the source, while layout calls go to the matching item of the current scene.
 * ConnectRtmp stores the address, starts a new connection number and updates the source. When the
 * source signals a closed stream, RtmpClosed passes the code to this object's thread, where
 * ReConnectRtmp schedules a limited number of retries. The connection number ties each waiting
 * retry to the connection it was made for.
 */
#include "engine/videochatitemwrap.h"
#include "engine/enginelog.h"

#include <obs-ext/obs-ext.h>
#include <scenes/sceneitem.h>
#include <scenes/scenebase.h>
#include <scenes/scenemanage.h>
#include <tqimagehelper.h>

#include <QPointer>
#include <QTimer>
#include <QUrl>

const QString VideoChatItemWrap::ItemName = QStringLiteral("tq_ffmpeg_rtmp");
const QString VideoChatItemWrap::ItemDisplayName = QString::fromUtf8("视屏聊天");

namespace {

// Looked up afresh on each call, because the current scene can change. The result is null without
// a scene or without the item, and callers then skip the layout step.
SceneItem *ChatItem()
{
    SceneBase *scene = SceneManage::Instance()->CurrentScene();
    return scene ? scene->FindItem(VideoChatItemWrap::ItemName) : nullptr;
}

} // namespace

VideoChatItemWrap::VideoChatItemWrap(OBSSource source_, QObject *parent) : QObject(parent)
{
    SetSource(source_);
}

VideoChatItemWrap::~VideoChatItemWrap() { Disconnect(); }

void VideoChatItemWrap::Disconnect()
{
    // The arguments must match those of the connect in SetSource. In the destructor this keeps the
    // source from calling back into a destroyed object.
    if (source)
        signal_handler_disconnect(obs_source_get_signal_handler(source), "rtmpClosed", RtmpClosed, this);
}

void VideoChatItemWrap::SetSource(OBSSource newSource)
{
    if (!newSource)
        return;
    // The old source is let go before the new one is stored; otherwise its closings would still
    // trigger retries here. Setting the same source again also ends with a single connection.
    Disconnect();
    source = newSource;
    signal_handler_connect(obs_source_get_signal_handler(source), "rtmpClosed", RtmpClosed, this);
    if (SceneItem *item = ChatItem())
        item->SetOrder(OrderMoveTop);
}

bool VideoChatItemWrap::IsPullAddress(const QString &url)
{
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty() && (scheme == QLatin1String("rtmp") || scheme == QLatin1String("rtmps"));
}

void VideoChatItemWrap::SetRtmpUrl(const QString &url)
{
    // An empty address skips the check and simply clears the stored one.
    if (!url.isEmpty() && !IsPullAddress(url)) {
        // Forget the earlier address too: the next connect would pull an earlier speaker's stream.
        qCWarning(lcEngine) << "speaking stream: not an RTMP address; ignored";
        rtmpUrl.clear();
        return;
    }
    rtmpUrl = url;
}

void VideoChatItemWrap::SetVideoOpened(bool opened)
{
    if (!source)
        return;
    // This writes straight into the source's live settings, so the value is in place before the
    // source is notified. The key is a name shared with the source and must keep this spelling.
    obs_data_set_bool(obs_source_get_settings_not_addref(source), "vedio_opened", opened);
    obs_source_property_modified(source, "vedio_opened");
}

void VideoChatItemWrap::OpenVideo() { SetVideoOpened(true); }
void VideoChatItemWrap::CloseVideo() { SetVideoOpened(false); }

void VideoChatItemWrap::DockAndCloseVideo()
{
    if (SceneItem *item = ChatItem())
        item->PlaceAtBottomRight();
    CloseVideo();
}

void VideoChatItemWrap::CollapseItem()
{
    if (SceneItem *item = ChatItem())
        item->ShrinkToZero();
}

void VideoChatItemWrap::ResetItemLayout()
{
    if (SceneItem *item = ChatItem()) {
        vec2 origin;
        vec2_set(&origin, 0, 0);
        // Only the position is set; the item's scale stays as it is.
        obs_sceneitem_set_pos(item->GetOBSSceneItem(), &origin);
    }
}

void VideoChatItemWrap::SetIcon(const QString &url)
{
    if (url.isEmpty() || !source)
        return;
    QString file = TQImageHelper::GetCachePathByUrl(QUrl(url));
    // An address with no cached picture falls back to the default image, so the source still gets
    // a file to show.
    if (file.isEmpty())
        file = TQImageHelper::GetDefaultImagePath();
    obs_data_set_string(obs_source_get_settings_not_addref(source), "icon", file.toLocal8Bit().constData());
    obs_source_property_modified(source, "icon");
}

void VideoChatItemWrap::SetLogLevel(int level)
{
    if (!source)
        return;
    obs_data_set_int(obs_source_get_settings_not_addref(source), "av_log_set_level", level);
    obs_source_property_modified(source, "av_log_set_level");
}

void VideoChatItemWrap::ConnectRtmp(QString url)
{
    // An empty argument reuses the stored address. A rejected one clears it, so the next check
    // ends the call before the source is touched.
    if (!url.isEmpty())
        SetRtmpUrl(url);
    if (rtmpUrl.isEmpty()) {
        qCWarning(lcEngine) << "Connect speaking rtmp But rtmpUrl.isEmpty() ";
        return;
    }
    if (!source)
        return;
    retryCount = 1;   // a new connection gets its own retries
    // A retry still waiting for the earlier connection now holds an outdated number and will do
    // nothing.
    ++connection;
    obs_data_t *settings = obs_source_get_settings_not_addref(source);
    obs_data_set_string(settings, "input", rtmpUrl.toLocal8Bit().constData());
    obs_data_set_bool(settings, "enable_conneted", true);
    obs_properties_t *props = obs_source_default_properties(source);
    // Runs the property's change handler on the new address before the update below applies the
    // settings. The property list is the caller's to destroy.
    if (obs_property_t *input = obs_properties_get(props, "input"))
        obs_property_modified(input, settings);
    obs_properties_destroy(props);
    obs_source_update(source, settings);
    CollapseItem();
}

void VideoChatItemWrap::ConnectRtmp() { ConnectRtmp(QString()); }

void VideoChatItemWrap::DisconnectRtmp()
{
    ++connection;   // pending retries belong to the connection that ends here
    if (source) {
        obs_data_t *settings = obs_source_get_settings_not_addref(source);
        obs_data_set_bool(settings, "enable_conneted", false);
        obs_source_update(source, settings);
    }
    CollapseItem();
}

void VideoChatItemWrap::ReConnectRtmp(int code)
{
    // Other codes are not retried.
    if (code != -1 && code != -2)
        return;
    qCWarning(lcEngine).nospace() << "Reconnect Speaking Rtmp code: " << code;
    // Counting starts at 1. The first loss makes it 2 and waits 2 x 1000 ms, the second makes it 3
    // and waits 3000 ms, and the third makes it 4 and gives up.
    if (++retryCount > 3)
        return;
    // Waited on a timer: the window stays responsive meanwhile.
    const int forConnection = connection;
    // With this as the timer's context, a pending retry is dropped when the object is destroyed.
    QTimer::singleShot(retryCount * retryUnitMs, this, [this, forConnection] {
        // If the loss came in connection 5 and ConnectRtmp or DisconnectRtmp has since made it 6,
        // this retry is out of date and must not touch the source.
        if (forConnection != connection || !source)
            return;
        obs_source_update(source, obs_source_get_settings_not_addref(source));
    });
}

void VideoChatItemWrap::RtmpClosed(void *data, calldata_t *cd)
{
    auto *wrap = static_cast<VideoChatItemWrap *>(data);
    // Called from another thread, this is queued to the object's own thread; the code is copied
    // out first because cd is valid only during the signal. The slot is found by name and argument
    // type at run time, so renaming ReConnectRtmp would break the retries without a compile error.
    QMetaObject::invokeMethod(wrap, "ReConnectRtmp", Qt::AutoConnection, Q_ARG(int, int(calldata_int(cd, "code"))));
}
