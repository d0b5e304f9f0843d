#pragma once
// Follows a widget's place on the screen, for a window kept over it (a panel over the preview, a
// tip beside a button, the preview's own native window). Qt tells a widget only of its moves within
// its parent: when a widget between it and its window moves (one side panel closing as another
// opens shifts the preview's column without changing its size) or the window itself moves, the
// widget hears nothing. The follower watches the widget, every ancestor and the window, and
// reports every move, resize, showing or change of parents among them, and the follower window
// being shown: a window hidden while its anchor moved is placed again when it comes back. A
// follower window places itself with PlaceWindow (widgets/windowplace.h).
// GUI thread only.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;

class PlaceFollower : public QObject {
    Q_OBJECT
public:
    // Reports the changes of anchor's place, and each showing of the follower window (the
    // follower's parent, which may be the anchor itself).
    PlaceFollower(QWidget *anchor, QWidget *follower);
    ~PlaceFollower() override;

    QWidget *Anchor() const { return m_anchor; }
    // A widget's rectangle in screen coordinates.
    static QRect ScreenRect(const QWidget *widget);

Q_SIGNALS:
    void PlaceChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void WatchChain();
    void Unwatch();

    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_follower;
    QList<QPointer<QWidget>> m_chain;   // the anchor, then its ancestors up to its window
};
