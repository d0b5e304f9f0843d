#pragma once
// Base of the small modal dialogs in which the teacher picks what a capture source shows (a
// screen, a window): a live preview of the source, an area for the subclass's controls, and OK and
// Cancel. The subclass changes the source's settings while the teacher chooses; OK keeps the change,
// and every other way out (Cancel, Escape, the close button, closing the window) restores the
// settings from opening. GUI thread, except the preview's draw callback (graphics thread).

#include <widgets/tqdialog.h>

#include <obs.hpp>

class OBSBasic;
class QAbstractButton;
namespace Ui {
class TQBasicProperties;
}

// The aspect-preserving fit of a base size into a window: its offset and scale, in whole pixels.
void GetScaleAndCenterPos(int baseCX, int baseCY, int windowCX, int windowCY, int &x, int &y, float &scale);
// Where a source of a base size is drawn in a window of a size: offset and size, in whole pixels.
void GetFittedViewport(int baseCX, int baseCY, int windowCX, int windowCY, int &x, int &y, int &cx, int &cy);
// Draws a source fitted into the current display of size cx by cy (graphics thread).
void DrawSourceFitted(obs_source_t *source, uint32_t cx, uint32_t cy);

class TQCustomPropertyDlg : public TQDialog {
    Q_OBJECT
public:
    // Parent: the engine's main widget. Holds the item and its source until destroyed; the source
    // counts as showing meanwhile, so the preview renders it.
    TQCustomPropertyDlg(OBSBasic *main, OBSSceneItem item);
    ~TQCustomPropertyDlg() override;

    void AddContentWidget(QWidget *widget);   // the subclass's controls, once
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private Q_SLOTS:
    void on_buttonBox_clicked(QAbstractButton *button);

private:
    static void DrawPreview(void *data, uint32_t cx, uint32_t cy);
    void OnDisplayCreated();
    void RemoveDrawCallback();

protected:
    OBSBasic *main;
    OBSSceneItem item;
    OBSSource source;
    OBSData oldSettings;   // a copy from opening: what Cancel restores
    OBSData settings;      // the source's own settings; subclasses write into them
    bool accepted = false;

private:
    Ui::TQBasicProperties *form;
    obs_display_t *drawingOn = nullptr;   // the display the draw callback is registered on
    bool finished = false;                // the settings were settled for this showing
};
