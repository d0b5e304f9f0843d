#pragma once
// The symbol picker: a grid of thumbnails (the PNG files one sub-folder deep in a folder); a click
// reports the SVG file of the same name and hides the menu the table sits in. GUI thread only.

#include <QAbstractTableModel>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>

class SVGIconTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    SVGIconTableModel(const QString &folder, QObject *parent);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    int columns = 5;
    QStringList paths;
};

class SVGIconTableItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class SVGIconTable : public QTableView {
    Q_OBJECT
public:
    SVGIconTable(const QString &folder, QWidget *parent = nullptr);
Q_SIGNALS:
    void iconSelected(QString path);
public Q_SLOTS:
    void itemClicked(QModelIndex index);
};

// The symbol file of a thumbnail: only the file's "png" suffix (any case) becomes "svg".
QString SymbolPathOf(const QString &thumbnail);
