#pragma once
// The picture-quality dialog: three sliders drive the "color_filter" of a camera source live; OK
// keeps the new values, Cancel puts back exactly the values the filter had at opening. One dialog
// at a time (s_isOpen). GUI thread only.

#include <widgets/tqdialog.h>

#include <QDialog>

#include <obs.hpp>

class QLabel;
class QPushButton;
class QSlider;

class DialogPictureQuality : public QDialog {
    Q_OBJECT
public:
    DialogPictureQuality(OBSSource source, QWidget *parent = nullptr);
    ~DialogPictureQuality() override;

    void LoadFilterValues();
    OBSSource Filter() const { return filter; }
    void RestoreOpeningValues();

    QPushButton *pushButtonBack;
    QLabel *labelSupport;
    QSlider *horizontalSliderBright;
    QSlider *horizontalSliderContrast;
    QSlider *horizontalSliderSaturation;
    QPushButton *pushButtonOk;
    QPushButton *pushButtonCancel;

public Q_SLOTS:
    void ChangedSpliter(int value);

private:
    OBSSource source;
    OBSSource filter;
    // The settings at opening, kept whole so Cancel gives them back to the last digit.
    double contrastAtOpening = 0.0;
    double saturationAtOpening = 0.0;
    double brightnessAtOpening = 0.0;
};

class DialogPictureQualityFromTQDialog : public TQDialog {
    Q_OBJECT
public:
    DialogPictureQualityFromTQDialog(OBSSource source, QWidget *parent = nullptr);
    ~DialogPictureQualityFromTQDialog() override;

    DialogPictureQuality *Inner() const { return dialog; }
    static int s_isOpen;

Q_SIGNALS:
    void deleteDialog();

public Q_SLOTS:
    void Ok();
    void Cancel();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    DialogPictureQuality *dialog;
};
