#pragma once
// One grid row of advanced audio settings for a libobs source (name, volume in percent, mono
// downmix, panning, sync offset in ms, mixers 1 to 4), kept in step with the source both ways.
// Not a widget: it makes the row's widgets and deletes them again. GUI thread only.

#include <QCheckBox>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QSlider>
#include <QSpinBox>

#include <obs.hpp>

#include <cstdint>

class QGridLayout;

void SetCheckedQuietly(QCheckBox *checkbox, bool checked);
void SetSourceMixer(obs_source_t *source, int mixerIdx, bool enabled);

class OBSAdvAudioCtrl : public QObject {
    Q_OBJECT
public:
    OBSAdvAudioCtrl(QGridLayout *layout, obs_source_t *source);
    ~OBSAdvAudioCtrl() override;

    QSpinBox *VolumeBox() const { return volume; }
    QCheckBox *MonoBox() const { return forceMono; }
    QSlider *PanningSlider() const { return panning; }
    QSpinBox *SyncBox() const { return syncOffset; }
    QCheckBox *MixerBox(int index) const;
    QLabel *NameLabel() const { return nameLabel; }

public Q_SLOTS:
    void SourceFlagsChanged(uint32_t flags);
    void SourceVolumeChanged(float volume);
    void SourceSyncChanged(int64_t offset);
    void SourceMixersChanged(uint32_t mixers);
    void volumeChanged(int percentage);
    void downmixMonoChanged(bool checked);
    void panningChanged(int val);
    void syncOffsetChanged(int milliseconds);
    void mixer1Changed(bool checked);
    void mixer2Changed(bool checked);
    void mixer3Changed(bool checked);
    void mixer4Changed(bool checked);

private:
    static void OBSSourceFlagsChanged(void *param, calldata_t *calldata);
    static void OBSSourceVolumeChanged(void *param, calldata_t *calldata);
    static void OBSSourceSyncChanged(void *param, calldata_t *calldata);
    static void OBSSourceMixersChanged(void *param, calldata_t *calldata);

    OBSSource source;
    QPointer<QWidget> forceMonoContainer;
    QPointer<QWidget> mixerContainer;
    QPointer<QWidget> panningContainer;
    QPointer<QLabel> nameLabel;
    QPointer<QSpinBox> volume;
    QPointer<QCheckBox> forceMono;
    QPointer<QSlider> panning;
    QPointer<QLabel> labelL;
    QPointer<QLabel> labelR;
    QPointer<QSpinBox> syncOffset;
    QPointer<QCheckBox> mixer1;
    QPointer<QCheckBox> mixer2;
    QPointer<QCheckBox> mixer3;
    QPointer<QCheckBox> mixer4;
    OBSSignal volChangedSignal;
    OBSSignal syncOffsetSignal;
    OBSSignal flagsSignal;
    OBSSignal mixersSignal;
};
