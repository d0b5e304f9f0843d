#pragma once
// The monitor choice of the screen-sharing mode: a live preview of the "monitor_capture" source and
// the list of screens ("空白" first, for none). Every change is applied at once; OK keeps it and any
// other way out restores the screen from opening. GUI thread only.

#include <engine/tqcustompropertydlg.h>

class MonitorPropertyPan;

class MonitorPropertyDlg : public TQCustomPropertyDlg {
    Q_OBJECT
public:
    MonitorPropertyDlg(OBSBasic *main, OBSSceneItem item);
    ~MonitorPropertyDlg() override;

private Q_SLOTS:
    void ListChanged();

private:
    MonitorPropertyPan *panel;
    obs_properties_t *properties = nullptr;    // owned
    obs_property_t *monitorProperty = nullptr;  // inside properties
};
