#pragma once
// The modal dialog in which the teacher edits the source behind one scene item: a live preview, the
// source's properties view, OK and Cancel. Edits reach the source at once, or on OK for sources that
// defer updates; Cancel restores the settings from opening; closing after an edit asks Save, Discard
// or Cancel. Follows the source: closes when it is removed, retitles on a rename, reloads its
// properties when the source asks. The size is kept in global.ini (PropertiesWindow). GUI thread;
// the source signal handlers (any thread) only queue calls, the draw callback runs on the graphics
// thread and reads only the source reference.

#include <QDialog>

#include <obs.hpp>

#include <memory>

class OBSBasic;
class OBSPropertiesView;
class QAbstractButton;
class QDialogButtonBox;
namespace Ui {
class OBSBasicProperties;
}

class TQBasicProperties : public QDialog {
    Q_OBJECT
public:
    TQBasicProperties(OBSBasic *main, OBSSceneItem item);
    ~TQBasicProperties() override;

    void Init();   // hooks the preview's drawing; call once before showing
    bool IsAccepted() const { return acceptClicked; }

    OBSPropertiesView *View() const { return view; }

private Q_SLOTS:
    void on_buttonBox_clicked(QAbstractButton *button);

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    static void SourceRemoved(void *data, calldata_t *params);
    static void SourceRenamed(void *data, calldata_t *params);
    static void UpdateProperties(void *data, calldata_t *params);
    static void DrawPreview(void *data, uint32_t cx, uint32_t cy);
    void OnDisplayCreated();
    void RemoveDrawCallback();
    bool SettingsDiffer() const;
    bool ConfirmQuit();
    void RestoreOldSettings();
    void SaveWindowSize();

    OBSBasic *main;
    bool acceptClicked = false;
    std::unique_ptr<Ui::OBSBasicProperties> ui;
    OBSSceneItem item;
    OBSSource source;
    OBSSignal removedSignal;
    OBSSignal renamedSignal;
    OBSSignal updatePropertiesSignal;
    OBSData oldSettings;
    OBSPropertiesView *view = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
    obs_display_t *drawingOn = nullptr;   // the display the draw callback is registered on
};
