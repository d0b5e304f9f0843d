#pragma once
// The microphone's listen filter through the plug-in interface: listening to the microphone on
// the monitoring device, and the recording flag. The slots can be invoked by name. GUI thread.

#include <platform/plugininterface.h>

#include <QObject>

class ListenToSourceFilterWrap : public QObject {
    Q_OBJECT
public:
    ListenToSourceFilterWrap(OBSSource filter, QObject *parent);

public Q_SLOTS:
    void OpenListen();
    void CloseListen();
    void OpenRecord();
    void CloseRecord();

private:
    PluginPropertyControl control;
};
