#pragma once
// A page for a suppression filter with a level per channel (on this platform both reach the one
// level of the stock filter), its switch and "还原默认". Nothing opens it yet. GUI thread.

#include <QWidget>

#include <obs.hpp>

class NoiseSuppressFilterWrap;
class Ui_SpeakerSuppressPage;

class SpeakerSuppressPage : public QWidget {
    Q_OBJECT
public:
    SpeakerSuppressPage(OBSSource &source, QWidget *parent);
    ~SpeakerSuppressPage() override;

    void InitAudioItem(OBSSource &source);

public Q_SLOTS:
    void on_horizontalSlider_left_valueChanged(int value);
    void on_horizontalSlider_right_valueChanged(int value);
    void on_pushButton_revert_clicked();
    void on_checkBox_clicked(bool checked);
    void Update();

private:
    Ui_SpeakerSuppressPage *ui;
    NoiseSuppressFilterWrap *noiseSuppress;
};
