// The lecture window's microphone and speaker: their capture sources, the status bar's controls
// and pop-ups, and the notices when devices come and go.
#include "lecture/tqlectureview.h"
#include "lecture/lecturelog.h"
#include "lecture/tqlectureviewform.h"
#include "lecture/tqmiccontrolbtn.h"

#include <engine/audioitemwrap.h>
#include <obs-ext/obs-ext.h>
#include <widgets/tqbubbletip.h>
#include <widgets/tqpopupmenubutton.h>

#include <QPixmap>

#include <algorithm>

namespace {

constexpr int DeviceNoticeMs = 3000;
// libobs's desktop-audio and microphone channels: what sits there goes into the stream and the
// recordings.
constexpr uint32_t SpeakerChannel = 1;
constexpr uint32_t MicrophoneChannel = 3;

// The name is looked up in the compiled-in resources letter by letter; one that isn't there gives
// a null pixmap and no error.
QPixmap DeviceImage(const char *name)
{
    return QPixmap(QStringLiteral(":/lecture-view/images/new_ui/lecture-view/") + QLatin1String(name));
}

// Makes a capture source of the given libobs type and hands the caller a counted reference to it.
// The result is empty when the type is not registered, as on a platform without that plugin, so
// callers test it before use.
OBSSource NewCapture(const char *id)
{
    if (!obs_source_type_exists(id)) {
        qCWarning(lcLecture) << "no source type" << id;
        return OBSSource();
    }
    // libobs may have no display name for a type; the id then serves as the name, here and in the
    // numbered tries below.
    const char *displayName = obs_source_get_display_name(id);
    QString name = QString::fromUtf8(displayName ? displayName : id);
    // A new source under the type's name, counted when the name is taken.
    for (int n = 2;; ++n) {
        // The lookup returns a counted reference, dropped at the end of each round. With "Mic" and
        // "Mic 2" both taken, the rounds try "Mic", "Mic 2", then settle on "Mic 3".
        OBSSourceAutoRelease taken = obs_get_source_by_name(name.toUtf8().constData());
        if (!taken)
            break;
        name = QString::fromUtf8(displayName ? displayName : id) + QStringLiteral(" %1").arg(n);
    }
    // The creation reference goes when this function returns; the OBSSource made from it holds its
    // own, so the source lives on with the caller.
    OBSSourceAutoRelease source = obs_source_create(id, name.toUtf8().constData(), nullptr, nullptr);
    return OBSSource(source.Get());
}

// The names in the order of their device ids, as the menus list them.
QStringList MenuItems(const AudioItemWrap *audio) { return audio ? audio->GetDevices().values() : QStringList(); }

} // namespace

// Arrow, tool tip and state of one control from its source's device list.
void UpdateAudioDeviceUi(AudioItemWrap *audio, QWidget *arrow, TQMicControlBtn *button)
{
    // Without a source there is no device list to read, so the control keeps the look it has.
    if (!audio || !audio->GetSource())
        return;
    // The arrow opens a list to choose from, so it shows from two devices on. With two or more the
    // button reads 3 when the source is muted and 2 when it is not; with none it goes unavailable
    // and the arrow hides.
    const int n = audio->GetDeviceIds().size();
    arrow->setVisible(n >= 2);
    button->setToolTip(audio->GetCurrentDevice());
    if (n == 0)
        button->SetUnavailable();
    else if (n >= 2)
        button->SetStatus(obs_source_muted(audio->GetSource()) ? 3 : 2);
}

// Has to run before CreateAudioSources, which fills the two wraps made here. They start without a
// source, so their signals are already connected when the first source is set.
void TQLectureView::ConnectAudioControls()
{
    // Six pictures in a fixed order: closed, normal and invalid, then the same three for hovering.
    ui->pushButton_input_voice_ctrl->SetStatusPixmaps(
        DeviceImage("microphone_close_normal.png"), DeviceImage("microphone_normal.png"),
        DeviceImage("microphone_invalid_normal.png"), DeviceImage("microphone_close_hover.png"),
        DeviceImage("microphone_hover.png"), DeviceImage("microphone_invalid_hover.png"));
    ui->pushButton_system_voice_ctrl->SetStatusPixmaps(
        DeviceImage("speaker_close_normal.png"), DeviceImage("speaker_normal.png"),
        DeviceImage("speaker_invalid_normal.png"), DeviceImage("speaker_close_hover.png"),
        DeviceImage("speaker_hover.png"), DeviceImage("speaker_invalid_horver.png"));
    connect(ui->pushButton_input_voice_ctrl, &TQMicControlBtn::DeviceStatusUpdate, this, &TQLectureView::MicStatusUpdate);
    connect(ui->pushButton_system_voice_ctrl, &TQMicControlBtn::DeviceStatusUpdate, this,
            &TQLectureView::VoiceStatusUpdate);
    connect(ui->pushButton_system_voice_select, &TQPopupMenuButton::triggered, this, &TQLectureView::OutputDeviceSelected);
    connect(ui->pushButton_input_voice_select, &TQPopupMenuButton::triggered, this, &TQLectureView::InputDeviceSelected);

    // stateChanged also fires when code sets the box, not only on a user's click, so the status
    // follows both.
    connect(ui->checkBox_close_camera, &QCheckBox::stateChanged, this, &TQLectureView::OnCameraCheckStateChanged);
    ConnectCameraControls();
    connect(ui->pushButtonDetection, &QPushButton::clicked, this, &TQLectureView::Detection);

    // The window is the parent of both wraps and deletes them with itself.
    inputAudio = new AudioItemWrap(nullptr, this);
    outputAudio = new AudioItemWrap(nullptr, this);
    connect(outputAudio, &AudioItemWrap::audioDeviceActive, this, &TQLectureView::OnAudioOutputActive);
    connect(outputAudio, &AudioItemWrap::audioDeviceDeActive, this, &TQLectureView::OnAudioOutputDeActive);
    connect(outputAudio, &AudioItemWrap::audioDeviceInitFalse, this, &TQLectureView::OnAudioOutputDeviceInitFalse);
    connect(inputAudio, &AudioItemWrap::audioDeviceActive, this, &TQLectureView::OnAudioInputActive);
    connect(inputAudio, &AudioItemWrap::audioDeviceDeActive, this, &TQLectureView::OnAudioInputDeActive);
    connect(inputAudio, &AudioItemWrap::audioDeviceInitFalse, this, &TQLectureView::OnAudioInputDeviceInitFalse);
    // The microphone's news stands for the server's: both sources hear the same one.
    connect(inputAudio, &AudioItemWrap::audioServerState, this, &TQLectureView::OnAudioServerState);
}

// Fills each wrap first, then the output channel and the button. A source that could not be made
// still goes to its wrap as an empty one, while the filters, channel and button are passed over.
void TQLectureView::CreateAudioSources()
{
    OBSSource mic = NewCapture("wasapi_input_capture");
    inputAudio->SetSource(mic);
    if (mic) {
        // The filter call comes before the channel is set, so what it adds is in place when the
        // microphone first reaches the output.
        addAudioInputFilters(mic);
        obs_set_output_source(MicrophoneChannel, mic);
        ui->pushButton_input_voice_ctrl->SetSource(mic);
    }
    if (inputAudio->GetDevices().isEmpty() && ui->pushButton_input_voice_ctrl->isVisible())
        ShowDeviceNotice(ui->pushButton_input_voice_ctrl, tr("Not insert the microphone!"));
    UpdateMicDeviceUi();

    OBSSource speaker = NewCapture("wasapi_output_capture");
    outputAudio->SetSource(speaker);
    if (speaker) {
        AddSpeakerSuppressFilter(speaker);
        obs_set_output_source(SpeakerChannel, speaker);
        ui->pushButton_system_voice_ctrl->SetSource(speaker);
    }
    if (outputAudio->GetDevices().isEmpty() && ui->pushButton_system_voice_ctrl->isVisible())
        ShowDeviceNotice(ui->pushButton_system_voice_ctrl, tr("Not insert the headset"));
    UpdateSpeakerDeviceUi();
}

// The capture sources hold private sources of their own: they must go before the media library
// tears down its sources, or the private ones go first.
void TQLectureView::ReleaseAudioSources()
{
    if (!inputAudio->GetSource() && !outputAudio->GetSource())
        return;   // never made (no media library in form tests)
    // A channel is emptied only while it still holds one of this window's two sources; whatever
    // else has been put there stays. The channels let go before the wraps do.
    for (uint32_t channel : {MicrophoneChannel, SpeakerChannel}) {
        OBSSourceAutoRelease current = obs_get_output_source(channel);
        if (current && (current == inputAudio->GetSource() || current == outputAudio->GetSource()))
            obs_set_output_source(channel, nullptr);
    }
    inputAudio->SetSource(nullptr);
    outputAudio->SetSource(nullptr);
}

void TQLectureView::UpdateMicDeviceUi()
{
    UpdateAudioDeviceUi(inputAudio, ui->pushButton_input_voice_select, ui->pushButton_input_voice_ctrl);
}

void TQLectureView::UpdateSpeakerDeviceUi()
{
    UpdateAudioDeviceUi(outputAudio, ui->pushButton_system_voice_select, ui->pushButton_system_voice_ctrl);
}

void TQLectureView::ShowDeviceNotice(QWidget *anchor, const QString &text)
{
    // A newer notice of the same button replaces the one still waiting: it says the state now.
    waitingDeviceNotices.erase(std::remove_if(waitingDeviceNotices.begin(), waitingDeviceNotices.end(),
                                              [anchor](const auto &waiting) { return waiting.first == anchor; }),
                               waitingDeviceNotices.end());
    // The replacement joins the end of the queue. With a microphone and a speaker notice waiting,
    // a new microphone notice leaves the speaker's first and the new one second. A tip already on
    // screen is not in the queue and runs its time.
    waitingDeviceNotices.append({anchor, text});
    ShowNextDeviceNotice();
}

// Shows at most one tip at a time; the destruction of each tip calls this again for the next. The
// loop goes on only past entries it skips, since a shown tip fills deviceNotice. That pointer must
// read null once its tip is destroyed, for nothing here resets it.
void TQLectureView::ShowNextDeviceNotice()
{
    while (!deviceNotice && !waitingDeviceNotices.isEmpty()) {
        const auto [anchor, text] = waitingDeviceNotices.takeFirst();
        if (!anchor || !anchor->isVisible())
            continue;   // its button went with a mode change or a closed window
        auto *tip = new TQBubbleTip(text, DeviceNoticeMs, anchor, Qt::AlignBottom);
        deviceNotice = tip;
        // queued: the next tip is made outside the closing one's destruction
        connect(tip, &QObject::destroyed, this, &TQLectureView::ShowNextDeviceNotice, Qt::QueuedConnection);
        tip->show();
    }
}

void TQLectureView::ShowSystemVociceCtrl(QRect geo) { ui->pushButton_system_voice_ctrl->PopupWidget(geo); }
void TQLectureView::ShowMicCtrl(QRect geo) { ui->pushButton_input_voice_ctrl->PopupWidget(geo); }

void TQLectureView::ShowSystemVociceListCtrl(QRect geo)
{
    // The entries are device names, and the chosen one goes to SetDevice as a name; the camera
    // menu passes ids with the names beside them.
    ui->pushButton_system_voice_select->PopupMenu(MenuItems(outputAudio), outputAudio->GetCurrentDevice(), geo);
}

void TQLectureView::ShowMicListCtrl(QRect geo)
{
    ui->pushButton_input_voice_select->PopupMenu(MenuItems(inputAudio), inputAudio->GetCurrentDevice(), geo);
}

void TQLectureView::on_pushButton_system_voice_select_clicked()
{
    // Answers only a signal from a menu button. Code that wants the list opened calls
    // ShowSystemVociceListCtrl itself, with the place for it.
    if (qobject_cast<TQPopupMenuButton *>(sender()))
        ShowSystemVociceListCtrl(QRect());
}

void TQLectureView::on_pushButton_input_voice_select_clicked()
{
    if (qobject_cast<TQPopupMenuButton *>(sender()))
        ShowMicListCtrl(QRect());
}

void TQLectureView::OutputDeviceSelected(QString name) { outputAudio->SetDevice(name); }
void TQLectureView::InputDeviceSelected(QString name) { inputAudio->SetDevice(name); }

void TQLectureView::on_pushButton_system_voice_ctrl_clicked()
{
    // The arrow's visibility stands for "two or more devices", as UpdateAudioDeviceUi sets it;
    // with fewer, a click opens no pop-up.
    if (ui->pushButton_system_voice_select->isVisible())
        ui->pushButton_system_voice_ctrl->PopupWidget(QRect());
}

void TQLectureView::on_pushButton_input_voice_ctrl_clicked()
{
    if (ui->pushButton_input_voice_select->isVisible())
        ui->pushButton_input_voice_ctrl->PopupWidget(QRect());
}

void TQLectureView::OnAudioOutputActive(QString name)
{
    if (ui->pushButton_system_voice_ctrl->isVisible())
        ShowDeviceNotice(ui->pushButton_system_voice_ctrl, name + tr("available"));
    UpdateSpeakerDeviceUi();
}

void TQLectureView::OnAudioOutputDeActive(QString name)
{
    if (ui->pushButton_system_voice_ctrl->isVisible())
        ShowDeviceNotice(ui->pushButton_system_voice_ctrl, name + tr("unavailable"));
    UpdateSpeakerDeviceUi();
}

void TQLectureView::OnAudioOutputDeviceInitFalse(QString id)
{
    // A device that fails to start is replaced by the default one. When the default itself has
    // failed it is not asked for again, which could otherwise go round without end.
    if (id != QLatin1String("default"))
        outputAudio->SetDefaultDevice();
    UpdateSpeakerDeviceUi();
}

void TQLectureView::OnAudioInputActive(QString name)
{
    if (ui->pushButton_input_voice_ctrl->isVisible())
        ShowDeviceNotice(ui->pushButton_input_voice_ctrl, name + tr("available!"));
    UpdateMicDeviceUi();
}

void TQLectureView::OnAudioInputDeActive(QString name)
{
    if (ui->pushButton_input_voice_ctrl->isVisible())
        ShowDeviceNotice(ui->pushButton_input_voice_ctrl, name + tr("unavailable!"));
    UpdateMicDeviceUi();
}

void TQLectureView::OnAudioInputDeviceInitFalse(QString id)
{
    // The same fallback as for the speaker, with the same stop at "default".
    if (id != QLatin1String("default"))
        inputAudio->SetDefaultDevice();
    UpdateMicDeviceUi();
}

void TQLectureView::OnAudioServerState(bool connected)
{
    // The label's own text serves as the memory of the loss, so both branches must use this one
    // string. If the server is reported connected with no loss on show, the label is left alone.
    const QString lost = tr("Audio server lost: the microphone is silent");
    if (!connected)
        ShowChannelNotice(lost, true);
    else if (ui->label_status->text() == lost)   // a channel notice shown since stays
        ShowChannelNotice(tr("Audio server back"), false);
    // Only the microphone's wrap reports the server, so the speaker's control has to be refreshed
    // from here too.
    UpdateMicDeviceUi();
    UpdateSpeakerDeviceUi();
}

// Runs on the box's stateChanged and also directly from UpdateVideoCaptureUi, because enabling or
// disabling the box emits no stateChanged.
void TQLectureView::OnCameraCheckStateChanged()
{
    CheckBoxCamera *box = ui->checkBox_close_camera;
    // Disabled comes first: a box still checked when the last camera goes gives 1, not 2. An
    // enabled box gives 2 when checked and 3 when not.
    const DeviceStatus state = !box->isEnabled() ? 1 : box->isChecked() ? 2 : 3;
    emit CameraStatusUpdate(state);
    box->SetStatus(state);
}
