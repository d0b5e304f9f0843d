#pragma once
// The process-wide registry of named scenes. The current scene is the one on output channel 0, so
// the stream and the recording show it. GUI thread only (Instance may be called from any thread).

#include <QMap>
#include <QObject>
#include <QString>

class SceneBase;
class SceneItem;

class SceneManage : public QObject {
    Q_OBJECT
public:
    static SceneManage *Instance();   // created on first call, deleted at process exit

    SceneBase *CreateScene(const QString &name, const QString &displayName);   // replaces a namesake
    SceneBase *GetScene(const QString &name) const;
    SceneBase *SetCurrentScene(const QString &name);   // null (and no change) for an unknown name
    void SetCurrentScene(SceneBase *scene);
    SceneBase *CurrentScene() const;
    QString CurrentSceneName() const { return m_currentName; }
    void RemoveScene(const QString &name);   // leaves channel 0 and the current name alone
    SceneItem *FindItem(const QString &name) const;
    void Clear();   // empties channel 0 and deletes every scene; the current name stays
    QStringList SceneNames() const { return m_scenes.keys(); }

    ~SceneManage() override;

private:
    SceneManage() = default;

    QMap<QString, SceneBase *> m_scenes;
    QString m_currentName;
};
