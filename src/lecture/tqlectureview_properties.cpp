/*
 * Runs the properties dialog for a newly added scene item and takes scene items out again, with
 * each removal posted to the event loop.
 */
#include "lecture/tqlectureview.h"

#include <engine/properties/tqbasicproperties.h>

void TQLectureView::ShowPropertiesForNewItem(OBSSceneItem item)
{
    TQBasicProperties dialog(engine, item);
    dialog.Init();
    dialog.exec();
    if (!dialog.IsAccepted())
        RemoveSceneItemLater(item);   // the dialog still holds the item until it is gone
}

void TQLectureView::RemoveSceneItemLater(OBSSceneItem item)
{
    if (!item)
        return;
    // The lambda's own copy keeps the item referenced until the removal has run.
    QMetaObject::invokeMethod(this, [item] { obs_sceneitem_remove(item); }, Qt::QueuedConnection);
}

void TQLectureView::actionRemoveSource_triggered()
{
    if (obs_sceneitem_get_source(selectedItem))
        RemoveSceneItemLater(selectedItem);
}
