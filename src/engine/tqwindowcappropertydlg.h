#pragma once
// The window choice of the window-sharing mode: a live preview of the "window_capture" source and a
// list of the windows it offers, less the client's own. Every change of the selection is applied at
// once; OK keeps it and any other way out restores the window from opening. GUI thread only.

#include "engine/tqcustompropertydlg.h"

namespace Ui {
class choiceCapWindowWidget;
}

class TQWindowCapPropertyDlg : public TQCustomPropertyDlg {
    Q_OBJECT
public:
    TQWindowCapPropertyDlg(OBSBasic *main, OBSSceneItem item);
    ~TQWindowCapPropertyDlg() override;

private Q_SLOTS:
    void ListChanged();

private:
    Ui::choiceCapWindowWidget *windowForm;
    obs_properties_t *properties = nullptr;   // owned
    obs_property_t *windowProperty = nullptr;  // inside properties
};
