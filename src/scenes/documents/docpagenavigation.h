#pragma once
// The page strip of the document mode: a list model with one row per converted page (a cached
// 200 x 112 thumbnail and the page number) and the delegate that paints a row with its caption and
// the selection frame. GUI thread only.

#include "scenes/documents/imagefiles.h"

#include <QAbstractListModel>
#include <QItemDelegate>
#include <QMap>
#include <QPixmap>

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
    explicit DocPageNavigationDelegate(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
};
