/*
 * Keeps the named scenes in one map and puts the chosen one on output channel 0. Scenes are
 * created as QObject children of the registry and also listed in the map, so deleting one has to
 * remove its entry too. The current scene is remembered by name and looked up again on each
 * request, so it reads as null once that scene is removed.
 */
#include "scenes/scenemanage.h"

#include "scenes/scenebase.h"

#include <memory>
#include <mutex>

#include <obs.h>

SceneManage *SceneManage::Instance()
{
    static std::unique_ptr<SceneManage> holder;
    static std::once_flag once;
    std::call_once(once, [] { holder.reset(new SceneManage); });
    return holder.get();
}

SceneManage::~SceneManage()
{
    // At process exit libobs may be gone already; its scenes are then freed with it.
    if (!obs_initialized())
        for (SceneBase *scene : m_scenes)
            scene->setParent(nullptr);
}

SceneBase *SceneManage::CreateScene(const QString &name, const QString &displayName)
{
    if (name.isEmpty())
        return nullptr;
    // A namesake has to go first: inserting over its entry would lose the pointer while the old
    // scene lived on as a child.
    RemoveScene(name);
    auto *scene = new SceneBase(name, displayName, this);
    m_scenes.insert(name, scene);
    return scene;
}

SceneBase *SceneManage::GetScene(const QString &name) const { return m_scenes.value(name); }

SceneBase *SceneManage::SetCurrentScene(const QString &name)
{
    SceneBase *scene = GetScene(name);
    if (!scene)
        return nullptr;
    m_currentName = name;
    obs_set_output_source(0, scene->GetSceneSource());
    return scene;
}

void SceneManage::SetCurrentScene(SceneBase *scene)
{
    if (scene)
        SetCurrentScene(scene->Name());
}

SceneBase *SceneManage::CurrentScene() const { return GetScene(m_currentName); }

void SceneManage::RemoveScene(const QString &name)
{
    // take gives null for an unknown name, and deleting null does nothing.
    SceneBase *scene = m_scenes.take(name);
    delete scene;
}

SceneItem *SceneManage::FindItem(const QString &name) const
{
    // Scenes are searched in the order of their names, the map's key order, and the first match
    // wins.
    for (SceneBase *scene : m_scenes)
        if (SceneItem *item = scene->FindItem(name))
            return item;
    return nullptr;
}

void SceneManage::Clear()
{
    obs_set_output_source(0, nullptr);
    for (SceneBase *scene : m_scenes)
        delete scene;
    m_scenes.clear();
}
