#include "scenes/documents/docpagenavigation.h"

#include <QImageReader>
#include <QPainter>
#include <QPen>

namespace {
const QSize ThumbnailSize(200, 112);
constexpr int CaptionHeight = 30;
}

DocPageNavigationMode::DocPageNavigationMode(QObject *parent) : QAbstractListModel(parent) {}

int DocPageNavigationMode::rowCount(const QModelIndex &) const { return files.Count(); }

QVariant DocPageNavigationMode::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return index.row() + 1;
    case Qt::DecorationRole: {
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
        const QPixmap thumbnail = QPixmap::fromImage(picture);
        cache.insert(path, thumbnail);
        return thumbnail;
    }
    case Qt::SizeHintRole:
        return QSize(204, 150);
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
    beginResetModel();
    files = value;
    endResetModel();
}

DocPageNavigationDelegate::DocPageNavigationDelegate(QObject *parent) : QItemDelegate(parent) {}

void DocPageNavigationDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    QPixmap thumbnail = index.data(Qt::DecorationRole).value<QPixmap>();
    const QPoint target(5, option.rect.top());
    if (option.state & QStyle::State_Selected) {
        QPainter frame(&thumbnail);
        frame.setPen(QPen(QColor(239, 160, 33, 180), 4));
        frame.drawRect(thumbnail.rect().adjusted(2, 2, -2, -2));
    }
    QPixmap canvas(thumbnail.width(), thumbnail.height() + CaptionHeight);
    canvas.fill(QColor(0, 0, 0, 0));
    {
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
    return nullptr;
}
void DocPageNavigationDelegate::setEditorData(QWidget *, const QModelIndex &) const {}
void DocPageNavigationDelegate::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const {}
void DocPageNavigationDelegate::updateEditorGeometry(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const
{
}
