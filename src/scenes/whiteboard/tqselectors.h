/*
 * Pairs each selector widget with one item type: the item carries a single value and its painting,
 * the selector owns a column of such items and remembers the value last toggled. The value list is
 * fixed at construction. The selectors' getters differ before the first toggle, so a caller that
 * reads one early must know its starting value.
 */
#pragma once
// The whiteboard pop-ups' choosers: a column of checkable item buttons in one exclusive group; a
// click records the item's value and emits the selector's signal. GUI thread only.

#include "scenes/whiteboard/drawingtoolsourcewrap.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

class QAbstractButton;

// A checkable item with a hover frame.
class TQSelectorItemBase : public QPushButton {
    Q_OBJECT
public:
    explicit TQSelectorItemBase(QWidget *parent);
    bool Hovered() const { return hover; }

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    // For subclasses to call at the end of paintEvent(), so the frame lies over their content; it
    // draws nothing while the pointer is outside.
    void PaintHoverFrame(QPainter &painter);

private:
    bool hover = false;
};

class TQColorSelectorItem : public TQSelectorItemBase {
    Q_OBJECT
public:
    TQColorSelectorItem(const QColor &color, QWidget *parent);
    QColor Color() const { return color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor color;
};

class TQShapeSelectorItem : public TQSelectorItemBase {
    Q_OBJECT
public:
    TQShapeSelectorItem(GEOMETRY shape, QWidget *parent);
    GEOMETRY Shape() const { return shape; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    GEOMETRY shape;
    // Loaded once from the shape's resource path at construction; null when the shape has no
    // picture.
    QPixmap pixmap;
};

// The width is given in pixels and appears both in the tooltip and as the size of the painted dot.
class TQPenWidthSelectorItem : public TQSelectorItemBase {
    Q_OBJECT
public:
    TQPenWidthSelectorItem(int width, QWidget *parent);
    int Width() const { return penWidth; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int penWidth;
};

class TQColorSelector : public QWidget {
    Q_OBJECT
public:
    TQColorSelector(const QColor &current, const QList<QColor> &colors, QWidget *parent = nullptr);
    QColor SelectedColor() const { return selected; }
Q_SIGNALS:
    void ColorSelected(QColor color);
public Q_SLOTS:
    void ButtonToggled(QAbstractButton *button, bool checked);

private:
    QColor current;
    // An invalid QColor until the first toggle; the colour passed to the constructor is not copied
    // here.
    QColor selected;
};

class TQShapeSelector : public QWidget {
    Q_OBJECT
public:
    TQShapeSelector(const QList<GEOMETRY> &shapes, QWidget *parent = nullptr);
    GEOMETRY CurrentShape() const { return shape; }
Q_SIGNALS:
    void ShapeSelected(GEOMETRY shape);
public Q_SLOTS:
    // Must stay a slot with this signature in each selector, because BuildColumn() connects to it
    // by name.
    void ButtonToggled(QAbstractButton *button, bool checked);

private:
    // -1 means nothing chosen yet. The enum has a fixed int type, so the value can be held
    // although no enumerator has it.
    GEOMETRY shape = GEOMETRY(-1);
};

class TQPenWidthSelector : public QWidget {
    Q_OBJECT
public:
    TQPenWidthSelector(int current, const QList<int> &widths, QWidget *parent = nullptr);
    int CurrentWidth() const { return width; }
Q_SIGNALS:
    void WidthSelected(int width);
public Q_SLOTS:
    void ButtonToggled(QAbstractButton *button, bool checked);

private:
    // Starts as the width given to the constructor, so CurrentWidth() is usable before a click,
    // though no item is checked to match.
    int width;
};

// Picture of a shape in the chooser; empty for a number outside 0..4.
QString ShapePixmapPath(int shape);
