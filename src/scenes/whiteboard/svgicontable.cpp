/*
 * Scans a folder's sub-folders once, when the table is built, and shows the thumbnails found as a
 * fixed-size grid, five to a row. The model holds only paths: the delegate fetches one through the
 * display role and loads the picture from it, and a click reads the same role, so painting and
 * clicking both depend on it carrying the full path. The click's path is turned into the symbol's,
 * emitted, and then the parent widget is hidden.
 */
#include "scenes/whiteboard/svgicontable.h"

#include <QDir>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>

SVGIconTableModel::SVGIconTableModel(const QString &folder, QObject *parent) : QAbstractTableModel(parent)
{
    const QDir root(folder);
    for (const QString &sub : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        const QDir dir(root.filePath(sub));
        for (const QString &file : dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Unsorted))
            paths << dir.absoluteFilePath(file);
    }
}

// Rounds up so that a part-filled last row counts: 11 paths give (11 + 4) / 5 = 3 rows, and no
// paths give 0.
int SVGIconTableModel::rowCount(const QModelIndex &) const { return (paths.size() + columns - 1) / columns; }
int SVGIconTableModel::columnCount(const QModelIndex &) const { return columns; }

QVariant SVGIconTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::DisplayRole) {
        // Cells fill row by row. With 11 paths, row 2 column 1 is number 11, just past the end, so
        // it yields an empty value and paint() leaves bare background there.
        const int at = index.row() * columns + index.column();
        return at < paths.size() ? QVariant(paths.at(at)) : QVariant();
    }
    if (role == Qt::SizeHintRole)
        return QSize(20, 20);
    return QVariant();
}

void SVGIconTableItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    // The view passes one painter from cell to cell, so the pen and hint set here must be undone
    // by restore() below.
    painter->save();
    painter->fillRect(option.rect, QColor(QStringLiteral("#2e2e3a")));
    if (option.state & QStyle::State_MouseOver) {
        painter->setPen(QColor(QStringLiteral("#666666")));
        painter->drawRect(option.rect.adjusted(2, 2, -2, -2));
    }
    const QString path = index.data(Qt::DisplayRole).toString();
    if (!path.isEmpty()) {
        const QPixmap pixmap(path);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // The picture keeps its own size and is only centred in the cell; nothing scales it to
        // fit.
        QRect target(QPoint(), pixmap.size());
        target.moveCenter(option.rect.center());
        painter->drawPixmap(target, pixmap);
    }
    painter->restore();
}

SVGIconTable::SVGIconTable(const QString &folder, QWidget *parent) : QTableView(parent)
{
    horizontalHeader()->setDefaultSectionSize(35);
    horizontalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(35);
    verticalHeader()->hide();
    auto *model = new SVGIconTableModel(folder, this);
    setModel(model);
    setItemDelegate(new SVGIconTableItemDelegate(this));
    setShowGrid(false);
    setMouseTracking(true);
    connect(this, &QTableView::clicked, this, &SVGIconTable::itemClicked);
    const int rows = model->rowCount();
    // Five 35-pixel columns make 175. Beyond three rows the table scrolls, so it gets 20 more
    // pixels of width for the scroll bar: 3 rows give 177 by 107, 4 rows give 197 by 107.
    setFixedSize(175 + (rows <= 3 ? 2 : 22), 35 * qMin(rows, 3) + 2);
    setStyleSheet(QStringLiteral("background: #2e2e3a"));
}

QString SymbolPathOf(const QString &thumbnail)
{
    // Cuts three characters and keeps the dot, so "a/Star.PNG" becomes "a/Star.svg".
    if (thumbnail.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        return thumbnail.left(thumbnail.size() - 3) + QStringLiteral("svg");
    return thumbnail;
}

void SVGIconTable::itemClicked(QModelIndex index)
{
    emit iconSelected(SymbolPathOf(index.data(Qt::DisplayRole).toString()));
    if (QWidget *menu = parentWidget())
        menu->hide();
}
