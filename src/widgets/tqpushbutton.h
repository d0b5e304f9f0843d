#pragma once
// A push button that paints its icon itself, so the icon can change while the mouse is over it
// (the Active/On pixmap). The style draws panel and text as if the icon were there. Without an
// icon it is a plain push button. GUI thread only.

#include <QPushButton>

class QPainter;

class TQPushButton : public QPushButton {
    Q_OBJECT
public:
    explicit TQPushButton(QWidget *parent = nullptr);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    bool IsHovered() const { return m_hover; }
    // What a kind of self-painted button changes: whether the style draws the text beside the
    // space it keeps for the icon, and how icon (and maybe text) go over the panel. The painter
    // starts from the style's state before the panel was drawn.
    virtual bool StyleDrawsText() const { return true; }
    virtual void PaintIcon(QPainter &painter, const QPixmap &pixmap);

private:
    bool m_hover = false;
};

// Helpers shared by the self-painted buttons.
namespace tqbutton {
// A fully transparent icon of the given size: the style lays the button out as if the icon were
// there while the widget paints the real one.
QIcon BlankIcon(const QSize &size);
// The pixmap a self-painted button shows: Normal/Disabled by enabled, On/Off by checked, and
// Active/On while hovered.
QPixmap IconPixmap(const QAbstractButton &button, bool hover);
} // namespace tqbutton
