#pragma once
// A push button that paints its icon itself, so the icon can change while the mouse is over it
// (the Active/On pixmap). The style draws panel and text as if the icon were there. GUI thread only.

#include <QPushButton>

class TQPushButton : public QPushButton {
    Q_OBJECT
public:
    explicit TQPushButton(QWidget *parent = nullptr);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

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
