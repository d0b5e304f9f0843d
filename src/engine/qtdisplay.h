#pragma once
// The widget libobs draws on: owns one libobs display bound to the widget's native X window,
// creates it once the window is exposed, keeps its size in device pixels and keeps the native
// window where the widget is, also when only an ancestor without a window of its own moves. GUI
// thread; the display's draw callbacks run on the graphics thread and reach the widget only
// through the two drawing hooks.

#include <QWidget>

#include <obs.hpp>

class PlaceFollower;
class QScreen;

class OBSQTDisplay : public QWidget {
    Q_OBJECT
public:
    explicit OBSQTDisplay(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~OBSQTDisplay() override;

    void CreateDisplay();   // no-op while the display exists or the window is not exposed
    obs_display_t *GetDisplay() const { return m_display; }
    QPaintEngine *paintEngine() const override { return nullptr; }

    // Drawing hooks called by the engine's draw callback on the graphics thread, in the order
    // DrawItemIcons then DrawOverlay, with one unit = one preview pixel from the canvas origin.
    virtual void DrawOverlay() {}
    virtual void DrawItemIcons() {}

Q_SIGNALS:
    void DisplayCreated(OBSQTDisplay *window);
    void DisplayResized();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void OnVisibleChanged(bool visible);
    void OnScreenChanged(QScreen *screen);
    void ResizeDisplay();
    void PlaceNativeWindow();
    void LayOutAgainAfterReport(const QEvent *event);

    OBSDisplay m_display;
    PlaceFollower *m_place;   // child; tells of moves of the ancestors, which Qt does not pass on
};
