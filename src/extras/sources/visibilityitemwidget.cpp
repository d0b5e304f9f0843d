/*
 * Mirrors libobs state in Qt list rows and labels. A static handler runs on whichever thread
 * raised the signal, copies what it needs out of the calldata and hands it by invokeMethod to the
 * GUI thread, where a slot updates the box or the name. A click goes the other way, to the scene
 * item or, for a row without one, to the source. Row colours come from the delegate, which
 * restyles the row while the list paints. Rows hold references to what they watch; the label holds
 * none, so it can see its source end.
 */
#include "visibilityitemwidget.h"

#include <QHBoxLayout>
#include <QListWidgetItem>
#include <QPainter>

VisibilityCheckBox::VisibilityCheckBox()
{
    checkedImage = QPixmap::fromImage(QImage(":/res/images/visible_mask.png"));
    uncheckedImage = QPixmap::fromImage(QImage(":/res/images/invisible_mask.png"));
    setMinimumSize(16, 16);
    setStyleSheet("outline: none;");
}

void VisibilityCheckBox::paintEvent(QPaintEvent *)
{
    // The picture serves as a mask: Source copies it with its alpha over the image's uninitialised
    // pixels, then SourceIn swaps the colour and keeps that alpha. A transparent pixel stays
    // transparent, an opaque one takes the foreground colour.
    const QPixmap &pixmap = isChecked() ? checkedImage : uncheckedImage;
    QImage image(pixmap.size(), QImage::Format_ARGB32);
    QPainter draw(&image);
    draw.setCompositionMode(QPainter::CompositionMode_Source);
    draw.drawPixmap(0, 0, pixmap.width(), pixmap.height(), pixmap);
    draw.setCompositionMode(QPainter::CompositionMode_SourceIn);
    draw.fillRect(QRectF(QPointF(0, 0), pixmap.size()), palette().color(foregroundRole()));
    draw.end();
    QPainter p(this);
    p.drawImage(0, 0, image);
}

// A row for a source alone: item stays null, which VisibilityClicked and DropSceneSignals test.
// The signals are connected before the name and state are read, so a change in between is either
// read here or arrives as a queued call.
VisibilityItemWidget::VisibilityItemWidget(obs_source_t *source_) : source(source_)
{
    enabledSignal.Connect(obs_source_get_signal_handler(source), "enable", OBSSourceEnabled, this);
    renamedSignal.Connect(obs_source_get_signal_handler(source), "rename", OBSSourceRenamed, this);
    BuildRow(obs_source_get_name(source), obs_source_enabled(source));
}

// The box stands for the item's visibility in its scene, not for the source's enabled state, so
// "enable" is not followed here. sceneSource must be stored before the connects, as
// DropSceneSignals takes the handler from it.
VisibilityItemWidget::VisibilityItemWidget(obs_sceneitem_t *item_)
    : item(item_), source(obs_sceneitem_get_source(item_))
{
    renamedSignal.Connect(obs_source_get_signal_handler(source), "rename", OBSSourceRenamed, this);
    const char *name = obs_source_get_name(source);
    const bool visible = obs_sceneitem_visible(item);
    sceneSource = obs_scene_get_source(obs_sceneitem_get_scene(item));
    BuildRow(name, visible);
    signal_handler_t *handler = obs_source_get_signal_handler(sceneSource);
    signal_handler_connect(handler, "remove", OBSSceneRemove, this);
    signal_handler_connect(handler, "item_remove", OBSSceneItemRemove, this);
    signal_handler_connect(handler, "item_visible", OBSSceneItemVisible, this);
}

void VisibilityItemWidget::BuildRow(const char *name, bool checked)
{
    vis = new VisibilityCheckBox;
    vis->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    vis->setMaximumSize(16, 16);
    vis->setChecked(checked);
    label = new QLabel(QString::fromUtf8(name));
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *itemLayout = new QHBoxLayout;
    itemLayout->addWidget(vis);
    itemLayout->addWidget(label);
    itemLayout->setContentsMargins(5, 2, 5, 2);
    setLayout(itemLayout);
    setStyleSheet("background-color: rgba(255, 255, 255, 0);");
    // clicked comes from the user; toggled would also fire on SourceEnabled's setChecked and send
    // a libobs change back to libobs.
    connect(vis, &QCheckBox::clicked, this, &VisibilityItemWidget::VisibilityClicked);
}

VisibilityItemWidget::~VisibilityItemWidget()
{
    // The references are still held while the body runs, so the scene's handler can be reached. Qt
    // discards calls still queued for this row.
    DropSceneSignals();
    renamedSignal.Disconnect();
    enabledSignal.Disconnect();
}

void VisibilityItemWidget::DropSceneSignals()
{
    // A source row has no scene to leave. The flag lets item removal, scene removal and the
    // destructor each come here.
    if (!item || sceneSignalsDropped)
        return;
    // Disconnecting waits for a handler still running on a libobs thread; the handlers only queue.
    signal_handler_t *handler = obs_source_get_signal_handler(sceneSource);
    signal_handler_disconnect(handler, "remove", OBSSceneRemove, this);
    signal_handler_disconnect(handler, "item_remove", OBSSceneItemRemove, this);
    signal_handler_disconnect(handler, "item_visible", OBSSceneItemVisible, this);
    sceneSignalsDropped = true;
}

void VisibilityItemWidget::OBSSourceEnabled(void *param, calldata_t *data)
{
    // Read before the hop, since the calldata lasts only as long as the signal call.
    // AutoConnection calls straight through on the GUI thread and queues from another.
    const bool enabled = calldata_bool(data, "enabled");
    QMetaObject::invokeMethod(static_cast<VisibilityItemWidget *>(param), "SourceEnabled", Qt::AutoConnection,
                              Q_ARG(bool, enabled));
}

void VisibilityItemWidget::OBSSourceRenamed(void *param, calldata_t *data)
{
    const QString name = QString::fromUtf8(calldata_string(data, "new_name"));
    QMetaObject::invokeMethod(static_cast<VisibilityItemWidget *>(param), "SourceRenamed", Qt::AutoConnection,
                              Q_ARG(QString, name));
}

void VisibilityItemWidget::OBSSceneItemVisible(void *param, calldata_t *data)
{
    auto *row = static_cast<VisibilityItemWidget *>(param);
    auto *changed = static_cast<obs_sceneitem_t *>(calldata_ptr(data, "item"));
    // The scene raises this for each of its items. The row's reference keeps its item's address
    // from being reused, so comparing pointers is enough.
    if (changed != row->item)
        return;
    QMetaObject::invokeMethod(row, "SourceEnabled", Qt::AutoConnection, Q_ARG(bool, calldata_bool(data, "visible")));
}

void VisibilityItemWidget::OBSSceneItemRemove(void *param, calldata_t *data)
{
    auto *row = static_cast<VisibilityItemWidget *>(param);
    if (static_cast<obs_sceneitem_t *>(calldata_ptr(data, "item")) != row->item)
        return;
    // The row may be going on the GUI thread right now: the drop happens there, not here.
    QMetaObject::invokeMethod(row, [row] { row->DropSceneSignals(); }, Qt::AutoConnection);
}

void VisibilityItemWidget::OBSSceneRemove(void *param, calldata_t *)
{
    auto *row = static_cast<VisibilityItemWidget *>(param);
    QMetaObject::invokeMethod(row, [row] { row->DropSceneSignals(); }, Qt::AutoConnection);
}

void VisibilityItemWidget::VisibilityClicked(bool visible)
{
    // The change comes back through SourceEnabled. Clearing an item row's box gives
    // clicked(false), a hidden item, "item_visible" with false, and SourceEnabled(false), which
    // finds the box already clear and stops.
    if (item)
        obs_sceneitem_set_visible(item, visible);
    else
        obs_source_set_enabled(source, visible);
}

void VisibilityItemWidget::SourceEnabled(bool enabled)
{
    if (vis->isChecked() != enabled)
        vis->setChecked(enabled);
}

void VisibilityItemWidget::SourceRenamed(QString name)
{
    if (label && name != label->text())
        label->setText(name);
}

void VisibilityItemWidget::ApplyRowColors(const QColor &color, bool active_, bool selected_)
{
    // This runs inside the list's painting, and a new palette or style sheet asks for another
    // paint; without this return the two would drive each other endlessly.
    if (active == active_ && selected == selected_)
        return;
    QPalette pal = vis->palette();
    pal.setColor(QPalette::WindowText, color);
    vis->setPalette(pal);
    label->setStyleSheet(QString("color: %1;").arg(color.name(QColor::HexRgb)));
    active = active_;
    selected = selected_;
}

VisibilityItemDelegate::VisibilityItemDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

void VisibilityItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    // The row widgets are found through the parent, so the delegate needs the QListWidget as its
    // parent; with another it paints plain items.
    auto *list = qobject_cast<QListWidget *>(parent());
    if (!list)
        return;
    QListWidgetItem *item = list->item(index.row());
    auto *widget = qobject_cast<VisibilityItemWidget *>(list->itemWidget(item));
    if (!widget)
        return;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const bool active = option.state.testFlag(QStyle::State_Active);
    const QPalette palette = list->palette();
    const QColor color = palette.color(active ? QPalette::Active : QPalette::Inactive, QPalette::WindowText);
    widget->ApplyRowColors(color, active, selected);
}

void AttachVisibilityRow(QListWidget *list, QListWidgetItem *item, obs_source_t *source)
{
    // The list sizes an item by its hint, not by the widget on it, so the hint is taken from the
    // row. setItemWidget then gives the list ownership of the row.
    auto *row = new VisibilityItemWidget(source);
    item->setSizeHint(row->sizeHint());
    list->setItemWidget(item, row);
}

void AttachVisibilityRow(QListWidget *list, QListWidgetItem *item, obs_sceneitem_t *sceneItem)
{
    auto *row = new VisibilityItemWidget(sceneItem);
    item->setSizeHint(row->sizeHint());
    list->setItemWidget(item, row);
}

OBSSourceLabel::OBSSourceLabel(obs_source_t *source, QWidget *parent)
    : QLabel(QString::fromUtf8(obs_source_get_name(source)), parent)
{
    signal_handler_t *handler = obs_source_get_signal_handler(source);
    renamedSignal.Connect(handler, "rename", SourceRenamedHandler, this);
    removedSignal.Connect(handler, "remove", SourceRemovedHandler, this);
    destroyedSignal.Connect(handler, "destroy", SourceDestroyedHandler, this);
}

OBSSourceLabel::~OBSSourceLabel() { DisconnectAll(); }

void OBSSourceLabel::DisconnectAll()
{
    // The holders keep a reference on the signal handler, so this is safe after the source is gone.
    destroyedSignal.Disconnect();
    removedSignal.Disconnect();
    renamedSignal.Disconnect();
}

void OBSSourceLabel::SourceRenamedHandler(void *data, calldata_t *params)
{
    const QByteArray name(calldata_string(params, "new_name"));
    QMetaObject::invokeMethod(static_cast<OBSSourceLabel *>(data), "ApplyRename", Qt::AutoConnection,
                              Q_ARG(QByteArray, name));
}

void OBSSourceLabel::SourceRemovedHandler(void *data, calldata_t *)
{
    auto *label = static_cast<OBSSourceLabel *>(data);
    QMetaObject::invokeMethod(label, [label] { emit label->Removed(); }, Qt::AutoConnection);
}

void OBSSourceLabel::SourceDestroyedHandler(void *data, calldata_t *)
{
    QMetaObject::invokeMethod(static_cast<OBSSourceLabel *>(data), "SourceDestroyed", Qt::AutoConnection);
}

void OBSSourceLabel::ApplyRename(const QByteArray &name)
{
    setText(QString::fromUtf8(name));
    // The pointer belongs to name, so a receiver must copy the text if it needs it after the emit.
    emit Renamed(name.constData());
}

void OBSSourceLabel::SourceDestroyed()
{
    // Receivers run before the disconnect below, which still uses this label: a slot that wants it
    // gone must use deleteLater, not delete.
    emit Destroyed();
    DisconnectAll();
}

FocusList::FocusList(QWidget *parent) : QListWidget(parent) {}

void FocusList::focusInEvent(QFocusEvent *event)
{
    QAbstractItemView::focusInEvent(event);
    emit GotFocus();
}
