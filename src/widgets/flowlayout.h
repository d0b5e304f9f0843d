#pragma once
// A layout that places its items left to right in the order they were added and starts a new
// row when the next item does not fit; its height follows from its width. Items keep their size
// hints. A spacing of -1 is taken from the style. GUI thread only.

#include <QLayout>
#include <QList>
#include <QStyle>

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget *parent, int margin = -1, int hSpacing = -1, int vSpacing = -1);
    explicit FlowLayout(int margin = -1, int hSpacing = -1, int vSpacing = -1);
    ~FlowLayout() override;

    int ColumnGap() const;   // between items of a row
    int RowGap() const;      // between rows

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect &rect) override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

private:
    int StyleSpacing(QStyle::PixelMetric metric) const;
    // Places the items into rect (only measures in test mode); returns the height they need.
    int PlaceItems(const QRect &rect, bool testOnly) const;

    QList<QLayoutItem *> m_items;
    int m_hSpace;
    int m_vSpace;
};
