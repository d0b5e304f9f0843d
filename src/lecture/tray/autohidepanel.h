#pragma once
// A frameless top-level window carrying one widget that tucks itself away at the screen edge it
// touches: when the mouse leaves it slides off the screen down to a 3-pixel strip, and it slides
// back when the mouse touches the strip. A movable panel can be dragged by the teacher, away from
// the edges (where it stays) or to another edge (where it docks). GUI thread only.

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QPropertyAnimation;


class AutoHidePanel : public QWidget {
    Q_OBJECT
    // Where the panel stands; the slides move it through this.
    Q_PROPERTY(QPoint place READ pos WRITE SlideTo)
public:
    static constexpr int SlideMs = 500;
    static constexpr int AutoCollapseMs = 3000;

    explicit AutoHidePanel(bool movable, QWidget *parent = nullptr);
    ~AutoHidePanel() override;

    // The widget becomes the panel's child; its window hints (frameless, on top) become the panel's.
    void SetContentWidget(QWidget *widget);
    // With auto collapse every ShowPanel() restarts a countdown after which the panel hides even
    // under the mouse.
    void SetAutoCollapse(bool autoCollapse) { autoCollapse_ = autoCollapse; }
    // The next collapse that is not forced is skipped (a pop-up of the content lies outside it).
    void SkipNextCollapse() { skipNextCollapse = true; }
    bool IsCollapsed() const { return collapsed; }
    QWidget *ContentWidget() const { return content; }
    void Collapse(bool force);

    // Seams for tests: the slide (its time can be driven by hand) and the running countdown.
    QPropertyAnimation *SlideAnimation() const { return animation; }
    QTimer *CollapseTimer() const { return collapseTimer; }
    bool SkipsNextCollapse() const { return skipNextCollapse; }

public Q_SLOTS:
    void ShowPanel();
    void CollapsePanel();
    void FishAnimtion();   // an animation ended: look where the mouse is now

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void FinishAnimation();
    void SlideTo(const QPoint &place);

    QPropertyAnimation *animation;
    bool collapsed = true;   // a new panel counts as hidden: leaving it does nothing until it was shown
    bool skipNextCollapse = false;
    QPointer<QWidget> content;
    bool autoCollapse_ = false;
    QPointer<QTimer> collapseTimer;
};
