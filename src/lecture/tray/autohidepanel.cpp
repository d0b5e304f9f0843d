#include "lecture/tray/autohidepanel.h"

#include "lecture/tray/interactionpanel.h"
#include "lecture/tray/traygeometry.h"

#include <widgets/screenfit.h>
#include <widgets/stylesheet.h>
#include <widgets/tqframelesshelper.h>
#include <widgets/windowplace.h>

#include <QCursor>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QWindow>

namespace {

// The whole areas of the screens other than the one the panel is on.
QVector<QRect> NeighbourScreens(const QWidget *panel)
{
    const QScreen *own = panel->windowHandle() ? panel->windowHandle()->screen() : QGuiApplication::primaryScreen();
    QVector<QRect> others;
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen != own)
            others << screen->geometry();
    }
    return others;
}

} // namespace

AutoHidePanel::AutoHidePanel(bool movable, QWidget *parent) : QWidget(parent)
{
    ensurePolished();
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("AutoHidePanel"));
    resize(168, 16);
    setWindowTitle(tr("Form"));
    LoadStyleSheet(this, QStringLiteral(":/qss/qss/multiple-modes-select/AutoHidePanel.qss"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    if (movable)
        new TQFramelessHelper(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    animation = new QPropertyAnimation(this, "place", this);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setDuration(SlideMs);
    connect(animation, &QPropertyAnimation::finished, this, &AutoHidePanel::FishAnimtion);
}

AutoHidePanel::~AutoHidePanel() { animation->stop(); }

void AutoHidePanel::SetContentWidget(QWidget *widget)
{
    content = widget;
    if (!widget)
        return;
    const Qt::WindowFlags flags = widget->windowFlags();
    layout()->addWidget(widget);
    setWindowFlags(flags | Qt::Tool);
    // The panel is exactly its content: the slides are measured from its size.
    resize(widget->size().expandedTo(widget->minimumSizeHint()));
}

void AutoHidePanel::ShowPanel()
{
    setWindowOpacity(1);
    if (autoCollapse_) {
        delete collapseTimer;
        collapseTimer = new QTimer(this);
        collapseTimer->setInterval(AutoCollapseMs);
        collapseTimer->setSingleShot(true);
        connect(collapseTimer, &QTimer::timeout, this, &AutoHidePanel::CollapsePanel);
        collapseTimer->start();
    }
    if (!collapsed)
        return;
    FinishAnimation();
    // Back along the path of the last slide out; before any, both ends are empty and it stays.
    const QVariant start = animation->startValue();
    animation->setStartValue(animation->endValue());
    animation->setEndValue(start);
    if (start.isValid())
        animation->start();
    collapsed = false;
}

void AutoHidePanel::CollapsePanel() { Collapse(true); }

void AutoHidePanel::Collapse(bool force)
{
    if (collapsed)
        return;
    if (!force && skipNextCollapse) {
        skipNextCollapse = false;
        return;
    }
    if (auto *panel = qobject_cast<InteractionPanel *>(content.data()); panel && panel->IsBusy())
        return;
    FinishAnimation();
    const std::optional<PanelSlide> slide = CollapseSlide(pos(), size(), FreeAreaOf(this), NeighbourScreens(this));
    if (!slide)
        return;
    SlideTo(slide->snap);
    animation->setStartValue(slide->snap);
    animation->setEndValue(slide->end);
    animation->start();
    collapsed = true;
}

void AutoHidePanel::FishAnimtion()
{
    const bool under = rect().contains(mapFromGlobal(QCursor::pos()));
    if (!under) {
        if (collapsed)
            setWindowOpacity(0.01);   // the strip left on the screen is almost invisible
        else
            Collapse(false);
    } else if (collapsed) {
        ShowPanel();
    }
}

// Each step asks for the panel's size too: a move alone takes the size from Qt's record of the
// native window, which a late report may have left at an earlier one.
void AutoHidePanel::SlideTo(const QPoint &place) { PlaceWindow(this, QRect(place, size())); }

void AutoHidePanel::FinishAnimation()
{
    if (animation->state() != QAbstractAnimation::Running)
        return;
    // Cut short by a new slide, which looks at the cursor itself when it ends: reaching the end
    // here must not run FishAnimtion in the middle of ShowPanel or Collapse.
    const QSignalBlocker quiet(animation);
    animation->setCurrentTime(animation->totalDuration());
    SlideTo(animation->endValue().toPoint());
    animation->stop();
}

void AutoHidePanel::enterEvent(QEvent *event)
{
    QWidget::enterEvent(event);
    if (animation->state() != QAbstractAnimation::Running)
        ShowPanel();
}

void AutoHidePanel::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (animation->state() != QAbstractAnimation::Running)
        Collapse(false);
}
