#pragma once
// The page strip of the document mode: a list model with one row per converted page (a cached
// 200 x 112 thumbnail and the page number) and the delegate that paints a row with its caption and
// the selection frame. In a list narrower than a row the delegate scales the rows down to the
// list's width, so a narrowed side panel shows whole pages and no sideways scroll bar. GUI thread only.

#include "scenes/documents/imagefiles.h"

#include <QAbstractListModel>
#include <QItemDelegate>
#include <QMap>
#include <QPixmap>
#include <QPointer>

class QAbstractItemView;

class DocPageNavigationMode : public QAbstractListModel {
    Q_OBJECT
public:
    explicit DocPageNavigationMode(QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void SetImageFiles(const ImageFiles &files);
    int LoadCount() const { return loads; }   // image files decoded so far

private:
    ImageFiles files;
    mutable QMap<QString, QPixmap> cache;
    mutable int loads = 0;
};

class DocPageNavigationDelegate : public QItemDelegate {
    Q_OBJECT
public:
    // A delegate whose parent is a view follows that view's width.
    explicit DocPageNavigationDelegate(QObject *parent = nullptr);
    // The thumbnail's size for a list `width` pixels wide (0: no list, the full size).
    static QSize ThumbnailSizeFor(int width);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int ListWidth(const QStyleOptionViewItem &option) const;

    QPointer<QAbstractItemView> view;
    QPointer<QObject> watchedViewport;
    int laidOutWidth = -1;
};
