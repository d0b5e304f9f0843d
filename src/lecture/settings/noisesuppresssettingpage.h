#pragma once
// The "噪声抑制" page of the instant settings: the microphone's noise suppression level, its
// switch and "还原默认" (the filter type's default level). Bound to the suppression filter found
// by name on the microphone source, or unbound (controls inert). GUI thread.

#include <QWidget>

#include <obs.hpp>

class NoiseSuppressFilterWrap;
class Ui_NoiseSuppressSettingPage;

class NoiseSuppressSettingPage : public QWidget {
    Q_OBJECT
public:
    NoiseSuppressSettingPage(OBSSource &source, QWidget *parent);
    ~NoiseSuppressSettingPage() override;

    void InitAudioItem(OBSSource &source);

public Q_SLOTS:
    void on_horizontalSlider_valueChanged(int value);
    void on_pushButton_revert_clicked();
    void on_checkBox_opend_clicked(bool checked);
    void Update();

private:
    Ui_NoiseSuppressSettingPage *ui;
    NoiseSuppressFilterWrap *noiseSuppress;
};
