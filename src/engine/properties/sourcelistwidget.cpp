#include "engine/properties/sourcelistwidget.h"

#include <engine/obsbasic.h>
#include <engine/qthelpers.h>

#include <QDropEvent>
#include <QMouseEvent>

#include <vector>

SourceListWidget::SourceListWidget(QWidget *parent) : QListWidget(parent)
{
    // A drag packs the rows' data, the scene items included.
    static const bool registered = [] {
        qRegisterMetaTypeStreamOperators<OBSSceneItem>("OBSSceneItem");
        return true;
    }();
    Q_UNUSED(registered);
}

void SourceListWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        QListWidget::mouseDoubleClickEvent(event);
}

void SourceListWidget::dropEvent(QDropEvent *event)
{
    QListWidget::dropEvent(event);
    if (!event->isAccepted() || !count())
        return;

    // Bottom of the drawing order first: the last row, up to row 0.
    std::vector<obs_sceneitem_t *> order;
    order.reserve(size_t(count()));
    for (int row = count() - 1; row >= 0; --row) {
        // The row keeps its own reference, which outlives this call.
        const OBSSceneItem sceneItem = this->item(row)->data(Qt::UserRole).value<OBSSceneItem>();
        order.push_back(sceneItem);
    }
    obs_scene_t *scene = obs_sceneitem_get_scene(order.back());

    struct Reorder {
        SourceListWidget *list;
        std::vector<obs_sceneitem_t *> *order;
    } reorder{this, &order};
    obs_scene_atomic_update(
        scene,
        [](void *data, obs_scene_t *scene) {
            auto *r = static_cast<Reorder *>(data);
            r->list->reordering = true;
            obs_scene_reorder_items(scene, r->order->data(), r->order->size());
            r->list->reordering = false;
        },
        &reorder);
}
