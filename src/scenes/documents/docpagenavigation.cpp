/*
 * Supplies the rows of the page strip and paints them. The model maps row n to page n + 1 of its
 * ImageFiles, decodes a picture when its decoration is first asked for and keeps the result by
 * path. The delegate takes the row's size hint and the painted thumbnail's size from the same
 * width calculation, so the two agree. When the viewport gets a new width, sizeHintChanged is
 * emitted from a later turn of the event loop and the view lays its rows out again.
 */
#include "scenes/documents/docpagenavigation.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QImageReader>
#include <QPainter>
#include <QPen>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

namespace {
const QSize ThumbnailSize(200, 112);
// The height exceeds the thumbnail's by 38 pixels: 30 for the caption and 8 left free below it.
const QSize RowSize(204, 150);
constexpr int CaptionHeight = 30;
constexpr int ThumbnailLeft = 5;
constexpr int ThumbnailRight = 1;   // kept clear right of a scaled thumbnail
constexpr int LeastThumbnailWidth = 20;
}

DocPageNavigationMode::DocPageNavigationMode(QObject *parent) : QAbstractListModel(parent) {}

// Count() lists the folder on each call, so the answer follows the files on disk and is not a
// stored number.
int DocPageNavigationMode::rowCount(const QModelIndex &) const { return files.Count(); }

QVariant DocPageNavigationMode::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return index.row() + 1;
    case Qt::DecorationRole: {
        // A page without a matching file yields the default picture's path, so all such pages
        // share one cache entry.
        const QString path = files.Page(index.row() + 1);
        auto cached = cache.constFind(path);
        if (cached != cache.constEnd())
            return cached.value();
        ++loads;
        // Decoded straight at the thumbnail's size: a page picture may be large.
        QImageReader reader(path);
        reader.setScaledSize(ThumbnailSize);
        QImage picture = reader.read();
        if (!picture.isNull() && picture.size() != ThumbnailSize)
            picture = picture.scaled(ThumbnailSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        // A failed read gives a null pixmap, which is cached too: the file is not tried again, nor
        // is one that changes later under the same path.
        const QPixmap thumbnail = QPixmap::fromImage(picture);
        cache.insert(path, thumbnail);
        return thumbnail;
    }
    case Qt::SizeHintRole:
        return RowSize;
    default:
        return QString();
    }
}

Qt::ItemFlags DocPageNavigationMode::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemIsEnabled;
    return QAbstractListModel::flags(index) & ~Qt::ItemIsUserCheckable;
}

void DocPageNavigationMode::SetImageFiles(const ImageFiles &value)
{
    // rowCount() and data() read files directly, so the swap must lie between the two reset calls
    // for views to drop their old indexes. The cache is kept, its entries being keyed by path.
    beginResetModel();
    files = value;
    endResetModel();
}

DocPageNavigationDelegate::DocPageNavigationDelegate(QObject *parent)
    : QItemDelegate(parent), view(qobject_cast<QAbstractItemView *>(parent))
{
    // The filter sits on the viewport, not the view, because the rows' width depends on the
    // viewport's. Without a view as parent, ListWidth uses the widget in the style option.
    if (view) {
        watchedViewport = view->viewport();
        watchedViewport->installEventFilter(this);
    }
}

QSize DocPageNavigationDelegate::ThumbnailSizeFor(int width)
{
    if (width <= 0)
        return ThumbnailSize;
    // A width of 120 leaves 114, and the height becomes 64 (63.84 rounded). From 206 upwards the
    // full size is used; a width of 10 would leave 4 and is raised to 20.
    const int thumbnail = qBound(LeastThumbnailWidth, width - ThumbnailLeft - ThumbnailRight, ThumbnailSize.width());
    if (thumbnail == ThumbnailSize.width())
        return ThumbnailSize;
    return QSize(thumbnail, qRound(double(thumbnail) * ThumbnailSize.height() / ThumbnailSize.width()));
}

// The width the rows may take: the viewport's, less the upright scroll bar's even while that is
// hidden, so that the bar coming or going with the rows' heights never changes their widths.
int DocPageNavigationDelegate::ListWidth(const QStyleOptionViewItem &option) const
{
    const QAbstractItemView *list = view ? view.data() : qobject_cast<const QAbstractItemView *>(option.widget);
    if (!list)
        return 0;
    // With a bar 16 pixels wide, a viewport of 220 with the bar hidden and one of 204 with it
    // shown both give 204.
    int width = list->viewport()->width();
    const QScrollBar *bar = list->verticalScrollBar();
    if (bar && !bar->isVisibleTo(list) && list->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        width -= bar->sizeHint().width();
    // At least 1, since 0 tells ThumbnailSizeFor that there is no list and would bring back the
    // full size.
    return qMax(1, width);
}

QSize DocPageNavigationDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!index.isValid())
        return QItemDelegate::sizeHint(option, index);
    const int width = ListWidth(option);
    const QSize thumbnail = ThumbnailSizeFor(width);
    if (thumbnail == ThumbnailSize)
        return RowSize;
    // The 38 pixels beyond the picture are kept at any scale: a width of 120 has a 114 x 64
    // thumbnail and a row of 120 x 102.
    return QSize(qMin(RowSize.width(), width),
                 thumbnail.height() + RowSize.height() - ThumbnailSize.height());
}

bool DocPageNavigationDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // Compared as a plain object: the view being destroyed hides its viewport, whose events come
    // here when the view is no longer one.
    if (watched == watchedViewport.data()) {
        if (event->type() != QEvent::Resize)
            return false;   // the viewport is no editor of ours
        const int width = static_cast<QResizeEvent *>(event)->size().width();
        // Changes of height alone are ignored. The width is recorded at once, not in the timer, so
        // further resizes to the same width queue nothing more.
        if (width != laidOutWidth) {
            laidOutWidth = width;
            // The view lays its rows out again once the resize that asked for it is over: within
            // it the scroll area is still placing its bars.
            QTimer::singleShot(0, this, [this] {
                // The view or its model may have gone before the timer fires. One index is enough,
                // as the view answers by laying out all its rows.
                if (view && view->model())
                    emit sizeHintChanged(view->model()->index(0, 0));
            });
        }
        // Not consumed: the viewport must still handle its own resize.
        return false;
    }
    return QItemDelegate::eventFilter(watched, event);
}

void DocPageNavigationDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    QPixmap thumbnail = index.data(Qt::DecorationRole).value<QPixmap>();
    const QSize size = ThumbnailSizeFor(ListWidth(option));
    if (!thumbnail.isNull() && thumbnail.size() != size)
        thumbnail = thumbnail.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QPoint target(ThumbnailLeft, option.rect.top());
    // Painting on this copy detaches it from the cached pixmap, so the frame never enters the
    // cache. The inset of 2 is half the pen's width and keeps the whole stroke inside the picture.
    if (option.state & QStyle::State_Selected) {
        QPainter frame(&thumbnail);
        frame.setPen(QPen(QColor(239, 160, 33, 180), 4));
        frame.drawRect(thumbnail.rect().adjusted(2, 2, -2, -2));
    }
    QPixmap canvas(thumbnail.width(), thumbnail.height() + CaptionHeight);
    // A new pixmap's contents are undefined, so it is cleared to transparent before the caption is
    // drawn.
    canvas.fill(QColor(0, 0, 0, 0));
    {
        // The inner block ends this painter before the canvas is itself drawn.
        QPainter p(&canvas);
        p.drawPixmap(0, 0, thumbnail);
        p.setPen(QColor(QStringLiteral("#ffffff")));
        p.drawText(QRect(0, thumbnail.height(), thumbnail.width(), CaptionHeight), Qt::AlignCenter,
                   index.data(Qt::DisplayRole).toString());
    }
    painter->drawPixmap(target, canvas);
}

QWidget *DocPageNavigationDelegate::createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const
{
    // No editor is ever made, so rows cannot be edited and the three overrides below have nothing
    // to do.
    return nullptr;
}
void DocPageNavigationDelegate::setEditorData(QWidget *, const QModelIndex &) const {}
void DocPageNavigationDelegate::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const {}
void DocPageNavigationDelegate::updateEditorGeometry(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const
{
}
