// The lecture window's flowers and speaking students: the lesson's flower count with its effect,
// and the speaking student's stream in the corner of the class picture while the teacher's
// speaker capture is muted against echo.
#include "lecture/tqlectureview.h"
#include "lecture/lecturelog.h"
#include "lecture/tqlectureviewform.h"
#include "lecture/tqmiccontrolbtn.h"

#include <api/tqglobalvalue.h>
#include <api/tqhttpfnc.h>
#include <classroom/sqlutil.h>
#include <classroom/tqwebsocketclient.h>
#include <engine/videochatitemwrap.h>
#include <obs-ext/obs-ext.h>
#include <scenes/modes/basicpreview.h>
#include <scenes/modes/imode.h>
#include <scenes/scenebase.h>
#include <scenes/sceneitem.h>
#include <widgets/tqmessagebox.h>

#include <QLabel>
#include <QPointer>

#include <limits>
#include <QTimer>

namespace {

constexpr int FlowerEffectMs = 1000;

} // namespace

void TQLectureView::ConnectSpeaking()
{
    videoChat = new VideoChatItemWrap(nullptr, this);
    SqlUtil *roster = lesson.roster;
    connect(roster, &SqlUtil::openSpeaking, this, &TQLectureView::OnOpenSpeeking);
    connect(roster, &SqlUtil::stopSpeaking, this, &TQLectureView::OnStopSpeaking);
    connect(roster, &SqlUtil::openVedio, this, &TQLectureView::OnOpenVedio);
    connect(roster, &SqlUtil::closeVedio, this, &TQLectureView::OnCloseVedio);
}

void TQLectureView::CreateChatVideoSource()
{
    if (!videoChat->IsNull() || !obs_source_type_exists("tq_ffmpeg_rtmp"))
        return;
    OBSSourceAutoRelease source = obs_source_create("tq_ffmpeg_rtmp", obs_source_get_display_name("tq_ffmpeg_rtmp"),
                                                    nullptr, nullptr);
    if (IMode *mode = ui->preview->CurrentMode()) {
        if (SceneItem *item = mode->GetScene()->AddItem(VideoChatItemWrap::ItemName, VideoChatItemWrap::ItemDisplayName)) {
            item->SetFlag8(true);
            item->BindSource(OBSSource(source.Get()));
        }
    }
    videoChat->SetSource(OBSSource(source.Get()));
}

void TQLectureView::SetUpFlowersAndSpeaking(TQWebsocketClient *client, int planId)
{
    flowerCount = 0;
    updateFlowerCount(flowerCount);
    speakingCount = 0;   // a stop echo lost in the last lesson must not hold this one
    connect(client, &TQWebsocketClient::receiveFlower, this, &TQLectureView::receivedFlower, Qt::UniqueConnection);
    const QPointer<TQLectureView> self(this);
    lesson.api->GetGiftList(planId, TQGlobalValue::GetUid().toInt(), [self](const QJsonObject &reply,
                                                                                      const QString &error) {
        if (self)
            self->OnGiftListReply(reply, error);
    });
}

void TQLectureView::OnGiftListReply(const QJsonObject &reply, const QString &error)
{
    if (!error.isEmpty()) {
        // The server's text as it stands: the box would take markup as such.
        TQMessageBox::warning(nullptr, QString::fromUtf8("错误"),
                              PlainBoxText(QString::fromUtf8("获取鲜花总数错误[%1]").arg(error)));
        return;
    }
    // A text on the wire; anything else, a negative total or one past int counts as none.
    bool ok = false;
    const int sum = TQHttpFnc::GetResultObject(reply).value(QStringLiteral("giftSum")).toString().toInt(&ok);
    flowerCount = ok && sum > 0 ? sum : 0;
    updateFlowerCount(flowerCount);
}

void TQLectureView::EndSpeaking()
{
    // The student's stop echo may come after the stream's stop, or never (a lost stream): the
    // speaker capture and the student's item are given back here.
    if (speakingCount > 0) {
        TQMicControlBtn *speaker = ui->pushButton_system_voice_ctrl;
        if (speaker->Status() == 3 && mutedForSpeaking)
            speaker->on_MuteButtonToggled(false);
        videoChat->ResetItemLayout();
    }
    speakingCount = 0;
    mutedForSpeaking = false;
    videoChat->DisconnectRtmp();
}

void TQLectureView::updateFlowerCount(int count)
{
    emit FlowerInfoChanged(QString::fromUtf8("( 本节收到<font color='#fe8135'>%1</font>朵花 )").arg(count));
}

void TQLectureView::showFlowerEffect(int count)
{
    if (!flowerTimer) {
        flowerTimer = new QTimer(this);
        connect(flowerTimer, &QTimer::timeout, ui->label_flower_effect, &QWidget::hide, Qt::UniqueConnection);
    }
    ui->label_flower_effect->show();
    flowerTimer->start(FlowerEffectMs);
    ui->label_flower_effect->setText(
        QString::fromUtf8("<img src=':/lecture/tq_lecture/class/flower.png'/><font color='#fd5451'>+%1</font>").arg(count));
}

void TQLectureView::receivedFlower(QList<QPair<QString, int> > flowers)
{
    // The total stops at INT_MAX; a negative count (the channel drops them) adds nothing.
    qint64 total = flowerCount;
    for (const auto &batch : flowers)
        total += qMax(batch.second, 0);
    flowerCount = static_cast<int>(qMin<qint64>(total, std::numeric_limits<int>::max()));
    updateFlowerCount(flowerCount);
    if (!flowers.isEmpty())
        showFlowerEffect(flowers.last().second);
}

void TQLectureView::OnOpenSpeeking(int uid)
{
    if (++speakingCount == 1) {
        TQMicControlBtn *speaker = ui->pushButton_system_voice_ctrl;
        mutedForSpeaking = speaker->Status() == 2;
        if (mutedForSpeaking)
            speaker->on_MuteButtonToggled(true);
        videoChat->ConnectRtmp(QString());
        videoChat->DockAndCloseVideo();
    }
    videoChat->SetIcon(lesson.roster->GetStudentRecord(uid).thumb);
}

void TQLectureView::OnStopSpeaking()
{
    if (speakingCount <= 0) {
        speakingCount = 0;   // a stop without a start changes nothing
        return;
    }
    if (--speakingCount > 0)
        return;
    TQMicControlBtn *speaker = ui->pushButton_system_voice_ctrl;
    if (speaker->Status() == 3 && mutedForSpeaking)
        speaker->on_MuteButtonToggled(false);
    videoChat->ResetItemLayout();
    videoChat->DisconnectRtmp();
}

void TQLectureView::OnOpenVedio() { videoChat->OpenVideo(); }
void TQLectureView::OnCloseVedio() { videoChat->CloseVideo(); }
