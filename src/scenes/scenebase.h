#pragma once
// One libobs scene and the ordered list of its item wrappers (index 0 bottom, last top). The list
// is guarded by the scene's re-entrant lock; walks hold it while their callback runs. GUI thread.

#include <QList>
#include <QObject>
#include <QString>

#include <graphics/vec2.h>
#include <graphics/vec3.h>
#include <obs.hpp>

#include <functional>

class SceneBase;
class SceneItem;

// Called for each item of a walk; returns true to go on.
using SceneItemCallback = std::function<bool(SceneBase *scene, SceneItem *item, void *param)>;

struct HandleHit {
    SceneItem *item = nullptr;
    int handle = 0;
};

class SceneBase : public QObject {
    Q_OBJECT
public:
    SceneBase(const QString &name, const QString &displayName, QObject *parent);
    ~SceneBase() override;   // deletes the wrappers, then removes the scene from libobs

    QString Name() const { return m_name; }
    QString DisplayName() const { return m_displayName; }
    OBSScene GetOBSScene() const { return m_scene; }
    OBSSource GetSceneSource() const;

    // A new source-less item on top; an item of the same name is removed first. Null for "".
    SceneItem *AddItem(const QString &name, const QString &displayName);
    SceneItem *FindItem(const QString &name) const;
    int IndexOfName(const QString &name) const;
    int IndexOfItem(SceneItem *item) const;
    int ItemCount() const { return m_items.size(); }
    SceneItem *ItemAtIndex(int index) const { return m_items.value(index); }
    void RemoveItem(const QString &name);
    SceneItem *TakeItem(const QString &name);   // the caller owns the wrapper until AppendItem
    void AppendItem(SceneItem *item);
    // Carries an item to another scene, keeping its name, transform, flags and bound source.
    bool MoveItemTo(SceneBase *destination, const QString &name);
    void ReorderItem(SceneItem *item, int order);

    void EnumItems(const SceneItemCallback &callback, void *param);
    void EnumItemsReverse(const SceneItemCallback &callback, void *param);

    // Canvas points; the topmost item wins.
    SceneItem *ItemAt(const vec2 &point);
    QList<SceneItem *> ItemsAt(const vec2 &point);
    void SelectOnly(SceneItem *item);
    HandleHit StretchHandleAt(const vec2 &point, float scale, int mode);
    SceneItem *CloseButtonAt(const vec2 &point);

    int AddTickSource(OBSSource source);
    int RemoveTickSource(OBSSource source);

private:
    OBSScene m_scene;
    obs_scene_t *m_created = nullptr;   // the creation reference
    QList<SceneItem *> m_items;
    QString m_name;
    QString m_displayName;
};
