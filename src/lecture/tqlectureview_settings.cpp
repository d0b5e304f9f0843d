// The lecture window's instant settings: the microphone's and speaker's audio filters, made with
// the capture sources, and the settings dialog behind the status bar's settings button.
#include "lecture/tqlectureview.h"
#include "lecture/settings/placedwarning.h"
#include "lecture/settings/settingsdialog.h"
#include "lecture/tqlectureviewform.h"

#include <engine/audioitemwrap.h>
#include <engine/obsbasic.h>
#include <obs-ext/obs-ext.h>
#include <platform/plugininterface.h>

#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

// A filter of that type and name on the source, which then holds the only reference; null when
// the type is not registered or the filter cannot be made.
OBSSource AddFilter(obs_source_t *source, const char *id, const char *name, obs_data_t *settings = nullptr)
{
    if (!obs_source_type_exists(id))
        return OBSSource();
    OBSSourceAutoRelease filter = obs_source_create(id, name, settings, nullptr);
    if (!filter)
        return OBSSource();
    obs_source_filter_add(source, filter);
    return OBSSource(filter.Get());
}

// The stock filter's suppression level acts only in its Speex method (its default method ignores
// the level the settings page offers).
OBSSource AddSuppressFilter(obs_source_t *source)
{
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_string(settings, "method", "speex");
    return AddFilter(source, NOISE_SUPPRESS_FILTER_ID, NOISE_SUPPRESS_FILTER_NAME, settings);
}

} // namespace

void TQLectureView::addAudioInputFilters(OBSSource source)
{
    if (!AddSuppressFilter(source))
        PlacedWarning(__FILE__, __LINE__, "TQLectureView::addAudioInputFilters", "add noise_suppress_filter  error!");
    if (!AddFilter(source, "noise_gate_filter", "NoiseGate"))
        PlacedWarning(__FILE__, __LINE__, "TQLectureView::addAudioInputFilters", "add noise_gate_filter  error!");
    if (!AddFilter(source, LISTEN_TO_SOURCE_ID, LISTEN_TO_SOURCE_NAME))
        PlacedWarning(__FILE__, __LINE__, "TQLectureView::addAudioInputFilters", "add listenfilter  error!");
}

void TQLectureView::AddSpeakerSuppressFilter(OBSSource source)
{
    OBSSource filter = AddSuppressFilter(source);
    if (!filter) {
        PlacedWarning(__FILE__, __LINE__, "TQLectureView::InitDevice", "output add noise_suppress_filter  error!");
        return;
    }
    PluginPropertyControl(filter).setValue(SUPPRESS_ACTIVE_PEOPERTY, false);
}

void TQLectureView::CloseSettings()
{
    qDeleteAll(findChildren<SettingsDialog *>(QString(), Qt::FindDirectChildrenOnly));
}

void TQLectureView::on_pushButton_settings_clicked()
{
    OBSSource microphone = inputAudio->GetSource();
    OBSSource speaker = outputAudio->GetSource();
    auto *dialog = new SettingsDialog(microphone, speaker, this);
    dialog->raise();
    if (inputAudio->IsLevelDbEnabled())
        dialog->OnAudioDeviceVolumeLevelChanged(inputAudio->GetLevelDb());
    connect(inputAudio, &AudioItemWrap::audioDeviceVolumeLevelChanged, dialog, &SettingsDialog::OnAudioDeviceVolumeLevelChanged);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(statusTimer, &QTimer::timeout, dialog, &SettingsDialog::UpdateStatus);
    if (engine)
        connect(engine, &OBSBasic::CPUUsage, dialog, &SettingsDialog::UpdateCPUUsage);
    dialog->show();
    QPushButton *button = ui->pushButton_settings;
    button->setEnabled(false);
    // The button as context: when the window goes, the button may go before the dialog.
    connect(dialog, &QObject::destroyed, button, [button] { button->setEnabled(true); });
}
