#pragma once
// What the preview needs of the lecture window's whiteboard controller (DoodleBoardSub): whether
// it is open, and its eleven input handlers, each returning true when it consumed the event. The
// controller implements this face; the preview does not own it. GUI thread only.

class QEvent;
class QFocusEvent;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

class PreviewInputTarget {
public:
    virtual ~PreviewInputTarget() = default;
    virtual bool IsOpen() const = 0;
    virtual bool mousePressEvent(QMouseEvent *event) = 0;
    virtual bool mouseReleaseEvent(QMouseEvent *event) = 0;
    virtual bool mouseDoubleClickEvent(QMouseEvent *event) = 0;
    virtual bool mouseMoveEvent(QMouseEvent *event) = 0;
    virtual bool wheelEvent(QWheelEvent *event) = 0;
    virtual bool focusInEvent(QFocusEvent *event) = 0;
    virtual bool focusOutEvent(QFocusEvent *event) = 0;
    virtual bool keyPressEvent(QKeyEvent *event) = 0;
    virtual bool keyReleaseEvent(QKeyEvent *event) = 0;
    virtual bool enterEvent(QEvent *event) = 0;
    virtual bool leaveEvent(QEvent *event) = 0;
};
