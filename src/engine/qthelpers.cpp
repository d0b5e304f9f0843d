/*
 * Translates between Qt and libobs: window ids, key modifiers, and scene or item references that
 * are streamed as names and looked up again on reading. A name that no longer matches reads back
 * as null. The list helpers delete a row's widget while its item can still be used to find it.
 */
#include "engine/qthelpers.h"

#include <QListWidget>

#include <obs-interaction.h>
#include <obs-nix-platform.h>


void ToGraphicsWindow(WId id, gs_window &window)
{
    // X window ids fit in 32 bits, though WId can be wider.
    window.id = uint32_t(id);
    window.display = obs_get_nix_platform_display();
}

uint32_t TranslateKeyModifiers(Qt::KeyboardModifiers modifiers)
{
    uint32_t flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= INTERACT_SHIFT_KEY;
    if (modifiers & Qt::ControlModifier)
        flags |= INTERACT_CONTROL_KEY;
    if (modifiers & Qt::AltModifier)
        flags |= INTERACT_ALT_KEY;
    if (modifiers & Qt::MetaModifier)
        flags |= INTERACT_COMMAND_KEY;
    return flags;
}

QDataStream &operator<<(QDataStream &out, const OBSScene &scene)
{
    return out << QString::fromUtf8(obs_source_get_name(obs_scene_get_source(scene)));
}

QDataStream &operator>>(QDataStream &in, OBSScene &scene)
{
    QString name;
    in >> name;
    obs_source_t *source = obs_get_source_by_name(name.toUtf8().constData());
    // The scene is borrowed from the source, so the OBSScene must take its own reference before
    // the release below.
    scene = obs_scene_from_source(source);
    obs_source_release(source);
    return in;
}

QDataStream &operator<<(QDataStream &out, const OBSSceneItem &item)
{
    obs_scene_t *scene = obs_sceneitem_get_scene(item);
    obs_source_t *source = obs_sceneitem_get_source(item);
    return out << QString::fromUtf8(obs_source_get_name(obs_scene_get_source(scene)))
               << QString::fromUtf8(obs_source_get_name(source));
}

// Two items of one source in a scene stream alike, so reading finds just one of them.
QDataStream &operator>>(QDataStream &in, OBSSceneItem &item)
{
    QString sceneName, sourceName;
    in >> sceneName >> sourceName;
    obs_source_t *sceneSource = obs_get_source_by_name(sceneName.toUtf8().constData());
    obs_scene_t *scene = obs_scene_from_source(sceneSource);
    item = scene ? obs_scene_find_source(scene, sourceName.toUtf8().constData()) : nullptr;
    obs_source_release(sceneSource);
    return in;
}

QListWidgetItem *TakeRowItem(QListWidget *list, int row)
{
    // A row out of range has no item; the function then returns null.
    if (QListWidgetItem *item = list->item(row))
        delete list->itemWidget(item);
    return list->takeItem(row);
}

void DisposeRowItem(QListWidget *list, QListWidgetItem *item)
{
    if (!item)
        return;
    delete list->itemWidget(item);
    delete item;
}

void DisposeAllRows(QListWidget *list)
{
    for (int row = 0; row < list->count(); ++row)
        delete list->itemWidget(list->item(row));
    // clear() deletes the items, after which their widgets could no longer be looked up.
    list->clear();
}
