/*
 * Animates a widget out of or into view, and adds a side handle, a status button and a mouse
 * filter. CollapseWrap takes the widget into itself on construction; Collpase or Expand then
 * animates the wrapper's geometry, resizeEvent passes each size on to the widget, and the
 * finishing slot hands it back and deletes the wrapper. A wrapper therefore serves one animation.
 */
#include "collapsewrap.h"

#include <widgets/placefollower.h>
#include <widgets/windowplace.h>

#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSplitter>
#include <QStyleOptionButton>
#include <QStylePainter>

CollapseWrap::CollapseWrap(QWidget *widget) : QWidget(widget->parentWidget()), m_widget(widget)
{
    // Flags and position are taken before the widget becomes a plain child, which overwrites both.
    m_widgetFlags = widget->windowFlags();
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool);
    widget->setWindowFlags(Qt::Widget);
    move(widget->pos());
    widget->setParent(this);
    widget->move(0, 0);
    resize(widget->size());
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet("CollapseWrap{background-color: transparent;}");
    setVisible(true);
    connect(widget, &QObject::destroyed, this, &QWidget::close);
}

void CollapseWrap::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_widget)
        m_widget->resize(size());
}

void CollapseWrap::Collpase()
{
    auto *animation = new QPropertyAnimation(this, "geometry", this);
    const QRect from = geometry();
    animation->setDuration(CollapseMs);
    animation->setStartValue(from);
    // The bottom edge stays put while the top comes down: 300 by 400 at (100, 200) ends at (100,
    // 600) with height 0.
    animation->setEndValue(QRect(from.x(), from.y() + from.height(), from.width(), 0));
    connect(animation, &QPropertyAnimation::finished, this, &CollapseWrap::CollapseFinished);
    animation->start();
}

void CollapseWrap::Expand()
{
    auto *animation = new QPropertyAnimation(this, "geometry", this);
    // The goal must be read before the resize below, which sets the height to 0 so that the growth
    // starts from nothing.
    const QRect to = geometry();
    animation->setDuration(ExpandMs);
    animation->setStartValue(QRect(to.x(), to.y() + to.height(), to.width(), 0));
    animation->setEndValue(to);
    connect(animation, &QPropertyAnimation::finished, this, &CollapseWrap::ExpandFinished);
    resize(to.width(), 0);
    if (m_widget)
        m_widget->setVisible(true);
    show();
    animation->start();
}

// Runs inside a slot of the animation's finished signal, which is how sender() finds the
// animation. The widget must leave the wrapper before deleteLater takes effect, or it would be
// deleted as its child. setParent hides the widget, so ExpandFinished has to show it again.
void CollapseWrap::HandBack()
{
    if (auto *animation = qobject_cast<QPropertyAnimation *>(sender()))
        animation->deleteLater();
    if (m_widget) {
        m_widget->setParent(parentWidget());
        m_widget->setWindowFlags(m_widgetFlags);
    }
}

void CollapseWrap::CollapseFinished()
{
    HandBack();
    if (m_widget)
        m_widget->hide();
    deleteLater();
}

void CollapseWrap::ExpandFinished()
{
    HandBack();
    if (m_widget) {
        m_widget->move(pos());
        m_widget->show();
    }
    deleteLater();
}

TQCollapseHandle::TQCollapseHandle(QWidget *parent) : QPushButton(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Tool);
    setFixedSize(17, 110);
    setStyleSheet("background-color: transparent;");
    setAttribute(Qt::WA_TranslucentBackground);
    SetSide(Qt::AlignLeft);
    if (parent)
        connect(new PlaceFollower(parent, this), &PlaceFollower::PlaceChanged, this, &TQCollapseHandle::AdjustPostion);
}

void TQCollapseHandle::SetSide(Qt::Alignment side)
{
    if (side == Qt::AlignLeft)
        m_picture = QPixmap(":/lecture/tq_lecture/collapse_handle_left.png");
    else if (side == Qt::AlignRight)
        m_picture = QPixmap(":/lecture/tq_lecture/collapse_handle_right.png");
}

void TQCollapseHandle::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QPoint(0, 0), m_picture);
}

void TQCollapseHandle::AdjustPostion()
{
    QWidget *parent = parentWidget();
    if (!parent)
        return;
    // A parent of 400 by 600 at (100, 50) on screen has its top right at (499, 50); the handle,
    // 110 high, goes to (497, 295), centred in height.
    const QPoint corner = parent->mapToGlobal(parent->rect().topRight());
    PlaceWindow(this, QRect(corner + QPoint(-2, parent->height() / 2 - height() / 2), size()));
    // The nearest splitter, the parent itself included, decides the visibility; without one the
    // parent does.
    for (QWidget *ancestor = parent; ancestor; ancestor = ancestor->parentWidget()) {
        if (auto *splitter = qobject_cast<QSplitter *>(ancestor)) {
            setVisible(splitter->isVisible());
            return;
        }
    }
    setVisible(parent->isVisible());
}

TQStatusPushButton::TQStatusPushButton(QWidget *parent) : QPushButton(parent) {}

void TQStatusPushButton::AddStatus(int status, const QString &text, const QIcon &icon) { m_table[status] = {text, icon}; }

void TQStatusPushButton::SetStatus(int status)
{
    // An unknown status changes nothing, so GetStatus keeps the last one that was found.
    const auto entry = m_table.constFind(status);
    if (entry == m_table.constEnd())
        return;
    m_status = status;
    setText(entry->text);
    setIcon(entry->icon);
}

void TQStatusPushButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The icon's On and Off pictures serve as hover and normal; the fitting one is wrapped in a
    // new icon for the style to draw.
    option.icon = QIcon(icon().pixmap(iconSize(), QIcon::Active, underMouse() ? QIcon::On : QIcon::Off));
    painter.drawControl(QStyle::CE_PushButton, option);
}

PreviewEventFilter::PreviewEventFilter(QObject *parent) : QObject(parent) {}

void PreviewEventFilter::AllowEvents(const Allowance &allowance)
{
    if (!allowance.object)
        return;
    // One record per object: the new types replace the old ones and are not added to them.
    for (int i = m_allowed.size() - 1; i >= 0; --i) {
        if (m_allowed.at(i).object == allowance.object) {
            m_allowed.removeAt(i);
            break;
        }
    }
    m_allowed << allowance;
}

void PreviewEventFilter::DisallowEvents(const Allowance &allowance)
{
    // Only the object is compared, so the types passed do not matter. Going backwards keeps the
    // indexes valid while removing.
    for (int i = m_allowed.size() - 1; i >= 0; --i)
        if (m_allowed.at(i).object == allowance.object)
            m_allowed.removeAt(i);
}

void PreviewEventFilter::SetMouseBlocked(bool blocked)
{
    const Allowance record{m_target, {QEvent::MouseButtonDblClick, QEvent::MouseButtonPress,
                                      QEvent::MouseButtonRelease, QEvent::MouseMove}};
    // Blocking drops the target's whole record; unblocking puts back the four kinds above. With no
    // target set, AllowEvents ignores the record.
    if (blocked)
        DisallowEvents(record);
    else
        AllowEvents(record);
}

bool PreviewEventFilter::eventFilter(QObject *, QEvent *event)
{
    // Events of other classes, such as keys, pass. Returning true at the end stops a mouse event
    // whose kind is in no record.
    if (!dynamic_cast<QMouseEvent *>(event))
        return false;
    for (const Allowance &allowance : m_allowed)
        if (allowance.types.contains(event->type()))
            return false;
    return true;
}
