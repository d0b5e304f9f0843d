#pragma once
// A push button whose style draws only the panel; the widget draws icon and text itself in the
// arrangement of its dynamic property "iconAlign" (Qt::Alignment as int): 1 icon left of the text,
// 32 icon above it, 2 text left and icon right. Other values show the panel only. Hover and
// checked states get text colours of their own. GUI thread only.

#include "widgets/tqpushbutton.h"

class TQLogoPushButton : public TQPushButton {
    Q_OBJECT
public:
    explicit TQLogoPushButton(QWidget *parent = nullptr);

    void SetIconAlign(Qt::Alignment align);

protected:
    bool StyleDrawsText() const override { return false; }
    void PaintIcon(QPainter &painter, const QPixmap &pixmap) override;
};
