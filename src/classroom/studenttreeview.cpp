/*
 * Connects a tree view to its filter proxy and row painter, and keeps the pointer state that the
 * painter reads. Source rows reach the view through the proxy, so the indexes handled here belong
 * to the proxy. A click on a group row toggles its expansion, while other rows ignore it.
 */
#include "studenttreeview.h"

#include "sqlbasemodel.h"
#include "sqltreemodel.h"
#include "studentfiltermodel.h"
#include "studentitemdelegate.h"

#include <platform/imagecache/tqimagehelper.h>

#include <QCursor>
#include <QHeaderView>
#include <QMouseEvent>

StudentTreeView::StudentTreeView(QWidget *parent)
    : QTreeView(parent), filter(new StudentFilterModel(this)), delegate(new StudentItemDelegate(this, this))
{
    setItemDelegate(delegate);
    setSortingEnabled(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setHeaderHidden(true);
    // Without tracking, moves arrive only while a button is held, and the stored pointer position
    // would go stale on hover.
    setMouseTracking(true);
    setStyleSheet(QStringLiteral("background-color: #292929;"));
    filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // The header starts descending; the proxy's order is written for that.
    sortByColumn(0, header()->sortIndicatorOrder());
    connect(this, &QTreeView::clicked, this, &StudentTreeView::IndexClicked);
    // Avatars arrive after the rows that show them.
    connect(TQImageHelper::GetInstance(), &TQImageHelper::UrlImageLoaded, this, [this] { viewport()->update(); });
}

void StudentTreeView::SetSourceModel(SqlBaseModel *model)
{
    filter->setSourceModel(model);
    setModel(filter);
}

bool StudentTreeView::IsPopMenuVisible() const { return delegate->IsPopMenuVisible(); }

void StudentTreeView::SetFilterWord(QString keyword) { filter->SetKeyword(keyword); }

void StudentTreeView::IndexClicked(QModelIndex index)
{
    if (!index.data(IsGroupRole).toBool())
        return;
    setExpanded(index, !isExpanded(index));
}

void StudentTreeView::mousePressEvent(QMouseEvent *event)
{
    pointerPos = event->pos();
    QTreeView::mousePressEvent(event);
    pressed = true;
    // repaint() paints before it returns; update() would paint later, after the flag is cleared,
    // and the press would be lost.
    viewport()->repaint();
    pressed = false;
}

// Qt sends the second press of a quick pair here, so it makes no press repaint and skips the base
// class's own expand toggle.
void StudentTreeView::mouseDoubleClickEvent(QMouseEvent *event) { Q_UNUSED(event) }

void StudentTreeView::mouseMoveEvent(QMouseEvent *event)
{
    pointerPos = event->pos();
    QTreeView::mouseMoveEvent(event);
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid())
        viewport()->update(visualRect(index));
}

bool StudentTreeView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Leave)
        pointerPos = QPoint(-1, -1);
    else if (event->type() == QEvent::Enter)
        pointerPos = viewport()->mapFromGlobal(QCursor::pos());
    return QTreeView::viewportEvent(event);
}
