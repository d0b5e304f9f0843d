#pragma once
// Lets the user move a frameless window by its title bar and resize it by its edges. The window
// manager does the work where it offers it (QWindow::startSystemMove / startSystemResize); without
// one the helper moves and resizes the window itself. Once the window is shown it also makes sure
// Qt knows where the window really is, which pop-ups are placed by. GUI thread only.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWindow>

class QWidget;

class TQFramelessHelper : public QObject {
    Q_OBJECT
public:
    // Becomes a child of the window and so lives as long as it. A press that no control takes on
    // the top titleHeight pixels moves the window; a press within BorderWidth pixels of an edge
    // resizes it, in the directions where its size is not fixed.
    explicit TQFramelessHelper(QWidget *window, int titleHeight = DefaultTitleHeight);

    static constexpr int DefaultTitleHeight = 40;
    static constexpr int BorderWidth = 5;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Drag { None, Move, Resize };

    void watchWindowHandle();
    Qt::Edges edgesAt(const QPoint &pos) const;
    void updateCursor(Qt::Edges edges);
    bool windowEvent(QEvent *event);
    bool widgetEvent(QEvent *event);
    void dragTo(const QPoint &globalPos);
    // Corrects the window's position as Qt knows it to where the X server has it.
    void syncPositionWithServer();

    QWidget *m_window;
    QPointer<QWindow> m_handle;   // replaced when the widget gets a new native window
    int m_titleHeight;
    Drag m_drag = Drag::None;
    Qt::Edges m_edges;
    QPoint m_pressGlobal;
    QPoint m_startPos;
    QRect m_startGeometry;
    bool m_cursorSet = false;
    bool m_placeFromServer = false;   // the last move came from the window system
    bool m_placeCheckPending = false;  // that place is still to be checked against the server
};
