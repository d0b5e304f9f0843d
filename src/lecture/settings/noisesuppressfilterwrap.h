#pragma once
// A noise suppression filter through the plug-in interface: its level (one for both channels on
// this platform), its default level and its switch. GUI thread.

#include <platform/plugininterface.h>

#include <QObject>

class NoiseSuppressFilterWrap : public QObject {
    Q_OBJECT
public:
    NoiseSuppressFilterWrap(OBSSource filter, QObject *parent);

    int GetLevel() const;
    int GetDefaultLevel() const;
    void SetLevel(int level);
    int GetLeftLevel() const;
    void SetLeftLevel(int level);
    int GetRightLevel() const;
    void SetRightLevel(int level);
    bool IsActive() const;
    void SetActive(bool active);

private:
    PluginPropertyControl control;
};
