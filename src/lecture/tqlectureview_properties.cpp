#include "lecture/tqlectureview.h"

#include <engine/properties/tqbasicproperties.h>

void TQLectureView::ShowPropertiesForNewItem(OBSSceneItem item)
{
    TQBasicProperties dialog(engine, item);
    dialog.Init();
    dialog.exec();
    if (!dialog.IsAccepted())
        // Later: the dialog still holds the item until it is gone.
        QMetaObject::invokeMethod(this, [item] { obs_sceneitem_remove(item); }, Qt::QueuedConnection);
}
