#pragma once
// The lecture mode that shares the screen, or a rectangle of it, while the client steps aside:
// the main window hides, an icon shows in the system tray, the floating tool bar slides in at the
// top of the screen and four red corner marks show the shared rectangle. The stream is monitor 0
// through the crop filter "crop_filter_for_system_tray". The tray icon blinks on a raised hand or
// a chat message; a click on it opens the student list or the discussion. Without a tray host the
// icon is simply absent and the bar's back button is the way back. GUI thread only.

#include "scenes/modes/imode.h"

#include <classroom/lessoncontext.h>

#include <QList>
#include <QPointer>
#include <QRect>

#include <obs.hpp>

#include <functional>

class AutoHidePanel;
class CollpasedStackWidget;
class CropAreaWidget;
class FloatingToolBar;
class LectureFace;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTimer;
class QWindow;
class SceneItem;
class SqlTreeModel;
struct CropMargins;

class SystemTrayMode : public IMode {
    Q_OBJECT
public:
    static constexpr int FlickerMs = 300;

    // face: the lecture window's (not owned), handed to the tool bar; the way back and the device
    // states come through it. lesson: the scene manager keeps the mode's scene, the roster tells
    // raised hands and messages. sidePanel: the lecture window's chat panel, which gets the chat
    // room back when the mode ends; chatRoom: the lecture window's chat room (not owned), shown in
    // the bar's side panel while the mode is current.
    SystemTrayMode(LectureFace *face, const LessonContext &lesson, CollpasedStackWidget *sidePanel, QWidget *chatRoom,
                   QObject *parent = nullptr);
    ~SystemTrayMode() override;

    bool mousePressEvent(QMouseEvent *event) override;
    bool mouseReleaseEvent(QMouseEvent *event) override;
    bool mouseMoveEvent(QMouseEvent *event) override;
    bool mouseDoubleClickEvent(QMouseEvent *event) override;
    SceneBase *GetScene() override;
    void Activate(IMode *previous) override;
    int Deactivate() override;
    QList<QWidget *> ToolWidgets() override;

    // For the tests: the parts the teacher sees (built on the first call, as on entering the mode)
    // and the filter's current cut.
    FloatingToolBar *ToolBar();
    AutoHidePanel *TopPanel();
    CropAreaWidget *CropMarks();
    QSystemTrayIcon *TrayIcon() const { return trayIcon; }
    QMenu *TrayMenu() const { return trayMenu; }
    QTimer *FlickerTimer() const { return flickerTimer; }
    bool HandPending() const { return handPending; }
    bool MessagePending() const { return messagePending; }
    bool CropValues(CropMargins *margins) const;   // false without a filter

public Q_SLOTS:
    void SelectCropRect();
    void CropFullRect();
    void CropRect(QRect rect);
    void AdjustCropRect(QRect rect);
    void EnterTray();
    void LeaveTray();
    void FlickerIcon();
    void StartFlickerIcon();
    void StopFlickerIcon();
    void IconClicked();
    void StudentHandsup();
    void MessageComming();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    OBSSource CropFilter() const;
    void BuildWindows();
    void RecordBarEvents();
    void PlaceTopPanel();

    SceneItem *item = nullptr;
    QPointer<QPushButton> cropButton;   // parentless until the lecture window places it
    QPointer<QPushButton> trayButton;
    bool pressLatch = false;
    // The capture source owns the filter; a weak handle never outlives it.
    OBSWeakSource cropFilter;
    AutoHidePanel *topPanel = nullptr;
    FloatingToolBar *toolBar = nullptr;
    CropAreaWidget *cropMarks = nullptr;
    QPointer<QWindow> barWindow;   // the bar's native window
    bool barShown = false;   // shown, not yet exposed: its stays-on-top state is asked for again then
    // Until the bar is built: the last event of each kind it shows, told to it once it is.
    struct BarEvents {
        std::function<void(FloatingToolBar *)> stream, record, mic, voice, camera;
    } barEvents;
    QList<QMetaObject::Connection> barRecorders;
    QSystemTrayIcon *trayIcon = nullptr;
    QMenu *trayMenu = nullptr;
    QTimer *flickerTimer = nullptr;
    bool flickerPhase = false;
    bool handPending = false;
    bool messagePending = false;
    QRect frameBefore;   // the main window's place and size when the mode hid it
    QPointer<CollpasedStackWidget> sidePanel;
    QPointer<QWidget> chatRoom;
    QPointer<LectureFace> face;
    SqlTreeModel *students;   // the roster tree the side panel lists; not owned
};
